#pragma once

#include "BookmarkRuns.h"
#include "DataSetTypes.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qd {

class TDataSource;

// A Qt table model over a data source: one column per visible field (header: DisplayName,
// DisplayWidthRole: DisplayWidth in characters), one row per record in dataset order, the
// field's DisplayText (null shown empty), editing through the field's Text.
//
// Rows. The model keeps the rows' bookmarks as runs (a dataset that numbers its records gives a
// million rows in a few runs; other bookmarks take a few bytes a row) and no copy of the values: a
// cell's text is read from the dataset's own records when the view asks for it, a page of rows at a
// time, and only the latest pages read are kept. So a grid over a million records holds the records
// once, in the dataset.
//
// Threads. The model lives on the GUI thread. While a worker drives the dataset the GUI thread
// must not read it: call Detach() before handing the dataset to the worker and Reattach() after
// the worker is done (a data event arriving from another thread also detaches). A data event
// on a worker reads the rows' bookmarks there, with the texts of the first rows and of the rows
// around the current one, and hands that to the GUI thread through a queued call, so Qt is
// touched on the GUI thread only. While detached the view shows what it was last given (rows
// it has no text for show empty), editing and fetch-more are off. Do not destroy the model or
// change its data source while a worker drives the dataset. Bulk work should run between
// DisableControls and EnableControls: the rows are then read once.
//
// Rows are read BatchSize at a time; the view's fetch-more reads the next batch, so a dataset
// that fetches lazily fetches only what is shown. Editing a cell moves the dataset to the row
// (posting a pending edit there), puts it in edit state and sets the field's Text; the edit is
// posted when the dataset moves on or is posted. A record being inserted is shown as a row.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { DisplayWidthRole = Qt::UserRole + 1 };

    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    int BatchSize() const { return m_batchSize.load(); }
    void SetBatchSize(int rows) { m_batchSize = rows < 1 ? 1 : rows; }
    // Which text fields hold numbers (read as text to keep every digit): they are aligned as
    // numbers. Called on the thread that drives the dataset; set before the grid shows rows.
    using NumericTextRule = std::function<bool(TField *)>;
    void SetNumericTextRule(NumericTextRule rule) { m_numericText = std::move(rule); }

    bool Detached() const { return m_detached.load(); }
    void Detach() { m_detached.store(true); }
    // Shows the dataset as it is now; nothing to do when a data event on the GUI thread has
    // already done so since Detach.
    void Reattach();
    // The next reading of the rows (the dataset's next data event on this thread, or Reattach)
    // reads at least `rows` of them in one pass, the dataset not moving: after a bulk operation
    // that brought many rows in (Get All Rows), the grid then has all of them at once, wherever
    // the current record is. Rows the dataset does not hold are fetched as they are read.
    void ExpectRows(int rows);

    // Row of the dataset's active record (or of the record being inserted); -1 when none.
    int CurrentRow() const { return m_currentRow; }
    // Moves the dataset to the row's record; false (and errorOccurred) when that fails.
    bool SetCurrentRow(int row);

    // Rows whose texts are held at the moment (the pages read last); for tests and benchmarks.
    int CachedRowCount() const;
    // The runs the rows' bookmarks are kept in; for tests and benchmarks.
    int BookmarkRunCount() const { return m_marks.runCount(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    void currentRowChanged(int row);
    void errorOccurred(const QString &message);

private:
    class Link;
    friend class Link;
    struct Column {
        QString title;
        int width = 0;
        bool editable = false;
        bool rightAligned = false;
        TField *field = nullptr;
        bool operator==(const Column &) const = default;
    };
    struct RowTexts {
        QStringList display;
        QStringList edit;
    };
    // The texts of PageRows consecutive stored rows (fewer at the end).
    struct Page {
        std::vector<RowTexts> rows;
        quint64 used = 0;
    };
    using Pages = std::map<int, Page>;
    // The rows' bookmarks in dataset order.
    using Marks = BookmarkRuns;
    struct Snapshot {
        std::vector<Column> columns;
        Marks marks;
        // A record being inserted: its row and texts (it has no bookmark yet).
        int insertRow = -1;
        RowTexts insertTexts;
        // The row being edited shows the edit, not the stored record.
        int editRow = -1;
        RowTexts editTexts;
        // Texts read on a worker (the GUI thread may not read the dataset then).
        Pages pages;
        bool atEnd = true;
        int currentRow = -1;
        QString error;
    };
    enum class Change { Active, Data, Scroll, Record };
    static constexpr int PageRows = 64;
    static constexpr size_t MaxPages = 32;

    void dataEvent(Change change);
    std::shared_ptr<Snapshot> build(int minRows, bool withPages);
    void readRow(RowTexts &row, const std::vector<Column> &columns) const;
    void readPages(const std::vector<Column> &columns, const Marks &marks, int fromPage, int toPage,
        Pages &pages) const;
    const RowTexts *rowTexts(int row) const;
    int storedIndex(int row) const;
    int rowOfStored(int stored) const;
    void apply(Snapshot &snapshot);
    void rebuild();
    void setCurrent(int row);
    void showCurrent(const QByteArray &bookmark, std::deque<std::pair<TBookmark, RowTexts>> passed);
    int findRow(const QByteArray &bookmark) const;
    TDataSet *dataSet() const;

    std::unique_ptr<Link> m_link;
    std::vector<Column> m_columns;
    Marks m_marks;
    int m_insertRow = -1;
    RowTexts m_insertTexts;
    int m_editRow = -1;
    RowTexts m_editTexts;
    mutable Pages m_pages;
    mutable quint64 m_pageClock = 0;
    bool m_atEnd = true;
    int m_currentRow = -1;
    std::atomic<int> m_batchSize { 256 };
    NumericTextRule m_numericText;
    std::atomic<bool> m_detached { false };
    std::atomic<int> m_generation { 0 };
    std::atomic<int> m_knownRows { 0 };
    // A snapshot made on a worker is on its way to the GUI thread; while it is, a worker's
    // scroll sends only the current record's bookmark (the latest one, one message at a time).
    std::atomic<bool> m_snapshotPending { false };
    std::atomic<bool> m_currentPending { false };
    std::mutex m_latestMutex;
    TBookmark m_latestCurrent;
    // The rows a worker passed since its last message, newest last (at most PageRows).
    std::deque<std::pair<TBookmark, RowTexts>> m_latestRows;
    // The worker's columns: those of the last snapshot it made.
    std::vector<Column> m_workerColumns;
    // Rows whose texts came with a worker's scroll messages (cleared by every snapshot).
    std::map<int, RowTexts> m_passedRows;
};

} // namespace qd
