/*
 * Serves a tree view straight from the workspace document's elements. Each index's internal id
 * says what its row is: 1 to 5 a category row, 16 to 20 an entry row of that category, and any
 * other value a sub-object row whose internal pointer is its object's element. Because of this,
 * parent() and Element() need no stored row objects. Each category keeps its entry elements as raw
 * pointers in order. Append and Remove wrap every change in begin/end calls and clear the lazily
 * built map from database element to row.
 */
#include "browsers/QDWorkspaceModel.h"

#include "browsers/NavigatorImages.h"
#include "browsers/OracleObjectKinds.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>

#include <map>
#include <unordered_set>

namespace qd {

namespace {

// Index ids of the rows that are no sub-objects; a sub-object row's id is its parent element.
constexpr quintptr CategoryId = 1; // + the category
// Entry ids start past the last category id, so the two ranges never meet; every id outside both
// ranges is read as a pointer.
constexpr quintptr EntryId = 16; // + the category

bool isCategoryId(quintptr id)
{
    return id >= CategoryId && id < CategoryId + TQDWorkspaceModel::CategoryCount;
}

bool isEntryId(quintptr id)
{
    return id >= EntryId && id < EntryId + TQDWorkspaceModel::CategoryCount;
}

// These two category positions behave differently: database entries have sub-object rows and
// object-kind icons, while other-file entries get icons by suffix.
constexpr int DatabaseCategory = 3;
constexpr int OtherFilesCategory = 4;

} // namespace

bool XMLElementIs(const TXMLNode2 *element, const char *upper)
{
    if (!element)
        return false;
    // upper is expected in capitals, because the non-ASCII path compares it unchanged with the
    // upper-cased name. For example, "dbObject" against "DBOBJECT" matches.
    const QLatin1StringView upperName(upper);
    const QStringView name = element->Name.View();
    // An ASCII name changes case only in its letters, and keeps its length: compared in place,
    // without a copy, and not at all when the lengths differ.
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return name.size() == upperName.size() && name.compare(upperName, Qt::CaseInsensitive) == 0;
    return name.toString().toUpper() == upperName;
}

// Only '/' ends the last part: "a/b.tar.gz" gives "gz", while "v1.2/run" and "note." give an empty
// suffix.
QString FileNameSuffix(const QString &fileName)
{
    // After the last dot of the name's last part, as QFileInfo::suffix() gives it on this
    // system, without the QFileInfo: a workspace may name a file in every entry.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        if (fileName.at(i) == u'/')
            return QString();
        if (fileName.at(i) == u'.')
            return fileName.mid(i + 1);
    }
    return QString();
}

TQDWorkspaceModel::TQDWorkspaceModel(const QStringList &captions, const QList<QIcon> &icons,
    QIcon fileIcon, qsizetype maxSuffixIcons, QObject *parent)
    : QAbstractItemModel(parent)
    , m_fileIcon(std::move(fileIcon))
    , m_maxSuffixIcons(maxSuffixIcons)
{
    // value() leaves a category's caption or icon empty when the lists are short.
    for (int c = 0; c < CategoryCount; ++c) {
        m_categories[c].caption = captions.value(c);
        m_categories[c].icon = icons.value(c);
    }
}

TQDWorkspaceModel::~TQDWorkspaceModel() = default;

void TQDWorkspaceModel::ShowCategories()
{
    if (m_categoriesShown)
        return;
    // The flag is set between the begin and end calls, so rowCount reports five rows when the
    // insert ends.
    beginInsertRows(QModelIndex(), 0, CategoryCount - 1);
    m_categoriesShown = true;
    endInsertRows();
}

QModelIndex TQDWorkspaceModel::CategoryIndex(int category) const
{
    return m_categoriesShown && category >= 0 && category < CategoryCount
        ? createIndex(category, 0, CategoryId + quintptr(category))
        : QModelIndex();
}

int TQDWorkspaceModel::CategoryOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    const quintptr id = index.internalId();
    if (isCategoryId(id))
        return int(id - CategoryId);
    if (isEntryId(id))
        return int(id - EntryId);
    // Any other id is a sub-object row, and those exist only under database entries.
    return DatabaseCategory;
}

