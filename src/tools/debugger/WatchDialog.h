#pragma once

// The debugger's watch dialog: the variable to watch and, for a package variable, the owner
// and name of its package. Each text is at most WatchTextLimit characters.

#include <QDialog>

class QLineEdit;

namespace qd {

inline constexpr int WatchTextLimit = 255;

class TWatchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TWatchDialog(QWidget *parent = nullptr);

    QLineEdit *VariableEdit() const { return m_variable; }
    QLineEdit *OwnerEdit() const { return m_owner; }
    QLineEdit *PackageEdit() const { return m_package; }

private:
    QLineEdit *m_variable;
    QLineEdit *m_owner;
    QLineEdit *m_package;
};

// Shows the dialog with name pre-filled (cut to the limit); true when the user confirmed, with
// the three texts given back.
bool ShowWatchDialog(QWidget *parent, QString &name, QString &owner, QString &package);

} // namespace qd
