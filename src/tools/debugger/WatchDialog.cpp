/*
 * Builds the watch dialog: three line edits, each capped at WatchTextLimit characters, laid out as
 * a form above a note and an OK/Cancel box. ShowWatchDialog runs it modally as a local object,
 * pre-fills and selects the variable name, and copies all three texts back only when the user
 * accepts. Nothing is checked here: an empty package owner or name is passed back as it is.
 */
#include "tools/debugger/WatchDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qd {

namespace {

// Each edit is owned by the parent widget and goes with the dialog. The max length keeps typed or
// pasted text within the limit the header states.
QLineEdit *limitedEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(WatchTextLimit);
    return edit;
}

} // namespace

TWatchDialog::TWatchDialog(QWidget *parent)
    : QDialog(parent)
    , m_variable(limitedEdit(this, QStringLiteral("edtVariable")))
    , m_owner(limitedEdit(this, QStringLiteral("edtPackageOwner")))
    , m_package(limitedEdit(this, QStringLiteral("edtPackageName")))
{
    setObjectName(QStringLiteral("WatchDialog"));
    setWindowTitle(QStringLiteral("Add Watch"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Variable:"), m_variable);
    form->addRow(QStringLiteral("Package &owner:"), m_owner);
    form->addRow(QStringLiteral("&Package name:"), m_package);
    layout->addLayout(form);
    auto *note = new QLabel(
        QStringLiteral("Leave the package empty to watch a variable of the current program."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, sizeHint().height());
}

bool ShowWatchDialog(QWidget *parent, QString &name, QString &owner, QString &package)
{
    TWatchDialog dialog(parent);
    dialog.VariableEdit()->setText(name.left(WatchTextLimit));
    // The proposed name is selected, so typing replaces it at once.
    dialog.VariableEdit()->selectAll();
    // On cancel or close the three out-parameters are left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.VariableEdit()->text();
    owner = dialog.OwnerEdit()->text();
    package = dialog.PackageEdit()->text();
    return true;
}

} // namespace qd