TXMLNode2 *TQDWorkspaceModel::Element(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const quintptr id = index.internalId();
    if (isCategoryId(id))
        return nullptr;
    if (isEntryId(id)) {
        const std::vector<TXMLNode2 *> &entries = m_categories[id - EntryId].entries;
        return size_t(index.row()) < entries.size() ? entries[size_t(index.row())] : nullptr;
    }
    // For a sub-object row, the internal pointer is the object's element and the row indexes its
    // child nodes; a row past either list gives null.
    const auto *parent = static_cast<const TXMLNode2 *>(index.internalPointer());
    return index.row() < parent->Nodes.Count() ? parent->Nodes[index.row()] : nullptr;
}

qsizetype TQDWorkspaceModel::EntryCount(int category) const
{
    return category >= 0 && category < CategoryCount
        ? qsizetype(m_categories[category].entries.size())
        : 0;
}

void TQDWorkspaceModel::Append(int category, const std::vector<TXMLNode2 *> &elements)
{
    if (elements.empty() || category < 0 || category >= CategoryCount)
        return;
    ShowCategories();
    std::vector<TXMLNode2 *> &entries = m_categories[category].entries;
    const int first = int(entries.size());
    // Rows are inserted at the end: with 4 entries, appending 3 announces rows 4 to 6 before the
    // vector grows.
    beginInsertRows(CategoryIndex(category), first, first + int(elements.size()) - 1);
    entries.insert(entries.end(), elements.begin(), elements.end());
    if (category == OtherFilesCategory) {
        for (const TXMLNode2 *element : elements)
            noteSuffix(element->Attribute("FileName"));
    }
    // The row map is rebuilt only when empty, so any change to the database list must clear it.
    if (category == DatabaseCategory)
        m_databaseRows.clear();
    endInsertRows();
}

namespace {

// Calls remove(first, last) for each run of neighbouring rows, from the last row up, so that no
// removal moves a row still to go.
template <class Remove> void forEachRun(std::vector<int> rows, Remove remove)
{
    // Rows are sorted in descending order and duplicates are dropped: {2, 3, 7, 6, 3} becomes 7,
    // 6, 3, 2 and gives remove(6, 7) and then remove(2, 3).
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] - 1)
            ++j;
        remove(rows[j], rows[i]);
        i = j + 1;
    }
}

} // namespace

void TQDWorkspaceModel::Remove(const QModelIndexList &indexes)
{
    std::map<TXMLNode2 *, std::vector<int>> subObjectRows; // by their object's element
    std::vector<int> entryRows[CategoryCount];
    for (const QModelIndex &index : indexes) {
        // Category rows, and rows whose element no longer exists, are skipped.
        if (!Element(index))
            continue;
        if (isEntryId(index.internalId()))
            entryRows[index.internalId() - EntryId].push_back(index.row());
        else
            subObjectRows[static_cast<TXMLNode2 *>(index.internalPointer())].push_back(index.row());
    }
    // Freed once no row refers to them any more.
    std::vector<std::unique_ptr<TXMLNode2>> freed;
    // Sub-objects first: removing entries moves their objects' rows.
    for (auto &objectRows : subObjectRows) {
        TXMLNode2 *object = objectRows.first; // a name of its own: lambdas take no bindings
        std::vector<int> &rows = objectRows.second;
        const QModelIndex parent = createIndex(databaseRow(object), 0, EntryId + DatabaseCategory);
        forEachRun(std::move(rows), [&](int first, int last) {
            beginRemoveRows(parent, first, last);
            // ExtractAt hands the children over as owners. They go into freed, so they are
            // destroyed at the end of Remove, after the view has been told.
            for (std::unique_ptr<TXMLNode2> &child :
                object->Nodes.ExtractAt(first, last - first + 1))
                freed.push_back(std::move(child));
            endRemoveRows();
        });
    }
    std::unordered_set<const TXMLNode2 *> gone;
    std::unordered_set<TXMLNode2 *> parents;
    for (int c = 0; c < CategoryCount; ++c) {
        forEachRun(std::move(entryRows[c]), [&](int first, int last) {
            beginRemoveRows(CategoryIndex(c), first, last);
            std::vector<TXMLNode2 *> &entries = m_categories[c].entries;
            for (int row = first; row <= last; ++row) {
                // Removed entries, and the parents that hold them, are noted so that each parent's
                // child list is filtered once afterwards instead of once per row.
                gone.insert(entries[size_t(row)]);
                if (entries[size_t(row)]->ParentNode)
                    parents.insert(entries[size_t(row)]->ParentNode);
            }
            entries.erase(entries.begin() + first, entries.begin() + last + 1);
            if (c == DatabaseCategory)
                m_databaseRows.clear();
            endRemoveRows();
        });
    }
    // Elements leave the document only after every endRemoveRows, so no row still points to them
    // while the view updates.
    for (TXMLNode2 *parent : parents) {
        for (std::unique_ptr<TXMLNode2> &element : parent->Nodes.ExtractIf(
                 [&gone](const TXMLNode2 *node) { return gone.count(node) > 0; }))
            freed.push_back(std::move(element));
    }
}

