/*
 * Builds a window that changes one user's password on several database instances and runs the
 * change on a background TPasswordThread while the window stays usable. Edits and the alias
 * selection enable Change; a click checks the input, hands the window's own session, the three
 * texts and the picked instances to a new thread, and switches the controls to their run state.
 * The thread's log lines come back through AddLogLine, and its job's finished signal restores the
 * controls and frees the thread. Cancel stops a run; closing asks first, cancels, waits for the
 * thread and logs the session off.
 */
#include "shell/QDChangePassword.h"

#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/HtmlHelp.h"
#include "shell/PasswordThread.h"
#include "shell/WindowServices.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

namespace qd {

namespace {

// Turns what is typed into capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Changes the text in place and always accepts it, so any text can be typed and is held in
    // capitals: "orcl" is stored as "ORCL".
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// The validator is created with the edit as its parent, so it is deleted with the edit.
QLineEdit *newEdit(QWidget *parent, const QString &name, bool capitals, bool password)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (capitals)
        edit->setValidator(new UpperCaseValidator(edit));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

// Every widget gets this window as its parent, so Qt deletes it with the window; the session alone
// is held by the unique_ptr.
TQDChangePassword::TQDChangePassword(MainWindowInterface *main, QWidget *parent)
    : QWidget(parent)
    // Passwords keep the case they are typed in: servers compare them exactly.
    , m_edtUsername(newEdit(this, QStringLiteral("edtUsername"), true, false))
    , m_edtOldPassword(newEdit(this, QStringLiteral("edtOldPassword"), false, true))
    , m_edtNewPass(newEdit(this, QStringLiteral("edtNewPass"), false, true))
    , m_edtNewPassConfirm(newEdit(this, QStringLiteral("edtNewPassConfirm"), false, true))
    , m_lbAliases(new QListWidget(this))
    , m_edtInstance(newEdit(this, QStringLiteral("edtInstance"), true, false))
    , m_btnAdd(new QPushButton(QStringLiteral("Add"), this))
    , m_btnChange(new QPushButton(QStringLiteral("Change"), this))
    , m_btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_btnExit(new QPushButton(QStringLiteral("Exit"), this))
    , m_memOutput(new QPlainTextEdit(this))
    , m_session(std::make_unique<TOracleSession>())
{
    setObjectName(QStringLiteral("QDChangePassword"));
    setWindowTitle(QStringLiteral("Change Password"));
    SetHelpKeyword(this, QStringLiteral("change_password_window"));
    m_lbAliases->setObjectName(QStringLiteral("lbAliases"));
    // Sorted, so added names take their place in alphabetical order; with MultiSelection each
    // click toggles one item, and any number can be picked.
    m_lbAliases->setSortingEnabled(true);
    m_lbAliases->setSelectionMode(QAbstractItemView::MultiSelection);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnChange->setObjectName(QStringLiteral("btnChange"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnExit->setObjectName(QStringLiteral("btnExit"));
    m_memOutput->setObjectName(QStringLiteral("memOutput"));
    m_memOutput->setReadOnly(true);
    // Change waits for updateChangeButton to find every field filled, and Cancel waits for a run.
    m_btnChange->setEnabled(false);
    m_btnCancel->setEnabled(false);
    m_session->setObjectName(QStringLiteral("OracleSession1"));
    // The session is handed to the background thread in btnChangeClick.
    m_session->SetThreadSafe(true);
    // The run is in the background: the window stays usable, without a busy cursor.
    m_session->SetCursor(crDefault);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("&User Name"), m_edtUsername);
    fields->addRow(QStringLiteral("&Old Password"), m_edtOldPassword);
    fields->addRow(QStringLiteral("&New Password"), m_edtNewPass);
    fields->addRow(QStringLiteral("Con&firm Password"), m_edtNewPassConfirm);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnChange);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnExit);
    buttons->addStretch();
    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(buttons);
    left->addStretch();
    auto *instanceRow = new QHBoxLayout;
    instanceRow->addWidget(m_edtInstance);
    instanceRow->addWidget(m_btnAdd);
    auto *right = new QVBoxLayout;
    auto *instancesLabel = new QLabel(QStringLiteral("&Instances"), this);
    instancesLabel->setBuddy(m_lbAliases);
    right->addWidget(instancesLabel);
    right->addWidget(m_lbAliases);
    right->addLayout(instanceRow);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_memOutput, 1);
    setTabOrder(m_edtUsername, m_edtOldPassword);
    setTabOrder(m_edtOldPassword, m_edtNewPass);
    setTabOrder(m_edtNewPass, m_edtNewPassConfirm);
    setTabOrder(m_edtNewPassConfirm, m_lbAliases);
    setTabOrder(m_lbAliases, m_edtInstance);
    setTabOrder(m_edtInstance, m_btnAdd);
    setTabOrder(m_btnAdd, m_btnChange);
    setTabOrder(m_btnChange, m_btnCancel);
    setTabOrder(m_btnCancel, m_btnExit);
    resize(560, 420);

