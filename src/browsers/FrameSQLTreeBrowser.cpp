/*
 * Builds a widget that stacks a fixed-height row of four tool buttons above a TSQLTreeBrowser, and
 * connects each button and a matching popup-menu action to one of four handlers. All the handlers
 * act on the tree's current item. The context-menu slot therefore moves that item to the node
 * under the mouse before the popup opens. Whole-subtree expanding and collapsing go through
 * setExpandedBelow.
 */
#include "browsers/FrameSQLTreeBrowser.h"

#include "browsers/SQLTreeBrowser.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qd {

namespace {

// Visits node and all its descendants with an explicit stack instead of recursion, and sets node
// itself as well. The visiting order does not matter, since each item is set on its own.
void setExpandedBelow(QTreeWidgetItem *node, bool expanded)
{
    std::vector<QTreeWidgetItem *> pending { node };
    while (!pending.empty()) {
        QTreeWidgetItem *n = pending.back();
        pending.pop_back();
        n->setExpanded(expanded);
        for (int i = 0; i < n->childCount(); ++i)
            pending.push_back(n->child(i));
    }
}

} // namespace

TFrameSQLTreeBrowser::TFrameSQLTreeBrowser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameSQLTreeBrowser1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("pnlButtons"));
    buttons->setFixedHeight(18);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    struct Command {
        const char *button, *menu, *caption;
        void (TFrameSQLTreeBrowser::*handler)();
    };
    // The commands and glyphs tables are read by the same index, so entry i gives button i its
    // glyph, tooltip and handler. Button(0) is the "+" Expand button and Button(3) is the "--"
    // Collapse All one.
    const Command commands[4] = {
        { "btnTvwExpand", "Expand1", "Expand", &TFrameSQLTreeBrowser::Expand1Click },
        { "btnTvwExpandAll", "ExpandAll1", "Expand All", &TFrameSQLTreeBrowser::ExpandAll1Click },
        { "btnTvwCollapse", "Collapse1", "Collapse", &TFrameSQLTreeBrowser::Collapse1Click },
        { "btnTvwCollapseAll", "CollapseAll1", "Collapse All",
            &TFrameSQLTreeBrowser::CollapseAll1Click },
    };
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("BrowserPopup"));
    m_popup->addSeparator();
    const QString glyphs[4]
        = { QStringLiteral("+"), QStringLiteral("++"), QStringLiteral("-"), QStringLiteral("--") };
    for (int i = 0; i < 4; ++i) {
        const Command &c = commands[i];
        auto *button = new QToolButton(buttons);
        button->setObjectName(QLatin1String(c.button));
        button->setText(glyphs[i]);
        button->setToolTip(QLatin1String(c.caption));
        button->setAutoRaise(true);
        button->setFixedSize(18, 18);
        button->setFocusPolicy(Qt::NoFocus);
        // The same member handler is connected to the button and, below, to the popup action, so
        // both run identical code.
        connect(button, &QToolButton::clicked, this, c.handler);
        row->addWidget(button);
        m_buttons[i] = button;
        QAction *action = m_popup->addAction(QLatin1String(c.caption), this, c.handler);
        action->setObjectName(QLatin1String(c.menu));
    }
    row->addStretch();
    layout->addWidget(buttons);
    m_tree = new TSQLTreeBrowser(this);
    m_tree->setObjectName(QStringLiteral("SQLTreeBrowser"));
    m_tree->setIndentation(19);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
        &TFrameSQLTreeBrowser::SQLTreeBrowserContextPopup);
    layout->addWidget(m_tree);
}

void TFrameSQLTreeBrowser::SQLTreeBrowserContextPopup(const QPoint &position)
{
    // Over empty space itemAt returns null and the current item stays as it was, so the commands
    // then act on the previous selection.
    if (position.x() >= 0 && position.y() >= 0)
        if (QTreeWidgetItem *node = m_tree->itemAt(position))
            m_tree->setCurrentItem(node);
    // The position is in viewport coordinates, hence the mapping through the viewport to global.
    // popup returns without waiting for a choice.
    m_popup->popup(m_tree->viewport()->mapToGlobal(position));
}

void TFrameSQLTreeBrowser::Expand1Click()
{
    if (QTreeWidgetItem *node = m_tree->currentItem())
        node->setExpanded(true);
}

void TFrameSQLTreeBrowser::ExpandAll1Click()
{
    if (QTreeWidgetItem *node = m_tree->currentItem())
        setExpandedBelow(node, true);
}

void TFrameSQLTreeBrowser::Collapse1Click()
{
    // Collapsing only this node hides its children but leaves their own expanded flags set.
    // Expanding it again therefore brings back the inner levels as they were, whereas
    // CollapseAll1Click clears them.
    if (QTreeWidgetItem *node = m_tree->currentItem())
        node->setExpanded(false);
}

void TFrameSQLTreeBrowser::CollapseAll1Click()
{
    if (QTreeWidgetItem *node = m_tree->currentItem())
        setExpandedBelow(node, false);
}

} // namespace qd