void TQDWorkspaceModel::Clear()
{
    for (int c = 0; c < CategoryCount; ++c) {
        std::vector<TXMLNode2 *> &entries = m_categories[c].entries;
        if (entries.empty())
            continue;
        beginRemoveRows(CategoryIndex(c), 0, int(entries.size()) - 1);
        // Assigning an empty vector also releases the list's storage.
        entries = {};
        endRemoveRows();
    }
    // Without this, the map would keep rows for entries that are gone.
    m_databaseRows.clear();
}

QModelIndex TQDWorkspaceModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0)
        return {};
    // The top-level rows are the category rows, and there are none before ShowCategories.
    if (!parent.isValid())
        return row < CategoryCount ? CategoryIndex(row) : QModelIndex();
    if (parent.model() != this)
        return {};
    const quintptr id = parent.internalId();
    if (isCategoryId(id)) {
        return size_t(row) < m_categories[id - CategoryId].entries.size()
            ? createIndex(row, 0, EntryId + (id - CategoryId))
            : QModelIndex();
    }
    // Only database entries have child rows, and their indexes carry the object's element as the
    // pointer.
    if (id == EntryId + DatabaseCategory) {
        TXMLNode2 *object = Element(parent);
        // rowCount limits children to DBOBJECT elements and to their child count.
        return object && row < rowCount(parent) ? createIndex(row, 0, object) : QModelIndex();
    }
    return {};
}

QModelIndex TQDWorkspaceModel::parent(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const quintptr id = index.internalId();
    if (isCategoryId(id))
        return {};
    if (isEntryId(id))
        return CategoryIndex(int(id - EntryId));
    // A sub-object's parent is its object's entry row; an object no longer in the database list
    // gives no parent.
    const int row = databaseRow(static_cast<const TXMLNode2 *>(index.internalPointer()));
    return row < 0 ? QModelIndex() : createIndex(row, 0, EntryId + DatabaseCategory);
}

int TQDWorkspaceModel::databaseRow(const TXMLNode2 *element) const
{
    const std::vector<TXMLNode2 *> &entries = m_categories[DatabaseCategory].entries;
    // The map is built in one pass over the entries when it is empty, and each lookup after that
    // is a hash probe. With no database entries it stays empty and the pass costs nothing.
    if (m_databaseRows.isEmpty()) {
        m_databaseRows.reserve(qsizetype(entries.size()));
        for (size_t row = 0; row < entries.size(); ++row)
            m_databaseRows.insert(entries[row], int(row));
    }
    return m_databaseRows.value(element, -1);
}

int TQDWorkspaceModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_categoriesShown ? CategoryCount : 0;
    if (parent.model() != this)
        return 0;
    const quintptr id = parent.internalId();
    if (isCategoryId(id))
        return int(m_categories[id - CategoryId].entries.size());
    if (id == EntryId + DatabaseCategory) {
        const TXMLNode2 *object = Element(parent);
        // Every child node of a DBOBJECT element is a sub-object row; other elements have none.
        return XMLElementIs(object, "DBOBJECT") ? int(object->Nodes.Count()) : 0;
    }
    return 0;
}

int TQDWorkspaceModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QString TQDWorkspaceModel::caption(int category, const TXMLNode2 *element, bool sub) const
{
    if (sub)
        return element->Attribute("SubObjectName");
    // Owner, name and instance attributes of HR, EMP and PROD give "HR.EMP@PROD".
    if (category == DatabaseCategory)
        return element->Attribute("ObjectOwner") + u'.' + element->Attribute("ObjectName") + u'@'
            + element->Attribute("ObjectInstance");
    return element->Attribute("FileName");
}

QIcon TQDWorkspaceModel::imageIcon(int imageIndex) const
{
    // The cache is mutable because data() is const; each image index is turned into an icon once.
    auto it = m_imageIcons.constFind(imageIndex);
    if (it == m_imageIcons.constEnd())
        it = m_imageIcons.insert(imageIndex, NavigatorImages().Icon(imageIndex));
    return *it;
}

QIcon TQDWorkspaceModel::icon(int category, const TXMLNode2 *element, bool sub) const
{
    if (category == DatabaseCategory) {
        // A sub-object takes the sub-image of its object's kind, which is read from the object's
        // Type attribute.
        const TXMLNode2 *object = sub ? element->ParentNode : element;
        try {
            const TOracleObjectKind &kind
                = OracleObjectKinds(StringToOracleObject(object->Attribute("Type")));
            return imageIcon(sub ? kind.SubImageIndex : kind.ImageIndex);
        } catch (const std::exception &) {
            return QIcon(); // an entry of an unknown type is refused before it gets a row
        }
    }
    if (category == OtherFilesCategory) {
        const QString suffix = FileNameSuffix(element->Attribute("FileName")).toLower();
        const auto it = m_suffixIcons.constFind(suffix);
        // Suffixes are matched in lower case; a suffix without a noted icon falls back to the
        // generic file icon.
        return it == m_suffixIcons.constEnd() ? m_fileIcon : *it;
    }
    return m_fileIcon;
}

void TQDWorkspaceModel::noteSuffix(const QString &fileName)
{
    // A file of made-up suffixes would otherwise cost a lookup and an icon for each entry.
    if (m_suffixIcons.size() >= m_maxSuffixIcons)
        return;
    const QString suffix = FileNameSuffix(fileName).toLower();
    if (m_suffixIcons.contains(suffix))
        return;
    // The system's icon for the file is keyed by its lower-case suffix, so "SQL" and "sql" share
    // one.
    m_suffixIcons.insert(suffix, QFileIconProvider().icon(QFileInfo(fileName)));
}

QVariant TQDWorkspaceModel::data(const QModelIndex &index, int role) const
{
    // Only the display, edit and decoration roles have values; edit gives the same caption as
    // display.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::DecorationRole)
        return {};
    const int category = CategoryOf(index);
    if (category < 0)
        return {};
    if (isCategoryId(index.internalId())) {
        if (role == Qt::DecorationRole)
            return m_categories[category].icon;
        return m_categories[category].caption;
    }
    const TXMLNode2 *element = Element(index);
    if (!element)
        return {};
    // A row that is neither a category nor an entry is a sub-object row.
    const bool sub = !isEntryId(index.internalId());
    if (role == Qt::DecorationRole)
        return icon(category, element, sub);
    return caption(category, element, sub);
}

Qt::ItemFlags TQDWorkspaceModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row, category rows included, can be selected and dragged.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TQDWorkspaceModel::mimeTypes() const
{
    return MimeTypes;
}

QMimeData *TQDWorkspaceModel::mimeData(const QModelIndexList &indexes) const
{
    // The drag payload comes from the tree's callback; with none set, a drag carries nothing.
    return MimeSource ? MimeSource(indexes) : nullptr;
}

Qt::DropActions TQDWorkspaceModel::supportedDragActions() const
{
    // A drag copies: a move would ask the tree to give up rows it still has in the document.
    return Qt::CopyAction;
}

} // namespace qd
