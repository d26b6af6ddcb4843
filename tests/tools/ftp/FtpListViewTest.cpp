// The remote file list: rows and cells of a listing, the parent row, filtering, sorting by
// header clicks, type-ahead, selection, drops, web-style activation and binding.
#include "tools/ftp/FtpListView.h"
#include "ftp/Ftp.h"

#include "ftp/FtpProbe.h"
#include "ftp/FtpTestSupport.h"
#include "ftp/ScriptedFtpServer.h"

#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace qd {
namespace {

using test::FtpProbe;
using test::ScriptedFtpServer;

// Appends one row with fixed attributes, date, owner "joe" and group "staff"; only the name and
// the size vary, and the size defaults to "10".
void AddEntry(TMFtpFileInfoList &list, const QString &name, const QString &size = "10")
{
    list.Add(name, QStringLiteral("-rw-r--r--"), QStringLiteral("Jan 01 2020"), size, QString(),
        QStringLiteral("joe"), QStringLiteral("staff"), QString());
}

// Captions in model order, including the "Parent Directory" row when the model has one.
QStringList Captions(const TMFtpListView &view)
{
    QStringList captions;
    for (int row = 0; row < view.Model()->rowCount(); ++row)
        captions << view.Model()->Caption(row);
    return captions;
}

// SizeText rounds up to whole kilobytes of 1024 and groups thousands with commas. 100 and 600 give
// 1KB, 2048 gives 2KB and 0 gives 0KB. 5000000000 / 1024 = 4882812.5 gives 4,882,813KB, so sizes
// beyond 32 bits work. Text that is not a number gives an empty cell.
TEST(FtpListModelTest, SizesAndColumns)
{
    const struct {
        const char *size;
        const char *shown;
    } sizes[] = {
        { "100", "1KB" },
        { "0", "0KB" },
        { "2048", "2KB" },
        { "600", "1KB" },
        { "1048576", "1,024KB" },
        { "5000000000", "4,882,813KB" },
        { "size?", "" },
    };
    for (const auto &s : sizes)
        EXPECT_EQ(FtpListModel::SizeText(QLatin1String(s.size)), QLatin1String(s.shown)) << s.size;

    // A component that never logged on has no folder to go up from.
    TMFtp offline;
    AddEntry(offline.CurrentFiles(), QStringLiteral("kept.txt"));
    TMFtpListView view;
    view.SetClient(&offline);
    EXPECT_EQ(Captions(view), QStringList { "kept.txt" });

    // Eight columns with these captions and default widths. Modified is left out of the width loop
    // and checked against the font below.
    const QStringList captions { "Name", "Size", "Type", "Modified", "Attributes", "Owner", "Group",
        "Description" };
    const int widths[] = { 128, 84, 108, 108, 80, 80, 80, 128 };
    QHeaderView *header = view.ReportView()->header();
    ASSERT_EQ(view.Model()->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(
            view.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
        if (c != FtpListModel::ColModified) {
            EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
        }
    }
    // The longest date a listing gives is not cut, whatever the font.
    const int dateText
        = view.ReportView()->fontMetrics().horizontalAdvance(QStringLiteral("12/30/2026 12:59 PM"));
    EXPECT_GE(header->sectionSize(FtpListModel::ColModified), std::max(widths[3], dateText + 8));
}

TEST(FtpListModelTest, DescriptionsThatArriveLaterKeepTheRowsAndTheirSelection)
{
    TMFtp ftp;
    AddEntry(ftp.CurrentFiles(), QStringLiteral("b.txt"));
    AddEntry(ftp.CurrentFiles(), QStringLiteral("a.txt"));
    AddEntry(ftp.CurrentFolders(), QStringLiteral("pub"));
    TMFtpListView view;
    view.SetClient(&ftp);
    ASSERT_EQ(Captions(view), (QStringList { "pub", "a.txt", "b.txt" }));
    QItemSelectionModel *selection = view.ReportView()->selectionModel();
    selection->select(
        view.Model()->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // Index 1 in the file list is a.txt, the second one added, so "First" lands on model row 1.
    ftp.CurrentFiles().SetField(1, TMFtpFileInfoList::colDescription, QStringLiteral("First"));
    ftp.CurrentFolders().SetField(0, TMFtpFileInfoList::colDescription, QStringLiteral("Public"));
    // IndexFileReceived updates the descriptions in place; the selected row must still be b.txt
    // afterwards.
    ftp.Notify(FtpNotify::IndexFileReceived);
    const auto description = [&](int row) {
        return view.Model()
            ->data(view.Model()->index(row, FtpListModel::ColDescription), Qt::DisplayRole)
            .toString();
    };
    EXPECT_EQ(description(0), QStringLiteral("Public"));
    EXPECT_EQ(description(1), QStringLiteral("First"));
    EXPECT_EQ(description(2), QString());
    EXPECT_EQ(view.SelectedFiles(), QStringList { "b.txt" })
        << "the descriptions cost the selection";

    // Sorted by description, the rows take the order the descriptions give.
    view.SetSortType(stDescription);
    ftp.CurrentFiles().SetField(0, TMFtpFileInfoList::colDescription, QStringLiteral("A first"));
    ftp.Notify(FtpNotify::IndexFileReceived);
    EXPECT_EQ(Captions(view), (QStringList { "pub", "b.txt", "a.txt" }));
}

// Each test starts logged in to the scripted server on loopback at "/", with retries, cache and
// NOOP keepalives off, and with the shown view bound to the probe's component.
class FtpListViewTest : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    TMFtpListView view;

    void SetUp() override
    {
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPortValue(server.Port());
        ftp.Username = QStringLiteral("joe");
        ftp.Password = QStringLiteral("pw");
        ftp.Retries = 0;
        ftp.Cache = false;
        ftp.SetNoopInterval(0);
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
        ASSERT_EQ(ftp.CurrentDirectory(), QStringLiteral("/"));
        view.SetClient(&ftp);
        view.resize(900, 400);
        view.show();
    }
    void EnterPub()
    {
        // The scripted CWD reply carries the new path, which the component takes as its current
        // directory "/pub".
        server.SetReply(QStringLiteral("CWD"), "250 \"/pub\" is current\r\n");
        ASSERT_TRUE(probe.Run([&] { ftp.ChangeDirectory(QStringLiteral("pub")); }));
        ASSERT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
    }
    // Fills the component's lists as a listing would and announces it.
    void Listing(const QStringList &folders, const QList<QPair<QString, QString>> &files)
    {
        ftp.CurrentFolders().Clear();
        ftp.CurrentFiles().Clear();
        for (const QString &name : folders)
            AddEntry(ftp.CurrentFolders(), name, QStringLiteral("0"));
        for (const auto &file : files)
            AddEntry(ftp.CurrentFiles(), file.first, file.second);
        ftp.Notify(FtpNotify::ListingDone);
    }
    QString Cell(int row, int column) const
    {
        return view.Model()->index(row, column).data().toString();
    }
    // Clicks the middle of the column's header section, as a user would.
    void ClickHeader(int column)
    {
        QHeaderView *header = view.ReportView()->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    QPoint RowCentre(int row) const
    {
        return view.ReportView()->visualRect(view.Model()->index(row, 0)).center();
    }
};

// At "/" there is no parent row. Folders bin and src come before files a.txt and b.txt, each group
// sorted by name. A folder's Type is "File Folder" and its Size is empty; a.txt's 100 bytes show
// as 1KB.
TEST_F(FtpListViewTest, RootHasNoParentRowOtherFoldersShowItFirst)
{
    Listing({ "src", "bin" }, { { "b.txt", "2048" }, { "a.txt", "100" } });
    EXPECT_FALSE(view.Model()->HasParentRow());
    EXPECT_EQ(Captions(view), (QStringList { "bin", "src", "a.txt", "b.txt" }));
    EXPECT_EQ(Cell(0, FtpListModel::ColType), QStringLiteral("File Folder"));
    EXPECT_EQ(Cell(0, FtpListModel::ColSize), QString());
    EXPECT_EQ(Cell(2, FtpListModel::ColSize), QStringLiteral("1KB"));
    EXPECT_EQ(Cell(3, FtpListModel::ColSize), QStringLiteral("2KB"));
    EXPECT_EQ(Cell(3, FtpListModel::ColOwner), QStringLiteral("joe"));
    EXPECT_FALSE(view.Model()->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // Outside the root, a "Parent Directory" row comes first.
    EnterPub();
    Listing({ "src" }, { { "a.txt", "0" } });
    EXPECT_TRUE(view.Model()->HasParentRow());
    EXPECT_EQ(Captions(view), (QStringList { "Parent Directory", "src", "a.txt" }));
    EXPECT_EQ(Cell(2, FtpListModel::ColSize), QStringLiteral("0KB"));
}

TEST_F(FtpListViewTest, ServerNamesAreShownLiterally)
{
    // Markup in names is not interpreted; the display text is the name character for character.
    Listing({}, { { "<b>x</b>", "1" }, { "<img src=a.png>", "1" } });
    EXPECT_EQ(Cell(0, 0), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("<img src=a.png>"));

    // A name that would reorder itself shows the character that does it; selected, it is the
    // name the server has.
    const QString bidi = QStringLiteral("bidi") + QChar(0x202e) + QStringLiteral("txt.exe");
    Listing({}, { { bidi, "1" } });
    EXPECT_EQ(Cell(0, 0), QStringLiteral("bidi<U+202E>txt.exe"));
    EXPECT_EQ(view.Model()->Caption(0), bidi);
    view.ReportView()->selectionModel()->select(
        view.Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view.SelectedFiles(), QStringList { bidi });
}

// A file is shown if it matches any mask. a.txt matches both masks but appears once, b.log matches
// none, and the folder is not filtered. An empty mask list shows everything.
TEST_F(FtpListViewTest, MasksListAFileOnceAndHideTheRest)
{
    view.SetFilter({ "*.txt", "a.*" });
    Listing({ "docs" }, { { "a.txt", "1" }, { "b.log", "1" }, { "c.txt", "1" } });
    EXPECT_EQ(Captions(view), (QStringList { "docs", "a.txt", "c.txt" }));
    view.SetFilter({});
    EXPECT_EQ(Captions(view), (QStringList { "docs", "a.txt", "b.log", "c.txt" }));
}

TEST_F(FtpListViewTest, HeaderClicksSortAndFlipTheDirection)
{
    // The default order is by name: big, mid, small.
    Listing({}, { { "mid", "5000" }, { "big", "900000" }, { "small", "7" } });
    EXPECT_EQ(Captions(view), (QStringList { "big", "mid", "small" }));
    // The size sort is numeric: 7 < 5000 < 900000 gives small, mid, big. As text, "5000" < "7" <
    // "900000" would put mid first.
    ClickHeader(FtpListModel::ColSize);
    EXPECT_EQ(view.SortType(), stSize);
    EXPECT_TRUE(view.Ascending());
    EXPECT_EQ(Captions(view), (QStringList { "small", "mid", "big" }));
    ClickHeader(FtpListModel::ColSize);
    EXPECT_FALSE(view.Ascending());
    EXPECT_EQ(Captions(view), (QStringList { "big", "mid", "small" }));
    // A new listing keeps the chosen order.
    Listing({}, { { "one", "1" }, { "three", "3" }, { "two", "2" } });
    EXPECT_EQ(Captions(view), (QStringList { "three", "two", "one" }));
}

TEST_F(FtpListViewTest, TypeAheadSearchesFromTheCurrentRowAndWraps)
{
    EnterPub();
    Listing({ "release" }, { { "alpha", "1" }, { "README", "1" }, { "zeta", "1" } });
    // Rows: parent, release, alpha, README, zeta.
    view.SetCurrentRow(2);
    // Matching is a case-insensitive prefix match that moves the current row. "re" from alpha
    // finds README at row 3.
    EXPECT_EQ(view.Search(QStringLiteral("re"), 2), 3);
    EXPECT_EQ(view.CurrentRow(), 3);
    // "RE" from zeta, the last row, wraps to release at row 1. With wrap turned off it fails with
    // -1.
    EXPECT_EQ(view.Search(QStringLiteral("RE"), 4), 1); // wrapped to the folder
    EXPECT_EQ(view.Search(QStringLiteral("RE"), 4, false), -1);
    // The synthetic parent row is never matched.
    EXPECT_EQ(view.Search(QStringLiteral("Parent"), 0), -1);

    // Typed into the view: a fresh letter moves on from the current row, wrapping.
    view.ReportView()->setFocus();
    view.SetCurrentRow(4);
    // The typed "r" wraps from zeta to release at row 1, and the added "e" still matches release,
    // so the row stays there.
    QTest::keyClicks(view.ReportView(), QStringLiteral("re"));
    EXPECT_EQ(view.CurrentRow(), 1);
}

TEST_F(FtpListViewTest, ARealParentDirectoryFolderIsAnOrdinaryRow)
{
    EnterPub();
    // A listed folder that happens to be named "Parent Directory" is an ordinary Folder row after
    // the synthetic Parent row.
    Listing({ "Parent Directory", "src" }, { { "f.txt", "1" } });
    EXPECT_EQ(
        Captions(view), (QStringList { "Parent Directory", "Parent Directory", "src", "f.txt" }));
    EXPECT_EQ(view.Model()->KindOf(0), FtpListModel::RowKind::Parent);
    EXPECT_EQ(view.Model()->KindOf(1), FtpListModel::RowKind::Folder);

    // The synthetic parent row is never among the selected folders, whether it is current or
    // selected by selectAll.
    view.SetCurrentRow(0);
    EXPECT_TRUE(view.SelectedFolders().isEmpty());
    view.ReportView()->selectAll();
    EXPECT_EQ(view.SelectedFolders(), (QStringList { "Parent Directory", "src" }));
    EXPECT_EQ(view.SelectedFiles(), QStringList { "f.txt" });
    // SetCurrentRow replaces the selection with that row alone.
    view.SetCurrentRow(1);
    EXPECT_EQ(view.SelectedFolders(), QStringList { "Parent Directory" });
}

// By default a single click does not activate a row and a double-click does. In web style a single
// click activates.
TEST_F(FtpListViewTest, WebStyleOpensOnOneClickOtherwiseOnDoubleClick)
{
    Listing({ "a", "b" }, {});
    QList<int> opened;
    view.OnRowActivated = [&](int row) { opened << row; };
    QWidget *viewport = view.ReportView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowCentre(1));
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowCentre(1));
    EXPECT_EQ(opened, QList<int> { 1 });
    opened.clear();
    view.SetWebStyle(true);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowCentre(0));
    EXPECT_EQ(opened, QList<int> { 0 });
}

// The 301-character path is not among DroppedFiles, while the short one is kept.
TEST_F(FtpListViewTest, DroppedDesktopFilesAreTakenWhenAccepted)
{
    const QString shortName = QStringLiteral("/tmp/upload.txt");
    const QString longName = u'/' + QString(300, u'x');
    auto drop = [&] {
        QMimeData mime;
        mime.setUrls({ QUrl::fromLocalFile(shortName), QUrl::fromLocalFile(longName) });
        QWidget *target = view.ReportView()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &event);
        return enter.isAccepted() && event.isAccepted();
    };
    int fired = 0;
    view.OnFileDropped = [&](QObject *sender) {
        EXPECT_EQ(sender, &view);
        ++fired;
    };
    // Until SetAccept(true), the drag is refused and OnFileDropped is not called.
    EXPECT_FALSE(drop());
    EXPECT_EQ(fired, 0);
    view.SetAccept(true);
    EXPECT_TRUE(drop());
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(view.DroppedFiles(), QStringList { shortName });
}

