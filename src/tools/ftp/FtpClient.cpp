/*
 * An FTP client window: a remote pane (folder tree and file list driven by one TMFtp component), a
 * local pane (folder combo and explorer frame), a message log, a status bar and a progress bar.
 * Toolbar actions, clicks and drops call handlers that start a component operation, set m_busy and
 * reset the transfer clock. ReadyState later returns the window to idle. m_dialogMode switches
 * between the plain window and the open and save dialogs, which use the file-name row and give
 * their answer through SetModalResult. A folder upload is kept in m_folderUpload and driven one
 * step at a time by NextFolderUploadStep.
 */
#include "tools/ftp/FtpClient.h"

#include "ftp/Ftp.h"
#include "ftp/FtpCache.h"
#include "ftp/FtpNames.h"
#include "ftp/FtpUtils.h"
#include "oracle/ScreenServices.h"
#include "shell/FocusReturn.h"
#include "shell/HtmlHelp.h"
#include "tools/ftp/FtpConnectForm.h"
#include "tools/ftp/FtpExplorerFrame.h"
#include "tools/ftp/FtpListModel.h"
#include "tools/ftp/FtpListView.h"
#include "tools/ftp/FtpMessenger.h"
#include "tools/ftp/FtpSmallForms.h"
#include "tools/ftp/FtpTreeView.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qd {

// --- TDragRemoteFiles

QMimeData *TDragRemoteFiles::Create(const QStringList &names)
{
    auto *mime = new QMimeData;
    // The names in the server's bytes, which need not be UTF-8.
    mime->setData(QLatin1String(MimeType), ServerNameBytes(names.join(u'\n')));
    return mime;
}

// Gives back the names Create stored: the bytes decoded by ServerNameFromBytes and split on
// newlines, with empty pieces dropped. It returns false for a null or foreign mime, and also when
// no name is left.
bool TDragRemoteFiles::Read(const QMimeData *mime, QStringList &names)
{
    if (!mime || !mime->hasFormat(QLatin1String(MimeType)))
        return false;
    names
        = ServerNameFromBytes(mime->data(QLatin1String(MimeType))).split(u'\n', Qt::SkipEmptyParts);
    return !names.isEmpty();
}

// --- construction

TfrmFTPClient::TfrmFTPClient(QWidget *owner, int dialogMode)
    : QWidget(nullptr)
    , m_dialogMode(dialogMode)
{
    // The widget is built with no parent whatever owner is passed, so it is a top-level window.
    Q_UNUSED(owner);
    setWindowTitle(QStringLiteral("FTP Client"));
    MFtp = new TMFtp(this);
    // The component is a child of this window, yet the destructor deletes it by hand before the
    // widgets go.
    MFtp->SetAsynchronous(true);
    MFtp->SetNoopInterval(0);
    // The starting connection settings: anonymous login on port 21, binary transfers, no proxy,
    // passive mode off and no retries.
    MFtp->Username = QStringLiteral("anonymous");
    MFtp->Password = QLatin1String(TMFtp::AnonymousPassword);
    MFtp->Retries = 0;
    MFtp->RetryInterval = 15;
    MFtp->ServerType = ftpstAutoDetect;
    MFtp->FileMask = QStringLiteral("-a");
    MFtp->Cache = false;
    MFtp->CacheExpire = 7;
    MFtp->TransferMode = BinaryTransfer;
    MFtp->ProxyType = proxyNone;
    MFtp->ProxyPort = 21;
    MFtp->Passive = false;
    MFtp->SetPortValue(21);
    MFtp->TimeOut = 20;
    // When the user cancels, value keeps its old text; the return says whether it was accepted.
    InputQuery = [this](const QString &caption, const QString &prompt, QString &value) {
        bool ok = false;
        const QString answer
            = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = answer;
        return ok;
    };
    // With save true the dialog picks the target of a download, else the file to upload. An empty
    // result means the user cancelled, and the callers then stop.
    ChooseLocalFile = [this](bool save, const QString &proposed) {
        const TFocusReturn focusReturn;
        // Over an existing file the download itself asks, offering to resume as well: the save
        // dialog does not ask first.
        if (save)
            return QFileDialog::getSaveFileName(this, QStringLiteral("Download"), proposed,
                QStringLiteral("All Files (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Upload"), proposed, QStringLiteral("All Files (*)"));
    };
    BuildLayout();
    BindComponent();
    // Old cache files only take room; a purge that fails changes nothing.
    try {
        // The age of 7 matches the CacheExpire set above.
        PurgeListingCache(true, true, 7);
    } catch (...) {
    }
}

