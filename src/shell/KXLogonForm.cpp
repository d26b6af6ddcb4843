/*
 * Runs the logon dialog: the constructor wires the edits, radio buttons, buttons and history tree
 * to their handlers, then loads the saved layout and builds the tree. Every use goes through
 * execute, which fills the edits, clears the last logon's values and runs the dialog modally; each
 * showing refills the database list and chooses where the focus starts. A logon, typed or picked
 * from the tree, goes through DoLogon. It is then saved among the accounts at once or, without a
 * target, held until the caller reports success. Every close saves the accounts and the layout.
 */
#include "shell/KXLogonForm.h"

#include "classlib/Exception.h"
#include "classlib/IniFile.h"
#include "classlib/StateFileReport.h"
#include "oracle/ScreenServices.h"
#include "platform/ProgramDirectory.h"
#include "shell/AccountList.h"
#include "shell/HtmlHelp.h"
#include "shell/MRUList.h"
#include "shell/ToolWindowRegistry.h"
#include "shell/WindowServices.h"

#include "ui_KXLogonForm.h"

#include <QKeyEvent>
#include <QSet>
#include <QTreeWidgetItem>

#include <utility>

namespace qd {

namespace {

// The account-list group of database logons; every account call in the dialog names it.
const QString OraGroup = QStringLiteral("ORA");
// The one section of LogonForm.ini, holding the sort order and the dialog's geometry.
const QString StateSection = QStringLiteral("FormState");

// A user name as typed into an edit box, upper-cased as the server folds it: only outside
// double-quoted stretches, since a quoted name ("Scott") is taken as written. The caret stays
// where the user typed.
void keepUserNameCase(QLineEdit *edit)
{
    // Each quote flips the quoted state, so scott"Abc" becomes SCOTT"Abc": s, c, o, t, t are
    // raised, the first quote opens, Abc stays, the second closes.
    QString name = edit->text();
    bool quoted = false;
    for (QChar &c : name) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            c = c.toUpper();
    }
    // Nothing changed: setText is skipped, which would move the caret and emit textChanged once
    // more.
    if (name == edit->text())
        return;
    const int caret = edit->cursorPosition();
    edit->setText(name);
    edit->setCursorPosition(caret);
}

} // namespace

TKXLogonForm::TKXLogonForm(MainWindowInterface *main, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TKXLogonForm>())
    , m_main(main)
{
    m_ui->setupUi(this);
    SetHelpKeyword(this, QStringLiteral("logon_window"));
    // User names are upper case unless quoted; passwords keep their case, as the server
    // compares them.
    connect(m_ui->edt_username, &QLineEdit::textEdited, this,
        [this] { keepUserNameCase(m_ui->edt_username); });
    // textChanged also fires on setText, unlike textEdited, so values filled in by execute or the
    // tree update the Logon button as well.
    connect(m_ui->edt_username, &QLineEdit::textChanged, this, [this] { editChange(); });
    connect(m_ui->edt_password, &QLineEdit::textChanged, this, [this] { editChange(); });
    connect(m_ui->cb_instance, &QComboBox::editTextChanged, this, [this] { editChange(); });

    // Only the button turning on writes the mode, so m_connectMode follows whichever button ends
    // up checked, also when a picked record checks it.
    connect(m_ui->rbNormal, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_connectMode = QStringLiteral("NORMAL");
    });
    connect(m_ui->rbSysDBA, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_connectMode = QStringLiteral("SYSDBA");
    });
    connect(m_ui->rbSysOper, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_connectMode = QStringLiteral("SYSOPER");
    });
    // Fires as the button turns on and as it turns off, so the tree is regrouped for either sort
    // order.
    connect(m_ui->rbByInstance, &QRadioButton::toggled, this, [this] { RefreshLogonHistory(); });

    connect(m_ui->btn_newLogon, &QPushButton::clicked, this, [this] { btn_newLogonClick(); });
    connect(m_ui->btn_prevLogon, &QPushButton::clicked, this, [this] { btn_prevLogonClick(); });
    connect(m_ui->btnPrevDelete, &QPushButton::clicked, this, [this] { btnPrevDeleteClick(); });
    connect(m_ui->btnPrevClear, &QPushButton::clicked, this, [this] { btnPrevClearClick(); });
    // Cancel goes through done as well, so cancelling still saves the accounts and the layout.
    connect(m_ui->btn_prevCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btn_newCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->tvwPrevLogon, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current) { tvwPrevLogonChange(current); });
    connect(m_ui->tvwPrevLogon, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem *item) { tvwPrevLogonDblClick(item); });
    m_ui->tvwPrevLogon->installEventFilter(this);

    // Runs after the connections: a sort button checked by loadState regroups the tree through its
    // handler, and FormCreate rebuilds it anyway for when no toggle fires.
    FormCreate();
}

