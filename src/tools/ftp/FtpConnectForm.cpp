/*
 * A logon dialog that lists saved accounts from one account-list group in a tree, grouped by
 * server or by username, next to fields for a new connection. Setup must be called before the
 * dialog is shown, because it supplies the component and the account list and fills the tree. Both
 * logon paths validate the server text, set the mode and credentials on the component, call
 * Connect and close as accepted. Only a new logon adds an account. Every close goes through done,
 * which writes the list to its file only while security is active.
 */
#include "tools/ftp/FtpConnectForm.h"

#include "ftp/Ftp.h"
#include "ftp/FtpUtils.h"
#include "oracle/ScreenServices.h"
#include "shell/AccountList.h"
#include "shell/WindowServices.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qd {

namespace {

// Tree items store an account's index within the group in this role; grouping nodes store -1.
constexpr int AccountRole = Qt::UserRole;

QString group()
{
    return QLatin1String(TfrmFTPConnect::Group);
}

} // namespace

TfrmFTPConnect::TfrmFTPConnect(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("FTP Logon"));
    // SecurityActive is a replaceable function member. The default asks the main window and gives
    // false when there is none.
    SecurityActive = [] {
        MainWindowInterface *main = mainWindow();
        return main && main->SecurityActive();
    };
    BuildLayout();
}

void TfrmFTPConnect::BuildLayout()
{
    auto *accountsBox = new QGroupBox(QStringLiteral("FTP Account List"));
    tvwPrevLogon = new QTreeWidget;
    tvwPrevLogon->setObjectName(QStringLiteral("tvwPrevLogon"));
    tvwPrevLogon->setHeaderHidden(true);
    tvwPrevLogon->setSortingEnabled(false);
    rbByLocation = new QRadioButton(QStringLiteral("By Location"));
    rbByUsername = new QRadioButton(QStringLiteral("By Username"));
    rbByLocation->setChecked(true);
    btn_prevLogon = new QPushButton(QStringLiteral("Logon"));
    btnPrevDelete = new QPushButton(QStringLiteral("Delete"));
    btnPrevClear = new QPushButton(QStringLiteral("Clear"));
    btnPrevClose = new QPushButton(QStringLiteral("Close"));
    auto *grouping = new QHBoxLayout;
    grouping->addWidget(rbByLocation);
    grouping->addWidget(rbByUsername);
    auto *prevButtons = new QHBoxLayout;
    for (QPushButton *button : { btn_prevLogon, btnPrevDelete, btnPrevClear, btnPrevClose }) {
        button->setAutoDefault(false);
        prevButtons->addWidget(button);
    }
    auto *left = new QVBoxLayout(accountsBox);
    left->addWidget(tvwPrevLogon);
    left->addLayout(grouping);
    left->addLayout(prevButtons);

    auto *newBox = new QGroupBox(QStringLiteral("New Connection"));
    edt_username = new QLineEdit;
    edt_password = new QLineEdit;
    edt_Server = new QLineEdit;
    // The same limits are applied again with left() when an account is added.
    edt_username->setMaxLength(MaxNameLength);
    edt_password->setMaxLength(MaxNameLength);
    edt_Server->setMaxLength(MaxServerLength);
    edt_password->setEchoMode(QLineEdit::Password);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Username"), edt_username);
    fields->addRow(QStringLiteral("Password"), edt_password);
    fields->addRow(QStringLiteral("Server"), edt_Server);
    auto *modeBox = new QGroupBox(QStringLiteral("Mode"));
    rbPassive = new QRadioButton(QStringLiteral("Passive Mode"));
    rbActive = new QRadioButton(QStringLiteral("Active Mode"));
    auto *modes = new QVBoxLayout(modeBox);
    modes->addWidget(rbPassive);
    modes->addWidget(rbActive);
    btn_newLogon = new QPushButton(QStringLiteral("Logon"));
    btn_newLogon->setToolTip(QStringLiteral("Logon with new Account"));
    btn_newLogon->setEnabled(false);
    btn_newCancel = new QPushButton(QStringLiteral("Close"));
    btn_newCancel->setToolTip(QStringLiteral("Close logon form"));
    chkDoNotSave = new QCheckBox(QStringLiteral("Do not save this connection"));
    auto *newButtons = new QHBoxLayout;
    newButtons->addWidget(btn_newLogon);
    newButtons->addWidget(btn_newCancel);
    auto *right = new QVBoxLayout(newBox);
    right->addLayout(fields);
    right->addWidget(modeBox);
    right->addWidget(chkDoNotSave);
    right->addStretch();
    right->addLayout(newButtons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(accountsBox, 1);
    layout->addWidget(newBox, 1);

    // Toggling either exclusive radio button also toggles By Location, so this one connection
    // rebuilds the tree for both choices.
    connect(rbByLocation, &QRadioButton::toggled, this, [this] { FillTree(); });
    connect(tvwPrevLogon, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *node) { NodeSelected(node); });
    connect(tvwPrevLogon, &QTreeWidget::itemActivated, this, [this] { btn_prevLogonClick(); });
    connect(btn_prevLogon, &QPushButton::clicked, this, [this] { btn_prevLogonClick(); });
    connect(btnPrevDelete, &QPushButton::clicked, this, [this] { btnPrevDeleteClick(); });
    connect(btnPrevClear, &QPushButton::clicked, this, [this] { btnPrevClearClick(); });
    connect(btnPrevClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_newLogon, &QPushButton::clicked, this, [this] { btn_newLogonClick(); });
    connect(btn_newCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit *edit : { edt_username, edt_password, edt_Server })
        connect(edit, &QLineEdit::textChanged, this, [this] { FieldsChanged(); });
}