TfrmFTPClient::~TfrmFTPClient()
{
    // The views let go of the component before it goes.
    MFtpTreeView1->SetClient(nullptr);
    MFtpListView1->SetClient(nullptr);
    MFtpMessenger1->SetClient(nullptr);
    // The component goes before the window's widgets: whatever it reports while it closes its
    // connection reaches no handler of a window half taken apart.
    for (TMFtpEvent *event : { &MFtp->OnFtpReady, &MFtp->OnLoggedIn, &MFtp->OnDirectoryChanged,
             &MFtp->OnDirectoryCreated, &MFtp->OnFileRenamed, &MFtp->OnDirectoryDeleted,
             &MFtp->OnFileDeleted, &MFtp->OnFileReceived, &MFtp->OnFtpQuit, &MFtp->OnFtpBusy,
             &MFtp->OnAborted, &MFtp->OnFileStored })
        *event = nullptr;
    // These three callbacks are cleared on their own, apart from the event list above.
    MFtp->OnFtpInfo = nullptr;
    MFtp->OnFtpError = nullptr;
    MFtp->OnFtpNeedInfo = nullptr;
    delete MFtp;
    MFtp = nullptr;
    if (m_banner)
        delete m_banner;
}

// Creates both toolbars and connects each action to its handler. The toolbars get no parent here:
// they are reparented when BuildLayout and BuildRemotePane put them into layouts.
void TfrmFTPClient::BuildToolbars()
{
    QStyle *s = style();
    tlbrMain = new QToolBar;
    tlbrMain->setIconSize(QSize(16, 16));
    tbConnect = tlbrMain->addAction(s->standardIcon(QStyle::SP_DriveNetIcon), QString());
    tbConnect->setToolTip(QStringLiteral("Connect..."));
    tbDisconnect = tlbrMain->addAction(s->standardIcon(QStyle::SP_DialogCloseButton), QString());
    tbDisconnect->setToolTip(QStringLiteral("Disconnect"));
    tbCancel = tlbrMain->addAction(s->standardIcon(QStyle::SP_BrowserStop), QString());
    tbCancel->setToolTip(QStringLiteral("Stop"));
    tlbrMain->addSeparator();
    tbCommand = tlbrMain->addAction(s->standardIcon(QStyle::SP_CommandLink), QString());
    tbCommand->setToolTip(QStringLiteral("Execute a custom FTP command"));
    tlbrMain->addSeparator();
    tbASCII = tlbrMain->addAction(QStringLiteral("ASCII"));
    tbASCII->setToolTip(QStringLiteral("Transfer in ASCII mode"));
    tbBinary = tlbrMain->addAction(QStringLiteral("Binary"));
    tbBinary->setToolTip(QStringLiteral("Transfer in Binary mode"));
    // The group makes ASCII and Binary exclusive, so only one of them is on at a time. Binary
    // starts checked to match the component's BinaryTransfer setting.
    auto *modes = new QActionGroup(this);
    for (QAction *mode : { tbASCII, tbBinary }) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    tbBinary->setChecked(true);

    tlbrRemote = new QToolBar;
    tlbrRemote->setIconSize(QSize(16, 16));
    tbRemoteParentDir = tlbrRemote->addAction(s->standardIcon(QStyle::SP_FileDialogToParent), {});
    tbRemoteParentDir->setToolTip(QStringLiteral("Move to parent directory"));
    tbRemoteRefresh = tlbrRemote->addAction(s->standardIcon(QStyle::SP_BrowserReload), {});
    tbRemoteRefresh->setToolTip(QStringLiteral("Refresh"));
    tbRemoteNewDir = tlbrRemote->addAction(s->standardIcon(QStyle::SP_FileDialogNewFolder), {});
    tbRemoteNewDir->setToolTip(QStringLiteral("Create a new directory"));
    tbRemoteDelete = tlbrRemote->addAction(s->standardIcon(QStyle::SP_TrashIcon), {});
    tbRemoteDelete->setToolTip(QStringLiteral("Delete"));
    mnuRemoteViews = new QMenu(this);
    auto *views = new QActionGroup(this);
    // The tag is the position in this list and is cast straight to TMFtpViewStyle, so the captions
    // follow that enum's order. Details, tag 3, starts checked.
    const char *captions[] = { "Lar&ge Icons", "S&mall Icons", "&List", "&Details" };
    for (int tag = 0; tag < 4; ++tag) {
        QAction *item = mnuRemoteViews->addAction(QString::fromUtf8(captions[tag]));
        item->setCheckable(true);
        item->setChecked(tag == 3);
        views->addAction(item);
        connect(item, &QAction::triggered, this, [this, item, tag] {
            MFtpListView1->SetViewStyle(TMFtpViewStyle(tag));
            item->setChecked(true);
        });
    }
    auto *viewButton = new QToolButton;
    viewButton->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    viewButton->setToolTip(QStringLiteral("Views"));
    viewButton->setMenu(mnuRemoteViews);
    viewButton->setPopupMode(QToolButton::InstantPopup);
    tbRemoteView = tlbrRemote->addWidget(viewButton);
    tbRemoteDownload = tlbrRemote->addAction(s->standardIcon(QStyle::SP_ArrowDown), {});
    tbRemoteDownload->setToolTip(QStringLiteral("Download selected file"));
    tbRemoteUpload = tlbrRemote->addAction(s->standardIcon(QStyle::SP_ArrowUp), {});
    tbRemoteUpload->setToolTip(QStringLiteral("Upload a local file"));

    connect(tbConnect, &QAction::triggered, this, [this] { tbConnectClick(); });
    connect(tbDisconnect, &QAction::triggered, this, [this] { tbDisconnectClick(); });
    connect(tbCancel, &QAction::triggered, this, [this] { tbCancelClick(); });
    connect(tbCommand, &QAction::triggered, this, [this] { tbCommandClick(); });
    // Only the action switched on writes the mode; the one switched off writes nothing.
    connect(tbASCII, &QAction::toggled, this, [this](bool down) {
        if (down)
            MFtp->TransferMode = AsciiTransfer;
    });
    connect(tbBinary, &QAction::toggled, this, [this](bool down) {
        if (down)
            MFtp->TransferMode = BinaryTransfer;
    });
    connect(tbRemoteParentDir, &QAction::triggered, this, [this] { RemoteDirUpExecute(); });
    connect(tbRemoteRefresh, &QAction::triggered, this, [this] { tbRemoteRefreshClick(); });
    connect(tbRemoteNewDir, &QAction::triggered, this, [this] { tbRemoteNewDirClick(); });
    connect(tbRemoteDelete, &QAction::triggered, this, [this] { tbRemoteDeleteClick(); });
    connect(tbRemoteDownload, &QAction::triggered, this, [this] { tbRemoteDownloadClick(); });
    connect(tbRemoteUpload, &QAction::triggered, this, [this] { tbRemoteUploadClick(); });
}