TKXLogonForm::~TKXLogonForm() = default;

QString TKXLogonForm::stateFileName()
{
    return ProgramDirectory::filePath(QStringLiteral("LogonForm.ini"));
}

void TKXLogonForm::FormCreate()
{
    m_reloadHistory = false;
    try {
        loadState();
    } catch (const Exception &) {
        // An unreadable layout file leaves the designed layout.
    }
    RefreshLogonHistory();
}

int TKXLogonForm::Execute(const QString &target, const QString &userName, const QString &password,
    const QString &database, const QString &mode, const QString &extra)
{
    return execute(target, userName, password, database, mode, extra, false);
}

int TKXLogonForm::ExecuteForFile(
    const QString &userName, const QString &database, const QString &mode, const QString &fileName)
{
    // The worksheet's target comes from the registry, and the password always starts empty.
    return execute(TToolWindowRegistry::Info(TToolWindowKind::Worksheet).LogonTarget, userName,
        QString(), database, mode, fileName, true);
}

int TKXLogonForm::execute(const QString &target, const QString &userName, const QString &password,
    const QString &database, const QString &mode, const QString &extra, bool extraIsFile)
{
    m_target = target;
    // A given name goes in as it stands: typing upper-cases, but a quoted name such as "Scott"
    // (a recent logon, a reopened file) names another user once upper-cased.
    m_ui->edt_username->setText(userName);
    m_ui->edt_password->setText(password);
    m_ui->cb_instance->setEditText(database);
    // The last logon's values and any pending logon are cleared first, so after a cancel UserName,
    // Password and Database are empty and nothing waits to be added.
    m_userName.clear();
    m_password.clear();
    m_database.clear();
    m_pendingLogon.reset();
    SetConnectMode(mode);
    m_extra = extra;
    m_extraIsFile = extraIsFile;
    // Only a target of a known kind sets the title; otherwise the title of the previous use stays.
    if (const auto kind = TToolWindowRegistry::KindOfLogonTarget(target))
        setWindowTitle(TToolWindowRegistry::Info(*kind).LogonCaption);
    return exec();
}

void TKXLogonForm::SetConnectMode(const QString &mode)
{
    const QString upper = mode.toUpper();
    if (upper == u"SYSDBA") {
        m_ui->rbSysDBA->setChecked(true);
        m_connectMode = QStringLiteral("SYSDBA");
    } else if (upper == u"SYSOPER") {
        m_ui->rbSysOper->setChecked(true);
        m_connectMode = QStringLiteral("SYSOPER");
    } else {
        m_ui->rbNormal->setChecked(true);
        m_connectMode = QStringLiteral("NORMAL");
    }
}

