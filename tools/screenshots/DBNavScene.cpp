// The DB Navigator window on the demo schema: EMP chosen in the tree and its rows in the grid
// of the Data page, the third row current.
#include "Scene.h"

#include "browsers/DBNav.h"
#include "browsers/DBNavTreeView.h"
#include "browsers/NavigatorImages.h"
#include "browsers/TableDataPage.h"
#include "classlib/DataSetModel.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle_data/OracleDataSet.h"

#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// This returns the direct child whose first-column text matches, or nullptr. A null node also
// gives nullptr, so a chain of lookups falls through quietly while a level is not loaded yet.
QTreeWidgetItem *childNamed(QTreeWidgetItem *node, const QString &text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

} // namespace

QD_SCREENSHOT_SCENE(dbNavigator, "db-navigator", QSize(980, 560))
{
    // The client library is pointed at the scene context's library before the window connects.
    qd::SetOCIDLL(context.standinLibrary);
    qd::LoadNavigatorImages();
    auto *window = new qd::TDBNav(
        nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString());
    // Steps taken as the window gets there: the tree's first read, then EMP, then its rows.
    auto step = std::make_shared<int>(0);
    // step is shared so that every copy of the check sees the same progress. Each call returns
    // false until step 2 is reached, and a tree read or data-page work still running defers any
    // step.
    return { window, [window, step] {
                qd::TDBNavTreeView *tree = window->Tree();
                if (tree->RunningReads() > 0 || window->DataPage()->Busy())
                    return false;
                switch (*step) {
                case 0: {
                    QTreeWidgetItem *demo = nullptr;
                    for (int i = 0; i < tree->topLevelItemCount(); ++i)
                        if (tree->topLevelItem(i)->text(0) == QLatin1String("DEMO"))
                            demo = tree->topLevelItem(i);
                    QTreeWidgetItem *tables = childNamed(demo, QStringLiteral("Tables"));
                    QTreeWidgetItem *emp = childNamed(tables, QStringLiteral("EMP"));
                    // Until the tree has read DEMO's tables, EMP is not found and the work waits
                    // for a later call.
                    if (!emp)
                        return false;
                    tree->expandItem(tables);
                    tree->setCurrentItem(emp);
                    // EMP is described, the Data page is made current, and Execute fetches its
                    // rows. Step 1 then waits until the data set is active.
                    window->ShowDescriptionClick();
                    window->InfoPages()->setCurrentIndex(qd::TDBNav::PageData);
                    window->DataPage()->Execute();
                    *step = 1;
                    return false;
                }
                case 1:
                    if (!window->DataPage()->DataSet()->Active())
                        return false;
                    // Row 2 is the third row, counted from zero.
                    window->DataPage()->GridModel()->SetCurrentRow(2);
                    *step = 2;
                    return false;
                default:
                    return true;
                }
            } };
}