// Puts the read-only URL edit and the remote toolbar above a splitter of the folder tree and the
// file list.
void TfrmFTPClient::BuildRemotePane(QSplitter *splitter)
{
    auto *remote = new QWidget;
    auto *label = new QLabel(QStringLiteral("Remote"));
    edtRemoteURL = new QLineEdit;
    edtRemoteURL->setReadOnly(true);
    auto *address = new QHBoxLayout;
    address->addWidget(label);
    address->addWidget(edtRemoteURL, 1);
    address->addWidget(tlbrRemote);

    auto *treePane = new QWidget;
    auto *folders = new QLabel(QStringLiteral("  Folders"));
    folders->setFrameShape(QFrame::StyledPanel);
    MFtpTreeView1 = new TMFtpTreeView;
    // The tree takes drops only in the plain window. The list starts refusing them, and ReadyState
    // and tbConnectClick set it by the same rule later.
    MFtpTreeView1->SetAccept(m_dialogMode == WindowMode);
    MFtpTreeView1->Preload = true;
    MFtpTreeView1->SetWebStyle(true);
    auto *treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(folders);
    treeLayout->addWidget(MFtpTreeView1);
    MFtpListView1 = new TMFtpListView;
    MFtpListView1->SetAccept(false);
    MFtpListView1->SetSortType(stName);
    MFtpListView1->SetWebStyle(false);
    auto *panes = new QSplitter(Qt::Horizontal);
    panes->setObjectName(QStringLiteral("splRemote"));
    panes->addWidget(treePane);
    panes->addWidget(MFtpListView1);
    panes->setStretchFactor(1, 3);
    // The folder tree beside a list that shows every one of its columns.
    QTreeView *report = MFtpListView1->ReportView();
    // The width needed to show every list column. It adds the tree width, the header length, both
    // frames, a vertical scrollbar, the splitter handle and 12 pixels of slack. For example, with
    // a tree of 200, a header of 500, a frame of 1, a scrollbar of 16 and a handle of 5, the sum
    // is 200+500+2+16+5+12 = 735.
    m_remoteWidth = FolderTreeWidth + report->header()->length() + 2 * report->frameWidth()
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent)
        + style()->pixelMetric(QStyle::PM_SplitterWidth) + 12;
    // The list gets everything past the tree. BuildLayout widens the window to this value when it
    // is more than 780.
    panes->setSizes({ FolderTreeWidth, m_remoteWidth - FolderTreeWidth });
    auto *layout = new QVBoxLayout(remote);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(address);
    layout->addWidget(panes, 1);
    splitter->addWidget(remote);
}