void TKXLogonForm::DoLogon(const QString &target, QWidget *owner, const QString &database,
    const QString &userName, const QString &password, const QString &mode, const QString &extra,
    bool extraIsFile)
{
    // Stored before the target test, so with an empty target the caller reads them through
    // UserName, Password and Database and logs on itself.
    m_database = database;
    m_userName = userName;
    m_password = password;
    if (target.isEmpty())
        return;

    // Only the database is upper-cased here; the user name goes in as typed and the password
    // unchanged.
    const TLogonValues logon { database.toUpper(), userName, password, mode };
    // A target no window answers to opens nothing; the logon is still recorded.
    const auto kind = TToolWindowRegistry::KindOfLogonTarget(target);
    QWidget *window = nullptr;
    // Only a worksheet opens extra as a file; any other known kind gets extra through Create
    // whatever extraIsFile says.
    if (kind == TToolWindowKind::Worksheet && extraIsFile)
        window = toolWindows().CreateWorksheet(owner, logon, extra, true);
    else if (kind)
        window = toolWindows().Create(*kind, owner, logon, extra);
    if (window && m_main)
        m_main->AddMdiChild(window);

    if (m_main) {
        TMRUList &recent = m_main->RecentLogons();
        try {
            // The key joins target, user and database: "SQL", SCOTT and ORCL give
            // "SQL-SCOTT@ORCL".
            recent.Add(TMRUKind::Logon, target + u'-' + userName + u'@' + database, target,
                QString(), QString(), userName, database, mode, true);
        } catch (const Exception &e) {
            // The logon itself succeeded: a recent list that cannot be saved is told once,
            // never reported as a failed logon.
            ReportStateFileOnce(recent.FileName(), e.Message());
        }
    }
}

bool TKXLogonForm::AddLogonToHistory(
    const QString &userName, const QString &password, const QString &database)
{
    if (!m_main)
        return false;
    // Upper-casing the database puts "orcl" and "ORCL" under one server node of the tree.
    const int index = m_main->AccountList().AddAccount(
        OraGroup, userName, password, database.toUpper(), modeCharacter());
    RefreshLogonHistory();
    // A negative index means the account list did not take the account.
    return index >= 0;
}

QString TKXLogonForm::modeCharacter() const
{
    if (m_ui->rbNormal->isChecked())
        return QStringLiteral("N");
    if (m_ui->rbSysDBA->isChecked())
        return QStringLiteral("D");
    if (m_ui->rbSysOper->isChecked())
        return QStringLiteral("O");
    // No button checked gives a blank letter, which setModeFromCharacter reads as NORMAL.
    return QStringLiteral(" ");
}

void TKXLogonForm::setModeFromCharacter(const QString &character)
{
    if (character == u"D")
        m_ui->rbSysDBA->setChecked(true);
    else if (character == u"O")
        m_ui->rbSysOper->setChecked(true);
    else
        m_ui->rbNormal->setChecked(true);
}

int TKXLogonForm::accountIndexOf(const QTreeWidgetItem *item)
{
    if (!item)
        return -1;
    bool ok = false;
    // Top nodes store -1; a child's value is its index in the group, and a missing or non-numeric
    // value also gives -1.
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    return ok ? index : -1;
}

void TKXLogonForm::RefreshLogonHistory()
{
    QTreeWidget *tree = m_ui->tvwPrevLogon;
    // Expanded top nodes are remembered by text, since clear() deletes the items; after the
    // rebuild a node with the same text opens again, so a change of grouping keeps open only names
    // found in both.
    QSet<QString> expanded;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->isExpanded())
            expanded.insert(tree->topLevelItem(i)->text(0));
    }
    tree->setUpdatesEnabled(false);
    tree->clear();
    if (m_main) {
        const TAccountList &accounts = m_main->AccountList();
        const bool byInstance = m_ui->rbByInstance->isChecked();
        QHash<QString, QTreeWidgetItem *> tops;
        for (int i = 0; i < accounts.GetCount(OraGroup); ++i) {
            TAccountRec rec;
            accounts.GetAccount(OraGroup, i, rec);
            const QString topText = byInstance ? rec.Server : rec.Username;
            const QString childText = byInstance ? rec.Username : rec.Server;
            // A reference into the hash: the first record of a top text creates its node, and the
            // next ones add to it. By instance, SCOTT@ORCL and HR@ORCL give one ORCL node with two
            // children.
            QTreeWidgetItem *&top = tops[topText];
            if (!top) {
                top = new QTreeWidgetItem(tree, QStringList { topText });
                top->setData(0, Qt::UserRole, -1);
            }
            auto *child = new QTreeWidgetItem(top, QStringList { childText });
            // The child keeps the account index i, which accountIndexOf reads back; every change
            // to the list here is followed by a rebuild, so the indices match.
            child->setData(0, Qt::UserRole, i);
        }
    }
    // Sorting moves the items together with their stored indices, so the mapping to the list
    // survives.
    tree->sortItems(0, Qt::AscendingOrder);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (expanded.contains(tree->topLevelItem(i)->text(0)))
            tree->topLevelItem(i)->setExpanded(true);
    }
    tree->setUpdatesEnabled(true);
}

