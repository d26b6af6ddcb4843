#pragma once

// One catalogue read of a navigator tree, run as a database job: the owners of the database
// ("ReadDatabaseInternal"), an owner's objects or the built-ins ("PopulateUserObjects"), or an
// object's sub-objects ("PopulateSubObjects"). The job's worker holds the tree's lock for the
// whole read, fetches the rows and hands them to the GUI thread, which builds the nodes; it
// never touches a widget itself. The reader ends itself: the tree deletes it once the job has
// finished.

#include "browsers/DBNavRec.h"
#include "oracle/DatabaseJob.h"
#include "shell/ControlStates.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <initializer_list>
#include <memory>

class QTreeWidgetItem;

namespace qd {

class TDBNavTreeView;
class TOracleQuery;
class TOracleSession;

class TDBNavThread : public QObject {
    Q_OBJECT
public:
    // Rows handed to the GUI thread at a time: small enough that building their nodes keeps
    // the window painting, large enough that the hand-overs cost little.
    static constexpr int RowBatch = 1000;

    // Joins the tree's reader list, disables and enables the controls of the four lists
    // (remembering their state) and starts the job.
    TDBNavThread(TDBNavTreeView *tree, TOracleSession *session, QTreeWidgetItem *node,
        const QString &methodName, std::initializer_list<QObject *> disableList = {},
        std::initializer_list<QObject *> enableList = {},
        std::initializer_list<QObject *> disableRestoreList = {},
        std::initializer_list<QObject *> enableRestoreList = {});
    ~TDBNavThread() override;

    QTreeWidgetItem *Node() const { return m_node; }
    const QString &MethodName() const { return m_methodName; }
    DatabaseJob &Job() { return m_job; }
    // The error that ended the read (shown once the controls are back).
    std::exception_ptr FailedException() const { return m_failedException; }

    // Asks the reader to end; true when it is in a catalogue query (past its logon), so that a
    // break of the session reaches that query and not a logon.
    bool Terminate();

private:
    friend class TDBNavTreeView;

    // What the worker reads; copied from the tree and the node when the reader starts.
    struct Request {
        QString owner; // the owner node's text, exactly as the catalogue returned it
        QStringList categories; // an owner node's category texts, in order
        bool builtins = false; // the node is the built-in root
        TQDOracleObjects kind = ooTable; // the object of PopulateSubObjects
        QString objectName;
        QString instance; // the session's logon database
        TQDOracleObjectSet objects = 0;
        bool showSubItems = false;
        bool autoConnect = false;
        quint64 generation = 0;
    };

    void run(DatabaseJob::Context &context);
    void readDatabaseInternal(DatabaseJob::Context &context);
    // Runs a catalogue read; a server error other than a cancel is shown once. False when the
    // read failed.
    bool readGuarded(DatabaseJob::Context &context, const std::function<void()> &read);
    bool populateUserObjects(DatabaseJob::Context &context);
    bool populateSubObjects(DatabaseJob::Context &context);
    // Logs the session on when AutoConnect is set; false when it stays unconnected.
    bool ensureConnected();
    // Runs sql with obj_owner (and obj_name) bound.
    std::unique_ptr<TOracleQuery> runQuery(const QString &sql, bool withName);
    // The objects of one category or built-in list, handed to the GUI in batches.
    void readObjects(DatabaseJob::Context &context, int category, TQDOracleObjects kind,
        const QString &sql, const QString &owner);
    // Keeps at most two batches waiting for the GUI thread.
    void handOver(DatabaseJob::Context &context, std::function<void()> build);

    TDBNavTreeView *m_tree;
    TOracleSession *m_session;
    QTreeWidgetItem *m_node;
    QString m_methodName;
    TControlList m_disableList;
    TControlList m_enableList;
    TControlList m_disableRestoreList;
    TControlList m_enableRestoreList;
    std::exception_ptr m_failedException;
    Request m_request;
    std::shared_ptr<std::atomic<int>> m_pendingBatches;
    std::atomic<bool> m_querying { false };
    DatabaseJob m_job;
};

} // namespace qd