// Builds the local pane: an editable folder combo above the explorer frame, kept in step both ways
// through LocalFolderChanged.
void TfrmFTPClient::BuildLocalPane(QSplitter *splitter)
{
    pnlLocal = new QWidget;
    auto *label = new QLabel(QStringLiteral("Local"));
    shllcbxLocal = new QComboBox;
    shllcbxLocal->setEditable(true);
    shllcbxLocal->setInsertPolicy(QComboBox::NoInsert);
    conExplorerFrame1 = new TconExplorerFrame;
    auto *top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(shllcbxLocal, 1);
    auto *layout = new QVBoxLayout(pnlLocal);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(conExplorerFrame1, 1);
    splitter->addWidget(pnlLocal);
    // go serves both picking an entry and pressing Return. It reads the folder back from the
    // frame, so the combo shows what the frame really holds, not the typed path.
    auto go = [this](const QString &path) {
        conExplorerFrame1->SetFolder(path.trimmed());
        // A path that is no folder puts the current one back.
        LocalFolderChanged(conExplorerFrame1->CurrentFolder());
    };
    connect(shllcbxLocal, &QComboBox::textActivated, this, go);
    connect(shllcbxLocal->lineEdit(), &QLineEdit::returnPressed, this,
        [this, go] { go(shllcbxLocal->currentText()); });
    conExplorerFrame1->OnFolderChanged
        = [this](const QString &folder) { LocalFolderChanged(folder); };
    // Fills the combo once for the starting folder, because the frame has reported no change yet.
    LocalFolderChanged(conExplorerFrame1->CurrentFolder());
}

// Builds the file-name row for the open and save dialogs; it starts hidden.
void TfrmFTPClient::BuildDialogPane()
{
    pnlDialog = new QWidget;
    edtDialogFilename = new QLineEdit;
    btnDialogAction = new QPushButton(QStringLiteral("Open"));
    btnDialogAction->setDefault(true);
    btnDialogCancel = new QPushButton(QStringLiteral("Cancel"));
    auto *layout = new QHBoxLayout(pnlDialog);
    layout->addWidget(new QLabel(QStringLiteral("File name:")));
    layout->addWidget(edtDialogFilename, 1);
    layout->addWidget(btnDialogAction);
    layout->addWidget(btnDialogCancel);
    pnlDialog->setVisible(false);
    connect(btnDialogAction, &QPushButton::clicked, this, [this] { btnDialogActionClick(); });
    // Cancel answers mrCancel; SetModalResult keeps only the first answer given.
    connect(btnDialogCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Runs BuildToolbars first, because BuildRemotePane places tlbrRemote in its address row. The
// messenger is added after the two panes as the splitter's third part.
void TfrmFTPClient::BuildLayout()
{
    BuildToolbars();
    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("splPanes"));
    BuildRemotePane(splitter);
    BuildLocalPane(splitter);
    MFtpMessenger1 = new TMFtpMessenger;
    MFtpMessenger1->SetStyle(msgClassic);
    MFtpMessenger1->setMinimumHeight(45);
    MFtpMessenger1->setLineWrapMode(QPlainTextEdit::NoWrap);
    splitter->addWidget(MFtpMessenger1);
    // The remote and local panes share the height equally, and the log gets a third of either one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 1);
    BuildDialogPane();

    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    // Six status panels, with these minimum widths by index.
    const int widths[] = { 150, 50, 150, 150, 150, 150 };
    for (int i = 0; i < 6; ++i) {
        StatusPanels[i] = new QLabel;
        StatusPanels[i]->setTextFormat(Qt::PlainText);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(StatusPanels[i]);
    }
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setRange(0, ProgressSteps);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(12);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tlbrMain);
    layout->addWidget(splitter, 1);
    layout->addWidget(pnlDialog);
    layout->addWidget(StatusBar1);
    layout->addWidget(ProgressBar1);
    // The window is at least 780 wide, or wider when the remote pane needs more to show every list
    // column.
    resize(qMax(780, m_remoteWidth), 600);
}