void TKXLogonForm::ClearLogonHistory()
{
    if (m_main)
        m_main->AccountList().DeleteGroup(OraGroup);
    m_ui->tvwPrevLogon->clear();
}

void TKXLogonForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TKXLogonForm::FormShow()
{
    m_ui->chkDoNotLogSession->setChecked(false);
    if (m_main) {
        // Refilling the items must not lose the database the caller put in.
        const QString database = m_ui->cb_instance->currentText();
        m_ui->cb_instance->clear();
        QStringList aliases = m_main->AliasList();
        aliases.sort(Qt::CaseInsensitive);
        m_ui->cb_instance->addItems(aliases);
        m_ui->cb_instance->setEditText(database);
        // Once per run: the list stays as it is until the program starts again.
        static QStringList told;
        QStringList news;
        for (const QString &warning : m_main->AliasWarnings()) {
            if (!told.contains(warning))
                news << warning;
        }
        if (!news.isEmpty()) {
            told += news;
            ScreenMessage(mkWarning,
                QStringLiteral("The list of databases may lack some:\n") + news.join(u'\n'));
        }

        // The accounts are reloaded from the account file only when security is on and the reload
        // flag is set; a failed load is shown, and the tree is rebuilt from whatever the list
        // holds.
        if (m_main->SecurityActive() && m_reloadHistory) {
            try {
                m_main->AccountList().LoadAccounts(m_main->AccountFileName());
            } catch (...) {
                ShowCurrentException();
            }
            RefreshLogonHistory();
        }
    }

    const QString user = m_ui->edt_username->text();
    const QString password = m_ui->edt_password->text();
    const QString database = m_ui->cb_instance->currentText();
    // The focus starts at the first empty field: a filled user and an empty password focus the
    // password edit. All three empty starts in the history tree when accounts exist, else in the
    // user name.
    if (user.isEmpty() && password.isEmpty() && database.isEmpty()) {
        if (m_main && m_main->AccountList().GetCount(OraGroup) > 0) {
            m_ui->btn_prevLogon->setEnabled(true);
            m_ui->tvwPrevLogon->setFocus();
        } else {
            m_ui->btn_prevLogon->setEnabled(false);
            m_ui->edt_username->setFocus();
        }
    } else if (user.isEmpty()) {
        m_ui->edt_username->setFocus();
    } else if (password.isEmpty()) {
        m_ui->edt_password->setFocus();
    } else if (database.isEmpty()) {
        m_ui->cb_instance->setFocus();
    } else {
        // All filled: the Logon button is enabled and focused, so Enter logs straight on.
        m_ui->btn_newLogon->setEnabled(true);
        m_ui->btn_newLogon->setFocus();
    }
}

void TKXLogonForm::done(int result)
{
    // Every close, accept or reject, passes here first, so the accounts and layout are saved while
    // the dialog is still shown.
    FormClose();
    QDialog::done(result);
}

