/*
 * Runs the navigator tree on the GUI thread: it starts TDBNavThread readers for the owners, an
 * owner's objects or an object's sub-objects, keeps them in m_threads, and while any runs keeps
 * the tree disabled and yellow. When a reader ends, its control lists are toggled back, a failure
 * is shown and readFinished follows. Object nodes are TDBNavNode items that answer caption, icon
 * and record from a TDBNavRec kept in m_records. Connect, Disconnect and the destructor stop
 * readers before touching the session or the tree. Hints, description pages, drag data and the
 * context popup are also answered here from the selected record.
 */
#include "browsers/DBNavTreeView.h"

#include "browsers/DBNavDrag.h"
#include "browsers/DBNavThread.h"
#include "browsers/NavigatorImages.h"
#include "browsers/OracleDescribe.h"
#include "classlib/StringList.h"
#include "oracle/LogonValues.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/MessageBoxes.h"
#include "shell/NodeHints.h"
#include "worksheet/NavigatorDrop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QThread>
#include <QTimer>

namespace qd {

const QString TDBNavTreeView::BuiltinRootText = QStringLiteral("Built In Procedures and Functions");
const QString TDBNavTreeView::PlaceholderText = QStringLiteral("SubItem");

namespace {

// Passed to each reader as its method name; startThread compares them to refuse a second reader of
// the same kind on the same node.
const QString kReadDatabase = QStringLiteral("ReadDatabaseInternal");
const QString kPopulateUserObjects = QStringLiteral("PopulateUserObjects");
const QString kPopulateSubObjects = QStringLiteral("PopulateSubObjects");

// The owner node to select for the logon user: a quoted name matches exactly; an unquoted one
// is the upper-case schema first, else any owner equal to it ignoring case.
bool isLogonOwner(const QString &owner, const QString &user, bool exactOnly)
{
    // Example: user "\"Scott\"" matches only the owner Scott; user scott matches SCOTT with
    // exactOnly, and Scott, scott or SCOTT without it.
    const QString trimmedOwner = owner.trimmed();
    const QString trimmedUser = user.trimmed();
    if (trimmedUser.startsWith(u'"')) {
        QString unquoted = trimmedUser.mid(1);
        // A leading quote with no closing one is still stripped, and the rest is compared as it
        // stands.
        if (unquoted.endsWith(u'"'))
            unquoted.chop(1);
        return trimmedOwner == unquoted;
    }
    if (exactOnly)
        return trimmedOwner == trimmedUser.toUpper();
    return trimmedOwner.compare(trimmedUser, Qt::CaseInsensitive) == 0;
}

// An object or sub-object node. Its caption, image and record are answered from the record and
// the kind's icon rather than kept as values of the item: an owner of many thousand objects
// costs a node little more than the item itself. A value set on the node takes precedence.
class TDBNavNode : public QTreeWidgetItem {
public:
    // A type of its own lets NodeRecord recognise these items by type() and cast to them without a
    // data lookup.
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    TDBNavNode(TDBNavRec *record, const QIcon &icon)
        : QTreeWidgetItem(NodeType)
        , m_record(record)
        , m_icon(icon)
    {
    }

    TDBNavRec *Record() const { return m_record; }

    QVariant data(int column, int role) const override
    {
        QVariant value = QTreeWidgetItem::data(column, role);
        // Other columns, and any value stored on the item itself, bypass the record.
        if (column != 0 || value.isValid())
            return value;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // A sub-object node shows its sub-object name; an object node, whose SubObjectName is
            // empty, shows its object name.
            return m_record->SubObjectName.isEmpty() ? m_record->ObjectName
                                                     : m_record->SubObjectName;
        case Qt::DecorationRole:
            return m_icon.isNull() ? QVariant() : QVariant(m_icon);
        case TDBNavTreeView::RecordRole:
            // The pointer travels as an integer; NodeRecord reads it back the same way for items
            // of other types.
            return QVariant::fromValue(reinterpret_cast<quintptr>(m_record));
        default:
            return value;
        }
    }

private:
    TDBNavRec *m_record;
    QIcon m_icon;
};

} // namespace

