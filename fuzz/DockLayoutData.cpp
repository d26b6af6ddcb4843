// The dock layout data of the layout files, as the windows read it back: a pane's section (docked,
// site, sizes, position, visibility) and a site's sizes and main-window layout data, which is
// hexadecimal-coded bytes handed to the main window. The input's bytes before the first NUL are
// the file's text; the bytes after it are the layout data. Any file applies without a crash, the
// pane of a section ends docked in one of the sites given or floating, and the hexadecimal coding
// reads back.
#include "GuiApplication.h"
#include "ScratchDir.h"
#include "classlib/IniFile.h"
#include "shell/DockLib.h"

#include <QDockWidget>
#include <QFile>
#include <QMainWindow>

#include <cstddef>
#include <cstdint>

namespace {

struct Windows {
    Windows()
    {
        main = new QMainWindow;
        main->setCentralWidget(new QWidget);
        pane = new QDockWidget(QStringLiteral("Pane"), main);
        pane->setObjectName(QStringLiteral("Pane"));
        pane->setWidget(new QWidget);
        main->addDockWidget(Qt::BottomDockWidgetArea, pane);
        other = new QDockWidget(QStringLiteral("Other"), main);
        other->setObjectName(QStringLiteral("Other"));
        main->addDockWidget(Qt::LeftDockWidgetArea, other);
        main->resize(800, 600);
        sites = { { main, Qt::BottomDockWidgetArea, 1 }, { main, Qt::LeftDockWidgetArea, 2 } };
    }
    QMainWindow *main;
    QDockWidget *pane;
    QDockWidget *other;
    QList<qd::TDockSite> sites;
};

Windows *windows = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qd::fuzz::StartGuiApplication("fuzz_DockLayoutData");
    windows = new Windows;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    Windows &w = *windows;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray text = nul < 0 ? input : input.left(nul);
    const QByteArray layout = nul < 0 ? QByteArray() : input.mid(nul + 1);
    QTemporaryDir &dir = qd::fuzz::ScratchDir();
    const QString file = dir.filePath(QStringLiteral("layout.ini"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(text);
        out.write("\n[Site]\nBottomData=");
        out.write(qd::StringToHex(layout).toLatin1());
        out.write("\n");
    }
    const qd::TIniFile ini(file);
    qd::LoadDockSiteState(ini, w.sites[0], QStringLiteral("Site"), QStringLiteral("Bottom"));
    // A pane whose section is there docks into a site given, unless it floats.
    if (qd::LoadDockState(ini, QStringLiteral("Pane"), w.pane, w.sites) && !w.pane->isFloating()) {
        const Qt::DockWidgetArea area = w.main->dockWidgetArea(w.pane);
        if (area != Qt::BottomDockWidgetArea && area != Qt::LeftDockWidgetArea)
            __builtin_trap();
    }
    if (qd::HexToString(qd::StringToHex(layout)) != layout)
        __builtin_trap();
    // Back to the starting layout for the next input.
    w.pane->setFloating(false);
    w.main->addDockWidget(Qt::BottomDockWidgetArea, w.pane);
    w.main->addDockWidget(Qt::LeftDockWidgetArea, w.other);
    return 0;
}
