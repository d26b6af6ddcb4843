/*
 * Builds the job queue window as a vertical stack: a button panel, a table view over an empty
 * QStandardItemModel whose columns come from kJobColumns, and a three-panel status bar. The
 * constructor fills the status panels from the stored user and database. It ends by calling
 * btn_execClick, the Refresh handler, which only shows the not-connected message. Clicks on a
 * raised status panel reach stb1Click.
 */
#include "browsers/JobForm.h"

#include "browsers/PanelStatusBar.h"
#include "shell/MessageBoxes.h"
#include "worksheet/WorksheetText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace qd {

namespace {

// The grid's columns: field name, title and width (0: the grid's default).
struct JobColumn {
    const char *field;
    const char *title;
    int width;
};
// Column i of the model is entry i here, so adding an entry adds a grid column with its title and
// field. The set widths add up to 747 pixels, against the 776-pixel window width.
constexpr JobColumn kJobColumns[] = {
    // A short word: narrow, so that every column shows in the window's width.
    { "cStatus", "Status", 64 },
    { "cJobNumber", "Job Number", 72 },
    { "cJob", "Job", 365 },
    { "cLogUser", "Log User", 131 },
    { "cNextDate", "Next Date", 115 },
};

} // namespace

TJobForm::TJobForm(
    QWidget *owner, const QString &database, const QString &username, const QString &password)
    : QWidget(nullptr)
    , m_database(database)
    , m_username(username)
    , m_password(password)
{
    Q_UNUSED(owner); // MDI children are parented by the main window
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("JobForm"));
    resize(776, 300);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *pnl1 = new QFrame(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(33);
    auto *top = new QHBoxLayout(pnl1);
    top->setContentsMargins(4, 4, 4, 4);
    m_btnExec = new QPushButton(QStringLiteral("Refresh"), pnl1);
    m_btnExec->setObjectName(QStringLiteral("btn_exec"));
    connect(m_btnExec, &QPushButton::clicked, this, &TJobForm::btn_execClick);
    top->addWidget(m_btnExec);
    top->addStretch(1);
    layout->addWidget(pnl1);

    m_src1 = new QStandardItemModel(0, int(std::size(kJobColumns)), this);
    m_src1->setObjectName(QStringLiteral("src1"));
    m_grd1 = new QTableView(this);
    m_grd1->setObjectName(QStringLiteral("grd1"));
    m_grd1->setModel(m_src1);
    m_grd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    QFont titleFont = m_grd1->horizontalHeader()->font();
    titleFont.setBold(true);
    m_grd1->horizontalHeader()->setFont(titleFont);
    for (int i = 0; i < int(std::size(kJobColumns)); ++i) {
        const JobColumn &column = kJobColumns[i];
        m_src1->setHeaderData(i, Qt::Horizontal, QLatin1String(column.title), Qt::DisplayRole);
        // The field each column is laid out for.
        m_src1->setHeaderData(i, Qt::Horizontal, QLatin1String(column.field), Qt::UserRole);
        if (column.width > 0)
            m_grd1->setColumnWidth(i, column.width);
    }
    layout->addWidget(m_grd1, 1);

    m_stb1 = new PanelStatusBar({ 150, 60, 50 }, this);
    m_stb1->setObjectName(QStringLiteral("stb1"));
    QFont statusFont = m_stb1->font();
    statusFont.setBold(true);
    m_stb1->setFont(statusFont);
    connect(m_stb1, &PanelStatusBar::raisedPanelClicked, this, &TJobForm::stb1Click);
    layout->addWidget(m_stb1);

    // Panels 0 and 1 name the user and the database; panel 2 is the one stb1Click answers.
    m_stb1->SetPanelText(0, m_username);
    m_stb1->SetPanelText(1, m_database);
    setWindowTitle(
        MakeConnectionCaption(QStringLiteral("Job Queue Teluvo"), m_username, m_database));
    // Runs the Refresh handler during construction, so the message box appears before the caller
    // can show the window.
    btn_execClick();
}

void TJobForm::btn_execClick()
{
    ShowInfoMessage(NotConnectedMessage());
}

void TJobForm::stb1Click(int panel)
{
    // A click on any other panel, or on panel 2 while it is not raised, shows nothing.
    if (panel == 2 && m_stb1->PanelRaised(2))
        ShowInfoMessage(m_stb1->PanelText(2));
}

} // namespace qd
