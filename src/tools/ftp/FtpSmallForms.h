#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qd {

class TMFtp;

// The connect form used when no account list is at hand: server, user and password of the
// component, and its mode.
class TfrmFTPConnectSimple : public QDialog {
public:
    TfrmFTPConnectSimple(QWidget *owner, TMFtp *ftp);

    void btnConnectClick();

    QLineEdit *edtServer = nullptr;
    QLineEdit *edtUsername = nullptr;
    QLineEdit *edtPassword = nullptr;
    QRadioButton *rbActive = nullptr;
    QRadioButton *rbPassive = nullptr;
    QPushButton *btnConnect = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TMFtp *m_ftp;
};

// The overwrite question of a download whose local file exists. The modal result is the
// answer: mrRetry to resume, mrOk to overwrite, mrCancel.
class TfrmFTPConfirm : public QDialog {
public:
    explicit TfrmFTPConfirm(QWidget *owner = nullptr);

    QLabel *lblQuestion = nullptr;
    QPushButton *btnResume = nullptr;
    QPushButton *btnOverwrite = nullptr;
    QPushButton *btnCancel = nullptr;

    void reject() override;
};

// A multi-line server reply (the welcome message), shown as plain text beside the window that
// received it; it frees itself when closed.
class TfrmFTPBanner : public QDialog {
public:
    TfrmFTPBanner(QWidget *owner, const QStringList &lines);

    QPlainTextEdit *Banner = nullptr;
    QPushButton *btnClose = nullptr;
};

} // namespace qd
