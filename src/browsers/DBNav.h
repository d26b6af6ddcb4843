#pragma once

#include "oracle/LogonValues.h"
#include "shell/WindowServices.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;

namespace qd {

class PanelStatusBar;
class TDBNavTreeView;
class TDBNavTreeViewFrame;
class TOracleSession;
class TSQLEditor;
class TTableDataPage;

// The DB Navigator window: the navigator tree on the left and, for the object chosen in it, its
// overview, its source and (tables and views) its rows in an editable grid. It owns two
// sessions on the same logon: one for the grid's data and one for the tree, so a table query
// and a tree read can run together.
class TDBNav : public QMainWindow, public CloseQueryInterface, public SettingsUserInterface {
    Q_OBJECT
public:
    // A new editor font reaches both source panes.
    void MainSettingsChanged(const TSettings &settings, const QStringList &changed) override;
    // Logs both sessions on (the tree's through its first read); a failure throws and leaves
    // nothing behind. The window is returned unshown and without parent; it frees itself when
    // closed.
    TDBNav(QWidget *owner, const QString &database, const QString &username,
        const QString &password, const QString &mode);
    ~TDBNav() override;

    // The popup's Show Description and a double click on a node: shows the tree's current
    // object (nothing without one).
    void ShowDescriptionClick();
    // Shows "Show Description" only for an object (not a sub-object).
    void mnuDBNavPopupPopup();
    bool CloseQuery() override;

    TOracleSession *DataSession() const { return m_oracleSession1.get(); }
    TOracleSession *TreeSession() const { return m_dbNavOracleSession.get(); }
    TDBNavTreeViewFrame *Frame() const { return m_frame; }
    TDBNavTreeView *Tree() const;
    TTableDataPage *DataPage() const { return m_dataPage; }
    QTabWidget *InfoPages() const { return m_pcInfo; }
    QPlainTextEdit *Overview() const { return m_memOverview; }
    TSQLEditor *Source1() const { return m_seSource1; }
    TSQLEditor *Source2() const { return m_seSource2; }
    QLineEdit *ObjType() const { return m_edtObjType; }
    QLineEdit *ObjOwner() const { return m_edtObjOwner; }
    QLineEdit *ObjName() const { return m_edtObjName; }
    PanelStatusBar *StatusBar() const { return m_stbDBNav; }
    QMenu *TableMenu() const { return m_mnuTable; }
    QMenu *ViewMenu() const { return m_mnuView; }
    QMenu *Popup() const { return m_mnuDBNavPopup; }
    QAction *ShowDescriptionAction() const { return m_showDescription; }

    // Page indexes of InfoPages.
    enum { PageOverview, PageSource, PageSource2, PageData };

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applyEditorFont();
    void buildWindow();
    void buildMenus();
    void logOn(const TLogonValues &logon);
    void releaseSessions();
    void showPagesFor(int kind);

    std::unique_ptr<TOracleSession> m_oracleSession1;
    std::unique_ptr<TOracleSession> m_dbNavOracleSession;
    QString m_database;
    QString m_username;
    QString m_password;
    QString m_mode;
    bool m_closing = false;

    QLineEdit *m_edtObjType = nullptr;
    QLineEdit *m_edtObjOwner = nullptr;
    QLineEdit *m_edtObjName = nullptr;
    QSplitter *m_splitter = nullptr;
    TDBNavTreeViewFrame *m_frame = nullptr;
    QTabWidget *m_pcInfo = nullptr;
    QPlainTextEdit *m_memOverview = nullptr;
    TSQLEditor *m_seSource1 = nullptr;
    TSQLEditor *m_seSource2 = nullptr;
    TTableDataPage *m_dataPage = nullptr;
    PanelStatusBar *m_stbDBNav = nullptr;
    QMenu *m_mnuTable = nullptr;
    QMenu *m_mnuView = nullptr;
    QMenu *m_mnuDBNavPopup = nullptr;
    QAction *m_showDescription = nullptr;
};

} // namespace qd
