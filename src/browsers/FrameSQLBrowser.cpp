/*
 * Builds the worksheet's browser pane: a vertical splitter with the workspace panel (file-name
 * label, four tool buttons and the workspace tree) above a tab control holding the file-tree frame
 * and a navigator frame. One session, owned through a unique pointer, is shared by the workspace
 * tree and the navigator; the navigator is switched to auto-connect, threaded reads and sub-items,
 * with sequences added. Button clicks and workspace events go to the frame's handlers, which
 * mostly forward to the workspace tree and keep the label and the save button up to date. The
 * destructor detaches both trees before logging off, and InstallSQLBrowserFrame registers a
 * factory for the pane.
 */
#include "browsers/FrameSQLBrowser.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/DBNavTreeViewFrame.h"
#include "browsers/FrameSQLTreeBrowser.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "browsers/SQLTreeBrowser.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "platform/ShellOpen.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qd {

namespace {

// Label text shown while the workspace has no file name: at start, after a close, and after an
// open that leaves the name empty.
const QString kNoWorkspace = QStringLiteral("No Workspace File Open");

// Unlike the navigator frame's buttons, these get no geometry here; the toolbar's horizontal
// layout places them.
QToolButton *frameButton(
    QWidget *parent, const QString &name, const QString &text, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TFrameSQLBrowser::TFrameSQLBrowser(QWidget *parent)
    : QWidget(parent)
    , m_session(std::make_unique<TOracleSession>())
{
    setObjectName(QStringLiteral("FrameSQLBrowser1"));
    m_session->SetThreadSafe(true);

    auto *frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    frameLayout->addWidget(splitter);

    auto *workSpace = new QWidget(splitter);
    workSpace->setObjectName(QStringLiteral("pnlWorkSpace"));
    auto *workSpaceLayout = new QVBoxLayout(workSpace);
    workSpaceLayout->setContentsMargins(0, 0, 0, 0);
    workSpaceLayout->setSpacing(0);
    m_workspaceFile = new QLabel(kNoWorkspace, workSpace);
    m_workspaceFile->setObjectName(QStringLiteral("lblWorkspaceFile"));
    workSpaceLayout->addWidget(m_workspaceFile);
    auto *toolBar = new QWidget(workSpace);
    toolBar->setObjectName(QStringLiteral("pnlToolBar"));
    auto *toolLayout = new QHBoxLayout(toolBar);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->setSpacing(0);
    m_saveFile = frameButton(toolBar, QStringLiteral("btnSaveFile"), QStringLiteral("Save"),
        QStringLiteral("Save Workspace"));
    // Save starts disabled; only QDWorkspaceTreeViewModify changes it later.
    m_saveFile->setEnabled(false);
    m_openFile = frameButton(toolBar, QStringLiteral("btnOpenFile"), QStringLiteral("Open"),
        QStringLiteral("Open Workspace"));
    m_projectAdd = frameButton(toolBar, QStringLiteral("btnProjectAdd"), QStringLiteral("Add"),
        QStringLiteral("Add file to workspace"));
    m_projectRemove = frameButton(toolBar, QStringLiteral("btnProjectRemove"),
        QStringLiteral("Remove"), QStringLiteral("Remove selected objects from workspace"));
    toolLayout->addWidget(m_saveFile);
    toolLayout->addWidget(m_openFile);
    toolLayout->addWidget(m_projectAdd);
    toolLayout->addWidget(m_projectRemove);
    toolLayout->addStretch();
    workSpaceLayout->addWidget(toolBar);
    m_workspace = new TQDWorkspaceTreeView(workSpace);
    m_workspace->SetOracleSession(m_session.get());
    workSpaceLayout->addWidget(m_workspace);

    m_pages = new QTabWidget(splitter);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent; addTab reparents the frame to the tab widget, which then owns it.
    m_fileFrame = new TFrameSQLTreeBrowser;
    m_fileTree = m_fileFrame->SQLTreeBrowser();
    m_pages->addTab(m_fileFrame, QStringLiteral("Files"));
    // Its constructor's tree settings are overridden just below for the threaded, auto-connecting
    // use of this pane.
    auto *navigatorFrame = new TDBNavTreeViewFrame;
    navigatorFrame->setObjectName(QStringLiteral("DBNavTreeViewFrame1"));
    m_navigator = navigatorFrame->DBNavTreeView1();
    m_navigator->setDragEnabled(true);
    m_navigator->SetAutoConnect(true);
    m_navigator->SetThreaded(true);
    // Sequences and columns too: both are dragged into statements.
    m_navigator->SetObjects(m_navigator->Objects() | OracleObjectBit(ooSequence));
    m_navigator->SetShowSubItems(true);
    m_navigator->SetOracleSession(m_session.get());
    m_pages->addTab(navigatorFrame, QStringLiteral("Database"));
    m_pages->setCurrentIndex(0);
    createNavigatorPopup();

    // The buttons' own commands; an error (workspace files cannot be read or written yet) is
    // shown as any command's error is.
    connect(m_openFile, &QToolButton::clicked, this, [this] {
        try {
            btnOpenFileClick();
        } catch (const std::exception &) {
            ShowCurrentException();
        }
    });
    connect(m_saveFile, &QToolButton::clicked, this, [this] {
        try {
            btnSaveFileClick();
        } catch (const std::exception &) {
            ShowCurrentException();
        }
    });
    connect(m_projectAdd, &QToolButton::clicked, this, [this] {
        try {
            btnProjectAddClick();
        } catch (const std::exception &) {
            ShowCurrentException();
        }
    });
    connect(m_projectRemove, &QToolButton::clicked, this, &TFrameSQLBrowser::btnProjectRemoveClick);
    // With this policy the tree emits customContextMenuRequested with a viewport position, which
    // QDWorkspaceTreeViewContextPopup handles.
    m_workspace->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_workspace, &QWidget::customContextMenuRequested, this,
        &TFrameSQLBrowser::QDWorkspaceTreeViewContextPopup);
    connect(
        m_workspace, &QTreeView::doubleClicked, this, [this] { QDWorkspaceTreeViewDblClick(); });
    // Returns the chosen paths, or an empty list on cancel, in which case btnProjectAddClick adds
    // nothing.
    m_filesDialog = [this] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::ReadOnly, false);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    // Positional initialisation: the callbacks go, in order, to open, save, save-as, close and
    // modify, so this order must follow the declaration order of the events structure.
    m_workspace->SetEvents({
        [this](bool success) { QDWorkspaceTreeViewAfterOpen(success); },
        [this](bool success) { QDWorkspaceTreeViewAfterSave(success); },
        [this](bool success) { QDWorkspaceTreeViewAfterSaveAs(success); },
        [this](bool success) { QDWorkspaceTreeViewAfterClose(success); },
        [this] { QDWorkspaceTreeViewModify(); },
    });
}