// Many screens of entries, more than a 16-bit count holds, all held and the last one reachable;
// nothing in the view depends on how many more there are.
TEST_F(FtpListViewTest, HoldsALargeListingAndScrollsToTheEnd)
{
    TMFtpFileInfoList &files = ftp.CurrentFiles();
    files.Clear();
    ftp.CurrentFolders().Clear();
    // 70000 is above 65535, the largest 16-bit count.
    const int count = 70000;
    for (int i = 0; i < count; ++i)
        AddEntry(files, QStringLiteral("file%1.dat").arg(i, 6, 10, QLatin1Char('0')),
            QString::number(i));
    ftp.Notify(FtpNotify::ListingDone);
    ASSERT_EQ(view.Model()->rowCount(), count);
    // Making the last row current scrolls it into view, which leaves the scroll bar at its
    // maximum.
    view.SetCurrentRow(count - 1);
    QTreeView *tree = view.ReportView();
    const QRect last = tree->visualRect(view.Model()->index(count - 1, 0));
    EXPECT_TRUE(tree->viewport()->rect().contains(last.center()));
    EXPECT_EQ(tree->verticalScrollBar()->value(), tree->verticalScrollBar()->maximum());
    EXPECT_EQ(Cell(count - 1, 0), QStringLiteral("file069999.dat"));
}