TDBNavTreeView::TDBNavTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("DBNavTreeView1"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDragEnabled(false);
    m_savedPalette = palette();
    m_retryTimer = new QTimer(this);
    // While readers remain, each tick just returns, so any number of ReadDatabase calls during a
    // read lead to one read once all readers have ended.
    m_retryTimer->setInterval(2000);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (!m_threads.isEmpty())
            return;
        m_retryTimer->stop();
        ReadDatabase();
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        // A reader expands the node itself once its children are read.
        if (!CanExpand(node)) {
            // The signal blocker keeps the collapse from emitting itemCollapsed; the reader
            // expands the node once its children exist.
            const QSignalBlocker quiet(this);
            node->setExpanded(false);
        }
    });
    connect(this, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current, QTreeWidgetItem *) { Change(current); });
}

TDBNavTreeView::~TDBNavTreeView()
{
    // From here threadEnded and setBusy return at once, so nothing touches the half-destroyed
    // widget.
    m_destroying = true;
    m_retryTimer->stop();
    // Readers are deleted directly rather than waited for through the event loop.
    waitForReads(false);
}

// ---- Logon and reading
// ---------------------------------------------------------------------------

void TDBNavTreeView::Connect(
    const QString &username, const QString &password, const QString &database, const QString &mode)
{
    // The readers end before the logon changes under them.
    waitForReads(true);
    if (!m_session)
        return;
    // The same lock readers hold during their reads; all readers have ended by now, so it is free.
    std::lock_guard guard(m_lock);
    // Logged off first so that LogOn uses the values just applied.
    if (m_session->Connected())
        m_session->LogOff();
    ApplyLogonValues(*m_session, TLogonValues { database, username, password, mode });
    m_session->LogOn();
}

void TDBNavTreeView::Disconnect()
{
    waitForReads(true);
    if (!m_session)
        return;
    std::lock_guard guard(m_lock);
    if (m_session->Connected())
        m_session->LogOff();
}

void TDBNavTreeView::ReadDatabase()
{
    if (m_threads.isEmpty()) {
        startThread(kReadDatabase, nullptr);
        return;
    }
    // Readers are running: they are stopped, and the timer starts the owner read once m_threads is
    // empty.
    StopThreads();
    m_retryTimer->start();
}

void TDBNavTreeView::StopThreads()
{
    bool querying = false;
    for (TDBNavThread *thread : std::as_const(m_threads))
        querying = thread->Terminate() || querying;
    // Only a catalogue query is broken: a reader that is logging the session on is left to
    // finish its logon (and then sees the stop request).
    if (querying && m_session && m_session->Connected()) {
        try {
            m_session->BreakExecution();
        } catch (const std::exception &) {
            // The reader ends at its next check all the same.
        }
    }
}

TDBNavThread *TDBNavTreeView::startThread(const QString &methodName, QTreeWidgetItem *node)
{
    // One reader per node and request: a second expansion while it runs adds nothing.
    for (TDBNavThread *thread : std::as_const(m_threads))
        if (node && thread->Node() == node && thread->MethodName() == methodName)
            return nullptr;
    // The reader joins m_threads itself; it is later deleted through threadEnded or waitForReads.
    return new TDBNavThread(this, m_session, node, methodName);
}

void TDBNavTreeView::threadEnded(TDBNavThread *thread)
{
    // False when waitForReads has already taken the reader out of the list, so its controls are
    // not restored twice.
    if (m_destroying || !m_threads.removeOne(thread))
        return;
    // Reverses the toggles the reader's constructor made: the disabled list is enabled again and
    // the enabled list disabled.
    EnableControlList(thread->m_disableList, false);
    DisableControlList(thread->m_enableList, false);
    EnableControlList(thread->m_disableRestoreList, true);
    EnableControlList(thread->m_enableRestoreList, true);
    // Taken before deleteLater; the reader stays valid until control returns to the event loop.
    const std::exception_ptr failure = thread->FailedException();
    thread->deleteLater();
    if (m_threads.isEmpty())
        setBusy(false);
    if (failure)
        ShowErrorMessage(ExceptionMessage(failure));
    if (m_threads.isEmpty())
        emit readFinished();
}

void TDBNavTreeView::setBusy(bool busy)
{
    if (m_destroying)
        return;
    if (busy) {
        // Starts again from the saved palette, so repeated calls never build on an already yellow
        // one.
        QPalette yellow = m_savedPalette;
        yellow.setColor(QPalette::Base, Qt::yellow);
        setPalette(yellow);
        // Focus is parked before the tree is disabled, since disabling a focused widget moves
        // focus elsewhere.
        m_focusWhileReading.Park(parentWidget(), { this });
        setEnabled(false);
        return;
    }
    setPalette(m_savedPalette);
    setEnabled(true);
    m_focusWhileReading.Release();
}

