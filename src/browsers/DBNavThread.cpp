/*
 * Runs one navigator-tree read on a DatabaseJob worker: the owner list, one owner's objects, or
 * one object's sub-objects, chosen by the method name. The constructor copies what the read needs
 * from the tree and node into m_request, registers with the tree and marks it busy, applies the
 * four control lists and starts the job. The worker holds the tree's m_lock, queries the session,
 * and passes rows to the GUI thread through Post and Call, where nodes are built only if the
 * tree's generation still matches. m_querying tells Terminate whether a query is in flight.
 */
#include "browsers/DBNavThread.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/OracleDescribe.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "shell/MessageBoxes.h"

#include <QTreeWidgetItem>

namespace qd {

namespace {

// A read cancelled by a break ends with the server's "user requested cancel": no message.
constexpr int kUserRequestedCancel = 1013;

// The method names run dispatches on; any other name makes the read do nothing.
const QString kReadDatabase = QStringLiteral("ReadDatabaseInternal");
const QString kPopulateUserObjects = QStringLiteral("PopulateUserObjects");
const QString kPopulateSubObjects = QStringLiteral("PopulateSubObjects");

// Under the built-in root, only categories with these captions are read, from STANDARD.
const QString kBuiltinProcedures = QStringLiteral("Procedures");
const QString kBuiltinFunctions = QStringLiteral("Functions");

// The built-ins of the STANDARD package: a function's return value is argument position 0.
QString builtinQuery(bool functions)
{
    // Grouped by name, so each overloaded name appears once. min(position) = 0 keeps names with a
    // return value; <> 0 keeps the rest.
    return QStringLiteral("select object_name \r\n"
                          "  from all_arguments \r\n"
                          "  where owner = 'SYS' and package_name = 'STANDARD' \r\n"
                          "  group by object_name \r\n")
        + (functions ? QStringLiteral("  having min(position) = 0 ")
                     : QStringLiteral("  having min(position) <> 0 "));
}

// The kind whose category caption is caption; false for none.
bool kindOfCategory(const QString &caption, TQDOracleObjects &kind)
{
    // Exact, case-sensitive match on PluralCaption, first match wins; kind is left unchanged when
    // nothing matches.
    for (int i = 0; i < OracleObjectKindCount; ++i) {
        const auto candidate = static_cast<TQDOracleObjects>(i);
        if (OracleObjectKinds(candidate).PluralCaption == caption) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

void fillList(TControlList &list, std::initializer_list<QObject *> components)
{
    // Records each component in list, so the Disable/Enable calls in the constructor work on a
    // saved list.
    SaveControlStates(list, components);
}

} // namespace

// The tree is the QObject parent, so a thread object still alive when the tree goes is deleted
// with it.
TDBNavThread::TDBNavThread(TDBNavTreeView *tree, TOracleSession *session, QTreeWidgetItem *node,
    const QString &methodName, std::initializer_list<QObject *> disableList,
    std::initializer_list<QObject *> enableList,
    std::initializer_list<QObject *> disableRestoreList,
    std::initializer_list<QObject *> enableRestoreList)
    : QObject(tree)
    , m_tree(tree)
    , m_session(session)
    , m_node(node)
    , m_methodName(methodName)
    , m_pendingBatches(std::make_shared<std::atomic<int>>(0))
{
    fillList(m_disableList, disableList);
    fillList(m_enableList, enableList);
    fillList(m_disableRestoreList, disableRestoreList);
    fillList(m_enableRestoreList, enableRestoreList);

    // What the worker needs of the tree and the node, taken now: it never reads a widget.
    Request &r = m_request;
    r.objects = tree->Objects();
    r.showSubItems = tree->ShowSubItems();
    r.autoConnect = tree->AutoConnect();
    // The tree's generation at request time. Every GUI-side build compares it with generationValid
    // and drops its rows if the tree was reset since.
    r.generation = tree->m_generation;
    if (session)
        r.instance = session->LogonDatabase();
    if (node) {
        // Owner defaults to the node's caption. A node with a record overrides owner, name, kind
        // and instance from the record.
        r.owner = node->text(0);
        // Built-in mode applies only to a top-level node captioned BuiltinRootText.
        r.builtins = node->text(0) == TDBNavTreeView::BuiltinRootText && !node->parent();
        // Child captions are the categories populateUserObjects walks; the index i here is the
        // child index that batches are written to.
        for (int i = 0; i < node->childCount(); ++i)
            r.categories.append(node->child(i)->text(0));
        if (const TDBNavRec *record = tree->NodeRecord(node)) {
            r.owner = record->ObjectOwner;
            r.objectName = record->ObjectName;
            r.kind = record->ObjectType;
            r.instance = record->ObjectInstance;
        }
    }

    // Registered and marked busy before the job starts, so the tree counts this read before any
    // result can arrive.
    tree->m_threads.append(this);
    tree->setBusy(true);
    DisableControlList(m_disableList, false);
    DisableControlList(m_disableRestoreList, false);
    EnableControlList(m_enableList, false);
    EnableControlList(m_enableRestoreList, false);
    // Connected before Start, so even a job that ends at once reaches threadEnded. The tree is the
    // context object, so the slot runs in the tree's thread.
    connect(&m_job, &DatabaseJob::finished, tree, [tree, this] { tree->threadEnded(this); });
    m_job.Start(nullptr, [this](DatabaseJob::Context &context) { run(context); });
}

TDBNavThread::~TDBNavThread() = default;

bool TDBNavThread::Terminate()
{
    // The stop is only noticed at the worker's next StopRequested check. The return value says
    // whether a query was in progress at this moment.
    m_job.RequestStop();
    return m_querying.load();
}

// On the worker from here on.
void TDBNavThread::run(DatabaseJob::Context &context)
{
    // Held for the whole read, so reads of one tree run one at a time.
    std::lock_guard guard(m_tree->m_lock);
    try {
        if (!m_session || context.StopRequested())
            return;
        if (m_methodName == kReadDatabase)
            readDatabaseInternal(context);
        else if (m_methodName == kPopulateUserObjects)
            populateUserObjects(context);
        else if (m_methodName == kPopulateSubObjects)
            populateSubObjects(context);
    } catch (const EOracleError &e) {
        // The cancel that follows a break ends the read quietly; any other failure is kept in
        // m_failedException.
        if (e.ErrorCode() != kUserRequestedCancel)
            m_failedException = std::current_exception();
    } catch (...) {
        m_failedException = std::current_exception();
    }
    // Reset after exceptions too: readDatabaseInternal can throw with m_querying still set.
    m_querying = false;
}

bool TDBNavThread::ensureConnected()
{
    // Returns false, without error, when the session is down and auto-connect is off. A failing
    // LogOn throws to run's handlers.
    if (m_session->Connected())
        return true;
    if (!m_request.autoConnect)
        return false;
    m_session->LogOn();
    return true;
}

std::unique_ptr<TOracleQuery> TDBNavThread::runQuery(const QString &sql, bool withName)
{
    // Always binds obj_owner, and obj_name only when withName is set. The query comes back
    // executed and open; the caller fetches and closes it.
    auto query = NewDictionaryQuery(*m_session, sql);
    SetStringVariable(*query, QStringLiteral("obj_owner"), m_request.owner);
    if (withName)
        SetStringVariable(*query, QStringLiteral("obj_name"), m_request.objectName);
    query->Execute();
    return query;
}

void TDBNavThread::handOver(DatabaseJob::Context &context, std::function<void()> build)
{
    // A shared counter copied into each posted batch, so a batch that runs late still has a live
    // counter.
    std::shared_ptr<std::atomic<int>> pending = m_pendingBatches;
    pending->fetch_add(1);
    context.Post([pending, build = std::move(build)] {
        build();
        pending->fetch_sub(1);
    });
    // Calls keep their order with the queued ones: once this returns the GUI thread has built
    // every batch before it, and the worker goes on fetching while it builds the next.
    if (pending->load() >= 2)
        context.Call([] {});
}

void TDBNavThread::readDatabaseInternal(DatabaseJob::Context &context)
{
    if (!ensureConnected())
        return;
    const TQDOracleObjectSet objects = m_request.objects;
    if (context.StopRequested() || objects == 0)
        return;
    QStringList literals;
    // One literal for each kind that is both requested and InCatalogue; the literals are pasted
    // into the SQL text as they are.
    for (int i = 0; i < OracleObjectKindCount; ++i) {
        const auto kind = static_cast<TQDOracleObjects>(i);
        if ((objects & OracleObjectBit(kind)) && OracleObjectKinds(kind).InCatalogue)
            literals.append(OracleObjectKinds(kind).ObjectTypeLiteral);
    }
    QStringList owners;
    // With no such kind no query runs, and an empty owner list goes to the tree.
    if (!literals.isEmpty()) {
        m_querying = true;
        auto query = NewDictionaryQuery(*m_session,
            QStringLiteral("select distinct owner from all_objects where object_type IN (")
                + literals.join(QStringLiteral(", ")) + QLatin1Char(')'));
        query->Execute();
        // A stop during the fetch ends the loop; the return below then drops the partial list.
        while (!query->Eof() && !context.StopRequested()) {
            owners.append(query->FieldAsString(0));
            query->Next();
        }
        query->Close();
        m_querying = false;
    }
    if (context.StopRequested())
        return;
    const QString user = m_session->LogonUsername();
    // owners, user and context are captured by reference, so Call must finish the lambda before
    // this returns. The stop check is repeated in case a stop came while the call waited.
    context.Call([this, &owners, &user, &context] {
        if (!context.StopRequested())
            m_tree->buildOwners(owners, user);
    });
}

void TDBNavThread::readObjects(DatabaseJob::Context &context, int category, TQDOracleObjects kind,
    const QString &sql, const QString &owner)
{
    // Runs one category's list query and feeds its names to the tree in batches of at most
    // RowBatch.
    m_querying = true;
    auto query = NewDictionaryQuery(*m_session, sql);
    if (!owner.isEmpty())
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
    query->Execute();
    m_querying = false;
    if (context.StopRequested())
        return;
    // Copied into locals, so the batch lambdas that run later on the GUI thread capture values
    // rather than this object.
    TDBNavTreeView *tree = m_tree;
    QTreeWidgetItem *node = m_node;
    const quint64 generation = m_request.generation;
    const bool placeholders = m_request.showSubItems && OracleObjectKinds(kind).HasSubObjects;
    // Built-in records are always owned by SYS, whatever node they were read under.
    const QString recordOwner = m_request.builtins ? QStringLiteral("SYS") : owner;
    const QString instance = m_request.instance;
    bool first = true;
    m_querying = true;
    while (!context.StopRequested()) {
        QStringList names;
        while (!query->Eof() && names.size() < RowBatch && !context.StopRequested()) {
            names.append(query->FieldAsString(0));
            query->Next();
        }
        if (context.StopRequested())
            break;
        // Only the first batch clears the category's old children; later ones append. Were
        // RowBatch 100, 250 rows would arrive as 100 (after a clear), 100 and 50. An empty result
        // still sends one empty batch, which just clears.
        const bool clear = first;
        first = false;
        handOver(context, [=] {
            // Dropped if the tree was reset since the request, or if the node no longer has that
            // category child.
            if (!tree->generationValid(generation) || category >= node->childCount())
                return;
            QTreeWidgetItem *parent = node->child(category);
            if (clear)
                qDeleteAll(parent->takeChildren());
            const QIcon icon = tree->KindIcon(kind, false);
            QList<QTreeWidgetItem *> items;
            items.reserve(names.size());
            // Built-ins never get sub-objects or placeholder children, whatever their kind's entry
            // says.
            const bool hasSubObjects = kind != ooBuiltin && OracleObjectKinds(kind).HasSubObjects;
            for (const QString &name : names) {
                TDBNavRec record;
                record.ObjectInstance = instance;
                record.ObjectOwner = recordOwner;
                record.ObjectName = name;
                record.ObjectType = kind;
                record.SubType = osoNone;
                record.HasSubObjects = hasSubObjects;
                record.DragData = TDBNavRec::DragDataFor(name, QString(), osoNone);
                items.append(tree->newObjectNode(
                    tree->addRecord(std::move(record)), icon, placeholders && kind != ooBuiltin));
            }
            parent->addChildren(items);
        });
        // Ends after the batch that reached the last row; a stop breaks out earlier.
        if (query->Eof())
            break;
    }
    m_querying = false;
    query->Close();
}

bool TDBNavThread::readGuarded(DatabaseJob::Context &context, const std::function<void()> &read)
{
    // Turns failures into a false return. An Oracle error other than a cancel is shown from the
    // GUI thread; another std::exception is swallowed. Both reset m_querying, while other
    // exception types reach run.
    try {
        read();
        return true;
    } catch (const EOracleError &e) {
        m_querying = false;
        if (e.ErrorCode() != kUserRequestedCancel)
            context.Post([message = QString::fromUtf8(e.what())] { ShowErrorMessage(message); });
    } catch (const std::exception &) {
        m_querying = false;
    }
    return false;
}

bool TDBNavThread::populateUserObjects(DatabaseJob::Context &context)
{
    if (context.StopRequested())
        return false;
    if (!ensureConnected())
        return false;
    const bool read = readGuarded(context, [&] {
        // Index i is the owner node's child index, so each category's rows land in the matching
        // child.
        for (int i = 0; i < m_request.categories.size() && !context.StopRequested(); ++i) {
            const QString &caption = m_request.categories.at(i);
            // Under the built-in root only Procedures and Functions are read, without an owner
            // bind.
            if (m_request.builtins) {
                if (caption != kBuiltinProcedures && caption != kBuiltinFunctions)
                    continue;
                readObjects(
                    context, i, ooBuiltin, builtinQuery(caption == kBuiltinFunctions), QString());
                continue;
            }
            TQDOracleObjects kind = ooTable;
            // Categories that match no kind, or whose kind has no list query, keep their current
            // children.
            if (!kindOfCategory(caption, kind) || OracleObjectKinds(kind).ListQuery.isEmpty())
                continue;
            // The owner is bound exactly as the catalogue gave it: a quoted mixed-case schema
            // lists its own objects.
            readObjects(context, i, kind, OracleObjectKinds(kind).ListQuery, m_request.owner);
        }
    });
    if (!read)
        return false;
    if (context.StopRequested())
        return false;
    TDBNavTreeView *tree = m_tree;
    QTreeWidgetItem *node = m_node;
    const quint64 generation = m_request.generation;
    // Runs only after every category was read without failure or stop. The owner is then marked
    // read (OwnerReadRole) and expanded; otherwise it stays unmarked.
    context.Call([tree, node, generation] {
        if (!tree->generationValid(generation))
            return;
        node->setData(0, TDBNavTreeView::OwnerReadRole, true);
        node->setExpanded(true);
    });
    return true;
}

bool TDBNavThread::populateSubObjects(DatabaseJob::Context &context)
{
    if (!ensureConnected())
        return false;
    if (context.StopRequested())
        return true;
    const TOracleObjectKind &kind = OracleObjectKinds(m_request.kind);
    QStringList names;
    const bool read = readGuarded(context, [&] {
        // A kind with no sub-object query reads nothing. The GUI step still runs with an empty
        // list: it removes the node's children and marks its sub-objects read.
        if (!kind.SubObjectQuery.isEmpty()) {
            m_querying = true;
            auto query = runQuery(kind.SubObjectQuery, true);
            m_querying = false;
            if (context.StopRequested())
                return;
            m_querying = true;
            while (!query->Eof() && !context.StopRequested()) {
                names.append(query->FieldAsString(0));
                query->Next();
            }
            m_querying = false;
            query->Close();
        }
    });
    if (!read)
        return false;
    if (context.StopRequested())
        return true;
    TDBNavTreeView *tree = m_tree;
    QTreeWidgetItem *node = m_node;
    // names, request and kind are captured by reference, so Call must finish the lambda before
    // this function returns.
    const Request request = m_request;
    context.Call([tree, node, &names, &request, &kind] {
        if (!tree->generationValid(request.generation))
            return;
        TDBNavRec *parent = tree->NodeRecord(node);
        if (!parent)
            return;
        // Old children, such as a placeholder, are removed before the real ones are added.
        qDeleteAll(node->takeChildren());
        parent->SubObjectsRead = true;
        const QIcon icon = tree->KindIcon(request.kind, true);
        QList<QTreeWidgetItem *> items;
        for (const QString &name : names) {
            TDBNavRec record;
            // Each sub-object record repeats the parent's identity and adds the sub-object's name
            // and kind.
            record.ObjectInstance = parent->ObjectInstance;
            record.ObjectOwner = parent->ObjectOwner;
            record.ObjectName = parent->ObjectName;
            record.ObjectType = parent->ObjectType;
            record.SubObjectName = name;
            record.SubType = kind.SubObjectKind;
            record.DragData = TDBNavRec::DragDataFor(parent->ObjectName, name, kind.SubObjectKind);
            items.append(tree->newObjectNode(tree->addRecord(std::move(record)), icon, false));
        }
        node->addChildren(items);
        node->setExpanded(true);
    });
    return true;
}

} // namespace qd
