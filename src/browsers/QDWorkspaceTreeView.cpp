/*
 * Shows an XML workspace document as a Qt tree of five category nodes, whose rows come from a
 * TQDWorkspaceModel over the document's elements. Open reads a file on a worker into a fresh
 * document under the size limits, and readFailure checks it. readWorkspace then sorts the
 * document's top-level elements into categories, while Save, SaveAs and Close write the document
 * back or drop it. The Add methods refuse in read-only mode; otherwise each builds an element,
 * attaches it to m_document, appends it to the model and marks the tree modified. Drops come in
 * through the same Add methods. Database hints are fetched through the session and kept in
 * HintText attributes. The event callbacks in m_events fire after each step.
 */
#include "browsers/QDWorkspaceTreeView.h"

#include "browsers/DBNavDrag.h"
#include "browsers/NavigatorImages.h"
#include "browsers/OracleDescribe.h"
#include "browsers/QDWorkspaceModel.h"
#include "browsers/SQLTreeBrowser.h"
#include "classlib/Exception.h"
#include "classlib/TextFile.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/FileLoad.h"
#include "shell/MessageBoxes.h"
#include "shell/NodeHints.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>

namespace qd {

namespace {

// Indexed by Category value: the constructor looks a caption up by enum value, so this order must
// match the enum.
constexpr const char *kCategoryCaptions[5]
    = { "SQL", "Templates", "Wizards", "Database", "Other Files" };
const QString kFilter = QStringLiteral("Workspace Files (*.qdk);;All Files (*)");

// Callers pass the element name in capitals. For example, readWorkspace checks "DBOBJECT" for the
// "DBObject" elements that AddDBObject writes.
bool isNamed(const TXMLNode2 *element, const char *upper)
{
    return XMLElementIs(element, upper);
}

// readWorkspace turns the model's category numbers back into Category by cast, and ObjectInfo
// compares CategoryOf with the enum values, so both numberings must agree.
static_assert(TQDWorkspaceTreeView::catDatabase == 3 && TQDWorkspaceTreeView::catOtherFiles == 4
        && TQDWorkspaceModel::CategoryCount == 5,
    "the model knows the database and other files categories by number");

// Any type other than template or wizard falls into SQL. For example, tbtSQL gives catSQL and
// tbtWizard gives catWizards.
TQDWorkspaceTreeView::Category categoryOf(TSQLTreeBrowserType type)
{
    return type == tbtTemplate ? TQDWorkspaceTreeView::catTemplates
        : type == tbtWizard    ? TQDWorkspaceTreeView::catWizards
                               : TQDWorkspaceTreeView::catSQL;
}

// Keeps at most DBNavNameLength characters. Shorter text comes back whole, as QString::left
// returns the entire string when the count reaches its size.
QString cut(const QString &text)
{
    return text.left(DBNavNameLength);
}

// The hourglass while a block runs.
class WaitCursor {
public:
    // Saves the cursor in effect so that the destructor puts it back, also when the block is left
    // by an exception.
    WaitCursor()
        : m_old(GetScreenCursor())
    {
        SetScreenCursor(crHourGlass);
    }
    ~WaitCursor() { SetScreenCursor(m_old); }

private:
    TCursor m_old;
};

// A save dialog accepts new names and adds ".qdk" when none is typed; an open dialog accepts only
// an existing file. An empty result, from Cancel or no selection, is what the callers treat as
// Cancel.
QString defaultFileDialog(QWidget *parent, bool save, const QString &current)
{
    QFileDialog dialog(parent);
    dialog.setNameFilter(kFilter);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("qdk"));
        // Save As starts from the open workspace's own name.
        if (!current.isEmpty())
            dialog.selectFile(current);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
        ? dialog.selectedFiles().constFirst()
        : QString();
}

} // namespace

// Open puts the file name in with a plain replace of "%s", not with QString::arg.
const QString TQDWorkspaceTreeView::DefaultSavePrompt
    = QStringLiteral("The workspace %s has been modified.\nWould you like to save changes?");

// ---- Entry data ------------------------------------------------------------------------------

