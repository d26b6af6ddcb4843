#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qd {

class TAccountList;
class TMFtp;

// Sets the component's server and port from what the user typed ("host", "host:port",
// "[v6]:port"; port 21 when none is given); a malformed text is said and changes nothing.
bool UseServerText(TMFtp *ftp, const QString &text);

// The FTP logon form: the saved FTP accounts (group "FTP" of the account list) grouped by
// location or by user name, and a new connection. Either logon sets the component up, starts
// its Connect and ends the form with OK.
class TfrmFTPConnect : public QDialog {
public:
    static constexpr const char *Group = "FTP";
    // The account record keeps this many characters of a user name or password.
    static constexpr int MaxNameLength = 60;
    static constexpr int MaxServerLength = 255;

    explicit TfrmFTPConnect(QWidget *parent = nullptr);

    // Gives the component to connect, the account list and its file; picks the mode of the
    // component and fills the tree.
    void Setup(TMFtp *ftp, TAccountList *accounts, const QString &accountFile);

    // Whether the account file may be written when the form closes; by default the main
    // window's security state (the accounts are enciphered only then).
    std::function<bool()> SecurityActive;

    // Rebuilds the tree from the list, keeping expanded groups expanded.
    void FillTree();
    void btn_newLogonClick();
    void btn_prevLogonClick();
    void btnPrevDeleteClick();
    void btnPrevClearClick();

    QTreeWidget *tvwPrevLogon = nullptr;
    QRadioButton *rbByLocation = nullptr;
    QRadioButton *rbByUsername = nullptr;
    QPushButton *btn_prevLogon = nullptr;
    QPushButton *btnPrevDelete = nullptr;
    QPushButton *btnPrevClear = nullptr;
    QPushButton *btnPrevClose = nullptr;
    QLineEdit *edt_username = nullptr;
    QLineEdit *edt_password = nullptr;
    QLineEdit *edt_Server = nullptr;
    QRadioButton *rbPassive = nullptr;
    QRadioButton *rbActive = nullptr;
    QPushButton *btn_newLogon = nullptr;
    QPushButton *btn_newCancel = nullptr;
    QCheckBox *chkDoNotSave = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildLayout();
    void NodeSelected(QTreeWidgetItem *node);
    void FieldsChanged();
    QString ModeLetter() const;
    bool SavedAccountSelected(int &index) const;

    TMFtp *m_ftp = nullptr;
    TAccountList *m_accounts = nullptr;
    QString m_accountFile;
};

} // namespace qd
