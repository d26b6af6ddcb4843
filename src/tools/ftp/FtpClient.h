#pragma once

#include "shell/FocusHold.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;

namespace qd {

class TAccountList;
class TconExplorerFrame;
class TMFtp;
class TMFtpListView;
class TMFtpMessenger;
class TMFtpTreeView;

// Remote files dragged from the FTP window's list: their names in the current remote folder,
// under a private type.
class TDragRemoteFiles {
public:
    static constexpr const char *MimeType = "application/x-quarlodesk-remote-files";
    static QMimeData *Create(const QStringList &names);
    static bool Read(const QMimeData *mime, QStringList &names);
};

// The FTP window: remote folder tree, file list and address above the local pane, the session
// log, status panels and progress. In window mode it is an MDI child; in its dialog modes it
// sits in a modal dialog that opens a remote file into a text or saves a text to the server.
class TfrmFTPClient : public QWidget {
    Q_OBJECT
public:
    enum Mode : int { WindowMode = 0, OpenMode = 1, DirectSaveMode = 2, SaveAsMode = 3 };
    // The progress bar counts in thousandths of the file, so sizes beyond 2 GB fit.
    static constexpr int ProgressSteps = 1000;
    static constexpr int MaxDeleteItems = 50;

    // Window mode; the local pane opens at localDir unless it is empty, the desktop or the
    // documents folder. The caller shows it (as an MDI child).
    static TfrmFTPClient *CreateWindow(QWidget *owner, const QString &localDir,
        TAccountList *accounts, const QString &accountFile);
    // "FTP Open": with a non-empty "ftp://" startDirectory the folder is opened at once in
    // place of the connect form. After OK target holds the file's lines. mode is not used.
    static QDialog *CreateOpenDialog(QWidget *owner, QByteArray *target, TAccountList *accounts,
        const QString &accountFile, const QString &startDirectory = QString(), int mode = 0);
    // "FTP Save As": the user picks the folder and name, then source is uploaded.
    static QDialog *CreateSaveDialog(QWidget *owner, QByteArray *source, const QString &fileUrl,
        const QString &username, const QString &password, const QString &server, bool passive,
        TAccountList *accounts, const QString &accountFile);
    // "FTP Save": connects with the logon given and uploads source under remoteName unasked;
    // without server, user or password it is the save-as dialog.
    static QDialog *CreateDirectSaveDialog(QWidget *owner, QByteArray *source,
        const QString &remoteName, const QString &username, const QString &password,
        const QString &server, bool passive, TAccountList *accounts, const QString &accountFile);
    // The status panels (1 to 5) and the progress bar's position of a transfer: bytes so far,
    // milliseconds since it began and the file's size (0: unknown, then only bytes are shown).
    struct ProgressView {
        QString Panels[6];
        int Bar = 0;
    };
    static ProgressView TransferProgress(qint64 bytes, qint64 elapsedMs, qint64 size);
    // The window inside a dialog made by the functions above.
    static TfrmFTPClient *OfDialog(QDialog *dialog);

    ~TfrmFTPClient() override;

    // The full address of the dialog's file: from the server when the name starts with "/",
    // else in the current remote folder.
    QString BuildFileUrl() const;
    // An "ftp://" address keeps only its path (from its first "/" after the host).
    void SetDialogFileName(const QString &text);
    // A listed name (the server's, FtpNames.h) becomes the dialog's file name; the edit shows
    // it as VisibleName does, and that text, left as it is, stands for the name.
    void PickDialogFileName(const QString &name);
    const QString &DialogFileName() const { return m_dialogFileName; }
    int DialogMode() const { return m_dialogMode; }
    bool Busy() const { return m_busy; }
    // The result the dialog ended with (TModalResult), mrNone while it runs.
    int ModalResult() const { return m_modalResult; }

    // Fired on close with the local pane's folder.
    std::function<void(QObject *Sender, const QString &folder)> OnLocalDirChanged;
    // Asks for one line of text; false when cancelled. Replaceable so tests can answer.
    std::function<bool(const QString &caption, const QString &prompt, QString &value)> InputQuery;
    // Picks a local file to upload (save false) or a name to download to (save true); empty
    // when cancelled.
    std::function<QString(bool save, const QString &proposed)> ChooseLocalFile;

