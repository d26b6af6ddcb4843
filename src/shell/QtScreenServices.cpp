/*
 * Plugs Qt message boxes and the override cursor into the program's screen-service hooks, and
 * routes every hook to one QtScreenServices object that lives on the GUI thread. A call made on
 * the GUI thread is handled directly. A call from another thread is carried over either by
 * BlockingCall, where the caller waits (confirm and message), or by PostCall, where the caller
 * goes on (cursor and exception). install must run on the GUI thread; uninstall resets the hooks
 * before deleting the object.
 */
#include "shell/QtScreenServices.h"

#include "classlib/ThreadHandOver.h"
#include "shell/FocusReturn.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace qd {

namespace {

// A QPointer, so it reads null once the object is deleted, and a hook arriving after that does
// nothing.
QPointer<QtScreenServices> g_services;

bool onGuiThread()
{
    // False also before an application object exists.
    return QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// crHourGlass and crSQLWait give the wait cursor, crAppStart the busy cursor, any other value the
// arrow.
Qt::CursorShape shapeOf(TCursor cursor)
{
    switch (cursor) {
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crAppStart:
        return Qt::BusyCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

QtScreenServices::QtScreenServices(QObject *parent)
    : QObject(parent)
{
}

// Pops the one override this object pushed, so it does not stay on the application's cursor stack.
QtScreenServices::~QtScreenServices()
{
    if (m_overrideActive)
        QGuiApplication::restoreOverrideCursor();
}

// A second call returns the object already installed. The object is parented to the application
// object, which deletes it if uninstall never runs.
QtScreenServices *QtScreenServices::install()
{
    Q_ASSERT(onGuiThread());
    if (g_services)
        return g_services;
    g_services = new QtScreenServices(QCoreApplication::instance());

    ScreenServices hooks;
    hooks.confirm = [](const QString &message, const QString &buttons) -> int {
        QPointer<QtScreenServices> services = g_services;
        if (!services)
            return mrNone;
        if (onGuiThread())
            return services->confirm(message, buttons);
        // The worker waits for the user's answer, given on the GUI thread.
        int result = mrNone;
        // result can be captured by reference because the worker waits here until the box is
        // closed.
        BlockingCall(services.data(), [&] { result = services->confirm(message, buttons); });
        return result;
    };
    // Answers from the stored m_cursor, not the screen, and can be called from any thread.
    hooks.getCursor = []() -> TCursor { return g_services ? g_services->cursor() : crDefault; };
    hooks.setCursor = [](TCursor cursor) {
        QPointer<QtScreenServices> services = g_services;
        if (!services)
            return;
        // Stored at once on the caller's thread, so getCursor reports the new value even before
        // the posted call has run.
        services->m_cursor = cursor;
        if (onGuiThread())
            services->applyCursor(cursor);
        else
            PostCall(services.data(), [services] {
                // A later change may have arrived first: show the latest one.
                if (services)
                    services->applyCursor(services->cursor());
            });
    };
    hooks.showException = [](std::exception_ptr error) {
        QPointer<QtScreenServices> services = g_services;
        const QString message = ExceptionMessage(error);
        if (!services)
            return;
        // Posted without waiting: the thread that raised the error goes on while the box is shown.
        if (onGuiThread())
            services->showMessage(message);
        else
            PostCall(services.data(), [services, message] {
                if (services)
                    services->showMessage(message);
            });
    };
    hooks.message = [](TMessageKind kind, const QString &message) {
        QPointer<QtScreenServices> services = g_services;
        if (!services)
            return;
        if (onGuiThread())
            services->showMessage(kind, message);
        else
            // The caller waits until the user has closed the box, as it would on its own thread.
            BlockingCall(services.data(), [services, kind, message] {
                if (services)
                    services->showMessage(kind, message);
            });
    };
    hooks.componentCount = []() -> int {
        // Widgets are read only on the GUI thread; from any other thread there are no components,
        // and component returns null.
        return g_services && onGuiThread() ? int(g_services->components().size()) : 0;
    };
    hooks.component = [](int index) -> QObject * {
        if (!g_services || !onGuiThread())
            return nullptr;
        const QList<QObject *> list = g_services->components();
        // An index out of range gives null instead of failing.
        return index >= 0 && index < list.size() ? list.at(index) : nullptr;
    };
    InstallScreenServices(hooks);
    return g_services;
}

void QtScreenServices::uninstall()
{
    // The hooks go first, so no call can reach the object while it is being deleted.
    ResetScreenServices();
    delete g_services.data();
}

// Each known letter in buttons adds its button, in table order, and 'A' adds an All button. For
// example, "YN" shows Yes and No, and a string with none of the letters shows a single OK. The
// answer is the result paired with the clicked button; a click on no listed button gives mrNone.
int QtScreenServices::confirm(const QString &message, const QString &buttons)
{
    struct Choice {
        QChar letter;
        QMessageBox::StandardButton button;
        int result;
    };
    static const Choice choices[] = {
        { QLatin1Char('Y'), QMessageBox::Yes, mrYes },
        { QLatin1Char('N'), QMessageBox::No, mrNo },
        { QLatin1Char('O'), QMessageBox::Ok, mrOk },
        { QLatin1Char('C'), QMessageBox::Cancel, mrCancel },
        { QLatin1Char('I'), QMessageBox::Ignore, mrIgnore },
    };
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), message,
        QMessageBox::NoButton, QApplication::activeWindow());
    // Questions and messages quote file names and server replies: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    struct Shown {
        QAbstractButton *button;
        int result;
    };
    QList<Shown> results;
    for (const Choice &choice : choices) {
        if (buttons.contains(choice.letter))
            results.append(Shown { box.addButton(choice.button), choice.result });
    }
    if (buttons.contains(QLatin1Char('A')))
        results.append(
            Shown { box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole), mrAll });
    if (results.isEmpty())
        results.append(Shown { box.addButton(QMessageBox::Ok), mrOk });
    {
        const TFocusReturn focusReturn;
        box.exec();
    }
    for (const Shown &shown : std::as_const(results)) {
        if (box.clickedButton() == shown.button)
            return shown.result;
    }
    return mrNone;
}

// crDefault pops the override; any other cursor changes an existing override rather than pushing
// another. At most one override is on Qt's stack at a time, so one restore clears it.
void QtScreenServices::applyCursor(TCursor cursor)
{
    if (cursor == crDefault) {
        if (m_overrideActive)
            QGuiApplication::restoreOverrideCursor();
        m_overrideActive = false;
        return;
    }
    if (m_overrideActive) {
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(cursor)));
        m_overrideActive = true;
    }
}

void QtScreenServices::showMessage(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
        QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    {
        const TFocusReturn focusReturn;
        box.exec();
    }
}

void QtScreenServices::showMessage(TMessageKind kind, const QString &message)
{
    const QMessageBox::Icon icon = kind == mkError ? QMessageBox::Critical
        : kind == mkWarning                        ? QMessageBox::Warning
                                                   : QMessageBox::Information;
    QMessageBox box(icon, QCoreApplication::applicationName(), message, QMessageBox::Ok,
        QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    {
        const TFocusReturn focusReturn;
        box.exec();
    }
}

QList<QObject *> QtScreenServices::components() const
{
    // The application's windows; popups and tool tips are not components.
    QList<QObject *> list;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        list.append(widget);
    }
    // topLevelWidgets() has no stable order; an index must mean the same window twice.
    std::sort(list.begin(), list.end(), std::less<QObject *>());
    return list;
}

} // namespace qd