TFrameSQLBrowser::~TFrameSQLBrowser()
{
    // The trees outlive this body (they are child widgets): they must not reach the session
    // or this frame's handlers once it is gone.
    m_workspace->SetEvents({});
    m_workspace->SetOracleSession(nullptr);
    // Reads end before the session is detached, so no running read still uses it.
    m_navigator->EndReads();
    m_navigator->SetOracleSession(nullptr);
    try {
        // Logs off only if connected: the navigator connects by itself, so the pane may never have
        // connected.
        if (m_session->Connected())
            m_session->LogOff();
    } catch (const std::exception &) {
        // A broken connection still goes.
    }
}

DBNavTreeInterface &TFrameSQLBrowser::DBNavTreeView1()
{
    return *m_navigator;
}

SQLTreeBrowserInterface &TFrameSQLBrowser::SQLTreeBrowser()
{
    return *m_fileTree;
}

WorkspaceTreeInterface &TFrameSQLBrowser::QDWorkspaceTreeView()
{
    return *m_workspace;
}

QWidget *TFrameSQLBrowser::WorkspaceDropTarget()
{
    // Drops on a tree view arrive at its viewport, not at the view widget itself.
    return m_workspace->viewport();
}

QTreeWidget *TFrameSQLBrowser::FileTreeWidget()
{
    return m_fileTree;
}

QMenu *TFrameSQLBrowser::FileTreePopup()
{
    return m_fileFrame->BrowserPopup();
}

void TFrameSQLBrowser::btnProjectAddClick()
{
    // A read-only workspace stops the command before the dialog opens; otherwise the files are
    // added one by one in the order the dialog returns them.
    if (m_workspace->IsReadOnlyWarn())
        return;
    for (const QString &file : m_filesDialog())
        m_workspace->AddFile(file);
}

void TFrameSQLBrowser::btnProjectRemoveClick()
{
    m_workspace->RemoveSelected();
}

void TFrameSQLBrowser::QDWorkspaceTreeViewContextPopup(const QPoint &position)
{
    // A right click selects the node under the mouse; a popup from the keyboard keeps the
    // selection. The tree has no popup commands of its own.
    if (position.x() >= 0 && position.y() >= 0)
        if (const QModelIndex node = m_workspace->indexAt(position); node.isValid())
            m_workspace->setCurrentIndex(node);
}

void TFrameSQLBrowser::QDWorkspaceTreeViewDblClick()
{
    const std::optional<TQDWorkspaceObjectInfo> info = m_workspace->SelectedObjectInfo();
    // Only an other-file entry with an XML node is opened, through the platform's handler for its
    // FileName attribute; other entries do nothing.
    if (info && info->Kind == TQDWorkspaceObjectInfo::OtherFile && info->XMLNode)
        ShellOpen::current().openUrl(QUrl::fromLocalFile(info->XMLNode->Attribute("FileName")));
}

void TFrameSQLBrowser::btnOpenFileClick()
{
    m_workspace->Open(QString(), true);
}

void TFrameSQLBrowser::btnSaveFileClick()
{
    m_workspace->Save();
}

// Each after-handler ignores success and reads the file name from the tree as it now stands.
void TFrameSQLBrowser::QDWorkspaceTreeViewAfterOpen(bool)
{
    showWorkspaceFile();
}

void TFrameSQLBrowser::QDWorkspaceTreeViewAfterSave(bool)
{
    showWorkspaceFile();
}

void TFrameSQLBrowser::QDWorkspaceTreeViewAfterSaveAs(bool)
{
    showWorkspaceFile();
}

// A workspace without a file (after a failed open) shows the same as none.
void TFrameSQLBrowser::showWorkspaceFile()
{
    const QString fileName = m_workspace->FileName();
    m_workspaceFile->setText(fileName.isEmpty() ? kNoWorkspace : fileName);
}

void TFrameSQLBrowser::QDWorkspaceTreeViewAfterClose(bool)
{
    m_workspaceFile->setText(kNoWorkspace);
}

void TFrameSQLBrowser::QDWorkspaceTreeViewModify()
{
    // Follows Modified() each time the tree reports a change, so Save can become disabled again as
    // well as enabled.
    m_saveFile->setEnabled(m_workspace->Modified());
}

void InstallSQLBrowserFrame()
{
    // The factory hands the worksheet's parent straight to the constructor.
    SetSQLBrowserFrameFactory([](QWidget *parent) { return new TFrameSQLBrowser(parent); });
}

} // namespace qd
