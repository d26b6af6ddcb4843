#pragma once

// The rows of the workspace tree, read straight from the workspace document: five category rows,
// under them one row per entry element and, under a database object, one per sub-object element.
// A row keeps nothing but the element's place in its category; its caption and icon are worked
// out from the element when the view asks, and the rows under a database object exist only as
// its element's children. A workspace of many entries thus costs the tree a pointer per entry,
// and the view its own rows for the nodes that are expanded, beside the document itself.

#include "browsers/XMLParser2.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>

#include <functional>
#include <vector>

class QMimeData;

namespace qd {

// Whether the element's name in capitals is upperName.
bool XMLElementIs(const TXMLNode2 *element, const char *upperName);
// The suffix of a file name as QFileInfo::suffix() gives it: what follows the last dot of its
// last part, empty without one.
QString FileNameSuffix(const QString &fileName);

class TQDWorkspaceModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int CategoryCount = 5;

    // The captions and icons of the categories, in their order.
    TQDWorkspaceModel(const QStringList &captions, const QList<QIcon> &icons, QIcon fileIcon,
        qsizetype maxSuffixIcons, QObject *parent = nullptr);
    ~TQDWorkspaceModel() override;

    // Adds the category rows, on the first call only; until then the model has no rows.
    void ShowCategories();
    // The category's row; none before ShowCategories.
    QModelIndex CategoryIndex(int category) const;
    // The category of a category, entry or sub-object row; -1 for none.
    int CategoryOf(const QModelIndex &index) const;
    // The element behind an entry or sub-object row; null for a category or no row.
    TXMLNode2 *Element(const QModelIndex &index) const;
    qsizetype EntryCount(int category) const;

    // Appends entry rows to a category (showing the categories first), in one change of the
    // model.
    void Append(int category, const std::vector<TXMLNode2 *> &elements);
    // Takes the entry and sub-object rows out and frees their elements (with their subtrees)
    // from the document: a run of neighbouring rows at a time, and the document's list in one
    // pass, so that removing many rows costs about what removing one does.
    void Remove(const QModelIndexList &indexes);
    // Takes every entry row out; the elements stay where they are.
    void Clear();

    // Made by the tree: what a drag of the rows carries, and the types it can carry.
    std::function<QMimeData *(const QModelIndexList &indexes)> MimeSource;
    QStringList MimeTypes;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    QString caption(int category, const TXMLNode2 *element, bool sub) const;
    QIcon icon(int category, const TXMLNode2 *element, bool sub) const;
    QIcon imageIcon(int imageIndex) const;
    // Looks the suffix's icon up when it is new and there is room for it.
    void noteSuffix(const QString &fileName);
    int databaseRow(const TXMLNode2 *element) const;

    struct Category {
        QString caption;
        QIcon icon;
        std::vector<TXMLNode2 *> entries;
    };
    Category m_categories[CategoryCount];
    bool m_categoriesShown = false;
    QIcon m_fileIcon;
    qsizetype m_maxSuffixIcons;
    // Icons are made once each: by file suffix (up to the bound), by navigator image.
    QHash<QString, QIcon> m_suffixIcons;
    mutable QHash<int, QIcon> m_imageIcons;
    // The rows of the database entries by element, made when a sub-object row first asks for its
    // parent and dropped with any change of that category.
    mutable QHash<const TXMLNode2 *, int> m_databaseRows;
};

} // namespace qd
