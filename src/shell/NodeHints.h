#pragma once

// The main window's hints on tree nodes that describe database objects. Trees above the shell
// (the navigator, the workspace) register a source that says whether the node under the mouse
// has such a hint; the main window's filter then shows that text over the node's rectangle
// for ten seconds. Every other hint is left as it is.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qd {

// True when widget (a tree's viewport) shows a node at pos whose hint this source gives; hint
// and area (the node's rectangle in widget's coordinates) are then set.
using NodeHintSource
    = std::function<bool(QWidget *widget, const QPoint &pos, QString &hint, QRect &area)>;

// Adds a source; GUI thread only. Sources stay for the whole run.
void RegisterNodeHintSource(NodeHintSource source);
// A source for tree widgets: hintOf is asked with the tree whose viewport is under the mouse and
// the node there, and says whether it gives that node's hint (false for a tree or node it does
// not speak for); the node's rectangle is the area.
using TreeNodeHint = std::function<bool(QTreeWidget *tree, QTreeWidgetItem *node, QString &hint)>;
void RegisterTreeNodeHintSource(TreeNodeHint hintOf);

// Asks the sources in their order.
bool FindNodeHint(QWidget *widget, const QPoint &pos, QString &hint, QRect &area);

// How long a node hint stays.
constexpr int NodeHintDurationMs = 10000;

// The application-wide filter of tool-tip events, installed by the main window and gone with
// its parent.
class TNodeHintFilter : public QObject {
    Q_OBJECT
public:
    explicit TNodeHintFilter(QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace qd