TEST_F(FtpListViewTest, UnbindsWhenEitherSideGoes)
{
    Listing({ "a" }, { { "f", "1" } });
    // Unbinding empties the model, and later notifications from the old component do not refill
    // it.
    view.SetClient(nullptr);
    EXPECT_EQ(view.Model()->rowCount(), 0);
    ftp.Notify(FtpNotify::ListingDone);
    EXPECT_EQ(view.Model()->rowCount(), 0);

    // Both listener slots come back when the view goes.
    auto shortView = std::make_unique<TMFtpListView>();
    shortView->SetClient(&ftp);
    // Two rows, folder a and file f; at "/" there is no parent row.
    EXPECT_EQ(shortView->Model()->rowCount(), 2);
    shortView.reset();
    ftp.Notify(FtpNotify::ListingDone);
    int free = 0;
    for (int i = 0; i < TMFtp::ListenerSlots; ++i)
        free += ftp.AddListener(FtpNotify::ListingDone, [](QObject *) {}) > 0 ? 1 : 0;
    EXPECT_EQ(free, TMFtp::ListenerSlots - 1); // the probe holds one

    auto gone = std::make_unique<TMFtp>();
    // Destroying the bound component sets the view's client to null.
    view.SetClient(gone.get());
    gone.reset();
    EXPECT_EQ(view.Client(), nullptr);
}

} // namespace
} // namespace qd
