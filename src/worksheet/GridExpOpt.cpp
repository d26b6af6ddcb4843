/*
 * Builds one modal options dialog for two jobs. Mode 0 exports the grid to a file or the
 * clipboard; mode 1 generates a PL/SQL export procedure and also asks for a server-side directory,
 * a file name and a procedure name. Execute calls Prepare to set the title, help keyword and which
 * fields show, then runs the dialog. okClicked accepts only when the fields that mode needs are
 * valid. done copies every widget's state into members on any close, and GridExpOptForm hands out
 * one shared instance built on first use.
 */
#include "worksheet/GridExpOpt.h"

#include "shell/HtmlHelp.h"
#include "shell/MessageBoxes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qd {

namespace {

// Longest procedure name the edit field lets the user type.
constexpr int kProcNameMaxLength = 30;
// Button id of the "Delimited by" choice. Ids 0 to 3 equal the export format numbers that done
// stores in m_exportFormat.
constexpr int kDelimitedChoice = 3;

} // namespace

TGridExpOptForm::TGridExpOptForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GridExpOptForm"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    auto *formatBox = new QGroupBox(QStringLiteral("Export Format"));
    formatBox->setObjectName(QStringLiteral("rgExportFormat"));
    auto *formatLayout = new QVBoxLayout(formatBox);
    m_format = new QButtonGroup(this);
    const char *choices[]
        = { "Comma Separated (CSV)", "Fixed Width", "Tab Delimited", "Delimited by: " };
    // Choices 0 to 2 each take a row of their own. Choice 3 shares its row with the one-character
    // delimiter edit, so m_edtDelimiter is created on that pass.
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QLatin1String(choices[i]));
        radio->setObjectName(QStringLiteral("rbFormat%1").arg(i));
        m_format->addButton(radio, i);
        if (i < kDelimitedChoice) {
            formatLayout->addWidget(radio);
            continue;
        }
        auto *row = new QHBoxLayout;
        row->addWidget(radio);
        m_edtDelimiter = new QLineEdit;
        m_edtDelimiter->setObjectName(QStringLiteral("edtDelimiter"));
        m_edtDelimiter->setMaxLength(1);
        // Sets the delimiter edit about three W characters wide.
        m_edtDelimiter->setFixedWidth(m_edtDelimiter->fontMetrics().horizontalAdvance(u'W') * 3);
        row->addWidget(m_edtDelimiter);
        row->addStretch();
        formatLayout->addLayout(row);
    }
    // CSV is checked once, when the dialog is built. Prepare never resets the choice, so later
    // runs start from the last one.
    m_format->button(0)->setChecked(true);
    layout->addWidget(formatBox);
    // Typing a delimiter means that format.
    connect(m_edtDelimiter, &QLineEdit::textEdited, this,
        [this] { m_format->button(kDelimitedChoice)->setChecked(true); });

    m_chkHeadings = new QCheckBox(QStringLiteral("Export Headings? "));
    m_chkHeadings->setObjectName(QStringLiteral("chkHeadings"));
    m_chkHeadings->setChecked(true);
    layout->addWidget(m_chkHeadings);
    m_chkClipboard = new QCheckBox(QStringLiteral("Export to Clipboard?"));
    m_chkClipboard->setObjectName(QStringLiteral("chkClipboard"));
    layout->addWidget(m_chkClipboard);
    connect(m_chkClipboard, &QCheckBox::toggled, this, &TGridExpOptForm::clipboardToggled);

    auto *fields = new QGridLayout;
    // Creates a caption and an edit on the given grid row and hands both back through the
    // reference arguments into the named members.
    auto addField = [this, fields](int row, const QString &caption, const QString &name,
                        QLabel *&label, QLineEdit *&edit) {
        label = new QLabel(caption);
        edit = new QLineEdit;
        edit->setObjectName(name);
        label->setBuddy(edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
    };
    addField(0, QStringLiteral("Export Filename:"), QStringLiteral("edtFileName"), m_lblFileName,
        m_edtFileName);
    m_btnBrowse = new QPushButton(QStringLiteral("..."));
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // The browse button is the width of its text plus 16 pixels.
    m_btnBrowse->setFixedWidth(
        m_btnBrowse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    fields->addWidget(m_btnBrowse, 0, 2);
    connect(m_btnBrowse, &QPushButton::clicked, this, &TGridExpOptForm::browse);
    addField(1, QStringLiteral("Server-side Directory:"), QStringLiteral("edtServerDir"),
        m_lblServerDir, m_edtServerDir);
    addField(2, QStringLiteral("Server-side Filename:"), QStringLiteral("edtServerFile"),
        m_lblServerFile, m_edtServerFile);
    addField(3, QStringLiteral("Procedure Name:"), QStringLiteral("edtProcName"), m_lblProcName,
        m_edtProcName);
    m_edtProcName->setMaxLength(kProcNameMaxLength);
    fields->setColumnMinimumWidth(1, 260);
    layout->addLayout(fields);
    layout->addStretch();

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel
        = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // OK closes only when the fields the mode needs are filled in.
    connect(ok, &QPushButton::clicked, this, &TGridExpOptForm::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Runs the dialog modally in the given mode and returns 1 when it was accepted, 2 for any other
// close. The values entered are left in the members that done fills.
int TGridExpOptForm::Execute(int mode)
{
    Prepare(mode);
    return exec() == QDialog::Accepted ? 1 : 2;
}

void TGridExpOptForm::Prepare(int mode)
{
    // Any mode other than 1 is treated as 0, the grid export.
    m_mode = quint8(mode == 1 ? 1 : 0);
    if (m_mode == 0) {
        setWindowTitle(QStringLiteral("Grid Export Options"));
        m_helpKeyword = QStringLiteral("grid_export_options_window_m");
        m_chkClipboard->setVisible(true);
        // The file name shows unless clipboard export is checked. Server fields are hidden, so
        // done stores them as empty strings.
        showFileName(!m_chkClipboard->isChecked());
        showServerFields(false);
    } else {
        setWindowTitle(QStringLiteral("PL/SQL Export Options"));
        m_helpKeyword = QStringLiteral("pl_sql_export_options_window_m");
        m_chkClipboard->setVisible(false);
        showFileName(true);
        showServerFields(true);
    }
    SetHelpKeyword(this, m_helpKeyword);
    adjustSize();
}

// Returns true for a non-empty name that starts with a letter and holds only letters, digits, _, $
// and #. For example, EXP_ROWS$ passes while 1EXP and EXP-ROWS fail. QChar's tests also accept
// non-ASCII letters and digits.
bool TGridExpOptForm::IsProcedureName(const QString &name)
{
    if (name.isEmpty() || !name.at(0).isLetter())
        return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != u'_' && c != u'$' && c != u'#')
            return false;
    return true;
}

void TGridExpOptForm::okClicked()
{
    const bool noFile = m_edtFileName->text().isEmpty();
    if (m_mode == 0) {
        // Grid export needs a file name only when the clipboard is not checked.
        if (m_chkClipboard->isChecked() || !noFile)
            accept();
        else
            ShowInfoMessage(QStringLiteral("You must specify an Export Filename."));
        return;
    }
    // Procedure mode checks the fields in this order and reports only the first one missing or
    // invalid; the dialog stays open until all pass.
    if (noFile)
        ShowInfoMessage(QStringLiteral("You must specify an Export Filename."));
    else if (m_edtServerDir->text().isEmpty())
        ShowInfoMessage(QStringLiteral("You must specify a Server-side Directory."));
    else if (m_edtServerFile->text().isEmpty())
        ShowInfoMessage(QStringLiteral("You must specify a Server-side Filename."));
    else if (m_edtProcName->text().isEmpty())
        ShowInfoMessage(QStringLiteral("You must specify a Procedure Name."));
    else if (!IsProcedureName(m_edtProcName->text()))
        // The name goes into the generated code as it stands.
        ShowInfoMessage(QStringLiteral("The Procedure Name must begin with a letter and hold only "
                                       "letters, digits, \"_\", \"$\" and \"#\"."));
    else
        accept();
}

// Runs on every close, accepted or rejected, so the members always hold the widgets' last state.
void TGridExpOptForm::done(int result)
{
    // checkedId is -1 when no button is checked, which is stored as format 0.
    m_exportFormat = quint8(std::max(m_format->checkedId(), 0));
    m_exportHeadings = m_chkHeadings->isChecked();
    m_clipboardExport = m_chkClipboard->isChecked();
    m_delimiter = m_edtDelimiter->text();
    m_fileName = m_edtFileName->text();
    // isVisibleTo measures against the dialog itself, so the test does not depend on whether the
    // dialog is showing. Server fields hidden in mode 0 yield empty strings.
    m_serverDir = m_edtServerDir->isVisibleTo(this) ? m_edtServerDir->text() : QString();
    m_serverFile = m_edtServerFile->isVisibleTo(this) ? m_edtServerFile->text() : QString();
    m_procName = m_edtProcName->isVisibleTo(this) ? m_edtProcName->text() : QString();
    QDialog::done(result);
}

// Hides the file name fields while the clipboard is chosen and records the choice at once.
void TGridExpOptForm::clipboardToggled(bool checked)
{
    showFileName(!checked);
    m_clipboardExport = checked;
}

void TGridExpOptForm::browse()
{
    // A cancelled file dialog returns an empty name, which leaves the edit as it was.
    const QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Choose File Name"), m_edtFileName->text());
    if (!name.isEmpty())
        m_edtFileName->setText(name);
}

void TGridExpOptForm::showFileName(bool visible)
{
    m_lblFileName->setVisible(visible);
    m_edtFileName->setVisible(visible);
    m_btnBrowse->setVisible(visible);
}

void TGridExpOptForm::showServerFields(bool visible)
{
    for (QWidget *w :
        { static_cast<QWidget *>(m_lblServerDir), static_cast<QWidget *>(m_edtServerDir),
            static_cast<QWidget *>(m_lblServerFile), static_cast<QWidget *>(m_edtServerFile),
            static_cast<QWidget *>(m_lblProcName), static_cast<QWidget *>(m_edtProcName) })
        w->setVisible(visible);
}

// The QPointer clears itself once the dialog is deleted, so a call after that builds a new one.
TGridExpOptForm &GridExpOptForm()
{
    static QPointer<TGridExpOptForm> form;
    if (!form) {
        form = new TGridExpOptForm;
        // Gone with the application's event loop; until then one dialog serves every window.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form.data(), &QObject::deleteLater);
    }
    return *form;
}

} // namespace qd