// Refills the combo with the chain from the root down to folder and selects the folder itself. For
// example, /home/user/src gives /, /home, /home/user, /home/user/src; cdUp fails at the root and
// stops the loop.
void TfrmFTPClient::LocalFolderChanged(const QString &folder)
{
    // The combo box offers the folder and the ones above it, as a path bar would.
    const QSignalBlocker block(shllcbxLocal);
    // The blocker keeps the combo's signals quiet while it is cleared and refilled, so none of the
    // handlers wired in BuildLocalPane is triggered.
    shllcbxLocal->clear();
    QDir dir(folder);
    QStringList chain { QDir::cleanPath(folder) };
    while (dir.cdUp())
        chain.prepend(dir.absolutePath());
    shllcbxLocal->addItems(chain);
    shllcbxLocal->setCurrentIndex(int(chain.size()) - 1);
}

// --- handlers

void TfrmFTPClient::EnableViews(bool enabled)
{
    // Focus is parked before the two views are disabled and given back only after they are enabled
    // again.
    if (!enabled)
        m_focusWhileBusy.Park(this, { MFtpTreeView1, MFtpListView1 });
    MFtpTreeView1->setEnabled(enabled);
    MFtpListView1->setEnabled(enabled);
    if (enabled)
        m_focusWhileBusy.Release();
}

// Returns the window to idle after an operation: normal cursor, empty progress bar, m_busy
// cleared, drops allowed only in the plain window, views enabled.
void TfrmFTPClient::ReadyState()
{
    unsetCursor();
    ProgressBar1->setValue(0);
    m_busy = false;
    // A dialog saves or opens its one text: files dropped on it are no part of that.
    MFtpListView1->SetAccept(m_dialogMode == WindowMode);
    EnableViews(true);
}

void TfrmFTPClient::ShowUrl()
{
    edtRemoteURL->setText(MFtp->CurrentUrl());
}

void TfrmFTPClient::ListIfConnected()
{
    if (MFtp->LoggedIn())
        MFtp->List();
}

void TfrmFTPClient::StartTransferClock()
{
    // Each transfer measures itself: its size comes with it, or stays unknown.
    m_progressMax = 0;
    m_transferClock.invalidate(); // the rate counts from the first data byte
}

// Only the first answer counts. m_host, when set, is the dialog showing this window and is closed
// with that result; when it is null only m_modalResult changes.
void TfrmFTPClient::SetModalResult(int result)
{
    if (m_modalResult != mrNone)
        return; // the dialog has its answer already
    m_modalResult = result;
    if (m_host)
        m_host->done(result);
}

// Does nothing while the control connection is up. Otherwise it resets the busy state as
// ReadyState does, apart from the cursor, and then opens the account form when an account list is
// set, else the simple form. Both forms get MFtp.
void TfrmFTPClient::tbConnectClick()
{
    if (MFtp->ControlConnected())
        return;
    ProgressBar1->setValue(0);
    m_busy = false;
    MFtpListView1->SetAccept(m_dialogMode == WindowMode);
    EnableViews(true);
    if (m_accounts) {
        TfrmFTPConnect form(this);
        form.Setup(MFtp, m_accounts, m_accountFile);
        form.exec();
    } else {
        TfrmFTPConnectSimple form(this, MFtp);
        form.exec();
    }
}

void TfrmFTPClient::tbDisconnectClick()
{
    if (!MFtp->ControlConnected())
        return;
    // At once, whatever runs: a transfer is aborted on the way out.
    MFtp->Disconnect();
}

void TfrmFTPClient::tbCancelClick()
{
    MFtp->Abort();
}

void TfrmFTPClient::tbCommandClick()
{
    QString command;
    if (!InputQuery(QStringLiteral("FTP Command"), QStringLiteral("Enter FTP command:"), command)
        || command.trimmed().isEmpty())
        return;
    // What the user asked for is shown whole, however many lines the server answers with.
    m_customCommand = true;
    MFtp->SendCustomCommand(command.trimmed());
    // The flag stays set only while the command is still running once the call returns; a command
    // that already finished clears it here.
    m_customCommand = MFtp->Busy();
}

