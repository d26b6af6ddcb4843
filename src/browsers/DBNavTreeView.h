#pragma once

// The database navigator tree: an Oracle instance's schema objects, read lazily from the
// catalogue on a session the tree is given (not owned). Level 0 holds the owners (and the root
// of the server's built-in procedures and functions), level 1 one category per object kind,
// level 2 the objects, level 3 their sub-objects.
//
// Every catalogue read is one reader (TDBNavThread, a database job) holding the tree's lock for
// its whole read; the rows it fetches are handed to the GUI thread, which builds the nodes in
// batches so the window keeps painting. While a reader runs the tree is disabled and yellow.

#include "browsers/DBNavRec.h"
#include "shell/FocusHold.h"
#include "worksheet/SQLBrowserFrame.h"

#include <QIcon>
#include <QList>
#include <QPalette>
#include <QStringList>
#include <QTreeWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QMenu;
class QTimer;

namespace qd {

class TDBNavThread;
class TOracleSession;
class TStringList;

class TDBNavTreeView : public QTreeWidget, public DBNavTreeInterface {
    Q_OBJECT
public:
    // Node texts the tree makes itself.
    static const QString BuiltinRootText; // "Built In Procedures and Functions"
    static const QString PlaceholderText; // "SubItem", the child of an unread object
    // Node data: the record of an object or sub-object node; true on an owner node once its
    // objects have been read.
    enum NodeRole { RecordRole = Qt::UserRole, OwnerReadRole };

    explicit TDBNavTreeView(QWidget *parent = nullptr);
    // Stops and breaks the running readers and waits for them; their hand-overs to this
    // thread are dropped from then on, so the wait needs no event processing.
    ~TDBNavTreeView() override;

    // ---- Published properties
    TQDOracleObjectSet Objects() const { return m_objects; }
    void SetObjects(TQDOracleObjectSet value) { m_objects = value; }
    bool ShowSubItems() const { return m_showSubItems; }
    void SetShowSubItems(bool value) { m_showSubItems = value; }
    bool AutoConnect() const override { return m_autoConnect; }
    void SetAutoConnect(bool value) override { m_autoConnect = value; }
    // Kept with the form; nothing depends on it.
    bool Threaded() const { return m_threaded; }
    void SetThreaded(bool value) { m_threaded = value; }
    TOracleSession *OracleSession() const { return m_session; }
    // Only stores the session; set it while no reader runs.
    void SetOracleSession(TOracleSession *session) { m_session = session; }

    // A right click selects the node under the mouse before the popup shows (when the
    // embedding frame's handler says so).
    bool RightClickSelect() const { return m_rightClickSelect; }
    void SetRightClickSelect(bool value) { m_rightClickSelect = value; }
    // The menu a context popup shows; not owned.
    QMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    // Runs before the popup menu shows: sender, the position in viewport coordinates (-1, -1
    // for a popup opened with the keyboard), and handled (set: no menu shows).
    std::function<void(QObject *sender, const QPoint &mousePos, bool &handled)> OnContextPopup;

    // ---- Operations
    void Connect(const QString &username, const QString &password, const QString &database,
        const QString &mode) override;
    void Disconnect() override;
    // Starts a reader of the owners when none runs; otherwise stops the running ones and
    // reads once more when all have ended (however often it was asked meanwhile).
    void ReadDatabase() override;
    // Asks every running reader to end and breaks the session's running call.
    void StopThreads();
    // Stops the readers and waits for them without processing events, for an owner that goes
    // away together with the session.
    void EndReads() { waitForReads(false); }
    int RunningReads() const { return int(m_threads.size()); }
    const QList<TDBNavThread *> &Threads() const { return m_threads; }

    // The expansion query of a node: false when it started a reader (which expands the node
    // once it has read its children).
    bool CanExpand(QTreeWidgetItem *node);
    // The selection changed: CurrentRec follows it.
    void Change(QTreeWidgetItem *node);
    TDBNavRec *CurrentRec() const { return m_currentRec; }

    // The description pages of CurrentRec: each entry a page caption whose object is a new
    // TStringList with the page's text; the caller owns pages and the lists.
    void GetDescription(TStringList &pages);
    // The hint of a node holding a record: its cached text, else built on session (and kept
    // when the object kind caches hints). Other nodes give an empty hint. While a reader runs
    // on the same session only a cached hint shows: the GUI thread never waits behind it.
    void GetNodeHint(QTreeWidgetItem *node, TOracleSession &session, QString &hint);

    // The record of an object or sub-object node of this tree; null for any other node.
    TDBNavRec *NodeRecord(const QTreeWidgetItem *node) const;
    // True once an owner node's objects have been read.
    static bool OwnerRead(const QTreeWidgetItem *node);
    // 0 for a top-level node.
    static int NodeLevel(const QTreeWidgetItem *node);

    // The image of a node of a kind (sub-object images with sub).
    QIcon KindIcon(TQDOracleObjects kind, bool sub);

signals:
    // The last running reader has ended (after the tree was enabled again).
    void readFinished();

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class TDBNavThread;

    // Reader bookkeeping, on the GUI thread.
    TDBNavThread *startThread(const QString &methodName, QTreeWidgetItem *node);
    void threadEnded(TDBNavThread *thread);
    void waitForReads(bool processEvents);
    void setBusy(bool busy);

    // Node building, on the GUI thread, for a reader. generation tells whether the nodes a
    // reader was started for still exist.
    bool generationValid(quint64 generation) const { return generation == m_generation; }
    void buildOwners(const QStringList &owners, const QString &logonUser);
    TDBNavRec *addRecord(TDBNavRec record);
    QTreeWidgetItem *newObjectNode(TDBNavRec *record, const QIcon &icon, bool placeholder);

    TQDOracleObjectSet m_objects = 0;
    bool m_showSubItems = false;
    std::atomic<bool> m_autoConnect { false };
    bool m_threaded = false;
    bool m_rightClickSelect = false;
    QMenu *m_popupMenu = nullptr;
    TOracleSession *m_session = nullptr;

    // Held by a reader for its whole catalogue read and node building; by Connect and
    // Disconnect around the logon.
    std::mutex m_lock;
    QTimer *m_retryTimer = nullptr;
    QPalette m_savedPalette;
    TFocusHold m_focusWhileReading;
    // Every record made for this tree, kept until the tree goes (a deque keeps their places).
    std::deque<TDBNavRec> m_records;
    QList<TDBNavThread *> m_threads;
    TDBNavRec *m_currentRec = nullptr;
    // Moves on whenever the whole tree is rebuilt.
    quint64 m_generation = 0;
    std::vector<QIcon> m_icons;
    bool m_destroying = false;
};

// Registers the navigator's node hints with the main window's hint filter and its drag
// payload with the worksheet's editor drop. Once, while the program starts.
void InstallNavigatorHooks();

} // namespace qd