void TDBNavTreeView::waitForReads(bool processEvents)
{
    StopThreads();
    if (processEvents) {
        // A reader may be waiting for this thread (its nodes, a message box).
        while (!m_threads.isEmpty()) {
            // Lets readers finish what they wait for on this thread; each ending reader removes
            // itself through threadEnded, which ends the loop.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return;
    }
    // The list is copied and cleared first, so threadEnded, if reached during a deletion, finds
    // nothing to remove and returns.
    const QList<TDBNavThread *> threads = m_threads;
    m_threads.clear();
    // Deleting a reader detaches its job (its waits for this thread return at once) and joins
    // its worker.
    for (TDBNavThread *thread : threads)
        delete thread;
    if (!m_destroying)
        setBusy(false);
}

// ---- Nodes
// ---------------------------------------------------------------------------------------

bool TDBNavTreeView::CanExpand(QTreeWidgetItem *node)
{
    // A null node is allowed to expand.
    if (!node)
        return true;
    const int level = NodeLevel(node);
    if (level == 0 && !OwnerRead(node)) {
        // The expansion is refused even when startThread returns null because a reader for this
        // node already runs.
        startThread(kPopulateUserObjects, node);
        return false;
    }
    // Only object nodes read sub-objects, and only while ShowSubItems is set; category nodes
    // always expand.
    if (level == 2 && m_showSubItems) {
        const TDBNavRec *record = NodeRecord(node);
        if (record && !record->SubObjectsRead && record->HasSubObjects) {
            startThread(kPopulateSubObjects, node);
            return false;
        }
    }
    return true;
}

void TDBNavTreeView::Change(QTreeWidgetItem *node)
{
    // Owner and category nodes have no record, so CurrentRec is null for them.
    m_currentRec = node && NodeLevel(node) >= 2 ? NodeRecord(node) : nullptr;
}

TDBNavRec *TDBNavTreeView::NodeRecord(const QTreeWidgetItem *node) const
{
    // A node of another tree yields null, so a record is never taken from a foreign item.
    if (!node || node->treeWidget() != this)
        return nullptr;
    if (node->type() == TDBNavNode::NodeType)
        return static_cast<const TDBNavNode *>(node)->Record();
    // Items without RecordRole give an invalid value, which converts to 0 and so to a null record.
    return reinterpret_cast<TDBNavRec *>(node->data(0, RecordRole).value<quintptr>());
}

bool TDBNavTreeView::OwnerRead(const QTreeWidgetItem *node)
{
    return node && node->data(0, OwnerReadRole).toBool();
}

int TDBNavTreeView::NodeLevel(const QTreeWidgetItem *node)
{
    int level = 0;
    // Counts ancestors: owner 0, category 1, object 2, sub-object 3.
    for (const QTreeWidgetItem *up = node ? node->parent() : nullptr; up; up = up->parent())
        ++level;
    return level;
}

QIcon TDBNavTreeView::KindIcon(TQDOracleObjects kind, bool sub)
{
    const TOracleObjectKind &row = OracleObjectKinds(kind);
    const int index = sub ? row.SubImageIndex : row.ImageIndex;
    // A negative index means the kind has no image.
    if (index < 0 || index >= NavigatorImages().Count())
        return QIcon();
    // A change in the image count discards every cached icon.
    if (m_icons.size() != size_t(NavigatorImages().Count()))
        m_icons.assign(size_t(NavigatorImages().Count()), QIcon());
    if (m_icons[size_t(index)].isNull())
        m_icons[size_t(index)] = NavigatorImages().Icon(index);
    return m_icons[size_t(index)];
}

TDBNavRec *TDBNavTreeView::addRecord(TDBNavRec record)
{
    // A deque keeps earlier elements in place when it grows, so the pointers handed to nodes stay
    // valid.
    return &m_records.emplace_back(std::move(record));
}

QTreeWidgetItem *TDBNavTreeView::newObjectNode(
    TDBNavRec *record, const QIcon &icon, bool placeholder)
{
    auto *item = new TDBNavNode(record, icon);
    if (placeholder)
        new QTreeWidgetItem(item, QStringList { PlaceholderText });
    return item;
}

void TDBNavTreeView::buildOwners(const QStringList &owners, const QString &logonUser)
{
    // Readers started for the old nodes now fail generationValid and drop their results.
    ++m_generation;
    m_currentRec = nullptr;
    // Deletes every item; the records in m_records survive, as the deque's comment requires.
    clear();
    QIcon owner;
    if (NavigatorImages().Count() > 0)
        owner = NavigatorImages().Icon(0);
    QStringList captions;
    for (int i = 0; i < OracleObjectKindCount; ++i) {
        const auto kind = static_cast<TQDOracleObjects>(i);
        // Only kinds selected in Objects that are listed in the catalogue get a category under
        // each owner.
        if ((m_objects & OracleObjectBit(kind)) && OracleObjectKinds(kind).InCatalogue)
            captions.append(OracleObjectKinds(kind).PluralCaption);
    }
    QList<QTreeWidgetItem *> nodes;
    QTreeWidgetItem *chosen = nullptr;
    QTreeWidgetItem *foldedMatch = nullptr;
    for (const QString &name : owners) {
        auto *node = new QTreeWidgetItem(QStringList { name });
        node->setIcon(0, owner);
        for (const QString &caption : std::as_const(captions))
            (new QTreeWidgetItem(node, QStringList { caption }))->setIcon(0, owner);
        // The exact match wins over a case-folded one: with user scott and owners Scott then
        // SCOTT, Scott is the folded match, but SCOTT is chosen.
        if (!chosen && isLogonOwner(name, logonUser, true))
            chosen = node;
        if (!foldedMatch && isLogonOwner(name, logonUser, false))
            foldedMatch = node;
        nodes.append(node);
    }
    if (m_objects & OracleObjectBit(ooBuiltin)) {
        auto *root = new QTreeWidgetItem(QStringList { BuiltinRootText });
        root->setIcon(0, owner);
        for (const QString &caption : { QStringLiteral("Procedures"), QStringLiteral("Functions") })
            (new QTreeWidgetItem(root, QStringList { caption }))->setIcon(0, owner);
        nodes.append(root);
    }
    // The owners are added in a single call rather than one at a time.
    addTopLevelItems(nodes);
    if (!chosen)
        chosen = foldedMatch;
    if (chosen) {
        setCurrentItem(chosen);
        // Expanding reads the owner's objects through the expansion query.
        chosen->setExpanded(true);
    }
}

// ---- Hints and descriptions
// ----------------------------------------------------------------------

void TDBNavTreeView::GetNodeHint(QTreeWidgetItem *node, TOracleSession &session, QString &hint)
{
    hint.clear();
    TDBNavRec *record = NodeRecord(node);
    if (!record)
        return;
    // A cached hint needs no session call.
    if (!record->HintText.isEmpty()) {
        hint = record->HintText;
        return;
    }
    // A reader holds the session for its catalogue query: building a hint now would wait.
    if (!m_threads.isEmpty() && &session == m_session)
        return;
    const ScreenCursorSaver busy(crHourGlass);
    GetObjectHint(session, record->ObjectOwner, record->ObjectName, record->SubObjectName,
        quint8(record->ObjectType), quint8(record->SubType), hint);
    // Only kinds that cache hints keep the text; others are queried again next time.
    if (OracleObjectKinds(record->ObjectType).CacheHint)
        record->HintText = hint;
}

void TDBNavTreeView::GetDescription(TStringList &pages)
{
    const TDBNavRec *record = m_currentRec;
    if (!record || !m_session)
        return;
    TOracleSession &session = *m_session;
    const QString owner = record->ObjectOwner;
    const QString name = record->ObjectName;
    // The list is released into pages only after describe returns, so a describe that throws frees
    // its list instead of adding a page.
    auto page
        = [&](const QString &caption, const std::function<void(TStringList & lines)> &describe) {
              const ScreenCursorSaver busy(crHourGlass);
              auto lines = std::make_unique<TStringList>();
              describe(*lines);
              pages.AddObject(caption, lines.release());
          };
    const QString description = QStringLiteral("Description");
    const QString source = QStringLiteral("Source");
    // Receives the hint that DescribeProcedure and DescribeSequence produce; GetDescription does
    // not use it afterwards.
    QString hint;
    // Kinds not listed here add no pages.
    switch (record->ObjectType) {
    case ooTable:
        page(description, [&](TStringList &l) { DescribeTableColumns(session, owner, name, l); });
        page(QStringLiteral("Foreign Keys"),
            [&](TStringList &l) { DescribeForeignKeys(session, owner, name, l); });
        page(QStringLiteral("Check Constraints"),
            [&](TStringList &l) { DescribeCheckConstraints(session, owner, name, l); });
        page(QStringLiteral("Indexes"),
            [&](TStringList &l) { DescribeIndexes(session, owner, name, l); });
        break;
    case ooView:
        page(description, [&](TStringList &l) { DescribeViewColumns(session, owner, name, l); });
        page(source, [&](TStringList &l) { GetViewSource(session, owner, name, l); });
        break;
    case ooMView:
        page(description, [&](TStringList &l) { DescribeMViewColumns(session, owner, name, l); });
        page(source, [&](TStringList &l) { GetMViewQuery(session, owner, name, l); });
        break;
    case ooPackage:
        page(description, [&](TStringList &l) { DescribePackage(session, owner, name, l); });
        page(QStringLiteral("Package"), [&](TStringList &l) {
            GetStoredSource(session, owner, name, QStringLiteral("PACKAGE"), l);
        });
        page(QStringLiteral("Package Body"), [&](TStringList &l) {
            GetStoredSource(session, owner, name, QStringLiteral("PACKAGE BODY"), l);
        });
        break;
    case ooProcedure:
    case ooFunction: {
        const QString type = record->ObjectType == ooProcedure ? QStringLiteral("PROCEDURE")
                                                               : QStringLiteral("FUNCTION");
        page(description,
            [&](TStringList &l) { DescribeProcedure(session, owner, name, QString(), l, hint); });
        page(source, [&](TStringList &l) { GetStoredSource(session, owner, name, type, l); });
        break;
    }
    case ooTrigger:
        page(description, [&](TStringList &l) { DescribeTrigger(session, owner, name, l); });
        page(source, [&](TStringList &l) { GetTriggerSource(session, owner, name, l); });
        break;
    case ooType:
        page(QStringLiteral("Attributes"),
            [&](TStringList &l) { DescribeType(session, owner, name, l); });
        page(QStringLiteral("Methods"),
            [&](TStringList &l) { DescribeTypeMethods(session, owner, name, l); });
        break;
    case ooBuiltin:
        page(description, [&](TStringList &l) {
            // A built-in is described from SYS's STANDARD package, whatever the record's owner.
            DescribeProcedure(
                session, QStringLiteral("SYS"), name, QStringLiteral("STANDARD"), l, hint);
        });
        break;
    case ooSequence:
        page(description, [&](TStringList &l) { DescribeSequence(session, owner, name, l, hint); });
        break;
    }
}

// ---- Drags and popups
// ----------------------------------------------------------------------------

QStringList TDBNavTreeView::mimeTypes() const
{
    return { TDBNavDrag::MimeType, QStringLiteral("text/plain") };
}

QMimeData *TDBNavTreeView::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Only object and sub-object nodes start a drag.
    for (const QTreeWidgetItem *item : items)
        if (const TDBNavRec *record = NodeRecord(item))
            return TDBNavDrag(record).ToMimeData();
    // No mime data means no drag starts from owner or category nodes.
    return nullptr;
}

void TDBNavTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint mousePos
        = event->reason() == QContextMenuEvent::Mouse ? event->pos() : QPoint(-1, -1);
    bool handled = false;
    if (OnContextPopup)
        OnContextPopup(this, mousePos, handled);
    // Without a menu an unhandled event stays unaccepted and goes on to the parent widget.
    if (handled || !m_popupMenu) {
        event->setAccepted(handled);
        return;
    }
    event->accept();
    m_popupMenu->popup(event->globalPos());
}

// ---- Hooks
// ---------------------------------------------------------------------------------------

void InstallNavigatorHooks()
{
    // A second call does nothing, so the hooks are registered once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RegisterTreeNodeHintSource([](QTreeWidget *widget, QTreeWidgetItem *node, QString &hint) {
        auto *tree = qobject_cast<TDBNavTreeView *>(widget);
        // Returns false for any widget that is not a navigator tree, a tree with no session, or a
        // node without a record.
        if (!tree || !tree->OracleSession() || !tree->NodeRecord(node))
            return false;
        tree->GetNodeHint(node, *tree->OracleSession(), hint);
        return true;
    });
    SetNavigatorDropReader([](const QMimeData *data) -> std::optional<TNavigatorDropItem> {
        TDBNavDrag drag;
        if (!drag.FromMimeData(data))
            return std::nullopt;
        // The flag is true only for a column sub-object.
        return TNavigatorDropItem { drag.DragData, drag.SubType == osoColumn };
    });
}

} // namespace qd