void TfrmFTPClient::RemoteDirUpExecute()
{
    MFtp->ParentDirectory();
}

void TfrmFTPClient::tbRemoteRefreshClick()
{
    // A refresh asks the server, whatever the cache holds.
    if (MFtp->LoggedIn())
        MFtp->Refresh();
}

void TfrmFTPClient::tbRemoteNewDirClick()
{
    QString name;
    // A cancelled prompt or an empty name creates nothing.
    if (!InputQuery(QStringLiteral("FTP Panel"), QStringLiteral("New directory name:"), name)
        || name.isEmpty())
        return;
    MFtp->MakeDirectory(name);
}

void TfrmFTPClient::tbRemoteDeleteClick()
{
    const QStringList files = MFtpListView1->SelectedFiles();
    const QStringList folders = MFtpListView1->SelectedFolders();
    if (files.isEmpty() && folders.isEmpty())
        return;
    // Files and folders count together. A selection of MaxDeleteItems or more is refused before
    // any prompt.
    if (files.size() + folders.size() >= MaxDeleteItems) {
        ScreenMessage(mkError,
            QStringLiteral(
                "Too many files selected.  Please select less than 50 files to delete."));
        return;
    }
    // Names appear as VisibleName shows them, files before folders. For example, file a.txt and
    // folder d give "Delete these remote files:", a.txt, "and these remote folders:", d.
    QString prompt;
    if (!files.isEmpty()) {
        prompt = QStringLiteral("Delete these remote files:\n");
        for (const QString &name : files)
            prompt += u'\n' + VisibleName(name);
    }
    if (!folders.isEmpty()) {
        prompt += files.isEmpty() ? QStringLiteral("Delete these remote folders:\n")
                                  : QStringLiteral("\nand these remote folders:\n");
        for (const QString &name : folders)
            prompt += u'\n' + VisibleName(name);
    }
    if (ScreenConfirm(prompt, QStringLiteral("YN")) != mrYes)
        return;
    // The component call matches the mix: both kinds together, only files, or only folders.
    if (!files.isEmpty() && !folders.isEmpty())
        MFtp->DeleteItems(files, folders);
    else if (!files.isEmpty())
        MFtp->DeleteFiles(files);
    else
        MFtp->RemoveDirectories(folders);
}

void TfrmFTPClient::tbRemoteDownloadClick()
{
    const QStringList files = MFtpListView1->SelectedFiles();
    if (files.isEmpty())
        return;
    // Only the first selected file is downloaded, to a local path the user confirms.
    const QString proposed = LocalPathForRemoteName(conExplorerFrame1->CurrentFolder(), files[0]);
    const QString local = ChooseLocalFile(true, proposed);
    if (local.isEmpty())
        return;
    m_busy = true;
    StartTransferClock();
    MFtp->Download(files[0], local);
    // A hosting dialog gets mrOk as soon as the transfer starts, not when it ends.
    SetModalResult(mrOk);
}

void TfrmFTPClient::tbRemoteUploadClick()
{
    // In the save dialogs this button saves the text into the folder shown.
    if (m_dialogMode == SaveAsMode || m_dialogMode == DirectSaveMode) {
        btnDialogActionClick();
        return;
    }
    const QString local = ChooseLocalFile(false, conExplorerFrame1->CurrentFolder());
    if (local.isEmpty())
        return;
    m_busy = true;
    StartTransferClock();
    // The file keeps its local name and goes into the current remote folder.
    MFtp->Upload(local, QFileInfo(local).fileName());
    SetModalResult(mrOk);
}

void TfrmFTPClient::MFtpListView1Click()
{
    const QStringList files = MFtpListView1->SelectedFiles();
    // Only a single selected file, with no folder selected, becomes the dialog's file name; any
    // other selection leaves the name as it is.
    if (files.size() == 1 && MFtpListView1->SelectedFolders().isEmpty())
        PickDialogFileName(files[0]);
}

