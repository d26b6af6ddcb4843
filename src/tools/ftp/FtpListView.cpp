/*
 * Shows a component's current remote folder through one FtpListModel and one selection model. Both
 * are shared by a tree view for report style and a list view for the icon, small icon and list
 * styles, and a stack switches between the two views. SetClient registers listeners: a finished
 * listing rebuilds the model, and a received index file refreshes descriptions. When the component
 * is destroyed, the view only forgets it. Changes to sort, direction and filter all go through
 * Rebuild, which clears the selection first. Type-ahead from either view goes to the model's name
 * search, and desktop file drops are caught by an event filter on both viewports.
 */
#include "tools/ftp/FtpListView.h"

#include "ftp/Ftp.h"
#include "ftp/FtpUtils.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QProxyStyle>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace qd {

namespace {

// Opens rows on a single click while the view is in web style.
class SingleClickStyle : public QProxyStyle {
public:
    // Read on every styleHint query, so changing it takes effect without reinstalling the style.
    bool singleClick = false;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        // Only the activate-on-single-click hint is changed; every other hint falls through to the
        // base proxy style.
        if (hint == SH_ItemView_ActivateItemOnSingleClick)
            return singleClick ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The item views hand their type-ahead to the list view, which searches by name.
template <class Base> class SearchingView : public Base {
public:
    std::function<void(const QString &)> search;
    // Replaces the base class's own search entirely; with no callback set, type-ahead keys do
    // nothing.
    void keyboardSearch(const QString &text) override
    {
        if (search)
            search(text);
    }
};

SingleClickStyle *ClickStyle(QAbstractItemView *view)
{
    // Requires the view's style to still be the SingleClickStyle the constructor installed.
    return static_cast<SingleClickStyle *>(view->style());
}

} // namespace

TMFtpListView::TMFtpListView(QWidget *parent)
    : QWidget(parent)
    , m_model(new FtpListModel(this))
    , m_selection(new QItemSelectionModel(m_model, this))
    , m_stack(new QStackedWidget(this))
{
    auto *report = new SearchingView<QTreeView>;
    auto *icons = new SearchingView<QListView>;
    // One lambda serves both views, so typing in either one searches the same model.
    report->search = icons->search = [this](const QString &text) { KeyboardSearch(text); };
    m_report = report;
    m_icons = icons;
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setUniformRowHeights(true);
    m_report->setAllColumnsShowFocus(true);
    // Sorting is done by the model through Rebuild rather than by the view; header clicks reach
    // ColumnClicked instead.
    m_report->setSortingEnabled(false);
    m_icons->setUniformItemSizes(true);
    for (QAbstractItemView *view :
        { static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons) }) {
        // Each view gets its own proxy style, owned by the view through setParent, so ClickStyle
        // can reach it per view.
        auto *style = new SingleClickStyle;
        style->setParent(view);
        view->setStyle(style);
        view->setModel(m_model);
        view->setSelectionModel(m_selection);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setTextElideMode(Qt::ElideRight);
        // Drag and drop events arrive at the viewport, so the filter is installed there rather
        // than on the view.
        view->viewport()->installEventFilter(this);
        // activated covers a double click, Enter, and a single click when the style hint allows
        // it; only the row number is passed on.
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
            if (OnRowActivated)
                OnRowActivated(index.row());
        });
        m_stack->addWidget(view);
    }
    QHeaderView *header = m_report->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    for (int c = 0; c < FtpListModel::ColCount; ++c)
        header->resizeSection(c, FtpListModel::ColumnWidth(c));
    // The longest date a listing gives is shown whole, whatever the font.
    const int dateWidth
        = m_report->fontMetrics().horizontalAdvance(QStringLiteral("12/30/2026 12:59 PM"))
        + 2 * m_report->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_report) + 12;
    header->resizeSection(FtpListModel::ColModified,
        std::max(FtpListModel::ColumnWidth(FtpListModel::ColModified), dateWidth));
    connect(header, &QHeaderView::sectionClicked, this, [this](int c) { ColumnClicked(c); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    SetViewStyle(vsReport);
}

TMFtpListView::~TMFtpListView()
{
    Unbind();
}

void TMFtpListView::Unbind()
{
    // The destroyed connection is dropped before the listeners. m_client is a QPointer, so if the
    // component is already gone RemoveAll receives null and only forgets the registrations.
    QObject::disconnect(m_clientGone);
    m_listeners.RemoveAll(m_client);
    m_client = nullptr;
}

void TMFtpListView::SetClient(TMFtp *client)
{
    // Binding the same component again does nothing, so its listeners are never registered twice.
    if (client == m_client)
        return;
    Unbind();
    m_client = client;
    if (client) {
        m_listeners.Add(*client, FtpNotify::ListingDone, [this](QObject *) { Rebuild(); });
        // The index file brings descriptions into the component's lists: they join the rows
        // the user may already be working with, which keep their order and selection unless
        // the descriptions decide the order.
        m_listeners.Add(*client, FtpNotify::IndexFileReceived, [this](QObject *) {
            // When sorting by description, new descriptions can change the order, so the model is
            // rebuilt. Otherwise the descriptions are merged in place, with a full rebuild only
            // when the model's names no longer match the component's.
            if (m_sort == stDescription || !m_model->RefreshDescriptions(m_client))
                Rebuild();
        });
        m_clientGone = connect(client, &QObject::destroyed, this, [this] {
            // The component's listener tables die with it, so the registrations are only forgotten
            // and the model is emptied.
            m_client = nullptr;
            m_listeners.RemoveAll(nullptr);
            m_model->Clear();
        });
    }
    // Also runs with a null client, which empties the model.
    Rebuild();
}

void TMFtpListView::Rebuild()
{
    // Cleared before the reset, so no stale rows stay selected.
    m_selection->clear();
    // A listing of more than 10000 entries in all gets a wait cursor while it is copied and
    // sorted.
    const bool busy = m_client
        && (m_client->CurrentFolders().Count() + m_client->CurrentFiles().Count()) > 10000;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->Rebuild(m_client, m_filter, m_sort, m_ascending);
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    // The sort indicator goes on the column whose sort matches. For stNone or stSymbolLink no
    // column matches, and the indicator stays where it was.
    for (int c = 0; c < FtpListModel::ColCount; ++c)
        if (FtpListModel::ColumnSort(c) == m_sort)
            m_report->header()->setSortIndicator(
                c, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TMFtpListView::ColumnClicked(int column)
{
    // Example: sorted by name ascending, a click on Name makes the sort descending. A click on
    // Size then sorts by size, still descending, because the direction is kept when the column
    // changes.
    const TMFtpSortBase sort = FtpListModel::ColumnSort(column);
    if (sort == m_sort)
        m_ascending = !m_ascending;
    else
        m_sort = sort;
    Rebuild();
}

void TMFtpListView::SetAscending(bool ascending)
{
    if (ascending == m_ascending)
        return;
    m_ascending = ascending;
    Rebuild();
}

void TMFtpListView::SetSortType(TMFtpSortBase sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    Rebuild();
}

void TMFtpListView::SetFilter(const QStringList &masks)
{
    m_filter = masks;
    // Empty masks are dropped; a list made only of empty masks becomes empty and shows every file.
    m_filter.removeAll(QString());
    Rebuild();
}

void TMFtpListView::SetAccept(bool accept)
{
    m_accept = accept;
    // Both the viewport and the view take drops, and DropOnly keeps rows from being dragged out.
    m_report->viewport()->setAcceptDrops(accept);
    m_icons->viewport()->setAcceptDrops(accept);
    m_report->setAcceptDrops(accept);
    m_icons->setAcceptDrops(accept);
    m_report->setDragDropMode(accept ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
    m_icons->setDragDropMode(accept ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
}

void TMFtpListView::SetWebStyle(bool webStyle)
{
    m_webStyle = webStyle;
    for (QAbstractItemView *view :
        { static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons) }) {
        ClickStyle(view)->singleClick = webStyle;
        // Mouse tracking and the hover attribute follow web style, so the view gets mouse moves
        // and hover states without a button held.
        view->setMouseTracking(webStyle);
        view->viewport()->setAttribute(Qt::WA_Hover, webStyle);
    }
}

void TMFtpListView::SetViewStyle(TMFtpViewStyle style)
{
    m_viewStyle = style;
    if (style == vsReport) {
        m_stack->setCurrentWidget(m_report);
        return;
    }
    // vsIcon uses 32-pixel icons in icon mode laid left to right, vsSmallIcon uses 16 pixels in
    // list mode left to right, and vsList uses 16 pixels top to bottom. Wrapping and Adjust let
    // the items reflow when the view resizes.
    const int extent = style == vsIcon ? 32 : 16;
    m_icons->setIconSize(QSize(extent, extent));
    m_icons->setViewMode(style == vsIcon ? QListView::IconMode : QListView::ListMode);
    m_icons->setFlow(
        style == vsSmallIcon || style == vsIcon ? QListView::LeftToRight : QListView::TopToBottom);
    m_icons->setWrapping(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_stack->setCurrentWidget(m_icons);
}

QAbstractItemView *TMFtpListView::ActiveView() const
{
    // The stack only ever holds the two item views, so the cast holds.
    return static_cast<QAbstractItemView *>(m_stack->currentWidget());
}

const QStringList &TMFtpListView::SelectedFolders()
{
    // Filtered by row kind, so the parent row never appears. The list is a member, so the returned
    // reference stays valid until the next call refills it.
    m_selectedFolders.clear();
    for (const QModelIndex &index : m_selection->selectedRows())
        if (m_model->KindOf(index.row()) == FtpListModel::RowKind::Folder)
            m_selectedFolders << m_model->Caption(index.row());
    return m_selectedFolders;
}

const QStringList &TMFtpListView::SelectedFiles()
{
    m_selectedFiles.clear();
    for (const QModelIndex &index : m_selection->selectedRows())
        if (m_model->KindOf(index.row()) == FtpListModel::RowKind::File)
            m_selectedFiles << m_model->Caption(index.row());
    return m_selectedFiles;
}

int TMFtpListView::CurrentRow() const
{
    const QModelIndex current = m_selection->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TMFtpListView::SetCurrentRow(int row)
{
    // An out-of-range row gives an invalid index and is ignored.
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid())
        return;
    // Makes the row current and the only selection, then scrolls it into view in whichever view is
    // showing.
    m_selection->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ActiveView()->scrollTo(index);
}

int TMFtpListView::Search(const QString &text, int start, bool wrap)
{
    // -1 means no match, and the current row is then left as it was.
    const int row = m_model->FindCaption(text, start, wrap);
    if (row >= 0)
        SetCurrentRow(row);
    return row;
}

void TMFtpListView::KeyboardSearch(const QString &text)
{
    // A growing prefix may still match the current row; a fresh letter moves on from it.
    const int current = std::max(0, CurrentRow());
    // Example: with row 4 current, "b" searches from row 5 while "ba" searches from row 4. With no
    // current row, a first letter starts at row 1 and reaches row 0 only by wrapping.
    Search(text, text.size() > 1 ? current : current + 1);
}

bool TMFtpListView::DropFiles(QEvent *event)
{
    // The drag enter and drag move event classes derive from QDropEvent, so this cast covers all
    // three event types eventFilter passes in.
    auto *drop = static_cast<QDropEvent *>(event);
    if (!m_accept)
        return false;
    const QStringList names = DroppedLocalFiles(drop->mimeData(), MaxDroppedNameLength);
    // Only local files in the mime data count; with none, the event is left to eventFilter.
    if (names.isEmpty())
        return false;
    if (event->type() == QEvent::Drop) {
        // The names are stored before the callback, so the callback can read them through
        // DroppedFiles.
        m_dropped = names;
        drop->acceptProposedAction();
        if (OnFileDropped)
            OnFileDropped(this);
    } else {
        // Drag enter and drag move are accepted, so the cursor shows that a drop is allowed.
        drop->acceptProposedAction();
    }
    return true;
}

bool TMFtpListView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (DropFiles(event))
            return true;
        // A rejected drop is ignored and consumed by returning true, while rejected enter and move
        // events go on to the view marked ignored.
        event->ignore();
        return event->type() == QEvent::Drop;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qd