TDBNavRec TQDWorkspaceObjectInfo::AsTDBNavRec() const
{
    // A sub-object node's element is "DBSubObject". The object fields come from its parent
    // "DBObject" element, and the sub-object fields, drag text and hint come from the node itself.
    // A whole-object node gives no sub-object fields.
    if (Kind != DBObject || !XMLNode)
        throw Exception(QStringLiteral("Incorrect call to TQDWorkSpaceObjectInfo.AsTDBNavRec"));
    TDBNavRec rec;
    const bool sub = isNamed(XMLNode, "DBSUBOBJECT");
    const TXMLNode2 *object = sub ? XMLNode->ParentNode : XMLNode;
    rec.ObjectInstance = cut(object->Attribute("ObjectInstance"));
    rec.ObjectOwner = cut(object->Attribute("ObjectOwner"));
    rec.ObjectName = cut(object->Attribute("ObjectName"));
    rec.ObjectType = StringToOracleObject(object->Attribute("Type"));
    // Read from the node itself, so a sub-object drags its own text (for example "PKG.PROC" from
    // loadSubObjects) rather than the object's.
    rec.DragData = cut(XMLNode->Attribute("DragData"));
    if (sub) {
        rec.SubObjectName = cut(XMLNode->Attribute("SubObjectName"));
        rec.HintText = cut(XMLNode->Attribute("HintText"));
        rec.SubType = StringToOracleSubObject(XMLNode->Attribute("SubType"));
    }
    return rec;
}

TSQLBrowserFileInfo TQDWorkspaceObjectInfo::AsTSQLBrowserFileInfo() const
{
    // Kinds 0 to 2 are the file kinds; anything above Wizard, a database object or another file,
    // is refused.
    if (Kind > Wizard || !XMLNode)
        throw Exception(
            QStringLiteral("Incorrect call to TQDWorkSpaceObjectInfo.AsTSQLBrowserFileInfo"));
    TSQLBrowserFileInfo info;
    info.FileType = Kind == SQLFile ? tbtSQL : Kind == Template ? tbtTemplate : tbtWizard;
    info.DirName = XMLNode->Attribute("DirName");
    info.FileName = XMLNode->Attribute("FileName");
    return info;
}

// ---- The tree --------------------------------------------------------------------------------

TQDWorkspaceTreeView::TQDWorkspaceTreeView(QWidget *parent)
    : QTreeView(parent)
{
    setObjectName(QStringLiteral("QDWorkspaceTreeView"));
    QStringList captions;
    QList<QIcon> icons;
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    // Looping over the enum values keeps each list position equal to its Category. The Database
    // node gets the navigator's first image, and the others get the folder icon.
    for (int i : { catSQL, catTemplates, catWizards, catDatabase, catOtherFiles }) {
        captions << QLatin1String(kCategoryCaptions[i]);
        icons << (i == catDatabase ? NavigatorImages().Icon(0) : folder);
    }
    m_model = new TQDWorkspaceModel(
        captions, icons, style()->standardIcon(QStyle::SP_FileIcon), MaxSuffixIcons, this);
    m_model->MimeTypes = { TSQLTreeBrowserDrag::MimeType, TDBNavDrag::MimeType };
    // The model's drag asks this view for its data, and dragData ignores the index list and uses
    // the current node.
    m_model->MimeSource = [this](const QModelIndexList &) { return dragData(); };
    setModel(m_model);
    setHeaderHidden(true);
    // Every node is one line of text beside an icon of the same size: the view need not ask each
    // row of a large category for its height.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The default dialog; SetFileDialog replaces it.
    m_fileDialog = [this](bool save, const QString &current) {
        return defaultFileDialog(this, save, current);
    };
}

TQDWorkspaceTreeView::~TQDWorkspaceTreeView() = default;

// The limits are copied in when the document is made, so a SetLimits call takes effect with the
// next document. The root name "Main" means that an empty workspace saves with the root
// readFailure expects.
std::unique_ptr<TXMLParser2> TQDWorkspaceTreeView::newDocument() const
{
    auto document = std::make_unique<TXMLParser2>();
    document->Name = QStringLiteral("Main");
    document->MaxElements = m_limits.Elements;
    document->MaxAttributes = m_limits.Attributes;
    document->MaxValueLength = m_limits.ValueLength;
    return document;
}

void TQDWorkspaceTreeView::InitRootNodes()
{
    // Called before each add, so that the category nodes exist before an entry goes under one.
    m_model->ShowCategories();
}

