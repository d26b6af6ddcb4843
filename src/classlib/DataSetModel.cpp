/*
 * Shows a TDataSet, reached through a data source, as a flat Qt table whose rows are the dataset's
 * records, each known by its bookmark in m_marks; cell texts are read lazily in pages of PageRows
 * rows that rowTexts caches and evicts least recently used first. A private TDataLink turns the
 * source's events into dataEvent calls. On the model's own thread those calls move the current
 * row, refresh the edited row or rebuild. On any other thread they build a Snapshot there and post
 * it back, marking the model detached so the GUI side reads nothing from the dataset until
 * Reattach or a GUI-thread event. m_generation, raised by every rebuild, lets posted work that a
 * later rebuild overtook be dropped. A record being inserted is an extra row outside m_marks,
 * which storedIndex and rowOfStored translate, and fetchMore appends bookmarks in batches of
 * m_batchSize until ReadBookmarks reports the end.
 */
#include "DataSetModel.h"

#include "DataLink.h"
#include "DataSet.h"
#include "DataSource.h"
#include "ThreadHandOver.h"

#include <QThread>

#include <mutex>

#include <algorithm>

#include <cstring>
#include <limits>
#include <optional>

namespace qd {

// Receives the data source's events on whatever thread drives the dataset.
class DataSetModel::Link : public TDataLink {
public:
    explicit Link(DataSetModel *model)
        : m_model(model)
    {
    }

protected:
    // Active and layout changes share one Change, which dataEvent answers with a full rebuild as
    // it does Data; only Scroll and Record can take the cheaper paths.
    void ActiveChanged() override { m_model->dataEvent(Change::Active); }
    void DataSetChanged() override { m_model->dataEvent(Change::Data); }
    void LayoutChanged() override { m_model->dataEvent(Change::Active); }
    void DataSetScrolled(int) override { m_model->dataEvent(Change::Scroll); }
    void RecordChanged(TField *) override { m_model->dataEvent(Change::Record); }

private:
    DataSetModel *m_model;
};

DataSetModel::DataSetModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_link(std::make_unique<Link>(this))
{
}

DataSetModel::~DataSetModel()
{
    // Unhooks the link from its source before the members it calls back into are destroyed.
    m_link->SetDataSource(nullptr);
}

TDataSource *DataSetModel::DataSource() const
{
    return m_link->DataSource();
}

void DataSetModel::SetDataSource(TDataSource *source)
{
    m_link->SetDataSource(source);
    // The rebuild runs on the calling thread and reads the dataset directly, without pages.
    rebuild();
}

TDataSet *DataSetModel::dataSet() const
{
    // While the link is inactive every reader sees no dataset, so a closed dataset and a missing
    // one are treated alike.
    return m_link->Active() ? m_link->DataSet() : nullptr;
}

void DataSetModel::Reattach()
{
    // exchange both clears the flag and tells whether it was set, so only a detached model
    // rebuilds and a repeated call costs nothing.
    if (!m_detached.exchange(false))
        return;
    rebuild();
}

void DataSetModel::ExpectRows(int rows)
{
    int known = m_knownRows.load();
    // Raises m_knownRows to at least rows and never lowers it; on a failed exchange known is
    // reloaded, so a larger value stored meanwhile wins. With 100 known, ExpectRows(250) leaves
    // 250 and ExpectRows(50) leaves 100.
    while (known < rows && !m_knownRows.compare_exchange_weak(known, rows)) { }
}

void DataSetModel::rebuild()
{
    // Raised before building, so a snapshot or current-row update a worker already posted is
    // dropped when it arrives.
    ++m_generation;
    // Reading at least m_knownRows keeps a grid that had fetched, say, 500 rows at 500 rows after
    // the rebuild.
    auto snapshot = build(std::max(m_knownRows.load(), m_batchSize.load()), false);
    apply(*snapshot);
}

void DataSetModel::dataEvent(Change change)
{
    if (QThread::currentThread() != thread()) {
        // A worker drives the dataset: read the rows here, show them on the GUI thread.
        m_detached.store(true);
        TDataSet *ds = dataSet();
        // The cheap path is taken only while a snapshot is already queued; otherwise the event
        // falls through to a full snapshot.
        if (change == Change::Scroll && ds && m_snapshotPending.load()) {
            // A snapshot is still on its way: only where the current record now is follows it.
            // (A snapshot holds every row up to the current one: one per step of a long fetch
            // would cost the square of its rows.)
            // The rows passed on the way come along, so the grid has texts near the current
            // row while it cannot read them itself.
            RowTexts texts;
            // Reads with the worker's copy of the columns, since m_columns belongs to the GUI
            // thread.
            readRow(texts, m_workerColumns);
            {
                std::lock_guard<std::mutex> lock(m_latestMutex);
                m_latestCurrent = ds->GetBookmark();
                m_latestRows.emplace_back(m_latestCurrent, std::move(texts));
                // At most PageRows passed rows are kept, the oldest dropped first.
                if (m_latestRows.size() > static_cast<size_t>(PageRows))
                    m_latestRows.pop_front();
            }
            // Only one call is queued at a time; later scrolls just update m_latestCurrent and
            // m_latestRows, which that call picks up when it runs.
            if (!m_currentPending.exchange(true)) {
                const int generation = m_generation.load();
                PostCall(this, [this, generation] {
                    // Cleared before the swap, so a scroll recorded after this point queues
                    // another call rather than being left behind.
                    m_currentPending.store(false);
                    TBookmark current;
                    std::deque<std::pair<TBookmark, RowTexts>> passed;
                    {
                        std::lock_guard<std::mutex> lock(m_latestMutex);
                        current = m_latestCurrent;
                        passed.swap(m_latestRows);
                    }
                    if (generation == m_generation.load())
                        showCurrent(current, std::move(passed));
                });
            }
            return;
        }
        // Set before building, so later scrolls on this thread take the cheap path until the GUI
        // thread has applied this snapshot.
        m_snapshotPending.store(true);
        const int generation = m_generation.load();
        // With pages, because the GUI thread may not read the dataset while detached.
        std::shared_ptr<Snapshot> snapshot
            = build(std::max(m_knownRows.load(), m_batchSize.load()), true);
        m_workerColumns = snapshot->columns;
        {
            std::lock_guard<std::mutex> lock(m_latestMutex);
            // Rows passed before this snapshot are dropped; only scrolls after it travel with it.
            m_latestRows.clear();
        }
        PostCall(this, [this, snapshot, generation] {
            // Cleared even when the snapshot is stale, so the next worker event builds a fresh
            // one.
            m_snapshotPending.store(false);
            if (generation == m_generation.load())
                apply(*snapshot);
        });
        return;
    }
    // The GUI thread drives the dataset again; snapshots still queued from a worker are stale.
    m_detached.store(false);
    TDataSet *ds = dataSet();
    if (ds && change == Change::Scroll) {
        // A bookmark beyond the fetched rows falls through to rebuild, whose build reads on until
        // the current record is among the rows.
        const int row = findRow(ds->GetBookmark());
        if (row >= 0) {
            setCurrent(row);
            return;
        }
    } else if (ds && change == Change::Record && m_currentRow >= 0 && m_currentRow < rowCount()) {
        // The fields of the current record changed (an edit): its row shows the active buffer.
        RowTexts texts;
        // An error is reported, yet the texts read so far still replace the row's.
        try {
            readRow(texts, m_columns);
        } catch (const std::exception &e) {
            emit errorOccurred(QString::fromUtf8(e.what()));
        }
        // The insert row keeps its own texts; any other row becomes the edit row, whose texts
        // rowTexts serves until the next apply replaces them.
        if (m_currentRow == m_insertRow) {
            m_insertTexts = std::move(texts);
        } else {
            m_editRow = m_currentRow;
            m_editTexts = std::move(texts);
        }
        // std::max keeps the last column index valid when there are no columns.
        emit dataChanged(index(m_currentRow, 0),
            index(m_currentRow, std::max(0, static_cast<int>(m_columns.size()) - 1)));
        return;
    }
    rebuild();
}

int DataSetModel::storedIndex(int row) const
{
    // The insert row has no bookmark. With m_insertRow at 3, rows 2, 3 and 5 map to stored 2, -1
    // and 4.
    if (m_insertRow < 0 || row < m_insertRow)
        return row;
    return row == m_insertRow ? -1 : row - 1;
}

int DataSetModel::rowOfStored(int stored) const
{
    // Inverse of storedIndex for rows that have a bookmark: with m_insertRow at 3, stored 3 is row
    // 4.
    return m_insertRow >= 0 && stored >= m_insertRow ? stored + 1 : stored;
}

int DataSetModel::findRow(const QByteArray &bookmark) const
{
    // No bookmark or no rows yields -1, which callers treat as not shown.
    if (bookmark.isEmpty() || m_marks.isEmpty())
        return -1;
    // Mostly the current row or a few rows from it: look outwards from there.
    const int stored = m_marks.find(bookmark, storedIndex(std::max(m_currentRow, 0)));
    return stored < 0 ? -1 : rowOfStored(stored);
}

void DataSetModel::showCurrent(
    const QByteArray &bookmark, std::deque<std::pair<TBookmark, RowTexts>> passed)
{
    const int row = findRow(bookmark);
    // A bookmark not among the rows leaves the current row where it was.
    if (row >= 0)
        setCurrent(row);
    int first = -1;
    int last = -1;
    for (auto &[mark, texts] : passed) {
        const int at = findRow(mark);
        if (at < 0)
            continue;
        // Stored by row, these texts take precedence over the pages in rowTexts.
        m_passedRows[at] = std::move(texts);
        first = first < 0 ? at : std::min(first, at);
        last = std::max(last, at);
    }
    // One signal spans the lowest to the highest row updated, including any rows between them.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, std::max(0, columnCount() - 1)));
    // Only the latest stay: a worker moves on, mostly forwards.
    while (m_passedRows.size() > 4 * static_cast<size_t>(PageRows))
        m_passedRows.erase(m_passedRows.begin());
}

void DataSetModel::readRow(RowTexts &row, const std::vector<Column> &columns) const
{
    row.display.clear();
    row.edit.clear();
    // The edit text is kept only for columns that can be edited: a read-only result (a
    // worksheet's grid) holds one text per cell, not two.
    const bool anyEditable = std::any_of(
        columns.begin(), columns.end(), [](const Column &column) { return column.editable; });
    row.display.reserve(static_cast<qsizetype>(columns.size()));
    for (const Column &column : columns) {
        // A null value shows as an empty text rather than the field's display text of a null.
        const bool isNull = column.field->IsNull();
        row.display.append(isNull ? QString() : column.field->DisplayText());
        if (anyEditable)
            row.edit.append(isNull || !column.editable ? QString() : column.field->Text());
    }
}

// Runs on the thread that drives the dataset and touches no state of the model's own: the pages
// it reads go into `pages`, and only the GUI thread stamps them (the page clock is the GUI
// thread's; a worker's pages reach it in a snapshot).
void DataSetModel::readPages(const std::vector<Column> &columns, const Marks &marks, int fromPage,
    int toPage, Pages &pages) const
{
    TDataSet *ds = dataSet();
    const int count = marks.count();
    // Pages below 0 are skipped, reading stops at the first page past the last mark, and pages
    // already present are kept.
    for (int page = std::max(fromPage, 0); ds && page <= toPage; ++page) {
        const int first = page * PageRows;
        if (first >= count)
            break;
        if (pages.count(page))
            continue;
        Page texts;
        const int rows = std::min(PageRows, count - first);
        texts.rows.reserve(static_cast<size_t>(rows));
        int at = first;
        bool stale = false;
        // Reading starts after the bookmark of the row before the page, or from the first record
        // for page 0, so page p covers stored rows p*PageRows up to the lesser of the next page
        // start and the mark count.
        ds->ReadRecords(
            first > 0 ? marks.at(first - 1) : QByteArray(), rows, [&](const TBookmark &bookmark) {
                // Rows read after a change the model has not heard of yet stop the page.
                if (stale || !marks.equals(at, bookmark)) {
                    // After the first mismatch the remaining records are skipped, leaving a short
                    // page that holds only the rows that still matched.
                    stale = true;
                    return;
                }
                RowTexts row;
                readRow(row, columns);
                texts.rows.push_back(std::move(row));
                ++at;
            });
        // Short and empty pages are stored too; rowTexts reads a short page again once a row past
        // its end is asked for.
        pages[page] = std::move(texts);
    }
}

const DataSetModel::RowTexts *DataSetModel::rowTexts(int row) const
{
    // Order of precedence: the insert row, the edit row, passed rows from a worker, then the
    // cached pages.
    if (row == m_insertRow)
        return &m_insertTexts;
    if (row == m_editRow)
        return &m_editTexts;
    const int stored = storedIndex(row);
    if (stored < 0 || stored >= m_marks.count())
        return nullptr;
    if (auto passed = m_passedRows.find(row); passed != m_passedRows.end())
        return &passed->second;
    const int page = stored / PageRows;
    const size_t offset = static_cast<size_t>(stored % PageRows);
    auto it = m_pages.find(page);
    // A full page is never read again here, nor is anything read while detached.
    if (it != m_pages.end() && offset >= it->second.rows.size()
        && it->second.rows.size() < static_cast<size_t>(PageRows) && !m_detached.load()) {
        // A page read before more rows were fetched: read it again.
        m_pages.erase(it);
        it = m_pages.end();
    }
    if (it == m_pages.end()) {
        if (m_detached.load() || !dataSet())
            return nullptr;
        try {
            readPages(m_columns, m_marks, page, page, m_pages);
            if (auto read = m_pages.find(page); read != m_pages.end())
                read->second.used = ++m_pageClock;
        } catch (const std::exception &e) {
            // Shown once the view has finished asking (the error may come from a paint).
            const QString message = QString::fromUtf8(e.what());
            // Queued, so the signal is emitted after the view has finished asking rather than from
            // inside data() or a paint.
            QMetaObject::invokeMethod(
                const_cast<DataSetModel *>(this),
                [this, message] { emit const_cast<DataSetModel *>(this)->errorOccurred(message); },
                Qt::QueuedConnection);
            // An empty page stands in for the failed one during this call; the next request finds
            // it short and reads it again.
            m_pages[page].used = ++m_pageClock;
        }
        // Only the latest pages stay.
        while (m_pages.size() > MaxPages) {
            auto oldest = std::min_element(m_pages.begin(), m_pages.end(),
                [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
            // The page just read carries the newest stamp, so eviction stops rather than drop the
            // page about to be returned.
            if (oldest->first == page)
                break;
            m_pages.erase(oldest);
        }
        it = m_pages.find(page);
        if (it == m_pages.end())
            return nullptr;
    }
    // Every hit restamps the page, which keeps eviction least recently used.
    it->second.used = ++m_pageClock;
    return offset < it->second.rows.size() ? &it->second.rows[offset] : nullptr;
}

int DataSetModel::CachedRowCount() const
{
    int rows = 0;
    for (const auto &[page, texts] : m_pages)
        rows += static_cast<int>(texts.rows.size());
    return rows;
}

// Runs on the thread that drives the dataset.
std::shared_ptr<DataSetModel::Snapshot> DataSetModel::build(int minRows, bool withPages)
{
    auto snapshot = std::make_shared<Snapshot>();
    TDataSet *ds = dataSet();
    if (!ds)
        return snapshot;
    try {
        // Only visible fields become columns; a column is editable when its field can be modified
        // and is not a BLOB, and right-aligned for the numeric types listed or when m_numericText
        // says so.
        for (TField *field : ds->Fields()) {
            if (!field->Visible())
                continue;
            const TFieldType type = field->DataType();
            const bool numeric = type == ftSmallint || type == ftInteger || type == ftWord
                || type == ftAutoInc || type == ftLargeint || type == ftFloat || type == ftCurrency
                || type == ftBCD || (m_numericText && m_numericText(field));
            snapshot->columns.push_back({ field->DisplayName(), field->DisplayWidth(),
                field->CanModify() && !field->IsBlob(), numeric, field });
        }
        const TDataSetState state = ds->State();
        const TBookmark current = ds->GetBookmark();
        bool inserting = false;
        TBookmarkFlag insertFlag = bfCurrent;
        TBookmark insertBefore;
        // In insert state the active buffer holds the new record, so its texts are read now,
        // together with its flag and the bookmark of the record it goes before.
        if (state == dsInsert) {
            inserting = true;
            readRow(snapshot->insertTexts, snapshot->columns);
            insertFlag = ds->ActiveBookmarkFlag();
            insertBefore = ds->InsertedBeforeBookmark();
        }
        // An empty dataset that is not inserting yields a snapshot with columns and no rows.
        if (ds->IsEmpty() && state != dsInsert)
            return snapshot;
        // Read at least minRows, and on until the rows hold the current or the insert place.
        const TBookmark &wanted = state == dsInsert ? insertBefore : current;
        // When appending, the insert row follows the last record, so reading goes on to the end.
        const bool toEnd = state == dsInsert && insertFlag == bfEOF;
        Marks &marks = snapshot->marks;
        int wantedRow = -1;
        bool more = false;
        const std::function<void(const char *, int)> visit = [&](const char *bookmark, int size) {
            // Remembers the index of the first bookmark equal to the wanted one while every
            // bookmark is collected.
            if (wantedRow < 0 && size == wanted.size()
                && std::memcmp(bookmark, wanted.constData(), static_cast<size_t>(size)) == 0)
                wantedRow = marks.count();
            marks.add(bookmark, size);
        };
        try {
            more = ds->ReadBookmarks({}, minRows, visit);
            // After the first minRows, batches follow from the last mark until the wanted row is
            // found or, when appending, until the end. With minRows 200, a batch of 100 and the
            // current record at index 450, the reads stop after 500 marks.
            while (more && ((wantedRow < 0 && !wanted.isEmpty()) || toEnd))
                more = ds->ReadBookmarks(marks.last(), m_batchSize.load(), visit);
        } catch (const std::exception &e) {
            // A fetch that failed part way: the rows read before it stay shown with the error,
            // and no more are asked for.
            if (marks.count() == 0)
                throw;
            more = false;
            snapshot->error = QString::fromUtf8(e.what());
        }
        snapshot->atEnd = !more;
        if (state == dsEdit && wantedRow >= 0) {
            // The current row's texts come from the active buffer, so they show the pending edit
            // rather than the stored record.
            snapshot->editRow = wantedRow;
            readRow(snapshot->editTexts, snapshot->columns);
        }
        if (inserting) {
            // The insert row sits before the record it was inserted before, pushing that record
            // down one; a BOF flag puts it first, an EOF flag after the last mark, and an unfound
            // record at row 0.
            snapshot->insertRow = insertFlag == bfBOF ? 0
                : insertFlag == bfEOF                 ? marks.count()
                                                      : std::max(wantedRow, 0);
            snapshot->currentRow = snapshot->insertRow;
        } else {
            snapshot->currentRow = wantedRow;
        }
        if (withPages) {
            // The GUI thread cannot read the rows until the worker is done: give it the first
            // rows and those around the current one.
            readPages(snapshot->columns, marks, 0, 0, snapshot->pages);
            // Page 0 plus the pages around the current row; readPages clamps the range and skips
            // page 0 if it was already read.
            const int currentPage = std::max(wantedRow, 0) / PageRows;
            readPages(snapshot->columns, marks, currentPage - 1, currentPage + 1, snapshot->pages);
        }
    } catch (const std::exception &e) {
        // The columns survive the reset so the grid keeps its headers beside the error.
        const std::vector<Column> columns = std::move(snapshot->columns);
        *snapshot = Snapshot();
        snapshot->columns = columns;
        snapshot->error = QString::fromUtf8(e.what());
    }
    return snapshot;
}

void DataSetModel::apply(Snapshot &snapshot)
{
    auto take = [&] {
        m_marks = std::move(snapshot.marks);
        m_insertRow = snapshot.insertRow;
        m_insertTexts = std::move(snapshot.insertTexts);
        m_editRow = snapshot.editRow;
        m_editTexts = std::move(snapshot.editTexts);
        m_pages = std::move(snapshot.pages);
        m_passedRows.clear();
        // Every page taken in is stamped as fresh for eviction.
        for (auto &[page, texts] : m_pages)
            texts.used = ++m_pageClock;
    };
    // Counted before take moves the marks out of the snapshot.
    const int newCount = snapshot.marks.count() + (snapshot.insertRow >= 0 ? 1 : 0);
    // Changed columns reset the whole model; otherwise rows are removed or added at the end and
    // the rows both counts share are marked changed.
    if (snapshot.columns != m_columns) {
        beginResetModel();
        m_columns = snapshot.columns;
        take();
        endResetModel();
    } else {
        const int oldCount = rowCount();
        if (newCount < oldCount) {
            beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
            take();
            endRemoveRows();
        } else if (newCount > oldCount) {
            beginInsertRows(QModelIndex(), oldCount, newCount - 1);
            take();
            endInsertRows();
        } else {
            take();
        }
        const int common = std::min(oldCount, newCount);
        if (common > 0 && !m_columns.empty())
            emit dataChanged(
                index(0, 0), index(common - 1, static_cast<int>(m_columns.size()) - 1));
    }
    m_atEnd = snapshot.atEnd;
    // Stored, not raised, so after a shrink the next rebuild reads no more than the rows now held.
    m_knownRows.store(m_marks.count());
    // Called after take, so the row it names already exists.
    setCurrent(snapshot.currentRow);
    if (!snapshot.error.isEmpty())
        emit errorOccurred(snapshot.error);
}

void DataSetModel::setCurrent(int row)
{
    // Emits only when the row really changes.
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}

bool DataSetModel::SetCurrentRow(int row)
{
    // Detached, the dataset and its link are the worker's: not even whether it is open is read.
    if (m_detached.load())
        return false;
    TDataSet *ds = dataSet();
    if (!ds || row < 0 || row >= rowCount())
        return false;
    if (row == m_currentRow)
        return true;
    const int stored = storedIndex(row);
    // The insert row has no bookmark to go to.
    if (stored < 0)
        return false;
    try {
        // m_currentRow is not set here; dataEvent moves it once the dataset reports the scroll.
        ds->GotoBookmark(m_marks.at(stored));
    } catch (const std::exception &e) {
        emit errorOccurred(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: children of any valid index have no rows, and the insert row adds one.
    return parent.isValid() ? 0 : m_marks.count() + (m_insertRow >= 0 ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()
        || index.column() >= static_cast<int>(m_columns.size()))
        return {};
    const Column &column = m_columns[static_cast<size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const RowTexts *row = rowTexts(index.row());
        if (!row)
            return QString();
        const QStringList &texts
            = role == Qt::EditRole && column.editable ? row->edit : row->display;
        // value yields an empty text where the row holds no entry for the column, as for a
        // read-only result with no edit texts.
        return texts.value(index.column());
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (column.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0
        && section < static_cast<int>(m_columns.size())) {
        const Column &column = m_columns[static_cast<size_t>(section)];
        if (role == Qt::DisplayRole)
            return column.title;
        // DisplayWidthRole gives the field's display width; other horizontal roles give nothing,
        // and vertical headers are left to the base.
        if (role == DisplayWidthRole)
            return column.width;
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // No cell is editable while detached, since editing would drive a dataset the worker owns.
    if (!m_detached.load() && index.column() < static_cast<int>(m_columns.size())
        && m_columns[static_cast<size_t>(index.column())].editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TDataSet *ds = dataSet();
    if (!ds || index.row() >= rowCount())
        return false;
    TField *field = m_columns[static_cast<size_t>(index.column())].field;
    try {
        // The dataset is first moved to the row, then put in edit through the link, and only then
        // is the text written; the record event it causes refreshes the row's texts.
        if (!SetCurrentRow(index.row()))
            return false;
        if (!m_link->Edit())
            return false;
        field->SetText(value.toString());
    } catch (const std::exception &e) {
        emit errorOccurred(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    // False while detached, at the end, or without an open dataset.
    return !parent.isValid() && !m_atEnd && !m_detached.load() && dataSet();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    TDataSet *ds = dataSet();
    if (!ds)
        return;
    const int stored = m_marks.count();
    Marks added;
    bool more = false;
    QString error;
    try {
        // The next batch starts after the last bookmark held, or from the first record when none
        // is held.
        more = ds->ReadBookmarks(stored > 0 ? m_marks.last() : QByteArray(), m_batchSize.load(),
            [&added](const char *bookmark, int size) { added.add(bookmark, size); });
    } catch (const std::exception &e) {
        // The rows read before the failure are shown; no more are asked for.
        error = QString::fromUtf8(e.what());
    }
    // Set before the count check, so a fetch that failed or read nothing stops further fetching.
    m_atEnd = !more;
    const int count = added.count();
    if (count == 0) {
        if (!error.isEmpty())
            emit errorOccurred(error);
        return;
    }
    // A record being appended stays the last row.
    const int at = m_insertRow >= stored ? stored : rowCount();
    auto shift = [&](int row) { return row >= at ? row + count : row; };
    // Computed before the rows are inserted, with the same shift the insert and edit rows get.
    const int current = m_currentRow >= 0 ? shift(m_currentRow) : m_currentRow;
    beginInsertRows(QModelIndex(), at, at + count - 1);
    m_marks.append(added);
    if (m_insertRow >= 0)
        m_insertRow = shift(m_insertRow);
    if (m_editRow >= 0)
        m_editRow = shift(m_editRow);
    endInsertRows();
    setCurrent(current);
    // Keeps the next rebuild reading at least as many rows as are now shown.
    m_knownRows.store(m_marks.count());
    if (!error.isEmpty())
        emit errorOccurred(error);
}

} // namespace qd
