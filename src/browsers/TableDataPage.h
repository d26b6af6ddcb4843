#pragma once

#include "classlib/DataSource.h"
#include "shell/ControlStates.h"

#include <QAbstractItemView>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>

class QAction;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolButton;

namespace qd {

class DataSetModel;
class PanelStatusBar;
class TDBNavigator;
class TGridPrint;
class TOracleDataSet;
class TOracleSession;
class TTableThread;

// The navigator window's Data page: a table's or view's rows in an editable grid, read by a
// table query (TTableThread) on the window's data session, with a record navigator, a WHERE
// memo, printing and a status bar ("No Rows", or the record number and count).
//
// While a query runs the execute commands are disabled, the cancel commands enabled, and the
// WHERE memo and the partner widget (the navigator tree) are yellow and read-only; the grid has
// let go of the dataset. Errors are shown after the controls are restored; a cancelled query
// ends silently.
class TTableDataPage : public QWidget {
    Q_OBJECT
public:
    // session (not owned) is the one the dataset reads with.
    explicit TTableDataPage(TOracleSession *session, QWidget *parent = nullptr);
    // A query still running is cancelled and waited for.
    ~TTableDataPage() override;

    // The object whose rows Execute reads, and whether its grid is read-only (every kind but
    // tables).
    void SetTable(const QString &owner, const QString &name, bool readOnly);
    const QString &TableOwner() const { return m_owner; }
    const QString &TableName() const { return m_name; }
    // The widget shown yellow and read-only alongside the WHERE memo while a query runs.
    void SetBusyPartner(QAbstractItemView *partner) { m_partner = partner; }

    // Cancels a running query (waiting for it), closes the dataset, empties the WHERE memo and
    // the status text.
    void ClearData();
    // Starts the table query (mnuTableExecuteClick, btnTableExecuteClick).
    void Execute();
    // Breaks the running query (mnuTableCancelClick, btnTableCancelClick).
    void CancelQuery();
    // Prints the grid through the grid printer (btnPrintClick).
    void PrintGrid();
    // What the window asks before it closes: while a query runs "Cancel the current query?";
    // No keeps it (false); Yes cancels it and waits for it. Then the dataset is closed.
    // Without ask a running query is cancelled and waited for unasked.
    bool CloseQuery(bool ask = true);

    bool Busy() const { return m_busy; }
    TOracleDataSet *DataSet() const { return m_dataSet.get(); }
    TDataSource *DataSource() { return &m_dataSource; }
    DataSetModel *GridModel() const { return m_model; }
    QTableView *Grid() const { return m_grid; }
    TDBNavigator *RecordNavigator() const { return m_navigator; }
    QPlainTextEdit *WhereMemo() const { return m_memWhere; }
    PanelStatusBar *GridStatus() const { return m_stbGrid; }
    QToolButton *ExecuteButton() const { return m_btnExecute; }
    QToolButton *CancelButton() const { return m_btnCancel; }
    QToolButton *PrintButton() const { return m_btnPrint; }
    QAction *ExecuteAction() const { return m_mnuExecute; }
    QAction *CancelAction() const { return m_mnuCancel; }
    TGridPrint &GridPrinter();

    // The colour of the WHERE memo and the partner while a query runs.
    static QColor BusyColor() { return QColor(255, 255, 0); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A table query has ended and the controls are back (after its error message, if any).
    void queryFinished();

private:
    void buildGrid();
    void beginQuery();
    void queryEnded(std::exception_ptr error);
    void attachGrid();
    void fitColumns();
    void updateGridStatus(bool afterOpen);
    void waitForQuery();

    TOracleSession *m_session;
    std::unique_ptr<TOracleDataSet> m_dataSet;
    TDataSource m_dataSource;
    std::unique_ptr<TGridPrint> m_gridPrinter;
    QString m_owner;
    QString m_name;
    bool m_readOnly = true;
    bool m_busy = false;
    bool m_fitPending = false;
    QPointer<TTableThread> m_tableThread;
    QPointer<QAbstractItemView> m_partner;
    QPalette m_savedPartnerPalette;
    QAbstractItemView::EditTriggers m_savedPartnerTriggers;
    QPalette m_savedMemoPalette;
    // Disabled while a query runs (the execute commands) and enabled (the cancel commands).
    TControlList m_disableList;
    TControlList m_enableList;

    TDBNavigator *m_navigator = nullptr;
    QToolButton *m_btnExecute = nullptr;
    QToolButton *m_btnCancel = nullptr;
    QToolButton *m_btnPrint = nullptr;
    QPlainTextEdit *m_memWhere = nullptr;
    QSplitter *m_splitter = nullptr;
    QTableView *m_grid = nullptr;
    DataSetModel *m_model = nullptr;
    PanelStatusBar *m_stbGrid = nullptr;
    QAction *m_mnuExecute = nullptr;
    QAction *m_mnuCancel = nullptr;
};

} // namespace qd
