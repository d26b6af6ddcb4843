// The FTP window's answers to its component: protocol events, information and questions, and
// the drags between the remote views and the local pane.
#include "tools/ftp/FtpClient.h"

#include "classlib/TimeTools.h"
#include "ftp/Ftp.h"
#include "ftp/FtpUtils.h"
#include "oracle/ScreenServices.h"
#include "tools/ftp/FtpExplorerFrame.h"
#include "tools/ftp/FtpListView.h"
#include "tools/ftp/FtpMessenger.h"
#include "tools/ftp/FtpSmallForms.h"
#include "tools/ftp/FtpTreeView.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace qd {

namespace {

// The English locale fixes the separators regardless of the system locale: 1234567 becomes
// "1,234,567".
QString Grouped(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

// Always uses a dot as the decimal point: 3.14159 with 2 decimals becomes "3.14".
QString Fixed(double value, int decimals)
{
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

} // namespace

// Points the tree, list and messenger at the same component, then routes every component event to
// this window. The lambdas capture this, so the handlers must not outlive the window.
void TfrmFTPClient::BindComponent()
{
    MFtpTreeView1->SetClient(MFtp);
    MFtpListView1->SetClient(MFtp);
    MFtpMessenger1->SetClient(MFtp);
    TMFtp &ftp = *MFtp;
    // While the component works, the views are disabled and the list refuses drops. ReadyState or
    // the not-connected info turns them back on.
    ftp.OnFtpBusy = [this](QObject *) {
        unsetCursor();
        MFtpListView1->SetAccept(false);
        EnableViews(false);
    };
    ftp.OnFtpReady = [this](QObject *) {
        m_customCommand = false;
        ReadyState();
        // After the component has finished with the step that ended.
        if (m_folderUpload)
            QMetaObject::invokeMethod(
                this, [this] { NextFolderUploadStep(); }, Qt::QueuedConnection);
    };
    // In the direct save, setting m_overwriteAll makes MFtpNeedInfo answer "Overwrite" to the
    // remote-file question. Returning before List keeps a listing from racing the upload.
    ftp.OnLoggedIn = [this](QObject *) {
        if (m_dialogMode != WindowMode)
            btnDialogAction->setEnabled(true);
        ShowUrl();
        if (m_uploadOnLogon) {
            // The direct save: the text goes to the name given, nothing asked.
            m_uploadOnLogon = false;
            m_overwriteAll = true;
            btnDialogActionClick();
            return;
        }
        MFtp->List();
    };
    ftp.OnDirectoryChanged = [this](QObject *) {
        MFtp->List();
        ShowUrl();
    };
    // Only the dialog's own upload ends a save dialog, and only when it succeeded; every other
    // change shows the folder again.
    auto changed = [this](QObject *) { ListIfConnected(); };
    ftp.OnDirectoryCreated = changed;
    ftp.OnDirectoryDeleted = changed;
    ftp.OnFileDeleted = changed;
    ftp.OnFileRenamed = changed;
    // Clearing m_dialogTransfer stops a later store or receive from closing the dialog as if the
    // aborted transfer had finished. Any folder upload in progress is dropped.
    ftp.OnAborted = [this](QObject *) {
        m_dialogTransfer = false;
        m_folderUpload.reset();
        ListIfConnected();
    };
    // Both the error code and the operation flag must report success before the dialog closes with
    // mrOk. A failed store falls through to a fresh listing and leaves the dialog open.
    ftp.OnFileStored = [this](QObject *) {
        const bool saving = m_dialogMode == SaveAsMode || m_dialogMode == DirectSaveMode;
        if (saving && m_dialogTransfer) {
            m_dialogTransfer = false;
            if (MFtp->LastErrorCode() == 0 && MFtp->OperationOk()) {
                SetModalResult(mrOk);
                return;
            }
        }
        ListIfConnected();
    };
    // A receive closes the dialog only in Open mode during the dialog's own transfer. A null
    // m_text skips the copy but still closes the dialog.
    ftp.OnFileReceived = [this](QObject *) {
        if (m_dialogMode == OpenMode && m_dialogTransfer) {
            m_dialogTransfer = false;
            if (m_text)
                *m_text = MFtp->DownloadedBytes();
            SetModalResult(mrOk);
        }
    };
    // Everything that described the remote site is emptied, so the views show nothing until the
    // next logon lists again.
    ftp.OnFtpQuit = [this](QObject *) {
        m_busy = false;
        m_folderUpload.reset();
        MFtp->CurrentFolders().Clear();
        MFtp->CurrentFiles().Clear();
        MFtpListView1->Rebuild();
        MFtpTreeView1->SiteInfo().Clear();
        EnableViews(true);
        edtRemoteURL->clear();
        if (m_dialogMode != WindowMode)
            btnDialogAction->setEnabled(false);
    };
    ftp.OnFtpError = [this](QObject *, int code, const QString &text) { MFtpError(code, text); };
    ftp.OnFtpInfo = [this](QObject *, int code, const QString &text) { MFtpInfo(code, text); };
    ftp.OnFtpNeedInfo = [this](QObject *, int need, QString &value, const QString &name) {
        MFtpNeedInfo(need, value, name);
    };
    BindViews();
}

void TfrmFTPClient::BindViews()
{
    MFtpListView1->OnFileDropped
        = [this](QObject *) { UploadLocalFiles(MFtpListView1->DroppedFiles()); };
    MFtpListView1->OnRowActivated = [this](int) { MFtpListView1DblClick(); };
    MFtpTreeView1->OnFileDropped = [this](QObject *) {
        QTreeWidgetItem *node = MFtpTreeView1->currentItem();
        UploadLocalFiles(
            MFtpTreeView1->DroppedFiles(), node ? TMFtpTreeView::NodePath(node) : QString());
    };
    // Each list view gets two filters. The viewport filter sees the mouse and drag events; the
    // view filter sees the Delete key, which is delivered to the view rather than its viewport.
    for (QAbstractItemView *view : { static_cast<QAbstractItemView *>(MFtpListView1->ReportView()),
             static_cast<QAbstractItemView *>(MFtpListView1->IconView()) }) {
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this); // the Delete key
        connect(view, &QAbstractItemView::clicked, this, [this] { MFtpListView1Click(); });
    }
    MFtpTreeView1->viewport()->installEventFilter(this);
    // Remote files dropped on the local folder tree are downloaded into that folder.
    conExplorerFrame1->AcceptsForeignDrop = [this](const QMimeData *mime) {
        QStringList names;
        return MFtp->LoggedIn() && TDragRemoteFiles::Read(mime, names);
    };
    conExplorerFrame1->OnForeignDrop = [this](const QMimeData *mime, const QString &folder) {
        QStringList names;
        if (TDragRemoteFiles::Read(mime, names))
            DownloadInto(names, folder);
    };
}

// Clears panels 1 to 5 and leaves panel 0, the connection status. The clock is invalidated so the
// next Progress info restarts the rate measurement.
void TfrmFTPClient::ClearProgress()
{
    ProgressBar1->setValue(0);
    for (int panel = 1; panel < 6; ++panel)
        StatusPanels[panel]->clear();
    m_transferClock.invalidate();
}

// An error always ends the dialog's transfer flag. Save dialogs close with mrAbort, while the Open
// dialog stays open so the user can choose again.
void TfrmFTPClient::MFtpError(int code, const QString &text)
{
    ClearProgress();
    m_busy = false;
    EnableViews(true);
    const bool saving = m_dialogMode == SaveAsMode || m_dialogMode == DirectSaveMode;
    m_dialogTransfer = false;
    ScreenMessage(mkError, FtpErrorText(code) + u'\n' + text);
    if (saving)
        SetModalResult(mrAbort);
}

void TfrmFTPClient::MFtpInfo(int code, const QString &text)
{
    switch (code) {
    case FtpInfo::Connected:
    case FtpInfo::ConnectingTo:
        StatusPanels[0]->setText(text);
        break;
    case FtpInfo::NotConnected:
        StatusPanels[0]->setText(QStringLiteral("Disconnected"));
        ClearProgress();
        m_busy = false;
        // The list accepts drops only in window mode, because dialogs have no local pane.
        MFtpListView1->SetAccept(m_dialogMode == WindowMode);
        EnableViews(true);
        break;
    case FtpInfo::Resolving:
        StatusPanels[0]->setText(QStringLiteral("Resolving ") + text);
        break;
    case FtpInfo::Progress:
        // The rate counts from the first data byte, not from the questions before it.
        if (!m_transferClock.isValid())
            m_transferClock.start();
        if (m_busy)
            ShowProgress();
        break;
    case FtpInfo::ListingDone:
        ReadyState();
        break;
    case FtpInfo::LoggedIn:
        // Also a logon through an address, which ends as a folder change.
        if (m_dialogMode != WindowMode)
            btnDialogAction->setEnabled(true);
        break;
    // text carries the size in bytes. Unparsable text gives 0, which makes TransferProgress show a
    // byte count only.
    case FtpInfo::TransferSize:
        ProgressBar1->setValue(0);
        m_progressMax = text.toLongLong();
        break;
    case FtpInfo::MultiLineDone: {
        // The welcome, the logon reply and the answer to a command the user typed (HELP, STAT)
        // are banners; other replies (a multi-line 226 after a transfer) stay in the log.
        const QStringList lines = MFtp->ReplyLines();
        const QString first = lines.value(0);
        // std::exchange reads the flag and clears it in one step, so only the first multi-line
        // reply after a typed command counts as asked.
        const bool asked = std::exchange(m_customCommand, false);
        if (m_dialogMode == WindowMode
            && (asked || first.startsWith(QLatin1String("220"))
                || first.startsWith(QLatin1String("230")))) {
            // Deleting the previous banner keeps at most one open.
            if (m_banner)
                delete m_banner;
            auto *banner = new TfrmFTPBanner(this, lines);
            banner->setWindowFlag(Qt::Dialog);
            m_banner = banner;
            banner->show();
        }
        break;
    }
    default:
        break;
    }
}

// With 2,097,152 bytes after 4000 ms of a 4,194,304-byte file, the rate is 2097152 / 4 / 1024 =
// "512.00 KB per second" and the bar is ProgressSteps / 2 at "50.0%". The speed is 524.288 bytes
// per ms, so the time left is 2097152 / 524.288 = 4000 ms. With no elapsed time only the byte
// count is filled.
TfrmFTPClient::ProgressView TfrmFTPClient::TransferProgress(
    qint64 bytes, qint64 elapsedMs, qint64 size)
{
    ProgressView view;
    if (elapsedMs <= 0) {
        view.Panels[2] = Grouped(bytes) + QStringLiteral(" bytes transferred");
        return view;
    }
    view.Panels[2] = Grouped(bytes) + QStringLiteral(" bytes transferred ");
    view.Panels[3] = Fixed(double(bytes) / (double(elapsedMs) / 1000.0) / 1024.0, 2)
        + QStringLiteral(" KB per second");
    view.Panels[4] = ElapsedTimeText(elapsedMs) + QStringLiteral(" elapsed");
    // Without the size there is nothing to measure against: bytes only.
    if (size <= 0)
        return view;
    // The clamp caps the bar at 100% when more bytes arrive than the size announced.
    const qint64 done = std::clamp<qint64>(bytes, 0, size);
    view.Bar = int(done * ProgressSteps / size);
    view.Panels[1] = Fixed(double(done) * 100.0 / double(size), 1) + u'%';
    const double rate = double(bytes) / double(elapsedMs);
    // No bytes yet means a rate of zero, and the time left then shows as 0 instead of a division
    // by zero.
    const qint64 left = rate > 0 ? qint64(double(size - done) / rate) : 0;
    view.Panels[5] = ElapsedTimeText(left) + QStringLiteral(" left");
    return view;
}

void TfrmFTPClient::ShowProgress()
{
    // An invalid clock passes 0 ms, so before the first data byte only the byte count shows.
    const ProgressView view = TransferProgress(MFtp->BytesTransferred(),
        m_transferClock.isValid() ? m_transferClock.elapsed() : 0, m_progressMax);
    for (int panel = 1; panel < 6; ++panel)
        StatusPanels[panel]->setText(view.Panels[panel]);
    ProgressBar1->setValue(view.Bar);
}

// Answers the component's questions through value. A download collision offers Overwrite, Resume
// (enabled only when the server supports it) or anything else, which becomes Cancel. An upload
// collision is skipped once m_overwriteAll is set, and choosing All sets it for the rest of the
// batch. Any other need leaves value unchanged.
void TfrmFTPClient::MFtpNeedInfo(int need, QString &value, const QString &name)
{
    if (need == FtpNeed::DownloadResume) {
        TfrmFTPConfirm confirm(this);
        confirm.lblQuestion->setText(QStringLiteral("Overwrite local file ") + name + u'?');
        confirm.btnResume->setEnabled(MFtp->ResumeSupported());
        switch (confirm.exec()) {
        case mrOk:
            value = QStringLiteral("Overwrite");
            break;
        case mrRetry:
            value = QStringLiteral("Resume");
            break;
        default:
            value = QStringLiteral("Cancel");
            break;
        }
        return;
    }
    if (need == FtpNeed::UploadResume) {
        if (m_overwriteAll) {
            value = QStringLiteral("Overwrite");
            return;
        }
        switch (ScreenConfirm(QStringLiteral("Overwrite remote file ") + VisibleName(name) + u'?',
            QStringLiteral("YNA"))) {
        case mrYes:
            value = QStringLiteral("Overwrite");
            break;
        case mrAll:
            m_overwriteAll = true;
            value = QStringLiteral("Overwrite");
            break;
        default:
            value = QStringLiteral("Cancel");
            break;
        }
    }
}

// Returns false only when the data is not a local-file drag, which leaves the view's own drop
// handling in charge. True means the event was consumed. Drags are refused when no one is logged
// in or in a dialog. DragEnter and DragMove are only accepted; only Drop uploads.
bool TfrmFTPClient::RemoteDragOver(QObject *watched, QEvent *event)
{
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList paths;
    if (!TDragLocalFile::Read(drop->mimeData(), paths))
        return false; // desktop drops are the views' own
    if (!MFtp->LoggedIn() || m_dialogMode != WindowMode) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() != QEvent::Drop)
        return true;
    if (watched == MFtpTreeView1->viewport()) {
        // The node under the cursor wins; the selected node is used when the drop lands on empty
        // space.
        QTreeWidgetItem *node = MFtpTreeView1->itemAt(drop->position().toPoint());
        if (!node)
            node = MFtpTreeView1->currentItem();
        QTreeWidgetItem *root = node;
        while (root && root->parent())
            root = root->parent();
        // Only folders of the site this window is connected to.
        if (!node || root != MFtpTreeView1->SiteRoot())
            return true;
        UploadLocalFiles(paths, TMFtpTreeView::NodePath(node));
    } else {
        UploadLocalFiles(paths);
    }
    return true;
}

