/*
 * Saves and restores where dockable panes sit, and the layout of each main window's dock area, in
 * an ini file. A TDockSite list maps the tags stored in the file to a window and one of its dock
 * areas. siteOf decides whether a pane counts as docked, and that choice decides which keys get
 * written. Every group of writes is wrapped in beginUpdate/endUpdate, and on an exception
 * cancelUpdate runs and the exception is rethrown. The hex helpers turn QMainWindow::saveState
 * bytes into a string the ini file can hold.
 */
#include "shell/DockLib.h"

#include "classlib/IniFile.h"

#include <QDockWidget>
#include <QMainWindow>

#include <algorithm>

namespace qd {

namespace {

// These key names are shared by the save and load functions; renaming one means values already
// written are no longer read back.
const QString kDocked = QStringLiteral("Docked");
const QString kDockHost = QStringLiteral("Dock Host");
const QString kHeight = QStringLiteral("Height");
const QString kWidth = QStringLiteral("Width");
const QString kTop = QStringLiteral("Top");
const QString kLeft = QStringLiteral("Left");
const QString kVisible = QStringLiteral("Visible");
const QString kOrientation = QStringLiteral("Orientation");

bool horizontalArea(Qt::DockWidgetArea area)
{
    return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

// The panes docked (not floating) in the site's area, visible ones only when asked.
QList<QDockWidget *> sitePanes(const TDockSite &site, bool visibleOnly)
{
    QList<QDockWidget *> panes;
    // A site with no window has no panes, so the extent functions that use this list get 0 for it.
    if (!site.window)
        return panes;
    for (QDockWidget *pane : site.window->findChildren<QDockWidget *>()) {
        // findChildren also finds nested panes, so each one is kept only if it is docked in this
        // site's own area.
        if (pane->isFloating() || site.window->dockWidgetArea(pane) != site.area)
            continue;
        if (visibleOnly && pane->isHidden())
            continue;
        panes.append(pane);
    }
    return panes;
}

// The site a docked pane sits in, or null.
const TDockSite *siteOf(const QDockWidget *pane, const QList<TDockSite> &sites)
{
    // When two sites share a window and area, the first one in the list wins.
    for (const TDockSite &site : sites)
        if (site.window && !pane->isFloating()
            && site.window->dockWidgetArea(const_cast<QDockWidget *>(pane)) == site.area)
            return &site;
    return nullptr;
}

void resizeInSite(const TDockSite &site, QDockWidget *pane, int extent)
{
    if (!site.window || extent <= 0)
        return;
    // Top and bottom areas are resized vertically, by height; left and right areas horizontally,
    // by width.
    site.window->resizeDocks(
        { pane }, { extent }, horizontalArea(site.area) ? Qt::Vertical : Qt::Horizontal);
}

} // namespace

void SaveDockState(
    TIniFile &ini, const QDockWidget *pane, const QString &section, const QList<TDockSite> &sites)
{
    if (!pane)
        return;
    const TDockSite *site = siteOf(pane, sites);
    // A pane docked in an area that no listed site covers is treated as floating and gets "Dock
    // Host" 0.
    const bool floating = !site;
    ini.beginUpdate();
    try {
        ini.WriteBool(section, kDocked, !floating);
        ini.WriteInteger(section, kDockHost, floating ? 0 : site->tag);
        // A floating pane is its own top-level window: its position is on the screen.
        const QRect bounds = pane->geometry();
        ini.WriteInteger(section, kHeight, bounds.height());
        ini.WriteInteger(section, kWidth, bounds.width());
        ini.WriteInteger(section, kTop, bounds.top());
        ini.WriteInteger(section, kLeft, bounds.left());
        ini.WriteBool(section, kVisible, !pane->isHidden());
        if (!floating)
            ini.WriteInteger(section, kOrientation, horizontalArea(site->area) ? 1 : 2);
    } catch (...) {
        ini.cancelUpdate();
        throw;
    }
    ini.endUpdate();
}

bool LoadDockState(
    const TIniFile &ini, const QString &section, QDockWidget *pane, const QList<TDockSite> &sites)
{
    if (!pane)
        return false;
    const int top = ini.ReadInteger(section, kTop, 200);
    const int left = ini.ReadInteger(section, kLeft, 200);
    const int height = ini.ReadInteger(section, kHeight, 200);
    const int width = ini.ReadInteger(section, kWidth, 200);
    int host = ini.ReadInteger(section, kDockHost, 1);
    const bool visible = ini.ReadBool(section, kVisible, true);
    bool found = true;
    // "Docked" defaults to true, so a missing section goes on to the branches below.
    if (!ini.ReadBool(section, kDocked, true)) {
        pane->setFloating(true);
        // std::max stops a stored zero or negative size from giving an empty window.
        pane->setGeometry(QRect(left, top, std::max(width, 1), std::max(height, 1)));
    } else if (ini.SectionExists(section) && !sites.isEmpty()) {
        // The tag is clamped to the list: a host of 5 with 3 sites picks site 3, and a host of 0
        // picks site 1.
        host = std::clamp(host, 1, int(sites.size()));
        const TDockSite &site = sites.at(host - 1);
        if (site.window) {
            // The pane is re-added only when it is not already in that area, so a pane already
            // there keeps its place within it.
            if (pane->isFloating() || site.window->dockWidgetArea(pane) != site.area) {
                pane->setFloating(false);
                site.window->addDockWidget(site.area, pane);
            }
            resizeInSite(site, pane, horizontalArea(site.area) ? height : width);
        }
    } else {
        // found is false only when the section is missing; a section that exists while no sites
        // are given still returns true.
        found = ini.SectionExists(section);
    }
    // The visibility is applied even when the section is missing, and its default of true shows
    // the pane.
    pane->setVisible(visible);
    return found;
}

int DockSiteHeight(const TDockSite &site)
{
    int extent = 0;
    // For a top or bottom area this takes the tallest visible pane; for a left or right one, the
    // widest.
    for (QDockWidget *pane : sitePanes(site, true))
        extent = std::max(extent, horizontalArea(site.area) ? pane->height() : pane->width());
    // A left or right site reports the window's height once it has a visible pane. With no window,
    // sitePanes is empty, so 0 comes back before the window is used.
    if (!horizontalArea(site.area))
        return extent ? site.window->height() : 0;
    return extent;
}

int DockSiteWidth(const TDockSite &site)
{
    if (!site.window)
        return 0;
    // A top or bottom site reports the window's width whether or not it has panes.
    if (horizontalArea(site.area))
        return site.window->width();
    int extent = 0;
    for (QDockWidget *pane : sitePanes(site, true))
        extent = std::max(extent, pane->width());
    return extent;
}

void SaveDockSiteState(
    TIniFile &ini, const TDockSite &site, const QString &section, const QString &prefix)
{
    if (!site.window)
        return;
    ini.beginUpdate();
    try {
        ini.WriteInteger(section, prefix + kWidth, DockSiteWidth(site));
        ini.WriteInteger(section, prefix + kHeight, DockSiteHeight(site));
        ini.WriteString(
            section, prefix + QStringLiteral("Data"), StringToHex(site.window->saveState()));
    } catch (...) {
        ini.cancelUpdate();
        throw;
    }
    ini.endUpdate();
}

void LoadDockSiteState(
    const TIniFile &ini, const TDockSite &site, const QString &section, const QString &prefix)
{
    if (!site.window)
        return;
    const int width = ini.ReadInteger(section, prefix + kWidth, 200);
    const int height = ini.ReadInteger(section, prefix + kHeight, 40);
    const QString data = ini.ReadString(section, prefix + QStringLiteral("Data"), QString());
    // restoreState checks its own marker and version, so foreign or damaged data changes
    // nothing.
    if (!data.isEmpty())
        site.window->restoreState(HexToString(data));
    // After the layout is restored, every visible pane in the site gets the same stored extent.
    const int extent = horizontalArea(site.area) ? height : width;
    for (QDockWidget *pane : sitePanes(site, true))
        resizeInSite(site, pane, extent);
}

QString StringToHex(const QByteArray &bytes)
{
    // toHex gives lower-case digits and toUpper raises them, so the bytes 0x0A 0xFF become "0AFF".
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray HexToString(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    auto digit = [](QChar c) {
        // toLatin1 turns a character outside Latin-1 into 0, and digit then returns -1 for it.
        const char ch = c.toLatin1();
        if (ch >= '0' && ch <= '9')
            return ch - '0';
        if (ch >= 'A' && ch <= 'F')
            return ch - 'A' + 10;
        if (ch >= 'a' && ch <= 'f')
            return ch - 'a' + 10;
        return -1;
    };
    // i + 1 < size drops a trailing odd character: "ABC" gives the single byte 0xAB.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = digit(text.at(i));
        const int low = digit(text.at(i + 1));
        // A pair that is not hexadecimal adds a 0 byte instead of being skipped, so "G1" gives
        // 0x00 and the output length stays size / 2.
        bytes.append(char(high < 0 || low < 0 ? 0 : high * 16 + low));
    }
    return bytes;
}

} // namespace qd