void TfrmFTPClient::MFtpListView1DblClick()
{
    // The order is fixed: the parent row first, then a selected folder (the first one is entered),
    // then files.
    const int current = MFtpListView1->CurrentRow();
    // The parent row is known by its place, whatever its caption says.
    if (current >= 0 && MFtpListView1->Model()->KindOf(current) == FtpListModel::RowKind::Parent) {
        MFtp->ParentDirectory();
        return;
    }
    const QStringList folders = MFtpListView1->SelectedFolders();
    if (!folders.isEmpty()) {
        MFtp->ChangeDirectory(folders[0]);
        return;
    }
    const QStringList files = MFtpListView1->SelectedFiles();
    if (files.isEmpty())
        return;
    // Opening a file from the open dialog is what its double-click means, as in any file dialog:
    // nothing is written locally, so there is nothing to confirm.
    if (m_dialogMode == OpenMode) {
        PickDialogFileName(files[0]);
        btnDialogActionClick();
        return;
    }
    if (ScreenConfirm(QStringLiteral("Download selected files?"), QStringLiteral("YN")) != mrYes)
        return;
    // The plain window downloads every selected file into the local folder shown; the save dialogs
    // treat the double-click as their action button.
    if (m_dialogMode == WindowMode)
        DownloadInto(files, conExplorerFrame1->CurrentFolder());
    else
        btnDialogActionClick();
}

void TfrmFTPClient::btnDialogActionClick()
{
    // Open mode downloads the named file as text, without checking the login first.
    // m_dialogTransfer marks the transfer as the dialog's own.
    if (m_dialogMode == OpenMode) {
        SetDialogFileName(edtDialogFilename->text());
        if (m_dialogFileName.isEmpty())
            return;
        m_busy = true;
        m_dialogTransfer = true;
        StartTransferClock();
        MFtp->DownloadText(m_dialogFileName);
        return;
    }
    // Besides the open dialog, only the two save modes act here; the plain window does nothing.
    if (m_dialogMode != SaveAsMode && m_dialogMode != DirectSaveMode)
        return;
    if (!MFtp->LoggedIn()) {
        ScreenMessage(mkInformation, QStringLiteral("Connect to a server first."));
        return;
    }
    SetDialogFileName(edtDialogFilename->text());
    if (m_dialogFileName.isEmpty())
        return;
    m_busy = true;
    m_dialogTransfer = true;
    StartTransferClock();
    // The editor's bytes as they are: its line breaks and encoding are the file's.
    MFtp->UploadBytes(m_text ? *m_text : QByteArray(), m_dialogFileName);
}

// Maps each remote name to a path in folder. A name LocalPathForRemoteName cannot map comes back
// empty and is listed in one error message; the rest still download, with one name as a single
// call and several as a batch.
void TfrmFTPClient::DownloadInto(const QStringList &remoteNames, const QString &folder)
{
    QStringList remotes, locals, refused;
    for (const QString &name : remoteNames) {
        const QString local = LocalPathForRemoteName(folder, name);
        if (local.isEmpty()) {
            refused << VisibleName(name);
            continue;
        }
        remotes << name;
        locals << local;
    }
    if (!refused.isEmpty())
        ScreenMessage(mkError,
            QStringLiteral("These remote names cannot be local file names in ") + folder
                + QStringLiteral(", so they were not downloaded:\n") + refused.join(u'\n'));
    if (remotes.isEmpty())
        return;
    m_busy = true;
    StartTransferClock();
    if (remotes.size() == 1)
        MFtp->Download(remotes[0], locals[0]);
    else
        MFtp->DownloadFiles(remotes, locals);
}

void TfrmFTPClient::UploadLocalFiles(const QStringList &paths, const QString &remoteFolder)
{
    // Dropped local files are uploaded only by the plain window.
    if (m_dialogMode != WindowMode)
        return;
    // For example, "pub" gives "pub/", "pub/" stays as it is, and an empty folder gives no prefix,
    // so the names go to the current remote folder.
    const QString prefix = remoteFolder.isEmpty()
        ? QString()
        : (remoteFolder.endsWith(u'/') ? remoteFolder : remoteFolder + u'/');
    QStringList locals, remotes, folders;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isFile()) {
            locals << info.absoluteFilePath();
            remotes << prefix + info.fileName();
            continue;
        }
        // A top-level folder that is a symlink is skipped whole. Entries inside a folder that are
        // symlinks to folders are neither created nor walked into.
        if (!info.isDir() || info.isSymLink())
            continue;
        const QString base = prefix + info.fileName();
        const QDir top(info.absoluteFilePath());
        folders << base;
        QDirIterator entries(top.path(),
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        QStringList inner;
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            // For example, /tmp/d dropped on "pub" sends /tmp/d/x/y.txt to pub/d/x/y.txt.
            const QString remote = base + u'/' + top.relativeFilePath(entry.absoluteFilePath());
            if (entry.isDir() && !entry.isSymLink()) {
                inner << remote;
            } else if (entry.isFile()) {
                locals << entry.absoluteFilePath();
                remotes << remote;
            }
        }
        // A folder before the folders in it.
        std::stable_sort(inner.begin(), inner.end(),
            [](const QString &a, const QString &b) { return a.count(u'/') < b.count(u'/'); });
        // base is already ahead of its inner folders, so each folder is created before anything
        // inside it.
        folders << inner;
    }
    // When any folder is involved, the whole drop is queued and run step by step, so the folders
    // exist before their files go up; otherwise the files are uploaded at once.
    if (!folders.isEmpty()) {
        m_folderUpload = FolderUpload { folders, locals, remotes };
        NextFolderUploadStep();
        return;
    }
    if (locals.isEmpty())
        return;
    // m_overwriteAll starts false again for each new batch.
    m_overwriteAll = false;
    m_busy = true;
    StartTransferClock();
    if (locals.size() == 1)
        MFtp->Upload(locals[0], remotes[0]);
    else
        MFtp->UploadFiles(locals, remotes);
}

