#include "browsers/QDWorkspaceTreeView.h"

#include "browsers/DBNavDrag.h"
#include "browsers/NavigatorImages.h"
#include "browsers/OracleDescribe.h"
#include "browsers/SQLTreeBrowser.h"
#include "classlib/Exception.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/FileLoad.h"
#include "shell/NodeHints.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>

namespace qd {

namespace {

constexpr const char *kCategoryCaptions[5]
    = { "SQL", "Templates", "Wizards", "Database", "Other Files" };
const QString kFilter = QStringLiteral("Workspace Files (*.qdk);;All Files (*)");

// Whether the element's name in capitals is upperName.
bool isNamed(const TXMLNode2 *element, const char *upper)
{
    if (!element)
        return false;
    const QLatin1StringView upperName(upper);
    const QString &name = element->Name;
    // An ASCII name changes case only in its letters: compared in place, without a copy.
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return name.compare(upperName, Qt::CaseInsensitive) == 0;
    return name.toUpper() == upperName;
}

// An entry's node. What it stands for, its caption and its icon are members rather than values
// of the item's roles, each of which costs the item allocations of its own: a large workspace
// has a node for every entry.
class TWorkspaceEntryNode : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    TWorkspaceEntryNode(quint8 kind, TXMLNode2 *element, const QIcon &icon, QString caption)
        : QTreeWidgetItem(NodeType)
        , Info(kind, element)
        , m_icon(icon)
        , m_caption(std::move(caption))
    {
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return m_caption;
        if (column == 0 && role == Qt::DecorationRole)
            return m_icon;
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant &value) override
    {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            m_caption = value.toString();
            emitDataChanged();
        } else if (column == 0 && role == Qt::DecorationRole) {
            m_icon = value.value<QIcon>();
            emitDataChanged();
        } else {
            QTreeWidgetItem::setData(column, role, value);
        }
    }

    TQDWorkspaceObjectInfo Info;

private:
    QIcon m_icon;
    QString m_caption;
};

TQDWorkspaceTreeView::Category categoryOf(TSQLTreeBrowserType type)
{
    return type == tbtTemplate ? TQDWorkspaceTreeView::catTemplates
        : type == tbtWizard    ? TQDWorkspaceTreeView::catWizards
                               : TQDWorkspaceTreeView::catSQL;
}

quint8 kindOf(TSQLTreeBrowserType type)
{
    return type == tbtTemplate ? TQDWorkspaceObjectInfo::Template
        : type == tbtWizard    ? TQDWorkspaceObjectInfo::Wizard
                               : TQDWorkspaceObjectInfo::SQLFile;
}

QString cut(const QString &text)
{
    return text.left(DBNavNameLength);
}

// The hourglass while a block runs.
class WaitCursor {
public:
    WaitCursor()
        : m_old(GetScreenCursor())
    {
        SetScreenCursor(crHourGlass);
    }
    ~WaitCursor() { SetScreenCursor(m_old); }

private:
    TCursor m_old;
};

QString defaultFileDialog(QWidget *parent, bool save, const QString &current)
{
    QFileDialog dialog(parent);
    dialog.setNameFilter(kFilter);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("qdk"));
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

const QString TQDWorkspaceTreeView::DefaultSavePrompt
    = QStringLiteral("The workspace %s has been modified.\nWould you like to save changes?");

// ---- Entry data ------------------------------------------------------------------------------