    TMFtp *MFtp = nullptr;
    TMFtpTreeView *MFtpTreeView1 = nullptr;
    TMFtpListView *MFtpListView1 = nullptr;
    TMFtpMessenger *MFtpMessenger1 = nullptr;
    TconExplorerFrame *conExplorerFrame1 = nullptr;
    QComboBox *shllcbxLocal = nullptr;
    QToolBar *tlbrMain = nullptr;
    QAction *tbConnect = nullptr, *tbDisconnect = nullptr, *tbCancel = nullptr,
            *tbCommand = nullptr, *tbASCII = nullptr, *tbBinary = nullptr;
    QLineEdit *edtRemoteURL = nullptr;
    QToolBar *tlbrRemote = nullptr;
    QAction *tbRemoteParentDir = nullptr, *tbRemoteRefresh = nullptr, *tbRemoteNewDir = nullptr,
            *tbRemoteDelete = nullptr, *tbRemoteView = nullptr, *tbRemoteDownload = nullptr,
            *tbRemoteUpload = nullptr;
    QMenu *mnuRemoteViews = nullptr;
    QWidget *pnlLocal = nullptr;
    QWidget *pnlDialog = nullptr;
    QLineEdit *edtDialogFilename = nullptr;
    QPushButton *btnDialogAction = nullptr;
    QPushButton *btnDialogCancel = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanels[6] = {};
    QProgressBar *ProgressBar1 = nullptr;

    // The handlers, public so the program's commands and the tests reach them.
    void tbConnectClick();
    void tbDisconnectClick();
    void tbCancelClick();
    void tbCommandClick();
    void RemoteDirUpExecute();
    void tbRemoteRefreshClick();
    void tbRemoteNewDirClick();
    void tbRemoteDeleteClick();
    void tbRemoteDownloadClick();
    void tbRemoteUploadClick();
    void MFtpListView1Click();
    void MFtpListView1DblClick();
    void btnDialogActionClick();
    // Downloads the remote names into a local folder; a name that cannot be a file there is
    // reported and skipped.
    void DownloadInto(const QStringList &remoteNames, const QString &folder);
    // Uploads local files into the remote folder (empty: the current one). A folder goes with
    // everything in it: its remote folders are made first (one that is there already is used),
    // then its files are uploaded; folders reached through a link are left out.
    void UploadLocalFiles(const QStringList &paths, const QString &remoteFolder = QString());

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TfrmFTPClient(QWidget *owner, int dialogMode);
    // The window in a new modal dialog of that mode, with its dialog pane shown.
    static TfrmFTPClient *MakeDialog(QWidget *owner, int mode, const QString &caption,
        TAccountList *accounts, const QString &accountFile, QDialog *&host);
    // Takes server (a "host:port" text gives the port too), user, password and mode where given.
    void SetLogon(
        const QString &server, const QString &username, const QString &password, bool passive);
    void BuildLayout();
    void BuildToolbars();
    void BuildRemotePane(QSplitter *splitter);
    void BuildLocalPane(QSplitter *splitter);
    void BuildDialogPane();
    void BindComponent();
    // Drops, drags and clicks of the remote views and the local pane.
    void BindViews();
    void EnableViews(bool enabled);
    void ReadyState();
    void ShowUrl();
    void ListIfConnected();
    void SetModalResult(int result);
    void StartTransferClock();
    void MFtpInfo(int code, const QString &text);
    void MFtpError(int code, const QString &text);
    void MFtpNeedInfo(int need, QString &value, const QString &name);
    void ShowProgress();
    // No transfer shown: bar, figures and rate clock back to nothing.
    void ClearProgress();
    void LocalFolderChanged(const QString &folder);
    bool RemoteDragOver(QObject *watched, QEvent *event);
    void FormClose();
    // The next step of a dropped folder's upload: a remote folder to make, else the files.
    void NextFolderUploadStep();

    QDialog *m_host = nullptr;
    bool m_busy = false;
    // The view that had the focus when the views were disabled for an operation.
    TFocusHold m_focusWhileBusy;
    int m_dialogMode = WindowMode;
    // The remote pane's width at which the folder tree and every column of the list show.
    static constexpr int FolderTreeWidth = 200;
    int m_remoteWidth = 0;
    QString m_dialogFileName;
    QString m_dialogFileNameShown; // the edit's text for m_dialogFileName
    QString m_accountFile;
    TAccountList *m_accounts = nullptr;
    bool m_overwriteAll = false;
    bool m_customCommand = false; // a command the user typed awaits its reply
    QByteArray *m_text = nullptr; // the file of an open or save dialog, as bytes
    int m_modalResult = 0;
    // The dialog's own upload or download is under way: only its end finishes the dialog.
    bool m_dialogTransfer = false;
    bool m_uploadOnLogon = false;
    bool m_closed = false;
    qint64 m_progressMax = 0;
    QElapsedTimer m_transferClock;
    QPointer<QWidget> m_banner;
    QPoint m_pressedAt; // where a drag from the list may start
    // A dropped folder's upload under way: the remote folders still to make (parents first)
    // and the files that follow them.
    struct FolderUpload {
        QStringList folders, locals, remotes;
    };
    std::optional<FolderUpload> m_folderUpload;
};

// Registers the FTP window's dialogs for the file editors.
void InstallFtpFileDialogs();

} // namespace qd
