#include "shell/WindowServices.h"

#include "classlib/Exception.h"
#include "oracle/ScreenServices.h"
#include "shell/FocusReturn.h"
#include "shell/MRUList.h"
#include "shell/SettingFont.h"
#include "shell/Settings.h"
#include "shell/ToolWindowRegistry.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>

namespace qd {

namespace {
MainWindowInterface *g_mainWindow = nullptr;
}

namespace {
QString notAvailableText(const QString &what)
{
    return QStringLiteral("The %1 window is not available yet.").arg(what);
}
} // namespace

void ShowWindowNotAvailable(const QString &what)
{
    ScreenMessage(mkInformation, notAvailableText(what));
}

void RaiseWindowNotAvailable(const QString &what)
{
    throw Exception(notAvailableText(what));
}

QString AskMaskedValue(QWidget *parent, const QString &caption, const QString &label)
{
    // A window not on the screen yet (the main window while the program starts) is no owner:
    // a box made the transient of an unmapped window may be shown without the keyboard.
    if (parent && !parent->window()->isVisible())
        parent = nullptr;
    // The keyboard goes back to where the user was once the box has gone, as after any other
    // box, whatever the window manager activates meanwhile.
    const TFocusReturn focusReturn;
    if (const auto &prompt = toolWindows().MaskedPrompt)
        return prompt(parent, caption, label);
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.exec();
    return dialog.textValue();
}

MainWindowInterface *mainWindow()
{
    return g_mainWindow;
}

void setMainWindow(MainWindowInterface *window)
{
    g_mainWindow = window;
}

bool MainWindowSettingFont(const QString &name, QFont &font)
{
    MainWindowInterface *main = mainWindow();
    if (!main)
        return false;
    try {
        const TSettingItem *item = main->Settings().FindSetting(name);
        if (!item)
            return false;
        SettingFont value;
        if (item->Value().IsNullOrEmpty())
            SettingStringToFont(item->DefaultValue(), value);
        else
            value = item->GetFont();
        font = value.toQFont();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void AppendRecentLogons(QMenu *fileNew)
{
    QAction *newSeparator = fileNew->addSeparator();
    newSeparator->setObjectName(QStringLiteral("NewSeparator1"));
    QObject::connect(fileNew, &QMenu::aboutToShow, fileNew, [fileNew, newSeparator] {
        if (MainWindowInterface *main = mainWindow())
            main->RecentLogons().BuildMenu(fileNew, newSeparator, [](TMRUMenuItem *item) {
                if (MainWindowInterface *main = mainWindow()) {
                    const TMRUItem entry = item->Item();
                    try {
                        main->OpenRecentLogon(entry);
                    } catch (...) {
                        ShowCurrentException();
                    }
                }
            });
    });
}

} // namespace qd