void TfrmFTPConnect::Setup(TMFtp *ftp, TAccountList *accounts, const QString &accountFile)
{
    m_ftp = ftp;
    m_accounts = accounts;
    m_accountFile = accountFile;
    if (ftp && ftp->Passive)
        rbPassive->setChecked(true);
    else
        rbActive->setChecked(true);
    FillTree();
}

// Rebuilds the tree and re-expands grouping nodes by their text. By location, the accounts (alice,
// A), (bob, A), (carol, B) give node A holding alice and bob, then node B holding carol. Top nodes
// appear in the order each key is first seen.
void TfrmFTPConnect::FillTree()
{
    QSet<QString> expanded;
    for (int i = 0; i < tvwPrevLogon->topLevelItemCount(); ++i)
        if (tvwPrevLogon->topLevelItem(i)->isExpanded())
            expanded.insert(tvwPrevLogon->topLevelItem(i)->text(0));
    tvwPrevLogon->clear();
    if (!m_accounts)
        return;
    const bool byLocation = rbByLocation->isChecked();
    QHash<QString, QTreeWidgetItem *> tops;
    const int count = m_accounts->GetCount(group());
    for (int i = 0; i < count; ++i) {
        TAccountRec rec;
        m_accounts->GetAccount(group(), i, rec);
        const QString top = byLocation ? rec.Server : rec.Username;
        // operator[] inserts a null pointer for a key not yet seen, and that null marks the first
        // account under it.
        QTreeWidgetItem *&parent = tops[top];
        if (!parent) {
            parent = new QTreeWidgetItem(tvwPrevLogon, QStringList { top });
            parent->setData(0, AccountRole, -1);
        }
        auto *child
            = new QTreeWidgetItem(parent, QStringList { byLocation ? rec.Username : rec.Server });
        child->setData(0, AccountRole, i);
    }
    for (QTreeWidgetItem *top : std::as_const(tops))
        if (expanded.contains(top->text(0)))
            top->setExpanded(true);
}

// Only child nodes count; grouping nodes give false. The stored index is checked against the
// current count in case the list changed after the tree was filled.
bool TfrmFTPConnect::SavedAccountSelected(int &index) const
{
    QTreeWidgetItem *node = tvwPrevLogon->currentItem();
    if (!node || !node->parent() || !m_accounts)
        return false;
    index = node->data(0, AccountRole).toInt();
    return index >= 0 && index < m_accounts->GetCount(group());
}

// Filling the fields fires textChanged, which lets FieldsChanged enable the new-logon button. Any
// mode other than "P" selects active.
void TfrmFTPConnect::NodeSelected(QTreeWidgetItem *node)
{
    int index = -1;
    if (!node || !SavedAccountSelected(index))
        return;
    TAccountRec rec;
    m_accounts->GetAccount(group(), index, rec);
    edt_username->setText(rec.Username);
    edt_Server->setText(rec.Server);
    edt_password->setText(rec.Password);
    btn_prevLogon->setEnabled(true);
    if (rec.Mode == QLatin1String("P"))
        rbPassive->setChecked(true);
    else
        rbActive->setChecked(true);
}

void TfrmFTPConnect::FieldsChanged()
{
    btn_newLogon->setEnabled(!edt_username->text().isEmpty() && !edt_password->text().isEmpty()
        && !edt_Server->text().isEmpty());
}

// Gives " " only when neither mode is checked, which Setup prevents by always checking one.
QString TfrmFTPConnect::ModeLetter() const
{
    if (rbActive->isChecked())
        return QStringLiteral("A");
    if (rbPassive->isChecked())
        return QStringLiteral("P");
    return QStringLiteral(" ");
}