void TKXLogonForm::FormClose()
{
    // Accounts are written only while security is on; a failure is shown and the layout is still
    // saved.
    if (m_main && m_main->SecurityActive()) {
        try {
            m_main->AccountList().SaveAccounts(m_main->AccountFileName());
        } catch (...) {
            ShowCurrentException();
        }
    }
    try {
        saveState();
    } catch (const EStateFileRefused &) {
        // The layout file's fault was told when it was read.
    } catch (const Exception &e) {
        // The layout is a convenience: a read-only program directory must not stop the logon,
        // and is told once.
        ReportStateFileOnce(stateFileName(), e.Message());
    }
}

void TKXLogonForm::loadState()
{
    const TIniFile ini(stateFileName());
    const QString sort
        = ini.ReadString(StateSection, QStringLiteral("Sort"), QStringLiteral("instance"));
    // A missing key gives "instance"; any value other than "instance", in any case, sorts by user
    // name.
    if (sort.toLower() == u"instance")
        m_ui->rbByInstance->setChecked(true);
    else
        m_ui->rbByUsername->setChecked(true);
    QRect geometry = this->geometry();
    const int height = ini.ReadInteger(StateSection, QStringLiteral("Height"), 0);
    const int width = ini.ReadInteger(StateSection, QStringLiteral("Width"), 0);
    const int top = ini.ReadInteger(StateSection, QStringLiteral("Top"), 0);
    const int left = ini.ReadInteger(StateSection, QStringLiteral("Left"), 0);
    // Zero or negative sizes, which missing keys give, keep the designed size.
    if (height > 0)
        geometry.setHeight(height);
    if (width > 0)
        geometry.setWidth(width);
    resize(geometry.size());
    // A coordinate is used only when positive: Top 120 and Left 0 give move(x(), 120), keeping the
    // current x.
    if (top > 0 || left > 0)
        move(left > 0 ? left : x(), top > 0 ? top : y());
}

void TKXLogonForm::saveState() const
{
    TIniFile ini(stateFileName());
    // All five keys go in one update; on an exception it is cancelled and rethrown for FormClose
    // to report.
    ini.beginUpdate();
    try {
        ini.WriteString(StateSection, QStringLiteral("Sort"),
            m_ui->rbByInstance->isChecked() ? QStringLiteral("instance")
                                            : QStringLiteral("username"));
        ini.WriteInteger(StateSection, QStringLiteral("Height"), height());
        ini.WriteInteger(StateSection, QStringLiteral("Width"), width());
        ini.WriteInteger(StateSection, QStringLiteral("Top"), y());
        ini.WriteInteger(StateSection, QStringLiteral("Left"), x());
    } catch (...) {
        ini.cancelUpdate();
        throw;
    }
    ini.endUpdate();
}

void TKXLogonForm::editChange()
{
    m_ui->btn_newLogon->setEnabled(!m_ui->edt_username->text().isEmpty()
        && !m_ui->edt_password->text().isEmpty() && !m_ui->cb_instance->currentText().isEmpty());
}

void TKXLogonForm::btn_newLogonClick()
{
    const QString user = m_ui->edt_username->text();
    const QString password = m_ui->edt_password->text();
    const QString database = m_ui->cb_instance->currentText();
    // The same three-field test as editChange; the dialog stays open when a field is empty.
    if (user.isEmpty() || password.isEmpty() || database.isEmpty())
        return;
    // A throw from DoLogon (a failed logon or window) leaves the history and the pending logon as
    // they are.
    try {
        DoLogon(m_target, m_main ? m_main->MainWidget() : nullptr, database, user, password,
            m_connectMode, m_extra, m_extraIsFile);
    } catch (...) {
        // The dialog stays open with its values, so the user can correct them.
        ShowCurrentException();
        return;
    }
    // With the box checked, nothing is saved now or held pending.
    if (!m_ui->chkDoNotLogSession->isChecked()) {
        // Without a target nothing has logged on yet: the caller does so after the dialog has
        // closed and tells when it succeeded.
        if (m_target.isEmpty())
            m_pendingLogon = PendingLogon { user, password, database, modeCharacter() };
        else
            AddLogonToHistory(user, password, database);
    }
    // accept goes through done, which saves the account list, with the entry just added, when
    // security is on.
    accept();
}