QModelIndex TQDWorkspaceTreeView::CategoryNode(Category category) const
{
    return m_model->CategoryIndex(category);
}

int TQDWorkspaceTreeView::EntryCount(Category category) const
{
    return int(m_model->EntryCount(category));
}

// OnModify fires on every call, even when the value does not change.
void TQDWorkspaceTreeView::SetModified(bool value)
{
    m_modified = value;
    if (m_events.OnModify)
        m_events.OnModify();
}

bool TQDWorkspaceTreeView::IsReadOnlyWarn()
{
    if (!m_readOnly)
        return false;
    ScreenMessage(mkInformation, QStringLiteral("This workspace file is marked as read only."));
    return true;
}

std::optional<TQDWorkspaceObjectInfo> TQDWorkspaceTreeView::ObjectInfo(
    const QModelIndex &node) const
{
    // There is no element for a category node or an invalid index, so the result is none.
    TXMLNode2 *element = m_model->Element(node);
    if (!element)
        return std::nullopt;
    const int category = m_model->CategoryOf(node);
    // The kind follows the node's category, not its element. A sub-object row under Database
    // therefore gets DBObject with its "DBSubObject" element, and any category not listed counts
    // as SQL.
    const quint8 kind = category == catTemplates ? TQDWorkspaceObjectInfo::Template
        : category == catWizards                 ? TQDWorkspaceObjectInfo::Wizard
        : category == catDatabase                ? TQDWorkspaceObjectInfo::DBObject
        : category == catOtherFiles              ? TQDWorkspaceObjectInfo::OtherFile
                                                 : TQDWorkspaceObjectInfo::SQLFile;
    return TQDWorkspaceObjectInfo(kind, element);
}

std::optional<TQDWorkspaceObjectInfo> TQDWorkspaceTreeView::SelectedObjectInfo() const
{
    const QModelIndex current = currentIndex();
    // With extended selection, a Ctrl-click can leave the current node unselected; that case
    // counts as no selection.
    return current.isValid() && selectionModel()->isSelected(current) ? ObjectInfo(current)
                                                                      : std::nullopt;
}

void TQDWorkspaceTreeView::addEntry(Category category, TXMLNode2 *element)
{
    // Categories are made first, the single element is appended, and its category is expanded so
    // that the new entry shows.
    InitRootNodes();
    m_model->Append(category, { element });
    expand(CategoryNode(category));
}

void TQDWorkspaceTreeView::AddSQLTreeItem(
    const QString &typeName, const QString &dirName, const QString &fileName)
{
    if (IsReadOnlyWarn())
        return;
    // The type is parsed before any element exists, so a bad name leaves the document untouched.
    // The canonical spelling is what gets stored.
    const TSQLTreeBrowserType type = StrToSQLTreeBrowserType(typeName); // raises for a bad name
    auto element = std::make_unique<TXMLNode2>(QStringLiteral("SQLTree"));
    element->SetAttribute("Type", SQLTreeBrowserTypeToStr(type));
    element->SetAttribute("DirName", dirName);
    element->SetAttribute("FileName", fileName);
    TXMLNode2 *added = element.release();
    m_document->AddNode(added);
    addEntry(categoryOf(type), added);
    SetModified(true);
}

void TQDWorkspaceTreeView::AddDBObject(const QString &typeName, const QString &instance,
    const QString &owner, const QString &name, const QString &dragData, const QString &hintText)
{
    if (IsReadOnlyWarn())
        return;
    StringToOracleObject(typeName); // raises for a bad name before anything changes
    auto element = std::make_unique<TXMLNode2>(QStringLiteral("DBObject"));
    element->SetAttribute("Type", typeName);
    element->SetAttribute("ObjectInstance", instance);
    element->SetAttribute("ObjectOwner", owner);
    element->SetAttribute("ObjectName", name);
    element->SetAttribute("DragData", dragData);
    element->SetAttribute("HintText", hintText);
    // Sub-objects are read before the element joins the document. Without a connected session, or
    // on error, the element simply has no children and the entry is still added.
    loadSubObjects(element.get());
    TXMLNode2 *added = element.release();
    m_document->AddNode(added);
    addEntry(catDatabase, added);
    SetModified(true);
}