bool TfrmFTPClient::eventFilter(QObject *watched, QEvent *event)
{
    const bool listViewport = watched == MFtpListView1->ReportView()->viewport()
        || watched == MFtpListView1->IconView()->viewport();
    switch (event->type()) {
    case QEvent::KeyPress:
        if ((watched == MFtpListView1->ReportView() || watched == MFtpListView1->IconView())
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            tbRemoteDeleteClick();
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if ((listViewport || watched == MFtpTreeView1->viewport())
            && RemoteDragOver(watched, event))
            return true;
        break;
    case QEvent::MouseButtonPress:
        if (listViewport)
            m_pressedAt = static_cast<QMouseEvent *>(event)->position().toPoint();
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag starts only with the left button held and a movement of at least the platform
        // drag distance, measured as x + y.
        if (!listViewport || !(mouse->buttons() & Qt::LeftButton)
            || (mouse->position().toPoint() - m_pressedAt).manhattanLength()
                < QApplication::startDragDistance())
            break;
        const QStringList files = MFtpListView1->SelectedFiles();
        if (files.isEmpty() || !MFtp->LoggedIn())
            break;
        auto *drag = new QDrag(this);
        drag->setMimeData(TDragRemoteFiles::Create(files));
        // exec blocks until the drop ends. Returning true keeps the view from also acting on this
        // move.
        drag->exec(Qt::CopyAction);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qd
