// The navigator tree where users meet it: the object picker with the demo schema expanded, and
// the worksheet's Database page with the logon user's tables open and EMP's columns shown.
#include "Scene.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/DBOpenDialog.h"
#include "browsers/FrameSQLBrowser.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleSession.h"
#include "worksheet/SQLForm.h"

#include <QTabWidget>

namespace {

QTreeWidgetItem *childNamed(QTreeWidgetItem *node, const QString &text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

QTreeWidgetItem *ownerNamed(qd::TDBNavTreeView *tree, const QString &text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    return nullptr;
}

// Once the tree is idle, opens the given categories of the DEMO owner (and, when named, one
// object below the first); ready when nothing more is read.
std::function<bool()> openDemo(
    qd::TDBNavTreeView *tree, QStringList categories, QString object = QString())
{
    auto opened = std::make_shared<bool>(false);
    return [=] {
        if (tree->RunningReads() > 0 || tree->topLevelItemCount() == 0)
            return false;
        if (*opened)
            return true;
        *opened = true;
        QTreeWidgetItem *demo = ownerNamed(tree, QStringLiteral("DEMO"));
        if (!demo)
            return true;
        for (const QString &caption : categories)
            if (QTreeWidgetItem *category = childNamed(demo, caption))
                category->setExpanded(true);
        if (QTreeWidgetItem *node = childNamed(childNamed(demo, categories.value(0)), object)) {
            tree->setCurrentItem(node);
            node->setExpanded(true);
        }
        return tree->RunningReads() == 0;
    };
}

} // namespace

QD_SCREENSHOT_SCENE(objectPicker, "object-picker", QSize(316, 300))
{
    qd::SetOCIDLL(context.standinLibrary);
    auto *form = new qd::TDBOpenDialogForm;
    // The session goes after the tree: it is the form's child made after the tree's panel.
    auto *session = new qd::TOracleSession(form);
    session->SetThreadSafe(true);
    session->SetLogonUsername(QStringLiteral("DEMO"));
    session->SetLogonPassword(QStringLiteral("DEMO"));
    session->SetLogonDatabase(QStringLiteral("DEMO"));
    session->LogOn();
    qd::TDBNavTreeView *tree = form->dnOpen();
    tree->SetOracleSession(session);
    tree->SetObjects(qd::OracleObjectBit(qd::ooTable) | qd::OracleObjectBit(qd::ooView)
        | qd::OracleObjectBit(qd::ooPackage) | qd::OracleObjectBit(qd::ooProcedure)
        | qd::OracleObjectBit(qd::ooFunction));
    tree->ReadDatabase();
    return { form, openDemo(tree, { QStringLiteral("Tables"), QStringLiteral("Packages") }) };
}

QD_SCREENSHOT_SCENE(worksheetDatabase, "worksheet-database", QSize(1100, 680))
{
    qd::SetOCIDLL(context.standinLibrary);
    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        QStringLiteral("select ename, sal\n  from emp\n where deptno = 20;\n"), false);
    auto *frame = dynamic_cast<qd::TFrameSQLBrowser *>(form->FrameSQLBrowser1());
    if (!frame)
        return { form };
    frame->Pages()->setCurrentIndex(1);
    return { form,
        openDemo(frame->NavigatorTree(),
            { QStringLiteral("Tables"), QStringLiteral("Views"), QStringLiteral("Sequences") },
            QStringLiteral("EMP")) };
}
