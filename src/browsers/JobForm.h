#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QStandardItemModel;
class QTableView;

namespace qd {

class PanelStatusBar;

// The job queue window: a grid laid out for the database's job queue, a Refresh button and a
// status bar naming the connection. It opens no session and runs no query, so Refresh only
// says that it is not connected.
class TJobForm : public QWidget {
    Q_OBJECT
public:
    // Shows "You are not connected to a database." once before it returns. The window is
    // returned unshown and without parent; it frees itself when closed.
    TJobForm(
        QWidget *owner, const QString &database, const QString &username, const QString &password);

    static QString NotConnectedMessage()
    {
        return QStringLiteral("You are not connected to a database.");
    }

    const QString &Database() const { return m_database; }
    const QString &Username() const { return m_username; }
    const QString &Password() const { return m_password; }

    QPushButton *RefreshButton() const { return m_btnExec; }
    QTableView *Grid() const { return m_grd1; }
    PanelStatusBar *StatusBar() const { return m_stb1; }

    void btn_execClick();
    void stb1Click(int panel);

private:
    QString m_database;
    QString m_username;
    QString m_password;
    QPushButton *m_btnExec = nullptr;
    QTableView *m_grd1 = nullptr;
    QStandardItemModel *m_src1 = nullptr;
    PanelStatusBar *m_stb1 = nullptr;
};

} // namespace qd
