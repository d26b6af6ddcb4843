/*
 * Builds three small dialogs of the FTP tool. The simple connect dialog fills its fields from the
 * component it was given, writes them back and starts the connection on Connect. The confirm
 * dialog turns its three buttons into modal results, so the caller reads the answer from the exec
 * result. The banner dialog shows the lines it was given read-only and deletes itself when closed.
 */
#include "tools/ftp/FtpSmallForms.h"

#include "ftp/Ftp.h"
#include "ftp/FtpUtils.h"
#include "oracle/ScreenServices.h"
#include "tools/ftp/FtpConnectForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qd {

TfrmFTPConnectSimple::TfrmFTPConnectSimple(QWidget *owner, TMFtp *ftp)
    : QDialog(owner)
    , m_ftp(ftp)
{
    setWindowTitle(QStringLiteral("Connect to ..."));
    // With no component the fields start empty and Active mode is checked; btnConnectClick then
    // returns at once, so the dialog can only be cancelled.
    edtServer = new QLineEdit(ftp ? ftp->Server() : QString());
    edtUsername = new QLineEdit(ftp ? ftp->Username : QString());
    edtPassword = new QLineEdit(ftp ? ftp->Password : QString());
    // The limits are taken from the full connect form, so both forms accept the same lengths.
    edtServer->setMaxLength(TfrmFTPConnect::MaxServerLength);
    edtUsername->setMaxLength(TfrmFTPConnect::MaxNameLength);
    edtPassword->setMaxLength(TfrmFTPConnect::MaxNameLength);
    edtPassword->setEchoMode(QLineEdit::Password);
    rbActive = new QRadioButton(QStringLiteral("Active Mode"));
    rbPassive = new QRadioButton(QStringLiteral("Passive Mode"));
    (ftp && ftp->Passive ? rbPassive : rbActive)->setChecked(true);
    btnConnect = new QPushButton(QStringLiteral("&Connect"));
    btnConnect->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("C&ancel"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Server:"), edtServer);
    fields->addRow(QStringLiteral("User Name:"), edtUsername);
    fields->addRow(QStringLiteral("Password:"), edtPassword);
    auto *modes = new QHBoxLayout;
    modes->addWidget(rbActive);
    modes->addWidget(rbPassive);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(modes);
    layout->addLayout(buttons);

    // Connect stays disabled while the server text is blank or only whitespace; the call below
    // sets the state for the initial text, which textChanged does not report.
    auto enable = [this] { btnConnect->setEnabled(!edtServer->text().trimmed().isEmpty()); };
    connect(edtServer, &QLineEdit::textChanged, this, enable);
    enable();
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFTPConnectSimple::btnConnectClick()
{
    // The blank check is repeated because the method is public and can run without the button.
    if (edtServer->text().trimmed().isEmpty() || !m_ftp)
        return;
    // When UseServerText returns false, nothing else of the component is changed and the dialog
    // stays open.
    if (!UseServerText(m_ftp, edtServer->text()))
        return;
    // Mode and credentials are set before Connect so the connection uses them; accept follows the
    // Connect call whatever it does.
    m_ftp->Passive = rbPassive->isChecked();
    m_ftp->Username = edtUsername->text();
    m_ftp->Password = edtPassword->text();
    m_ftp->Connect();
    accept();
}

TfrmFTPConfirm::TfrmFTPConfirm(QWidget *owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Confirm"));
    auto *image = new QLabel;
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lblQuestion = new QLabel;
    lblQuestion->setTextFormat(Qt::PlainText); // it names a remote file
    lblQuestion->setWordWrap(true);
    btnResume = new QPushButton(QStringLiteral("&Resume"));
    btnOverwrite = new QPushButton(QStringLiteral("&Overwrite"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    auto *top = new QHBoxLayout;
    top->addWidget(image, 0, Qt::AlignTop);
    top->addWidget(lblQuestion, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // No button is made default or auto-default, so Enter presses none of them and an answer needs
    // a deliberate click.
    for (QPushButton *button : { btnResume, btnOverwrite, btnCancel }) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Resume, Overwrite and Cancel end the dialog with mrRetry, mrOk and mrCancel as its result.
    connect(btnResume, &QPushButton::clicked, this, [this] { done(mrRetry); });
    connect(btnOverwrite, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Escape and the title bar's close call reject; ending with mrCancel instead of QDialog::Rejected
// gives callers a single value for cancelling.
void TfrmFTPConfirm::reject()
{
    done(mrCancel);
}

TfrmFTPBanner::TfrmFTPBanner(QWidget *owner, const QStringList &lines)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("FTP Banner"));
    // The dialog deletes itself when closed, so its owner need not keep or free it.
    setAttribute(Qt::WA_DeleteOnClose);
    Banner = new QPlainTextEdit;
    Banner->setReadOnly(true);
    // The lines are joined with newlines and set as plain text, so nothing the server sent is read
    // as markup.
    Banner->setPlainText(lines.join(u'\n'));
    btnClose = new QPushButton(QStringLiteral("&Close"));
    btnClose->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Banner);
    layout->addLayout(buttons);
    resize(480, 300);
    // Close goes through close, which with WA_DeleteOnClose also deletes the dialog.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

} // namespace qd
