/*
 * Checks the dock layout helpers: coding bytes as hex text, saving and loading one pane's place
 * (site, orientation, floating rectangle, visibility) in an ini section, and saving and loading a
 * whole dock site's state. Each test builds a fresh, shown main window with one pane docked at the
 * bottom and two numbered sites. Each test also writes to an ini file named after the running
 * test, so tests never read one another's layout. Round-trip tests save from one fixture inside an
 * inner scope, then load into a second, new one, so the load sees only what the file holds.
 */
#include "shell/DockLib.h"
#include "classlib/IniFile.h"
#include "common/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;

namespace {

// A main window with a central widget and one pane, shown, with two sites: bottom (tag 1) and
// top (tag 2).
struct DockFixture {
    // The window is shown and events are processed, so geometry and dock areas are settled before
    // a test reads them.
    DockFixture()
    {
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QLabel(QStringLiteral("centre")));
        pane = new QDockWidget(QStringLiteral("Error Messages"), window.get());
        pane->setObjectName(QStringLiteral("pnlErrorMessages"));
        pane->setWidget(new QLabel(QStringLiteral("errors")));
        window->addDockWidget(Qt::BottomDockWidgetArea, pane);
        window->resize(600, 400);
        window->show();
        QApplication::processEvents();
        // Site tags start at 1: 1 is the bottom site and 2 the top. A saved Dock Host of 0 means
        // floating.
        sites = { { window.get(), Qt::BottomDockWidgetArea, 1 },
            { window.get(), Qt::TopDockWidgetArea, 2 } };
    }

    std::unique_ptr<QMainWindow> window;
    QDockWidget *pane = nullptr;
    QList<TDockSite> sites;
};

// A layout file of the running test's own.
QString iniPath()
{
    // E.g. the test DockedPaneWritesItsSiteAndOrientation writes
    // DockedPaneWritesItsSiteAndOrientation.ini in the program directory.
    return QDir(qd::test::programDirectory())
        .filePath(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
            + QStringLiteral(".ini"));
}

} // namespace

TEST(DockLibHex, CodesEachByteAsTwoUpperCaseDigitsAndBack)
{
    // Each byte becomes two upper-case digits: 0x00, 0x0F, 0xFF give "000FFF".
    EXPECT_EQ(StringToHex(QByteArray("\x00\x0f\xff", 3)), QStringLiteral("000FFF"));
    EXPECT_EQ(HexToString(QStringLiteral("000FFF")), QByteArray("\x00\x0f\xff", 3));
    // "0a" becomes 0x0A even in lower case; the lone "B" has no partner and is dropped.
    EXPECT_EQ(HexToString(QStringLiteral("0aB")), QByteArray("\x0a", 1)); // odd tail ignored
    // Pairs that are not hex still give one byte each, a zero: "zz-1" gives two zero bytes.
    EXPECT_EQ(HexToString(QStringLiteral("zz-1")), QByteArray("\x00\x00", 2));
    EXPECT_TRUE(HexToString(QString()).isEmpty());
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    // All 256 byte values survive the round trip.
    EXPECT_EQ(HexToString(StringToHex(all)), all);
}

TEST(DockLibPane, DockedPaneWritesItsSiteAndOrientation)
{
    DockFixture f;
    TIniFile ini(iniPath());
    SaveDockState(ini, f.pane, QStringLiteral("ErrorMessages"), f.sites);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("ErrorMessages"), QStringLiteral("Docked"), false));
    // Host 1 is the bottom site, where the pane is docked, and orientation 1 is written with it.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ErrorMessages"), QStringLiteral("Dock Host"), -1), 1);
    EXPECT_EQ(
        ini.ReadInteger(QStringLiteral("ErrorMessages"), QStringLiteral("Orientation"), -1), 1);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("ErrorMessages"), QStringLiteral("Visible"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ErrorMessages"), QStringLiteral("Height"), -1),
        f.pane->height());
}

TEST(DockLibPane, FloatingPaneRestoresFloatingAtItsRectangle)
{
    const QRect rect(120, 90, 300, 150);
    {
        DockFixture f;
        f.pane->setFloating(true);
        f.pane->setGeometry(rect);
        QApplication::processEvents();
        TIniFile ini(iniPath());
        SaveDockState(ini, f.pane, QStringLiteral("ErrorMessages"), f.sites);
        EXPECT_EQ(
            ini.ReadInteger(QStringLiteral("ErrorMessages"), QStringLiteral("Dock Host"), -1), 0);
        EXPECT_FALSE(
            ini.ValueExists(QStringLiteral("ErrorMessages"), QStringLiteral("Orientation")));
    }
    DockFixture g;
    const TIniFile ini(iniPath());
    // True here, because the section exists.
    EXPECT_TRUE(LoadDockState(ini, QStringLiteral("ErrorMessages"), g.pane, g.sites));
    EXPECT_TRUE(g.pane->isFloating());
    EXPECT_EQ(g.pane->geometry(), rect);
    EXPECT_TRUE(g.pane->isVisible());
}

