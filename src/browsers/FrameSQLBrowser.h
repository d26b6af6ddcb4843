#pragma once

// The worksheet's browser pane: the workspace tree above a page control with the file tree
// ("Files") and the database navigator tree ("Database"), and a thread-safe session of the
// pane's own that both the navigator and the workspace use.

#include "worksheet/SQLBrowserFrame.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;

namespace qd {

class TDBNavTreeView;
struct TDBNavRec;
class TFrameSQLTreeBrowser;
class TOracleSession;
class TQDWorkspaceTreeView;
class TSQLTreeBrowser;

class TFrameSQLBrowser : public QWidget, public SQLBrowserFrameInterface {
    Q_OBJECT
public:
    explicit TFrameSQLBrowser(QWidget *parent = nullptr);
    // The navigator's reads end and the session logs off before the session goes.
    ~TFrameSQLBrowser() override;

    QWidget *Widget() override { return this; }
    DBNavTreeInterface &DBNavTreeView1() override;
    SQLTreeBrowserInterface &SQLTreeBrowser() override;
    WorkspaceTreeInterface &QDWorkspaceTreeView() override;
    QWidget *WorkspaceDropTarget() override;
    QTreeWidget *FileTreeWidget() override;
    QMenu *FileTreePopup() override;
    TOracleSession &OracleSession() override { return *m_session; }

    TDBNavTreeView *NavigatorTree() const { return m_navigator; }
    TSQLTreeBrowser *FileTree() const { return m_fileTree; }
    TFrameSQLTreeBrowser *FileTreeFrame() const { return m_fileFrame; }
    QToolButton *ProjectAddButton() const { return m_projectAdd; }
    QToolButton *ProjectRemoveButton() const { return m_projectRemove; }
    TQDWorkspaceTreeView *WorkspaceTree() const { return m_workspace; }
    QLabel *WorkspaceFileLabel() const { return m_workspaceFile; }
    QToolButton *SaveFileButton() const { return m_saveFile; }
    QToolButton *OpenFileButton() const { return m_openFile; }
    QTabWidget *Pages() const { return m_pages; }

    void btnOpenFileClick() override;
    void btnSaveFileClick() override;
    void QDWorkspaceTreeViewAfterOpen(bool success) override;
    void QDWorkspaceTreeViewAfterSave(bool success) override;
    void QDWorkspaceTreeViewAfterSaveAs(bool success) override;
    void QDWorkspaceTreeViewAfterClose(bool success) override;
    void QDWorkspaceTreeViewModify() override;
    void btnProjectAddClick();
    void btnProjectRemoveClick();
    void QDWorkspaceTreeViewContextPopup(const QPoint &position);
    void QDWorkspaceTreeViewDblClick();

    // The navigator's popup (FrameSQLBrowserNavigator.cpp). The current record is that of the
    // navigator's selected object or sub-object node, or null.
    QMenu *NavigatorPopup() const { return m_navigatorPopup; }
    TDBNavRec *CurrentRec() const;
    void mnuDBNavPopupPopup();
    // The popup's items for a record: Add To Workspace and Popup Describe for a whole object,
    // the package generator for tables and views, View Source for views and stored code.
    void ShowNavigatorItemsFor(const TDBNavRec *rec);
    // The source View Source shows for rec (a package: its spec, a separator block naming the
    // body, the body); empty when there is none.
    static QStringList SourceLines(TOracleSession &session, const TDBNavRec &rec);
    void DBAddToWorkspace1Click();
    void PopupDescribe1Click();
    void Encapsulate1Click();
    void ViewSource1Click();
    void Expand1Click();
    void ExpandAll1Click();
    void Collapse1Click();
    void CollapseAll1Click();

    // The files the add button offers; tests replace the dialog.
    using FilesDialog = std::function<QStringList()>;
    void SetFilesDialog(FilesDialog dialog) { m_filesDialog = std::move(dialog); }

private:
    void showWorkspaceFile();
    void createNavigatorPopup();
    QAction *navigatorAction(const char *name) const;
    // A new unconnected worksheet showing lines as its text.
    void showInWorksheet(const QStringList &lines);

    std::unique_ptr<TOracleSession> m_session;
    QLabel *m_workspaceFile = nullptr;
    QToolButton *m_saveFile = nullptr;
    QToolButton *m_openFile = nullptr;
    QToolButton *m_projectAdd = nullptr;
    QToolButton *m_projectRemove = nullptr;
    FilesDialog m_filesDialog;
    TFrameSQLTreeBrowser *m_fileFrame = nullptr;
    TQDWorkspaceTreeView *m_workspace = nullptr;
    QTabWidget *m_pages = nullptr;
    TSQLTreeBrowser *m_fileTree = nullptr;
    TDBNavTreeView *m_navigator = nullptr;
    QMenu *m_navigatorPopup = nullptr;
};

// Registers the pane with the worksheet; called once while the program starts.
void InstallSQLBrowserFrame();

} // namespace qd