void TQDWorkspaceTreeView::AddFile(const QString &fileName)
{
    if (IsReadOnlyWarn())
        return;
    const QFileInfo info(fileName);
    // Compared in capitals, so "a.sql" and "B.SQL" both go to SQL. For "/home/u/q.tem", folder is
    // "/home/u/" and the full path stays the file name. A file with no suffix, such as "README",
    // goes to Other Files.
    const QString extension = info.suffix().toUpper();
    const QString folder = info.path() + QLatin1Char('/');
    if (extension == QLatin1String("SQL")) {
        AddSQLTreeItem(SQLTreeBrowserTypeToStr(tbtSQL), folder, fileName);
    } else if (extension == QLatin1String("TEM")) {
        AddSQLTreeItem(SQLTreeBrowserTypeToStr(tbtTemplate), folder, fileName);
    } else if (extension == QLatin1String("QDZ")) {
        AddSQLTreeItem(SQLTreeBrowserTypeToStr(tbtWizard), folder, fileName);
    } else {
        auto *element = new TXMLNode2(QStringLiteral("FileObject"));
        element->SetAttribute("FileName", fileName);
        m_document->AddNode(element);
        addEntry(catOtherFiles, element);
        SetModified(true);
    }
}

bool TQDWorkspaceTreeView::loadSubObjects(TXMLNode2 *element)
{
    // Returns false with no session or a disconnected one, leaving the element's children as they
    // are.
    if (!m_session || !m_session->Connected())
        return false;
    try {
        const TQDOracleObjects type = StringToOracleObject(element->Attribute("Type"));
        const TOracleObjectKind &kind = OracleObjectKinds(type);
        const auto query = NewDictionaryQuery(*m_session, kind.SubObjectQuery);
        // Old children go before the query check, so a kind without sub-objects ends up with none,
        // and a reload replaces rather than adds.
        element->Nodes.Clear();
        if (kind.SubObjectQuery.isEmpty())
            return true;
        const QString owner = element->Attribute("ObjectOwner");
        const QString name = element->Attribute("ObjectName");
        SetStringVariable(*query, QStringLiteral("obj_owner"), owner);
        SetStringVariable(*query, QStringLiteral("obj_name"), name);
        query->Execute();
        while (!query->Eof()) {
            const QString sub = query->FieldAsString(0);
            auto *child = new TXMLNode2(QStringLiteral("DBSubObject"));
            child->SetAttribute("SubType", OracleSubObjectToString(kind.SubObjectKind));
            child->SetAttribute("SubObjectName", sub);
            QString drag;
            // Procedures and attributes drag qualified, columns bare, and other sub-objects with
            // no text. For example, a package EMP_PKG with procedure HIRE gives "EMP_PKG.HIRE".
            if (kind.SubObjectKind == osoSubProcedure || kind.SubObjectKind == osoAttribute)
                drag = name + u'.' + sub;
            else if (kind.SubObjectKind == osoColumn)
                drag = sub;
            child->SetAttribute("DragData", drag);
            QString hint;
            // The hint is fetched now only for kinds that cache it; others are left empty for
            // GetNodeHint to fetch on demand.
            if (kind.CacheHint)
                GetObjectHint(*m_session, owner, name, sub, type, kind.SubObjectKind, hint);
            child->SetAttribute("HintText", hint);
            element->AddNode(child);
            query->Next();
        }
        query->Close();
        return true;
    } catch (const EOracleError &e) {
        ScreenMessage(mkError, e.Message());
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

void TQDWorkspaceTreeView::removeNodes(const QModelIndexList &nodes)
{
    SetModified(true);
    // Marked modified before the rows and their elements go.
    m_model->Remove(nodes); // the elements go from the document with their children
}

void TQDWorkspaceTreeView::RemoveSelected()
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // The Delete key lands here too. Read-only mode, an empty selection or an unselected current
    // node stop before any question.
    if (IsReadOnlyWarn() || selected.isEmpty() || !HasSelectedData())
        return;
    const QString question = QStringLiteral("Remove %1 from the workspace?");
    QModelIndexList marked;
    // A single node gets one Yes/No question. Category nodes give no info and are skipped.
    if (selected.size() == 1) {
        if (!ObjectInfo(selected.first()))
            return;
        if (ScreenConfirm(question.arg(selected.first().data().toString()), QStringLiteral("YN"))
            == mrYes)
            marked << selected.first();
    } else {
        bool all = false;
        for (const QModelIndex &node : selected) {
            const std::optional<TQDWorkspaceObjectInfo> info = ObjectInfo(node);
            // In a multiple selection, sub-object rows are passed over, so only whole entries are
            // asked about.
            if (!info || isNamed(info->XMLNode, "DBSUBOBJECT"))
                continue;
            if (!all) {
                // Cancel or a dismissed dialog removes nothing, even after earlier Yes answers.
                // All stops the questions and marks the rest. For example, with three entries and
                // the answers No then All, the second and third go.
                const int answer
                    = ScreenConfirm(question.arg(node.data().toString()), QStringLiteral("YNCA"));
                if (answer == mrCancel || answer == mrNone)
                    return;
                if (answer == mrNo)
                    continue;
                all = answer == mrAll;
            }
            marked << node;
        }
    }
    if (!marked.isEmpty())
        removeNodes(marked);
}

// ---- Files -----------------------------------------------------------------------------------

void TQDWorkspaceTreeView::Open(const QString &fileName, bool ask)
{
    // Asks with the default prompt.
    Open(fileName, ask, DefaultSavePrompt);
}

void TQDWorkspaceTreeView::Open(const QString &aFileName, bool askToSave, const QString &savePrompt)
{
    QString file = aFileName;
    if (file.isEmpty()) {
        // Cancel fires AfterOpen(false) and leaves the open workspace untouched.
        file = m_fileDialog(false, QString());
        if (file.isEmpty()) {
            if (m_events.AfterOpen)
                m_events.AfterOpen(false);
            return;
        }
    }
    if (m_modified && askToSave) {
        const QString question = m_fileName.isEmpty()
            ? QStringLiteral("The workspace contents have been modified.  Save the current "
                             "workspace?")
            : QString(savePrompt).replace(QLatin1String("%s"), m_fileName);
        const int answer = ScreenConfirm(question, QStringLiteral("YNC"));
        // Cancel or a dismissed dialog aborts before anything is cleared, and so does a Yes whose
        // save fails.
        if (answer != mrYes && answer != mrNo)
            return;
        if (answer == mrYes && !Save())
            return;
    }
    // The tree is emptied before the document is replaced, as its rows read their data from the
    // document's elements.
    clearTree();
    clearDocument();
    // Until the new file has been read the tree belongs to no file: a save of what is left
    // after a failure must not overwrite the previous one.
    m_fileName.clear();
    setReadOnly(false);
    SetModified(false);
    const QFileInfo info(file);
    QString failure;
    // Only an existing regular file is measured here; a missing path goes on to the read, whose
    // exception reports it. With the default 16 MiB limit, a file of 16777217 bytes is refused.
    if (info.isFile() && info.size() > m_limits.FileBytes) {
        // Not read into memory at all.
        failure = QStringLiteral("it is larger than %1 bytes, the most a workspace may be")
                      .arg(m_limits.FileBytes);
    } else {
        try {
            // Read on a worker: a large file keeps the window painting, with a Cancel.
            std::unique_ptr<TXMLParser2> loaded = newDocument();
            const bool read
                = LoadFileWithProgress(this, QStringLiteral("Reading workspace %1").arg(file),
                    [&loaded, &file](TFileLoadProgress &progress) {
                        loaded->Progress = progress.Callback();
                        loaded->LoadFromFile(file);
                        loaded->Progress = nullptr;
                        // The document holds what it needs; the text it was parsed from goes.
                        if (loaded->LastError.isEmpty())
                            loaded->XML = QString();
                    });
            // A false result from the progress loader shows nothing here; it just reports the open
            // as failed.
            if (!read) {
                clearDocument();
                if (m_events.AfterOpen)
                    m_events.AfterOpen(false);
                return;
            }
            // Taken even when parsing failed, so that readFailure can read its LastError and
            // position.
            m_document = std::move(loaded);
        } catch (const std::exception &) {
            // Missing says itself; a file that is there but does not read says why.
            ScreenMessage(mkError,
                QStringLiteral("Could not open file ") + file + u'.'
                    + (info.exists() ? u'\n' + ExceptionMessage(std::current_exception())
                                     : QString()));
            if (m_events.AfterOpen)
                m_events.AfterOpen(false);
            return;
        }
        // Turns a parse error or a wrong root into a message; an empty string means the document
        // is a workspace.
        failure = readFailure(file);
    }
    if (!failure.isEmpty()) {
        // Nothing of it is shown, and its name is not taken: a save cannot write over it.
        clearDocument();
        ScreenMessage(mkError,
            QStringLiteral("The workspace file \"%1\" was not opened: %2.").arg(file, failure));
        if (m_events.AfterOpen)
            m_events.AfterOpen(false);
        return;
    }
    readWorkspace(); // an unknown entry type raises; the entries before it stay
    // A file without its owner's write permission is this system's read-only attribute.
    setReadOnly(info.exists() && !(info.permissions() & QFileDevice::WriteOwner));
    // The name is taken only once the file has been read and shown.
    m_fileName = file;
    SetModified(false);
    if (m_events.AfterOpen)
        m_events.AfterOpen(true);
}

QString TQDWorkspaceTreeView::readFailure(const QString &file) const
{
    if (!m_document->LastError.isEmpty()) {
        // A parse error on a zero-byte file is reported as empty rather than as a parse reason.
        if (QFileInfo(file).size() == 0)
            return QStringLiteral("it is empty");
        QString failure = QStringLiteral("it is not a workspace: ") + m_document->ErrorReason;
        // The position is added only when positive, for example "... at character 42".
        if (m_document->Position > 0)
            failure += QStringLiteral(" at character %1").arg(m_document->Position);
        return failure;
    }
    // The root name is compared ignoring case, so "MAIN" opens. A wrong name is quoted, cut to 100
    // characters.
    if (m_document->Name.View().compare(u"Main", Qt::CaseInsensitive) != 0)
        return QStringLiteral("it is not a workspace: its root element is \"%1\", not \"Main\"")
            .arg(m_document->Name.View().left(100));
    return QString();
}

void TQDWorkspaceTreeView::readWorkspace()
{
    InitRootNodes();
    // The entries go into the model a category at a time: one change of the view for each
    // category, not one for each entry.
    std::vector<TXMLNode2 *> entries[TQDWorkspaceModel::CategoryCount];
    // Appends each non-empty list in one call and expands its category, then empties the list.
    const auto put = [&entries, this] {
        for (int c = 0; c < TQDWorkspaceModel::CategoryCount; ++c) {
            if (entries[c].empty())
                continue;
            m_model->Append(c, entries[c]);
            expand(CategoryNode(Category(c)));
            entries[c] = {};
        }
    };
    try {
        // Entries keep their file order within each category. Elements of any other name are not
        // shown but stay in the document, so Save writes them back.
        for (qsizetype i = 0; i < m_document->Nodes.Count(); ++i) {
            TXMLNode2 *element = m_document->Nodes[i];
            if (isNamed(element, "SQLTREE")) {
                const TSQLTreeBrowserType type
                    = StrToSQLTreeBrowserType(element->Attribute("Type"));
                entries[categoryOf(type)].push_back(element);
            } else if (isNamed(element, "DBOBJECT")) {
                StringToOracleObject(element->Attribute("Type")); // raises for an unknown type
                entries[catDatabase].push_back(element);
            } else if (isNamed(element, "FILEOBJECT")) {
                entries[catOtherFiles].push_back(element);
            }
        }
    } catch (...) {
        put(); // the entries before the one that raised stay
        throw;
    }
    put();
}

bool TQDWorkspaceTreeView::writeTo(const QString &fileName)
{
    try {
        m_document->SaveToFile(fileName);
        return true;
    } catch (const EFileWriteError &e) {
        // A file that cannot be made says so in full; a failure while writing it is an
        // input/output error, told by the standard file message.
        if (e.Creating() || e.ErrorCode() == 0)
            ScreenMessage(mkError, QStringLiteral("Error: ") + e.Message());
        else
            ShowFileError(e.ErrorCode(), fileName);
        return false;
    } catch (const std::exception &e) {
        // Any other failure shows its what() text, read as UTF-8.
        ScreenMessage(mkError, QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TQDWorkspaceTreeView::Save()
{
    QString file = m_fileName;
    // An unnamed workspace asks for a name with nothing preselected; Cancel leaves saved false.
    if (file.isEmpty())
        file = m_fileDialog(true, QString());
    bool saved = !file.isEmpty() && writeTo(file);
    if (saved) {
        m_fileName = file;
        SetModified(false);
    }
    // AfterSave fires on every call, with the result.
    if (m_events.AfterSave)
        m_events.AfterSave(saved);
    return saved;
}

bool TQDWorkspaceTreeView::SaveAs()
{
    // Always asks, starting from the current name. On success the tree takes the new name and
    // leaves read-only mode.
    const QString file = m_fileDialog(true, m_fileName);
    const bool saved = !file.isEmpty() && writeTo(file);
    if (saved) {
        m_fileName = file;
        setReadOnly(false);
        SetModified(false);
    }
    if (m_events.AfterSaveAs)
        m_events.AfterSaveAs(saved);
    return saved;
}

bool TQDWorkspaceTreeView::Close(bool ask)
{
    // An unnamed workspace closed with ask false is dropped without a question; a named, modified
    // one is always asked about. Cancel, a dismissed dialog or a failed save returns false with
    // everything kept, and AfterClose fires only when the close goes through.
    if (m_modified && (ask || !m_fileName.isEmpty())) {
        const QString question = m_fileName.isEmpty()
            ? QStringLiteral("Save the current workspace?")
            : QStringLiteral("Save changes to workspace ") + m_fileName + QLatin1Char('?');
        const int answer = ScreenConfirm(question, QStringLiteral("YNC"));
        if (answer == mrYes) {
            if (!Save())
                return false;
        } else if (answer != mrNo) {
            return false;
        }
    }
    clearTree();
    clearDocument();
    SetModified(false);
    m_fileName.clear();
    setReadOnly(false);
    if (m_events.AfterClose)
        m_events.AfterClose(true);
    return true;
}

void TQDWorkspaceTreeView::clearTree()
{
    m_model->Clear();
}

void TQDWorkspaceTreeView::clearDocument()
{
    // A new document: one that failed to read keeps its text and an error text that holds
    // the part read, each as large as the file.
    m_document = newDocument();
}

void TQDWorkspaceTreeView::setReadOnly(bool readOnly)
{
    // Every open passes here: a palette of its own only once a read-only file has been shown.
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    QPalette palette = this->palette();
    // Read-only shows a grey base (192, 192, 192). Otherwise the application's base colour for
    // this widget comes back.
    palette.setColor(QPalette::Base,
        readOnly ? QColor(192, 192, 192) : QApplication::palette(this).color(QPalette::Base));
    setPalette(palette);
}

// ---- Hints -----------------------------------------------------------------------------------

void TQDWorkspaceTreeView::GetNodeHint(
    const QModelIndex &node, TOracleSession *session, QString &hint)
{
    // The hint starts empty, so every early return leaves no hint.
    hint.clear();
    const std::optional<TQDWorkspaceObjectInfo> info = ObjectInfo(node);
    if (!info || !info->XMLNode)
        return;
    TXMLNode2 *element = info->XMLNode;
    TXMLNode2 *object = nullptr;
    QString subName;
    TQDOracleSubObjects subType = osoNone;
    if (isNamed(element, "DBSUBOBJECT")) {
        object = element->ParentNode;
        subName = element->Attribute("SubObjectName");
        subType = StringToOracleSubObject(element->Attribute("SubType"));
    } else if (isNamed(element, "DBOBJECT")) {
        object = element;
    }
    // File entries have no database object and give no hint.
    if (!object)
        return;
    const QString cached = element->Attribute("HintText");
    // A stored hint, from the drop, from loadSubObjects or from an earlier fetch, is used without
    // the database.
    if (!cached.isEmpty()) {
        hint = cached;
        return;
    }
    // Fetched only through a connected session logged on to the object's own database, compared in
    // capitals, so "orcl" matches "ORCL".
    if (!session || !session->Connected()
        || object->Attribute("ObjectInstance").toUpper() != session->LogonDatabase().toUpper())
        return;
    const TQDOracleObjects type = StringToOracleObject(object->Attribute("Type"));
    // The hourglass shows while the database is asked.
    WaitCursor wait;
    GetObjectHint(*session, object->Attribute("ObjectOwner"), object->Attribute("ObjectName"),
        subName, type, subType, hint);
    if (OracleObjectKinds(type).CacheHint)
        element->SetAttribute("HintText", hint); // a cache, not a change of the workspace
}

// ---- Drag and drop ---------------------------------------------------------------------------

QMimeData *TQDWorkspaceTreeView::dragData() const
{
    // The current node, as a drag starts from the node pressed.
    const std::optional<TQDWorkspaceObjectInfo> info = ObjectInfo(currentIndex());
    if (!info)
        return nullptr;
    // File kinds drag only when they have a file name.
    if (info->Kind <= TQDWorkspaceObjectInfo::Wizard) {
        const TSQLBrowserFileInfo file = info->AsTSQLBrowserFileInfo();
        return file.FileName.isEmpty() ? nullptr : TSQLTreeBrowserDrag(file).ToMimeData();
    }
    if (info->Kind == TQDWorkspaceObjectInfo::DBObject) {
        const TDBNavRec rec = info->AsTDBNavRec();
        // A database node with empty drag text starts no drag. A sub-object drags its own text,
        // through AsTDBNavRec.
        return rec.DragData.isEmpty() ? nullptr : TDBNavDrag(&rec).ToMimeData();
    }
    return nullptr;
}

bool TQDWorkspaceTreeView::acceptsDrop(const QMimeData *data) const
{
    // A read-only workspace refuses every drop.
    if (m_readOnly || !data)
        return false;
    // Any file drag is accepted. A database drag is accepted only for a whole object, so a dragged
    // sub-object is never added as an entry.
    if (TSQLTreeBrowserDrag file; file.FromMimeData(data))
        return true;
    TDBNavDrag object;
    return object.FromMimeData(data) && object.SubType == osoNone;
}

void TQDWorkspaceTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // The same test on enter and on move, so that the cursor shows refusal across the whole view.
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQDWorkspaceTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQDWorkspaceTreeView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!acceptsDrop(data)) {
        event->ignore();
        return;
    }
    WaitCursor wait;
    try {
        // A file drag is tried before a database drag; each goes through the same Add method a
        // caller would use.
        if (TSQLTreeBrowserDrag file; file.FromMimeData(data)) {
            AddSQLTreeItem(SQLTreeBrowserTypeToStr(file.FileType), file.DirName, file.FileName);
        } else if (TDBNavDrag object; object.FromMimeData(data)) {
            AddDBObject(OracleObjectToString(object.ObjectType), object.ObjectInstance,
                object.ObjectOwner, object.ObjectName, object.DragData, object.HintText);
        }
        event->acceptProposedAction();
    } catch (const std::exception &) {
        ShowCurrentException();
    }
}

void TQDWorkspaceTreeView::keyPressEvent(QKeyEvent *event)
{
    // Delete removes the selection and is not passed on; every other key goes to the base tree
    // view.
    if (event->key() == Qt::Key_Delete) {
        RemoveSelected();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// ---- Hooks ---------------------------------------------------------------------------------

void InstallWorkspaceHints()
{
    // The static flag makes later calls register nothing, so the source is added once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RegisterNodeHintSource([](QWidget *widget, const QPoint &pos, QString &hint, QRect &area) {
        auto *tree
            = widget ? qobject_cast<TQDWorkspaceTreeView *>(widget->parentWidget()) : nullptr;
        // Answers only for the viewport of a workspace tree, found as the viewport's parent
        // widget.
        if (!tree || widget != tree->viewport())
            return false;
        const QModelIndex node = tree->indexAt(pos);
        const std::optional<TQDWorkspaceObjectInfo> info = tree->ObjectInfo(node);
        // Only database rows get a hint; since the kind follows the category, sub-object rows
        // count as DBObject too.
        if (!info || info->Kind != TQDWorkspaceObjectInfo::DBObject)
            return false;
        tree->GetNodeHint(node, tree->OracleSession(), hint);
        // The hint's area is the row's rectangle in the viewport.
        area = tree->visualRect(node);
        return true;
    });
}

} // namespace qd