TEST(DockLibPane, DockHostIsClampedToTheGivenSites)
{
    struct Case {
        int host;
        Qt::DockWidgetArea expected;
    };
    // A host above the highest tag ends up at the top site (2), and one at or below 0 ends up at
    // the bottom (1).
    for (const Case c : { Case { 5, Qt::TopDockWidgetArea }, Case { 2, Qt::TopDockWidgetArea },
             Case { 0, Qt::BottomDockWidgetArea }, Case { -3, Qt::BottomDockWidgetArea } }) {
        DockFixture f;
        // Start away from the expected area so that a move is visible.
        f.window->addDockWidget(
            c.expected == Qt::TopDockWidgetArea ? Qt::BottomDockWidgetArea : Qt::TopDockWidgetArea,
            f.pane);
        TIniFile ini(iniPath());
        ini.WriteBool(QStringLiteral("P"), QStringLiteral("Docked"), true);
        ini.WriteInteger(QStringLiteral("P"), QStringLiteral("Dock Host"), c.host);
        ini.WriteInteger(QStringLiteral("P"), QStringLiteral("Height"), 90);
        EXPECT_TRUE(LoadDockState(ini, QStringLiteral("P"), f.pane, f.sites)) << c.host;
        EXPECT_EQ(f.window->dockWidgetArea(f.pane), c.expected) << c.host;
        EXPECT_FALSE(f.pane->isFloating());
    }
}

// A missing section makes the load return false and leaves the pane where it is, but the pane is
// still shown.
TEST(DockLibPane, MissingSectionLeavesThePaneButAppliesTheVisibleDefault)
{
    DockFixture f;
    f.pane->hide();
    const TIniFile ini(iniPath());
    EXPECT_FALSE(LoadDockState(ini, QStringLiteral("Nothing"), f.pane, f.sites));
    EXPECT_EQ(f.window->dockWidgetArea(f.pane), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(f.pane->isFloating());
    EXPECT_TRUE(f.pane->isVisible());
}

TEST(DockLibSite, SiteStateRoundTripsSizeAndHiddenPane)
{
    {
        DockFixture f;
        // The pane is resized to 120 pixels high before saving, so a real height is written.
        f.window->resizeDocks({ f.pane }, { 120 }, Qt::Vertical);
        QApplication::processEvents();
        TIniFile ini(iniPath());
        SaveDockSiteState(
            ini, f.sites.first(), QStringLiteral("DockSites"), QStringLiteral("Bottom"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("DockSites"), QStringLiteral("BottomHeight"), -1),
            f.pane->height());
        // The bottom site spans the whole window, so its width equals the window's.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("DockSites"), QStringLiteral("BottomWidth"), -1),
            f.window->width());
        const QString data
            = ini.ReadString(QStringLiteral("DockSites"), QStringLiteral("BottomData"), QString());
        EXPECT_FALSE(data.isEmpty());
        // The layout data is stored as upper-case hex.
        EXPECT_EQ(data, data.toUpper());
        f.pane->hide();
        // Saving with the pane hidden writes a height of 0 under another section.
        SaveDockSiteState(ini, f.sites.first(), QStringLiteral("Hidden"), QStringLiteral("Bottom"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Hidden"), QStringLiteral("BottomHeight"), -1), 0);
    }
    DockFixture g;
    const TIniFile ini(iniPath());
    // Loading the hidden state into a new window hides its pane.
    LoadDockSiteState(ini, g.sites.first(), QStringLiteral("Hidden"), QStringLiteral("Bottom"));
    QApplication::processEvents();
    EXPECT_TRUE(g.pane->isHidden());
}

TEST(DockLibSite, DamagedLayoutDataChangesNothing)
{
    DockFixture f;
    TIniFile ini(iniPath());
    // Valid hex that does not form usable layout data; loading it leaves the pane docked where it
    // was and still shown.
    ini.WriteString(
        QStringLiteral("DockSites"), QStringLiteral("BottomData"), QStringLiteral("00FF12"));
    LoadDockSiteState(ini, f.sites.first(), QStringLiteral("DockSites"), QStringLiteral("Bottom"));
    EXPECT_EQ(f.window->dockWidgetArea(f.pane), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(f.pane->isVisible());
}
