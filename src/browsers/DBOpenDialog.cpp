/*
 * Implements the object picker in two layers: TDBOpenDialogForm lays out a fixed 316 by 300 dialog
 * with the tree in a left panel and the buttons at absolute positions, and TDBOpenDialog holds the
 * logon settings and runs one pick per Execute. Execute logs on a session of its own, builds the
 * form on the stack, gives the tree the session and the object set, reads the tree and runs the
 * modal loop. Afterwards it copies the chosen record, ends the tree's reads and detaches the
 * session before logging off.
 */
#include "browsers/DBOpenDialog.h"

#include "browsers/DBNavTreeView.h"
#include "oracle/LogonValues.h"
#include "oracle/OracleSession.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace qd {

namespace {

constexpr int kClientWidth = 316;
constexpr int kClientHeight = 300;
// Width of the tree panel. The buttons start 8 pixels to its right at x = 234, and with a width of
// 75 they end 7 pixels short of the 316 edge.
constexpr int kLeftWidth = 226;

} // namespace

TDBOpenDialogForm::TDBOpenDialogForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DBOpenDialogForm"));
    setWindowTitle(QStringLiteral("Open"));
    setFixedSize(kClientWidth, kClientHeight);

    m_left = new QWidget(this);
    m_left->setObjectName(QStringLiteral("pnlLeft"));
    m_left->setGeometry(0, 0, kLeftWidth, kClientHeight);
    auto *leftLayout = new QVBoxLayout(m_left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new TDBNavTreeView(m_left);
    m_tree->setObjectName(QStringLiteral("dnOpen"));
    // No kinds yet; Execute sets the real set from Objects before the tree reads.
    m_tree->SetObjects(0);
    m_tree->SetShowSubItems(false);
    m_tree->SetAutoConnect(false);
    m_tree->SetThreaded(false);
    leftLayout->addWidget(m_tree);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setGeometry(kLeftWidth + 8, 8, 75, 25);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setGeometry(kLeftWidth + 8, 40, 75, 25);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { dnOpenDblClick(); });
    setTabOrder(m_tree, m_ok);
    setTabOrder(m_ok, m_cancel);
}

// A null record or an empty ObjectName leaves the dialog open.
void TDBOpenDialogForm::dnOpenDblClick()
{
    const TDBNavRec *record = m_tree->CurrentRec();
    if (record && !record->ObjectName.isEmpty())
        accept();
}

TDBOpenDialog::TDBOpenDialog(QObject *owner)
    : QObject(owner)
{
}

TDBOpenDialog::~TDBOpenDialog() = default;

bool TDBOpenDialog::Execute(QWidget *parent)
{
    // The unique pointer keeps the session alive past the form's block, so the form and its tree
    // are destroyed first.
    auto session = std::make_unique<TOracleSession>();
    session->SetThreadSafe(true);
    ApplyLogonValues(*session, TLogonValues { m_instance, m_username, m_password, m_connectMode });
    // Logged on here, so the tree fills without connecting itself.
    session->LogOn();

    bool chosen = false;
    {
        TDBOpenDialogForm form(parent);
        // Points at a stack object, so Form() is meaningful only inside this block.
        m_form = &form;
        // Centres the form on the parent's screen, or on the primary screen when there is no
        // parent; with no screen at all, the form keeps its default position.
        if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = form.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            form.move(frame.topLeft());
        }
        form.dnOpen()->SetOracleSession(session.get());
        form.dnOpen()->SetObjects(m_objects);
        form.dnOpen()->ReadDatabase();
        const int result = form.exec();
        // OK counts only with an object chosen: an owner or a category names nothing to open.
        const TDBNavRec *record = form.dnOpen()->CurrentRec();
        if (result == QDialog::Accepted && record && !record->ObjectName.isEmpty()) {
            m_selected = *record;
            chosen = true;
        }
        // The tree's readers end with the form, before the session goes.
        form.dnOpen()->EndReads();
        form.dnOpen()->SetOracleSession(nullptr);
        m_form = nullptr;
    }
    // Runs only after the form's block has ended, when no tree holds the session any more.
    try {
        session->LogOff();
    } catch (const std::exception &) {
        // A lost connection still goes.
    }
    return chosen;
}

} // namespace qd