void TKXLogonForm::AddPendingLogonToHistory()
{
    if (!m_pendingLogon || !m_main)
        return;
    // std::exchange empties the slot before the add, so a second call finds nothing and returns.
    const PendingLogon logon = *std::exchange(m_pendingLogon, std::nullopt);
    // Mode is the letter kept when the dialog closed, not the buttons' present state.
    m_main->AccountList().AddAccount(
        OraGroup, logon.UserName, logon.Password, logon.Database.toUpper(), logon.Mode);
    RefreshLogonHistory();
    // The dialog has closed already, which is when the list is saved otherwise.
    if (m_main->SecurityActive()) {
        try {
            m_main->AccountList().SaveAccounts(m_main->AccountFileName());
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void TKXLogonForm::logonFromAccount(int index)
{
    // Callers have checked m_main. The record gives the database, user and password; the mode is
    // m_connectMode from the checked button, not the record's letter.
    TAccountRec rec;
    try {
        m_main->AccountList().GetAccount(OraGroup, index, rec);
        DoLogon(m_target, m_main->MainWidget(), rec.Server, rec.Username, rec.Password,
            m_connectMode, m_extra, m_extraIsFile);
    } catch (...) {
        ShowCurrentException();
        return;
    }
    accept();
}

void TKXLogonForm::btn_prevLogonClick()
{
    const int index = accountIndexOf(m_ui->tvwPrevLogon->currentItem());
    if (index < 0 || !m_main)
        return;
    logonFromAccount(index);
}

void TKXLogonForm::tvwPrevLogonDblClick(QTreeWidgetItem *item)
{
    const int index = accountIndexOf(item);
    if (index < 0 || !m_main)
        return;
    TAccountRec rec;
    try {
        m_main->AccountList().GetAccount(OraGroup, index, rec);
    } catch (...) {
        ShowCurrentException();
        return;
    }
    // A double-click checks the record's mode first, through the toggled handlers, so
    // logonFromAccount uses it.
    setModeFromCharacter(rec.Mode);
    logonFromAccount(index);
}

void TKXLogonForm::tvwPrevLogonChange(QTreeWidgetItem *current)
{
    const int index = accountIndexOf(current);
    if (index < 0 || !m_main)
        return;
    TAccountRec rec;
    try {
        m_main->AccountList().GetAccount(OraGroup, index, rec);
    } catch (...) {
        return; // the tree is rebuilt from the list; a stale node has nothing to show
    }
    m_ui->edt_username->setText(rec.Username);
    m_ui->cb_instance->setEditText(rec.Server);
    m_ui->edt_password->setText(rec.Password);
    // Enabled even when the record has no password; btn_newLogonClick still refuses an empty
    // field.
    m_ui->btn_newLogon->setEnabled(true);
    setModeFromCharacter(rec.Mode);
}

void TKXLogonForm::btnPrevDeleteClick()
{
    const int index = accountIndexOf(m_ui->tvwPrevLogon->currentItem());
    if (index < 0 || !m_main)
        return;
    if (ScreenConfirm(
            QStringLiteral("Delete the current Logon History entry?"), QStringLiteral("YN"))
        != mrYes)
        return;
    // The tree is rebuilt because its child nodes hold list indices.
    m_main->AccountList().Delete(OraGroup, index);
    RefreshLogonHistory();
}

void TKXLogonForm::btnPrevClearClick()
{
    if (ScreenConfirm(QStringLiteral("Clear the Logon History?"), QStringLiteral("YN")) != mrYes)
        return;
    // Clears the list in memory; the file follows on closing when security is on.
    ClearLogonHistory();
}

bool TKXLogonForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->tvwPrevLogon && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter picks the selected logon; on a database or user node it does nothing
            // (and does not fall through to the default button).
            btn_prevLogonClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qd