// On failure it shows an error and leaves the component untouched. A port of 0, meaning none was
// given, becomes 21: "host" uses 21, and "host:2121" uses 2121.
bool UseServerText(TMFtp *ftp, const QString &text)
{
    QString host;
    quint16 port = 0;
    if (!SplitServerText(text, host, port)) {
        ScreenMessage(mkError,
            QStringLiteral("\"%1\" is no server: give a host name or address, and after a colon a "
                           "port from 1 to 65535 (an IPv6 address in brackets).")
                .arg(text.trimmed()));
        return false;
    }
    ftp->SetServer(host);
    ftp->SetPortValue(port != 0 ? port : 21);
    return true;
}

// Connects first and saves the account afterward, storing the server upper-cased and the name and
// password cut to MaxNameLength. done(Accepted) then writes the file.
void TfrmFTPConnect::btn_newLogonClick()
{
    const QString user = edt_username->text();
    const QString password = edt_password->text();
    const QString server = edt_Server->text();
    if (user.isEmpty() || password.isEmpty() || server.isEmpty() || !m_ftp)
        return;
    if (!UseServerText(m_ftp, server))
        return;
    m_ftp->Passive = rbPassive->isChecked();
    m_ftp->Username = user;
    m_ftp->Password = password;
    m_ftp->Connect();
    if (!chkDoNotSave->isChecked() && m_accounts) {
        m_accounts->AddAccount(group(), user.left(MaxNameLength), password.left(MaxNameLength),
            server.toUpper(), ModeLetter());
        FillTree();
    }
    done(Accepted);
}

// The credentials come from the saved record, but the mode comes from the radio buttons.
// NodeSelected set them from the record, and the user may have changed them since.
void TfrmFTPConnect::btn_prevLogonClick()
{
    int index = -1;
    if (!SavedAccountSelected(index) || !m_ftp)
        return;
    TAccountRec rec;
    m_accounts->GetAccount(group(), index, rec);
    if (!UseServerText(m_ftp, rec.Server))
        return;
    m_ftp->Passive = rbPassive->isChecked();
    m_ftp->Username = rec.Username;
    m_ftp->Password = rec.Password;
    m_ftp->Connect();
    done(Accepted);
}

// "OC" offers OK and Cancel, and only OK deletes. The tree is refilled because the stored indices
// of later accounts no longer match.
void TfrmFTPConnect::btnPrevDeleteClick()
{
    int index = -1;
    if (!SavedAccountSelected(index))
        return;
    if (ScreenConfirm(QStringLiteral("Delete the current FTP Account entry?"), QStringLiteral("OC"))
        != mrOk)
        return;
    m_accounts->Delete(group(), index);
    FillTree();
}

// Removes every account in the group after an OK.
void TfrmFTPConnect::btnPrevClearClick()
{
    if (!m_accounts)
        return;
    if (ScreenConfirm(QStringLiteral("Clear the FTP Account List?"), QStringLiteral("OC")) != mrOk)
        return;
    m_accounts->DeleteGroup(group());
    tvwPrevLogon->clear();
}

// Each show unchecks "Do not save". If any field is filled, focus goes to the first empty field,
// or to the logon button when all are filled. Otherwise it goes to the saved list when there is
// one, or else to the username field.
void TfrmFTPConnect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    chkDoNotSave->setChecked(false);
    const bool anyFilled = !edt_username->text().isEmpty() || !edt_password->text().isEmpty()
        || !edt_Server->text().isEmpty();
    if (anyFilled) {
        for (QLineEdit *edit : { edt_username, edt_password, edt_Server })
            if (edit->text().isEmpty()) {
                edit->setFocus();
                return;
            }
        btn_newLogon->setFocus();
        return;
    }
    const bool saved = m_accounts && m_accounts->GetCount(group()) > 0;
    btn_prevLogon->setEnabled(saved);
    if (saved)
        tvwPrevLogon->setFocus();
    else
        edt_username->setFocus();
}

// QDialog::reject calls done too, so deletions and clears made before Close are written as well.
// An exception from the save is shown, and the dialog still closes.
void TfrmFTPConnect::done(int result)
{
    // The file is written enciphered under the security password only: without one, saving
    // would replace the user's accounts with an unprotected list.
    if (m_accounts && !m_accountFile.isEmpty() && SecurityActive && SecurityActive()) {
        try {
            m_accounts->SaveAccounts(m_accountFile);
        } catch (...) {
            ShowCurrentException();
        }
    }
    QDialog::done(result);
}

} // namespace qd