TDBNavRec TQDWorkspaceObjectInfo::AsTDBNavRec() const
{
    if (Kind != DBObject || !XMLNode)
        throw Exception(QStringLiteral("Incorrect call to TQDWorkSpaceObjectInfo.AsTDBNavRec"));
    TDBNavRec rec;
    const bool sub = isNamed(XMLNode, "DBSUBOBJECT");
    const TXMLNode2 *object = sub ? XMLNode->ParentNode : XMLNode;
    rec.ObjectInstance = cut(object->Attribute("ObjectInstance"));
    rec.ObjectOwner = cut(object->Attribute("ObjectOwner"));
    rec.ObjectName = cut(object->Attribute("ObjectName"));
    rec.ObjectType = StringToOracleObject(object->Attribute("Type"));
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
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("QDWorkspaceTreeView"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    m_fileDialog = [this](bool save, const QString &current) {
        return defaultFileDialog(this, save, current);
    };
}

TQDWorkspaceTreeView::~TQDWorkspaceTreeView() = default;

std::unique_ptr<TXMLParser2> TQDWorkspaceTreeView::newDocument()
{
    auto document = std::make_unique<TXMLParser2>();
    document->Name = QStringLiteral("Main");
    document->MaxElements = MaxElements;
    document->MaxValueLength = MaxValueLength;
    return document;
}

void TQDWorkspaceTreeView::InitRootNodes()
{
    if (m_categories[catSQL])
        return;
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    for (int i : { catSQL, catTemplates, catWizards, catDatabase, catOtherFiles }) {
        m_categories[i] = new QTreeWidgetItem(this, { QLatin1String(kCategoryCaptions[i]) });
        m_categories[i]->setIcon(0, i == catDatabase ? NavigatorImages().Icon(0) : folder);
    }
}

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

TQDWorkspaceObjectInfo *TQDWorkspaceTreeView::ObjectInfo(const QTreeWidgetItem *node) const
{
    if (!node || node->type() != TWorkspaceEntryNode::NodeType)
        return nullptr;
    // The tree hands out its own nodes' data for change, as it owns both.
    return &const_cast<TWorkspaceEntryNode *>(static_cast<const TWorkspaceEntryNode *>(node))->Info;
}

TQDWorkspaceObjectInfo *TQDWorkspaceTreeView::SelectedObjectInfo() const
{
    return ObjectInfo(currentItem() && currentItem()->isSelected() ? currentItem() : nullptr);
}

QTreeWidgetItem *TQDWorkspaceTreeView::makeTreeNode(
    quint8 kind, TXMLNode2 *element, const QIcon &icon, const QString &caption)
{
    auto *node = new TWorkspaceEntryNode(kind, element, icon, caption);
    if (kind == TQDWorkspaceObjectInfo::DBObject && isNamed(element, "DBOBJECT")) {
        const TQDOracleObjects type = StringToOracleObject(element->Attribute("Type"));
        const QIcon subIcon = NavigatorImages().Icon(OracleObjectKinds(type).SubImageIndex);
        QList<QTreeWidgetItem *> children;
        children.reserve(element->Nodes.Count());
        for (qsizetype i = 0; i < element->Nodes.Count(); ++i) {
            TXMLNode2 *child = element->Nodes[i];
            children << makeTreeNode(kind, child, subIcon, child->Attribute("SubObjectName"));
        }
        node->addChildren(children);
    }
    return node;
}

QTreeWidgetItem *TQDWorkspaceTreeView::addTreeNode(quint8 kind, QTreeWidgetItem *parent,
    TXMLNode2 *element, const QIcon &icon, const QString &caption)
{
    InitRootNodes();
    QTreeWidgetItem *node = makeTreeNode(kind, element, icon, caption);
    parent->addChild(node);
    parent->setExpanded(true);
    return node;
}

QIcon TQDWorkspaceTreeView::fileIcon()
{
    // Made once: the style reads its images for each icon it makes.
    if (m_fileIcon.isNull())
        m_fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    return m_fileIcon;
}

QIcon TQDWorkspaceTreeView::otherFileIcon(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    auto it = m_fileIcons.constFind(suffix);
    if (it == m_fileIcons.constEnd()) {
        // A file of made-up suffixes would otherwise cost a lookup and an icon for each entry.
        if (m_fileIcons.size() >= MaxSuffixIcons)
            return fileIcon();
        it = m_fileIcons.insert(suffix, QFileIconProvider().icon(info));
    }
    return *it;
}

QTreeWidgetItem *TQDWorkspaceTreeView::addDBObjectNode(TXMLNode2 *element)
{
    const TQDOracleObjects type = StringToOracleObject(element->Attribute("Type")); // may raise
    return addTreeNode(TQDWorkspaceObjectInfo::DBObject, m_categories[catDatabase], element,
        NavigatorImages().Icon(OracleObjectKinds(type).ImageIndex),
        element->Attribute("ObjectOwner") + u'.' + element->Attribute("ObjectName") + u'@'
            + element->Attribute("ObjectInstance"));
}

QTreeWidgetItem *TQDWorkspaceTreeView::addOtherFileNode(TXMLNode2 *element)
{
    const QString fileName = element->Attribute("FileName");
    return addTreeNode(TQDWorkspaceObjectInfo::OtherFile, m_categories[catOtherFiles], element,
        otherFileIcon(fileName), fileName);
}

void TQDWorkspaceTreeView::AddSQLTreeItem(
    const QString &typeName, const QString &dirName, const QString &fileName)
{
    if (IsReadOnlyWarn())
        return;
    const TSQLTreeBrowserType type = StrToSQLTreeBrowserType(typeName); // raises for a bad name
    InitRootNodes();
    auto element = std::make_unique<TXMLNode2>(QStringLiteral("SQLTree"));
    element->SetAttribute("Type", SQLTreeBrowserTypeToStr(type));
    element->SetAttribute("DirName", dirName);
    element->SetAttribute("FileName", fileName);
    TXMLNode2 *added = element.release();
    m_document->AddNode(added);
    addTreeNode(kindOf(type), m_categories[categoryOf(type)], added, fileIcon(), fileName);
    SetModified(true);
}

void TQDWorkspaceTreeView::AddDBObject(const QString &typeName, const QString &instance,
    const QString &owner, const QString &name, const QString &dragData, const QString &hintText)
{
    if (IsReadOnlyWarn())
        return;
    StringToOracleObject(typeName); // raises for a bad name before anything changes
    InitRootNodes();
    auto element = std::make_unique<TXMLNode2>(QStringLiteral("DBObject"));
    element->SetAttribute("Type", typeName);
    element->SetAttribute("ObjectInstance", instance);
    element->SetAttribute("ObjectOwner", owner);
    element->SetAttribute("ObjectName", name);
    element->SetAttribute("DragData", dragData);
    element->SetAttribute("HintText", hintText);
    loadSubObjects(element.get());
    TXMLNode2 *added = element.release();
    m_document->AddNode(added);
    addDBObjectNode(added);
    SetModified(true);
}

void TQDWorkspaceTreeView::AddFile(const QString &fileName)
{
    if (IsReadOnlyWarn())
        return;
    const QFileInfo info(fileName);
    const QString extension = info.suffix().toUpper();
    const QString folder = info.path() + QLatin1Char('/');
    if (extension == QLatin1String("SQL")) {
        AddSQLTreeItem(SQLTreeBrowserTypeToStr(tbtSQL), folder, fileName);
    } else if (extension == QLatin1String("TEM")) {
        AddSQLTreeItem(SQLTreeBrowserTypeToStr(tbtTemplate), folder, fileName);
    } else if (extension == QLatin1String("QDZ")) {
        AddSQLTreeItem(SQLTreeBrowserTypeToStr(tbtWizard), folder, fileName);
    } else {
        InitRootNodes();
        auto *element = new TXMLNode2(QStringLiteral("FileObject"));
        element->SetAttribute("FileName", fileName);
        m_document->AddNode(element);
        addOtherFileNode(element);
        SetModified(true);
    }
}

bool TQDWorkspaceTreeView::loadSubObjects(TXMLNode2 *element)
{
    if (!m_session || !m_session->Connected())
        return false;
    try {
        const TQDOracleObjects type = StringToOracleObject(element->Attribute("Type"));
        const TOracleObjectKind &kind = OracleObjectKinds(type);
        const auto query = NewDictionaryQuery(*m_session, kind.SubObjectQuery);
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
            if (kind.SubObjectKind == osoSubProcedure || kind.SubObjectKind == osoAttribute)
                drag = name + u'.' + sub;
            else if (kind.SubObjectKind == osoColumn)
                drag = sub;
            child->SetAttribute("DragData", drag);
            QString hint;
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

void TQDWorkspaceTreeView::removeNode(QTreeWidgetItem *node)
{
    TQDWorkspaceObjectInfo *info = ObjectInfo(node);
    SetModified(true);
    if (info && info->XMLNode && info->XMLNode->ParentNode)
        info->XMLNode->ParentNode->DeleteNode(info->XMLNode);
    delete node; // its entry data and its children go with it
}

void TQDWorkspaceTreeView::RemoveSelected()
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (IsReadOnlyWarn() || selected.isEmpty() || !HasSelectedData())
        return;
    const QString question = QStringLiteral("Remove %1 from the workspace?");
    QList<QTreeWidgetItem *> marked;
    if (selected.size() == 1) {
        if (!ObjectInfo(selected.first()))
            return;
        if (ScreenConfirm(question.arg(selected.first()->text(0)), QStringLiteral("YN")) == mrYes)
            marked << selected.first();
    } else {
        bool all = false;
        for (QTreeWidgetItem *node : selected) {
            const TQDWorkspaceObjectInfo *info = ObjectInfo(node);
            if (!info || isNamed(info->XMLNode, "DBSUBOBJECT"))
                continue;
            if (!all) {
                const int answer
                    = ScreenConfirm(question.arg(node->text(0)), QStringLiteral("YNCA"));
                if (answer == mrCancel || answer == mrNone)
                    return;
                if (answer == mrNo)
                    continue;
                all = answer == mrAll;
            }
            marked << node;
        }
    }
    for (QTreeWidgetItem *node : marked)
        removeNode(node);
}

// ---- Files -----------------------------------------------------------------------------------

void TQDWorkspaceTreeView::Open(const QString &fileName, bool ask)
{
    Open(fileName, ask, DefaultSavePrompt);
}

void TQDWorkspaceTreeView::Open(const QString &aFileName, bool askToSave, const QString &savePrompt)
{
    QString file = aFileName;
    if (file.isEmpty()) {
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
        if (answer != mrYes && answer != mrNo)
            return;
        if (answer == mrYes && !Save())
            return;
    }
    clearTree();
    clearDocument();
    // Until the new file has been read the tree belongs to no file: a save of what is left
    // after a failure must not overwrite the previous one.
    m_fileName.clear();
    setReadOnly(false);
    SetModified(false);
    const QFileInfo info(file);
    QString failure;
    if (info.isFile() && info.size() > MaxFileBytes) {
        // Not read into memory at all.
        failure = QStringLiteral("it is larger than %1 bytes, the most a workspace may be")
                      .arg(MaxFileBytes);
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
            if (!read) {
                clearDocument();
                if (m_events.AfterOpen)
                    m_events.AfterOpen(false);
                return;
            }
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
    m_fileName = file;
    SetModified(false);
    if (m_events.AfterOpen)
        m_events.AfterOpen(true);
}

QString TQDWorkspaceTreeView::readFailure(const QString &file) const
{
    if (!m_document->LastError.isEmpty()) {
        if (QFileInfo(file).size() == 0)
            return QStringLiteral("it is empty");
        QString failure = QStringLiteral("it is not a workspace: ") + m_document->ErrorReason;
        if (m_document->Position > 0)
            failure += QStringLiteral(" at character %1").arg(m_document->Position);
        return failure;
    }
    if (m_document->Name.compare(u"Main", Qt::CaseInsensitive) != 0)
        return QStringLiteral("it is not a workspace: its root element is \"%1\", not \"Main\"")
            .arg(m_document->Name.left(100));
    return QString();
}

void TQDWorkspaceTreeView::readWorkspace()
{
    InitRootNodes();
    // The nodes are made first and put into the tree a category at a time: one change of the
    // view for each category, not one for each entry.
    QList<QTreeWidgetItem *> nodes[5];
    const auto put = [&nodes, this] {
        for (int c = 0; c < 5; ++c) {
            if (nodes[c].isEmpty())
                continue;
            m_categories[c]->addChildren(nodes[c]);
            m_categories[c]->setExpanded(true);
            nodes[c].clear();
        }
    };
    const QIcon sqlIcon = fileIcon();
    try {
        for (qsizetype i = 0; i < m_document->Nodes.Count(); ++i) {
            TXMLNode2 *element = m_document->Nodes[i];
            if (isNamed(element, "SQLTREE")) {
                const TSQLTreeBrowserType type
                    = StrToSQLTreeBrowserType(element->Attribute("Type"));
                nodes[categoryOf(type)]
                    << makeTreeNode(kindOf(type), element, sqlIcon, element->Attribute("FileName"));
            } else if (isNamed(element, "DBOBJECT")) {
                const TQDOracleObjects type = StringToOracleObject(element->Attribute("Type"));
                nodes[catDatabase] << makeTreeNode(TQDWorkspaceObjectInfo::DBObject, element,
                    NavigatorImages().Icon(OracleObjectKinds(type).ImageIndex),
                    element->Attribute("ObjectOwner") + u'.' + element->Attribute("ObjectName")
                        + u'@' + element->Attribute("ObjectInstance"));
            } else if (isNamed(element, "FILEOBJECT")) {
                const QString fileName = element->Attribute("FileName");
                nodes[catOtherFiles] << makeTreeNode(
                    TQDWorkspaceObjectInfo::OtherFile, element, otherFileIcon(fileName), fileName);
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
    } catch (const std::exception &e) {
        ScreenMessage(mkError, QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TQDWorkspaceTreeView::Save()
{
    QString file = m_fileName;
    if (file.isEmpty())
        file = m_fileDialog(true, QString());
    bool saved = !file.isEmpty() && writeTo(file);
    if (saved) {
        m_fileName = file;
        SetModified(false);
    }
    if (m_events.AfterSave)
        m_events.AfterSave(saved);
    return saved;
}

bool TQDWorkspaceTreeView::SaveAs()
{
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
    for (QTreeWidgetItem *category : m_categories)
        if (category)
            qDeleteAll(category->takeChildren());
}

void TQDWorkspaceTreeView::clearDocument()
{
    // A new document: one that failed to read keeps its text and an error text that holds
    // the part read, each as large as the file.
    m_document = newDocument();
}

void TQDWorkspaceTreeView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base,
        readOnly ? QColor(192, 192, 192) : QApplication::palette(this).color(QPalette::Base));
    setPalette(palette);
}

// ---- Hints -----------------------------------------------------------------------------------

void TQDWorkspaceTreeView::GetNodeHint(
    QTreeWidgetItem *node, TOracleSession *session, QString &hint)
{
    hint.clear();
    const TQDWorkspaceObjectInfo *info = ObjectInfo(node);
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
    if (!object)
        return;
    const QString cached = element->Attribute("HintText");
    if (!cached.isEmpty()) {
        hint = cached;
        return;
    }
    if (!session || !session->Connected()
        || object->Attribute("ObjectInstance").toUpper() != session->LogonDatabase().toUpper())
        return;
    const TQDOracleObjects type = StringToOracleObject(object->Attribute("Type"));
    WaitCursor wait;
    GetObjectHint(*session, object->Attribute("ObjectOwner"), object->Attribute("ObjectName"),
        subName, type, subType, hint);
    if (OracleObjectKinds(type).CacheHint)
        element->SetAttribute("HintText", hint); // a cache, not a change of the workspace
}

// ---- Drag and drop ---------------------------------------------------------------------------

QStringList TQDWorkspaceTreeView::mimeTypes() const
{
    return { TSQLTreeBrowserDrag::MimeType, TDBNavDrag::MimeType };
}

QMimeData *TQDWorkspaceTreeView::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    const TQDWorkspaceObjectInfo *info
        = ObjectInfo(currentItem() ? currentItem() : items.value(0, nullptr));
    if (!info)
        return nullptr;
    if (info->Kind <= TQDWorkspaceObjectInfo::Wizard) {
        const TSQLBrowserFileInfo file = info->AsTSQLBrowserFileInfo();
        return file.FileName.isEmpty() ? nullptr : TSQLTreeBrowserDrag(file).ToMimeData();
    }
    if (info->Kind == TQDWorkspaceObjectInfo::DBObject) {
        const TDBNavRec rec = info->AsTDBNavRec();
        return rec.DragData.isEmpty() ? nullptr : TDBNavDrag(&rec).ToMimeData();
    }
    return nullptr;
}

bool TQDWorkspaceTreeView::acceptsDrop(const QMimeData *data) const
{
    if (m_readOnly || !data)
        return false;
    if (TSQLTreeBrowserDrag file; file.FromMimeData(data))
        return true;
    TDBNavDrag object;
    return object.FromMimeData(data) && object.SubType == osoNone;
}

void TQDWorkspaceTreeView::dragEnterEvent(QDragEnterEvent *event)
{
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
    if (event->key() == Qt::Key_Delete) {
        RemoveSelected();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- Hooks ---------------------------------------------------------------------------------

void InstallWorkspaceHints()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RegisterTreeNodeHintSource([](QTreeWidget *widget, QTreeWidgetItem *node, QString &hint) {
        auto *tree = qobject_cast<TQDWorkspaceTreeView *>(widget);
        const TQDWorkspaceObjectInfo *info = tree ? tree->ObjectInfo(node) : nullptr;
        if (!info || info->Kind != TQDWorkspaceObjectInfo::DBObject)
            return false;
        tree->GetNodeHint(node, tree->OracleSession(), hint);
        return true;
    });
}

} // namespace qd
