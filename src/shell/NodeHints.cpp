/*
 * Keeps a run-wide list of hint sources and an application-wide filter that consults them on each
 * tool-tip event. RegisterTreeNodeHintSource wraps a per-node callback into a source that accepts
 * only a tree widget's viewport and reports the node's rectangle as the area. The filter asks
 * FindNodeHint and, when a source answers, shows or hides the tip itself and consumes the event.
 */
#include "shell/NodeHints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>
#include <QWidget>

#include <vector>

namespace qd {

namespace {

// A function-local static, created on the first call and kept for the rest of the run.
std::vector<NodeHintSource> &sources()
{
    static std::vector<NodeHintSource> list;
    return list;
}

} // namespace

void RegisterNodeHintSource(NodeHintSource source)
{
    if (source)
        sources().push_back(std::move(source));
}

void RegisterTreeNodeHintSource(TreeNodeHint hintOf)
{
    if (!hintOf)
        return;
    RegisterNodeHintSource([hintOf = std::move(hintOf)](
                               QWidget *widget, const QPoint &pos, QString &hint, QRect &area) {
        auto *tree = widget ? qobject_cast<QTreeWidget *>(widget->parentWidget()) : nullptr;
        if (!tree || widget != tree->viewport())
            return false;
        QTreeWidgetItem *node = tree->itemAt(pos);
        if (!node || !hintOf(tree, node, hint))
            return false;
        area = tree->visualItemRect(node);
        return true;
    });
}

bool FindNodeHint(QWidget *widget, const QPoint &pos, QString &hint, QRect &area)
{
    // The first source returning true wins, so registration order decides between two sources that
    // would both answer.
    for (const NodeHintSource &source : sources())
        if (source(widget, pos, hint, area))
            return true;
    return false;
}

TNodeHintFilter::TNodeHintFilter(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool TNodeHintFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    const auto *help = static_cast<QHelpEvent *>(event);
    QString hint;
    QRect area;
    try {
        if (!FindNodeHint(widget, help->pos(), hint, area))
            return QObject::eventFilter(watched, event);
    } catch (const std::exception &) {
        // A hint that cannot be built is no reason to bother the user.
        hint.clear();
    }
    // A source that answered with an empty hint, or one that threw, hides any tip on show; the
    // event is still consumed.
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), hint, widget, area, NodeHintDurationMs);
    return true;
}

} // namespace qd