    // Any edit or selection change re-evaluates the Change button at once.
    for (QLineEdit *edit : { m_edtUsername, m_edtOldPassword, m_edtNewPass, m_edtNewPassConfirm })
        connect(edit, &QLineEdit::textChanged, this, [this] { updateChangeButton(); });
    connect(
        m_lbAliases, &QListWidget::itemSelectionChanged, this, [this] { updateChangeButton(); });
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    // Return in the instance field adds the name, just as the Add button does.
    connect(m_edtInstance, &QLineEdit::returnPressed, this, [this] { btnAddClick(); });
    // An exception from the click is reported here instead of leaving the slot for the event loop.
    connect(m_btnChange, &QPushButton::clicked, this, [this] {
        try {
            btnChangeClick();
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(m_btnExit, &QPushButton::clicked, this, [this] { close(); });
    FormCreate(main);
}

// The thread is cancelled and waited for before the members go, so it no longer uses m_session
// when the unique_ptr destroys it. A failing log-off is swallowed, because a destructor must not
// throw.
TQDChangePassword::~TQDChangePassword()
{
    if (m_thread) {
        m_thread->Cancel();
        waitForThread();
    }
    if (m_session->Connected()) {
        try {
            m_session->LogOff();
        } catch (...) {
        }
    }
}

void TQDChangePassword::FormCreate(MainWindowInterface *main)
{
    m_busy = false;
    // With no main window, the list starts empty and instances can only be added by hand.
    if (main)
        m_lbAliases->addItems(main->AliasList());
}

// Walks the items by index, so the result follows the sorted list order, not the order of the
// clicks.
QStringList TQDChangePassword::SelectedInstances() const
{
    QStringList instances;
    for (int i = 0; i < m_lbAliases->count(); ++i) {
        if (m_lbAliases->item(i)->isSelected())
            instances.append(m_lbAliases->item(i)->text());
    }
    return instances;
}

// All four edits must be non-empty and at least one instance selected. For example, four filled
// edits with nothing picked still leave Change off.
void TQDChangePassword::updateChangeButton()
{
    m_btnChange->setEnabled(!m_edtUsername->text().isEmpty() && !m_edtOldPassword->text().isEmpty()
        && !m_edtNewPass->text().isEmpty() && !m_edtNewPassConfirm->text().isEmpty()
        && !m_lbAliases->selectedItems().isEmpty());
}

// Empty text is ignored. The name is not checked against the list, so adding an existing name
// gives a second entry, and the new item is not selected.
void TQDChangePassword::btnAddClick()
{
    const QString instance = m_edtInstance->text();
    if (!instance.isEmpty())
        m_lbAliases->addItem(instance);
}

// Checks run in order: at least one instance, matching new passwords, no run already going. Each
// failure tells the user and returns before a thread is made.
void TQDChangePassword::btnChangeClick()
{
    const QStringList instances = SelectedInstances();
    if (instances.isEmpty()) {
        ScreenMessage(mkInformation,
            QStringLiteral("You must pick at least one instance on which to change password."));
        return;
    }
    if (m_edtNewPass->text() != m_edtNewPassConfirm->text()) {
        ScreenMessage(
            mkInformation, QStringLiteral("New passwords are not the same, please re-enter."));
        return;
    }
    if (m_busy) {
        ScreenMessage(mkInformation, QStringLiteral("Passwords are already being changed."));
        return;
    }
    // The thread has the window as its parent, and the log callback captures this, so each line it
    // reports ends up in the output pane.
    auto *thread = new TPasswordThread(
        *m_session, m_edtUsername->text(), m_edtOldPassword->text(), m_edtNewPass->text(),
        instances, [this](const QString &line) { AddLogLine(line); }, this);
    m_thread = thread;
    // Connected before Start, so a job that ends at once still reaches threadEnded.
    connect(&thread->Job(), &DatabaseJob::finished, this, [this] { threadEnded(); });
    m_busy = true;
    beginRunControls();
    thread->Start();
}

void TQDChangePassword::btnCancelClick()
{
    // Only during a run; m_thread is a QPointer and reads null once the thread is gone.
    if (m_busy && m_thread)
        m_thread->Stop();
}

void TQDChangePassword::AddLogLine(const QString &line)
{
    m_memOutput->appendPlainText(line);
}

namespace {

QColor baseColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base);
}

// Copies the palette, changes only the Base role and sets the copy back; the yellow run colour and
// its undo both go through here.
void setBaseColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

} // namespace

// The lists are cleared first so a previous run's saved states are never restored. The states are
// saved before anything is switched, and the two base colours are kept before the panes turn
// yellow, so endRunControls can put back exactly what was there.
void TQDChangePassword::beginRunControls()
{
    m_disableList.Clear();
    m_enableList.Clear();
    m_disableRestoreList.Clear();
    SaveControlStates(m_disableList, { m_btnExit });
    SaveControlStates(m_enableList, { m_btnCancel });
    SaveControlStates(m_disableRestoreList, { m_btnChange });
    m_aliasesColor = baseColour(m_lbAliases);
    m_outputColor = baseColour(m_memOutput);
    setBaseColour(m_lbAliases, Qt::yellow);
    setBaseColour(m_memOutput, Qt::yellow);
    DisableControlList(m_disableList, false);
    EnableControlList(m_enableList, false);
    DisableControlList(m_disableRestoreList, false);
}

// Reverses beginRunControls list by list; the Change list is the only one switched with true.
void TQDChangePassword::endRunControls()
{
    EnableControlList(m_disableList, false);
    DisableControlList(m_enableList, false);
    EnableControlList(m_disableRestoreList, true);
    setBaseColour(m_lbAliases, m_aliasesColor);
    setBaseColour(m_memOutput, m_outputColor);
}

// deleteLater, not delete: this runs from a signal of the thread's job, and the thread is freed
// only after that signal has returned.
void TQDChangePassword::threadEnded()
{
    m_busy = false;
    endRunControls();
    if (m_thread)
        m_thread->deleteLater();
}

// A local QPointer copy guards against the thread vanishing while the wait runs. m_busy is cleared
// here directly rather than left to threadEnded.
void TQDChangePassword::waitForThread()
{
    QPointer<TPasswordThread> thread = m_thread;
    if (!thread)
        return;
    // The worker's calls to this window run meanwhile, or it could never end.
    thread->WaitForEnd();
    m_busy = false;
    delete thread.data();
}

// Returns true at once when no run is going or the main window reports that every child's question
// was answered; otherwise only Yes lets the window close.
bool TQDChangePassword::CloseQuery()
{
    MainWindowInterface *main = mainWindow();
    // Leaving the program from the screen lock, or after every window agreed, asks nothing.
    if (!m_busy || (main && main->ChildQuestionsAnswered()))
        return true;
    return ScreenConfirm(QStringLiteral("Cancel the current operation?"), QStringLiteral("YN"))
        == mrYes;
}

// Logs the session off even when no run was going; a failing log-off does not stop the close.
bool TQDChangePassword::FormCloseQuery()
{
    if (m_busy) {
        if (!CloseQuery())
            return false;
        if (m_thread)
            m_thread->Cancel();
        waitForThread();
    }
    if (m_session->Connected()) {
        try {
            m_session->LogOff();
        } catch (...) {
        }
    }
    return true;
}

void TQDChangePassword::closeEvent(QCloseEvent *event)
{
    // A refusal ignores the event, so the window stays open with its run untouched.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace qd