// Each call does one step: it creates the next queued folder, or, when none is left, starts the
// file uploads. If the login is lost, the queue is dropped without a word.
void TfrmFTPClient::NextFolderUploadStep()
{
    if (!m_folderUpload)
        return;
    if (!MFtp->LoggedIn()) {
        m_folderUpload.reset();
        return;
    }
    m_busy = true;
    if (!m_folderUpload->folders.isEmpty()) {
        const QString folder = m_folderUpload->folders.takeFirst();
        // A folder the server has already is used as it is: the reply decides nothing, and a
        // folder that could not be made shows in the uploads into it.
        TMFtp *ftp = MFtp;
        // The reply callback calls PostDone whatever the reply says, so a failed MKD does not stop
        // the queue.
        MFtp->SendCustomCommand(
            QStringLiteral("MKD ") + folder, [ftp](const QString &) { ftp->PostDone(); });
        return;
    }
    // The queue is taken out before the upload starts, so a later call finds nothing and returns.
    // With no files to send, the window goes idle and lists the folder again.
    const FolderUpload upload = *std::exchange(m_folderUpload, std::nullopt);
    if (upload.locals.isEmpty()) {
        ReadyState();
        ListIfConnected();
        return;
    }
    m_overwriteAll = false;
    StartTransferClock();
    if (upload.locals.size() == 1)
        MFtp->Upload(upload.locals[0], upload.remotes[0]);
    else
        MFtp->UploadFiles(upload.locals, upload.remotes);
}

QString TfrmFTPClient::BuildFileUrl() const
{
    // A name's bytes that are no UTF-8 travel escaped, so that a save finds the same file.
    if (m_dialogFileName.startsWith(u'/')) {
        QString url = QStringLiteral("ftp://") + MFtp->Server();
        if (MFtp->Port() != 21)
            url += u':' + QString::number(MFtp->Port());
        return url + AddressPath(m_dialogFileName);
    }
    return MFtp->CurrentUrl() + AddressPath(m_dialogFileName);
}

void TfrmFTPClient::SetDialogFileName(const QString &text)
{
    if (text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        const QString rest = text.mid(6);
        const int slash = int(rest.indexOf(u'/'));
        m_dialogFileName = slash < 0 ? QString() : FromAddressPath(rest.mid(slash));
    } else if (text != m_dialogFileNameShown || text.isEmpty()) {
        // Typed, or a listed name as the edit shows it: the name shown stands for the server's
        // own, which it may show differently.
        m_dialogFileName = text;
    }
    // The edit is rewritten in the visible form, so the next call can tell an unchanged name from
    // a typed one.
    m_dialogFileNameShown = VisibleName(m_dialogFileName);
    edtDialogFilename->setText(m_dialogFileNameShown);
}

// Keeps the server's own name and shows its visible form; SetDialogFileName keeps this name as
// long as the edit text is unchanged.
void TfrmFTPClient::PickDialogFileName(const QString &name)
{
    m_dialogFileName = name;
    m_dialogFileNameShown = VisibleName(name);
    edtDialogFilename->setText(m_dialogFileNameShown);
}

void TfrmFTPClient::FormClose()
{
    // Runs only once, so the final local folder goes to OnLocalDirChanged a single time however
    // often the window is closed.
    if (m_closed)
        return;
    m_closed = true;
    if (OnLocalDirChanged)
        OnLocalDirChanged(this, conExplorerFrame1->CurrentFolder());
}

void TfrmFTPClient::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

} // namespace qd
