#pragma once

#include "tools/ftp/FtpListModel.h"
#include "tools/ftp/FtpListeners.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QStackedWidget;
class QTreeView;

namespace qd {

enum TMFtpViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The current remote folder of a bound component: a report view with eight sortable columns and
// an icon view for the other styles, both over one model and one selection. The parent row is
// known by its position only, so a real folder named like it is an ordinary row.
class TMFtpListView : public QWidget {
public:
    static constexpr int MaxDroppedNameLength = 255;

    explicit TMFtpListView(QWidget *parent = nullptr);
    ~TMFtpListView() override;

    TMFtp *Client() const { return m_client; }
    // Unbinds from the previous component; a component with entries shows them at once.
    void SetClient(TMFtp *client);

    bool Accept() const { return m_accept; }
    void SetAccept(bool accept);
    bool Ascending() const { return m_ascending; }
    void SetAscending(bool ascending);
    TMFtpSortBase SortType() const { return m_sort; }
    void SetSortType(TMFtpSortBase sort);
    bool WebStyle() const { return m_webStyle; }
    void SetWebStyle(bool webStyle);
    const QStringList &Filter() const { return m_filter; }
    void SetFilter(const QStringList &masks);
    TMFtpViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TMFtpViewStyle style);

    // Captions of the selected folders (never the parent row) and files, refilled at each call.
    const QStringList &SelectedFolders();
    const QStringList &SelectedFiles();
    // The local files of the last accepted drop.
    const QStringList &DroppedFiles() const { return m_dropped; }

    // Fired after files from the desktop were dropped on the view.
    std::function<void(QObject *Sender)> OnFileDropped;
    // A row opened: double click, or one click with WebStyle, or Enter.
    std::function<void(int row)> OnRowActivated;

    // Re-reads the component's lists with the current filter and order.
    void Rebuild();
    // A click on a column header: the sort column flips direction, another becomes the sort.
    void ColumnClicked(int column);
    // Type-ahead: selects and shows the first row from start whose name begins with text.
    int Search(const QString &text, int start, bool wrap = true);
    int CurrentRow() const;
    void SetCurrentRow(int row);

    FtpListModel *Model() const { return m_model; }
    QTreeView *ReportView() const { return m_report; }
    QListView *IconView() const { return m_icons; }
    QAbstractItemView *ActiveView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Unbind();
    bool DropFiles(QEvent *event);
    void KeyboardSearch(const QString &text);

    FtpListModel *m_model;
    QItemSelectionModel *m_selection;
    QStackedWidget *m_stack;
    QTreeView *m_report;
    QListView *m_icons;
    QPointer<TMFtp> m_client;
    QMetaObject::Connection m_clientGone;
    TMFtpListeners m_listeners;
    bool m_accept = false;
    bool m_ascending = true;
    bool m_webStyle = false;
    TMFtpSortBase m_sort = stName;
    TMFtpViewStyle m_viewStyle = vsReport;
    QStringList m_filter;
    QStringList m_selectedFolders, m_selectedFiles, m_dropped;
};

} // namespace qd
