#pragma once

// The database object picker: a small modal dialog with a navigator tree on a session of its
// own, open for the time of one Execute. The debugger opens stored programs with it.

#include "browsers/DBNavRec.h"

#include <QDialog>
#include <QObject>
#include <QString>

class QPushButton;
class QWidget;

namespace qd {

class TDBNavTreeView;

// The dialog: caption "Open", the tree on the left, "OK" and "Cancel" on the right.
class TDBOpenDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBOpenDialogForm(QWidget *parent = nullptr);

    QWidget *pnlLeft() const { return m_left; }
    TDBNavTreeView *dnOpen() const { return m_tree; }
    QPushButton *btnOK() const { return m_ok; }
    QPushButton *btnCancel() const { return m_cancel; }

    // A double click on an object closes the dialog with OK; other nodes only expand.
    void dnOpenDblClick();

private:
    QWidget *m_left = nullptr;
    TDBNavTreeView *m_tree = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

class TDBOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TDBOpenDialog(QObject *owner = nullptr);
    ~TDBOpenDialog() override;

    QString Username() const { return m_username; }
    void SetUsername(const QString &value) { m_username = value; }
    QString Password() const { return m_password; }
    void SetPassword(const QString &value) { m_password = value; }
    // The database (network alias).
    QString Instance() const { return m_instance; }
    void SetInstance(const QString &value) { m_instance = value; }
    // The connect mode of the logon ("SYSDBA", "SYSOPER", else a plain logon).
    QString ConnectMode() const { return m_connectMode; }
    void SetConnectMode(const QString &value) { m_connectMode = value; }
    // The kinds the tree shows.
    TQDOracleObjectSet Objects() const { return m_objects; }
    void SetObjects(TQDOracleObjectSet value) { m_objects = value; }

    // Logs a session of its own on with the logon above, shows the dialog modally over parent
    // and reads the tree. True when the user chose an object with OK, which Selected then
    // describes; otherwise Selected stays as it was. A failed logon raises before the dialog
    // shows.
    bool Execute(QWidget *parent = nullptr);
    // A copy of the chosen object's record.
    const TDBNavRec &Selected() const { return m_selected; }

    // The dialog while Execute shows it; null otherwise.
    TDBOpenDialogForm *Form() const { return m_form; }

private:
    QString m_username;
    QString m_password;
    QString m_instance;
    QString m_connectMode;
    TQDOracleObjectSet m_objects = 0;
    TDBNavRec m_selected;
    TDBOpenDialogForm *m_form = nullptr;
};

} // namespace qd
