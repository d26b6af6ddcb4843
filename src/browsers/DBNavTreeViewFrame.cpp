/*
 * Builds a frame with a fixed-height strip of four small tool buttons above a navigator tree, and
 * wires each button to the expand or collapse handler of the same name. The tree starts with eight
 * object kinds, no sub-items, no auto-connect and unthreaded reads; an embedder may change any of
 * these afterwards. All four handlers go through idleSelection, so they act on the current item
 * only while the tree runs no reads. The tree's context-popup callback goes to
 * DBNavTreeView1ContextPopup, which may select the node under the mouse before the popup appears.
 */
#include "browsers/DBNavTreeViewFrame.h"

#include "browsers/DBNavTreeView.h"

#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qd {

namespace {

// Edge of each button in pixels, and also the strip's fixed height, so one row of buttons fills
// the strip exactly.
constexpr int kButtonSize = 18;

// Places the button absolutely at x = left inside the panel, with no layout; the panel owns it
// through Qt parenting. NoFocus keeps a click from taking keyboard focus away from the tree.
QToolButton *frameButton(
    QWidget *panel, const char *name, const char *glyph, const char *hint, int left)
{
    auto *button = new QToolButton(panel);
    button->setObjectName(QLatin1String(name));
    button->setText(QLatin1String(glyph));
    button->setToolTip(QLatin1String(hint));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, 0, kButtonSize, kButtonSize);
    return button;
}

// Collapses the children depth first and then the node itself, covering every loaded descendant;
// unlike expandAll, it never checks for running reads.
void collapseAll(QTreeWidgetItem *node)
{
    for (int i = 0; i < node->childCount(); ++i)
        collapseAll(node->child(i));
    node->setExpanded(false);
}

} // namespace

TDBNavTreeViewFrame::TDBNavTreeViewFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DBNavTreeViewFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("pnlButtons"));
    m_buttons->setFixedHeight(kButtonSize);
    // The left offsets step by kButtonSize from 1, giving 1, 19, 37 and 55, so the four buttons
    // sit side by side with no gaps.
    m_expand = frameButton(m_buttons, "btnTvwExpand", "+", "Expand", 1);
    m_expandAll = frameButton(m_buttons, "btnTvwExpandAll", "++", "Expand All", 19);
    m_collapse = frameButton(m_buttons, "btnTvwCollapse", "-", "Collapse", 37);
    m_collapseAll = frameButton(m_buttons, "btnTvwCollapseAll", "--", "Collapse All", 55);
    layout->addWidget(m_buttons);

    m_tree = new TDBNavTreeView(this);
    m_tree->setIndentation(19);
    m_tree->SetObjects(OracleObjectBit(ooTable) | OracleObjectBit(ooView)
        | OracleObjectBit(ooPackage) | OracleObjectBit(ooProcedure) | OracleObjectBit(ooFunction)
        | OracleObjectBit(ooTrigger) | OracleObjectBit(ooType) | OracleObjectBit(ooBuiltin));
    m_tree->SetShowSubItems(false);
    m_tree->SetAutoConnect(false);
    m_tree->SetThreaded(false);
    m_tree->SetRightClickSelect(true);
    m_tree->OnContextPopup = [this](QObject *sender, const QPoint &mousePos, bool &handled) {
        DBNavTreeView1ContextPopup(sender, mousePos, handled);
    };
    layout->addWidget(m_tree);

    connect(m_expand, &QToolButton::clicked, this, [this] { btnTvwExpandClick(); });
    connect(m_expandAll, &QToolButton::clicked, this, [this] { btnTvwExpandAllClick(); });
    connect(m_collapse, &QToolButton::clicked, this, [this] { btnTvwCollapseClick(); });
    connect(m_collapseAll, &QToolButton::clicked, this, [this] { btnTvwCollapseAllClick(); });
}

// Null while any read on the tree runs; otherwise the current item, which may itself be null.
// Every handler tests the result, so a press during a read does nothing.
QTreeWidgetItem *TDBNavTreeViewFrame::idleSelection() const
{
    if (m_tree->RunningReads() > 0)
        return nullptr;
    return m_tree->currentItem();
}

void TDBNavTreeViewFrame::Expand1Click()
{
    if (QTreeWidgetItem *node = idleSelection())
        node->setExpanded(true);
}

// Returns false as soon as any read is running after a node is expanded, and that false stops
// every caller up the recursion. Example: if a root has children A and B and expanding A starts a
// read, the root and A are expanded but B is never visited.
bool TDBNavTreeViewFrame::expandAll(QTreeWidgetItem *node)
{
    node->setExpanded(true);
    if (m_tree->RunningReads() > 0)
        return false;
    for (int i = 0; i < node->childCount(); ++i)
        if (!expandAll(node->child(i)))
            return false;
    return true;
}

void TDBNavTreeViewFrame::ExpandAll1Click()
{
    if (QTreeWidgetItem *node = idleSelection())
        expandAll(node);
}

void TDBNavTreeViewFrame::Collapse1Click()
{
    if (QTreeWidgetItem *node = idleSelection())
        node->setExpanded(false);
}

void TDBNavTreeViewFrame::CollapseAll1Click()
{
    if (QTreeWidgetItem *node = idleSelection())
        collapseAll(node);
}

void TDBNavTreeViewFrame::DBNavTreeView1ContextPopup(
    QObject *sender, const QPoint &mousePos, bool &)
{
    auto *tree = qobject_cast<QTreeWidget *>(sender);
    if (!tree || mousePos.x() < 0)
        return;
    auto *navigator = qobject_cast<TDBNavTreeView *>(tree);
    // A sender that is a plain QTreeWidget still selects; only a navigator with right-click
    // selection turned off is skipped. The handled flag is never changed.
    if (navigator && !navigator->RightClickSelect())
        return;
    if (QTreeWidgetItem *node = tree->itemAt(mousePos))
        tree->setCurrentItem(node);
}

} // namespace qd
