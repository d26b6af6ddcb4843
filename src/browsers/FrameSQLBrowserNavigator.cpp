// The browser pane's navigator popup: adding the selected object to the workspace, its popup
// description, its table-access package and its source, each shown in a new worksheet.
#include "browsers/FrameSQLBrowser.h"

#include "browsers/AccessPackageGenerator.h"
#include "browsers/DBNavTreeView.h"
#include "browsers/OracleDescribe.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "oracle/LogonValues.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/ToolWindowRegistry.h"
#include "shell/WindowServices.h"

#include <QCursor>
#include <QMenu>

namespace qd {

namespace {

// Frames the package-body header line that SourceLines inserts between spec and body.
const QString kSeparator = QStringLiteral(
    "/*----------------------------------------------------------------------------*/");

// Copies by index; an empty list gives an empty QStringList.
QStringList linesOf(const TStringList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list[i];
    return out;
}

} // namespace

// Each action's handler runs inside a try block, so an exception is shown through
// ShowCurrentException and not passed on. The object names given here are the ones navigatorAction
// searches for, so they must match the strings used in ShowNavigatorItemsFor.
void TFrameSQLBrowser::createNavigatorPopup()
{
    m_navigatorPopup = new QMenu(this);
    m_navigatorPopup->setObjectName(QStringLiteral("mnuDBNavPopup"));
    auto add
        = [this](const char *name, const QString &caption, void (TFrameSQLBrowser::*handler)()) {
              QAction *action = m_navigatorPopup->addAction(caption, this, [this, handler] {
                  try {
                      (this->*handler)();
                  } catch (const std::exception &) {
                      ShowCurrentException();
                  }
              });
              action->setObjectName(QLatin1String(name));
              return action;
          };
    add("DBAddToWorkspace1", QStringLiteral("Add To Workspace"),
        &TFrameSQLBrowser::DBAddToWorkspace1Click);
    m_navigatorPopup->addSeparator();
    add("PopupDescribe1", QStringLiteral("Popup Describe"), &TFrameSQLBrowser::PopupDescribe1Click);
    add("Encapsulate1", QStringLiteral("Generate PL/SQL Encapsulation Package"),
        &TFrameSQLBrowser::Encapsulate1Click);
    add("ViewSource1", QStringLiteral("View Source"), &TFrameSQLBrowser::ViewSource1Click);
    m_navigatorPopup->addSeparator();
    add("Expand1", QStringLiteral("Expand"), &TFrameSQLBrowser::Expand1Click);
    add("ExpandAll1", QStringLiteral("Expand All"), &TFrameSQLBrowser::ExpandAll1Click);
    add("Collapse1", QStringLiteral("Collapse"), &TFrameSQLBrowser::Collapse1Click);
    add("CollapseAll1", QStringLiteral("Collapse All"), &TFrameSQLBrowser::CollapseAll1Click);
    // Visibility is worked out again just before each display, from the record that is current at
    // that moment.
    connect(m_navigatorPopup, &QMenu::aboutToShow, this, &TFrameSQLBrowser::mnuDBNavPopupPopup);
    m_navigator->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in viewport coordinates, hence the mapping from the viewport. A non-negative
    // position selects the node under it first; the popup opens in either case.
    connect(m_navigator, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (at.x() >= 0 && at.y() >= 0)
            if (QTreeWidgetItem *node = m_navigator->itemAt(at))
                m_navigator->setCurrentItem(node);
        m_navigatorPopup->popup(m_navigator->viewport()->mapToGlobal(at));
    });
}

QAction *TFrameSQLBrowser::navigatorAction(const char *name) const
{
    // Null when no action has that name; callers dereference the result without checking.
    return m_navigatorPopup->findChild<QAction *>(QLatin1String(name));
}

TDBNavRec *TFrameSQLBrowser::CurrentRec() const
{
    // Null when there is no current item or the node has no record.
    return m_navigator->NodeRecord(m_navigator->currentItem());
}

void TFrameSQLBrowser::mnuDBNavPopupPopup()
{
    ShowNavigatorItemsFor(CurrentRec());
}

void TFrameSQLBrowser::ShowNavigatorItemsFor(const TDBNavRec *rec)
{
    // Hiding all four first means a null record shows only the expand and collapse items.
    for (const char *name :
        { "DBAddToWorkspace1", "PopupDescribe1", "Encapsulate1", "ViewSource1" })
        navigatorAction(name)->setVisible(false);
    if (!rec)
        return;
    // Example: a sub-object node under a table has a SubType other than osoNone and ObjectType
    // ooTable, so only Encapsulate is shown.
    if (rec->SubType == osoNone) {
        navigatorAction("DBAddToWorkspace1")->setVisible(true);
        navigatorAction("PopupDescribe1")->setVisible(true);
    }
    // These follow the object's kind, for its sub-objects too.
    const TQDOracleObjects kind = rec->ObjectType;
    navigatorAction("Encapsulate1")
        ->setVisible(kind == ooTable || kind == ooView || kind == ooMView);
    navigatorAction("ViewSource1")
        ->setVisible(kind == ooView || kind == ooMView || kind == ooPackage || kind == ooProcedure
            || kind == ooFunction || kind == ooTrigger);
}

void TFrameSQLBrowser::DBAddToWorkspace1Click()
{
    if (const TDBNavRec *rec = CurrentRec())
        m_workspace->AddDBObject(OracleObjectToString(rec->ObjectType), rec->ObjectInstance,
            rec->ObjectOwner, rec->ObjectName, rec->DragData, rec->HintText);
}

void TFrameSQLBrowser::PopupDescribe1Click()
{
    const TDBNavRec *rec = CurrentRec();
    if (!rec)
        return;
    // Quotes both parts, so "SCOTT"."Emp" keeps its exact case instead of being folded to upper
    // case.
    const QString name = u'"' + rec->ObjectOwner + QStringLiteral("\".\"") + rec->ObjectName + u'"';
    DescribeObject(*m_session, window(), name, QCursor::pos(), 0, window());
}

void TFrameSQLBrowser::showInWorksheet(const QStringList &lines)
{
    // The worksheet gets empty logon values; if creation returns null nothing is shown. It becomes
    // an MDI child when a main window exists, and a top-level window otherwise.
    QWidget *form
        = toolWindows().CreateWorksheet(nullptr, TLogonValues {}, lines.join(u'\n'), false);
    if (!form)
        return;
    if (MainWindowInterface *main = mainWindow())
        main->AddMdiChild(form);
    else
        form->show();
}

void TFrameSQLBrowser::Encapsulate1Click()
{
    try {
        const TDBNavRec *rec = CurrentRec();
        if (!rec)
            return;
        TStringList spec, body;
        // Owner and name are joined unquoted. An empty spec shows nothing; otherwise the spec and
        // then the body each open in a worksheet of their own.
        GenerateAccessPackage(*m_session, rec->ObjectOwner + u'.' + rec->ObjectName, spec, body);
        if (spec.Count() == 0)
            return;
        showInWorksheet(linesOf(spec));
        showInWorksheet(linesOf(body));
    } catch (const std::exception &) {
        // Generating never troubles the user beyond its own messages.
    }
}

void TFrameSQLBrowser::ViewSource1Click()
{
    try {
        if (const TDBNavRec *rec = CurrentRec()) {
            const QStringList source = SourceLines(*m_session, *rec);
            if (!source.isEmpty())
                showInWorksheet(source);
        }
    } catch (const std::exception &) {
        // Reading the source ends silently.
    }
}

QStringList TFrameSQLBrowser::SourceLines(TOracleSession &session, const TDBNavRec &rec)
{
    TStringList source, body;
    // Each case fills source by its own reader. A kind without a case, such as a table or a
    // sequence, falls to default and returns an empty list.
    const QString &owner = rec.ObjectOwner, &name = rec.ObjectName;
    switch (rec.ObjectType) {
    case ooView:
        GetViewSource(session, owner, name, source);
        break;
    case ooMView:
        GetMViewQuery(session, owner, name, source);
        break;
    case ooPackage:
        GetStoredSource(session, owner, name, QStringLiteral("PACKAGE"), source);
        GetStoredSource(session, owner, name, QStringLiteral("PACKAGE BODY"), body);
        // A body with no spec is dropped. Example: a 3-line spec and a 5-line body give 3 + 1 + 3
        // + 5 + 1 = 13 lines.
        if (source.Count() > 0) {
            source.Add(QStringLiteral("/"));
            source.Add(kSeparator);
            source.Add(
                QStringLiteral("/* BEGIN PACKAGE BODY "
                               "--------------------------------------------------------*/"));
            source.Add(kSeparator);
            for (int i = 0; i < body.Count(); ++i)
                source.Add(body[i]);
            source.Add(QStringLiteral("/"));
        }
        break;
    case ooProcedure:
    case ooFunction:
        GetStoredSource(session, owner, name,
            rec.ObjectType == ooProcedure ? QStringLiteral("PROCEDURE")
                                          : QStringLiteral("FUNCTION"),
            source);
        // The terminating slash is added only when source was found, so an empty result stays
        // empty and ViewSource1Click shows nothing.
        if (source.Count() > 0)
            source.Add(QStringLiteral("/"));
        break;
    case ooTrigger:
        GetTriggerSource(session, owner, name, source);
        if (source.Count() > 0)
            source.Add(QStringLiteral("/"));
        break;
    default:
        break;
    }
    return linesOf(source);
}

void TFrameSQLBrowser::Expand1Click()
{
    // Unlike the navigator frame's handlers, these four do not wait for running reads.
    if (QTreeWidgetItem *node = m_navigator->currentItem())
        node->setExpanded(true);
}

void TFrameSQLBrowser::ExpandAll1Click()
{
    if (QTreeWidgetItem *node = m_navigator->currentItem())
        m_navigator->expandRecursively(m_navigator->indexFromItem(node));
}

void TFrameSQLBrowser::Collapse1Click()
{
    if (QTreeWidgetItem *node = m_navigator->currentItem())
        node->setExpanded(false);
}

void TFrameSQLBrowser::CollapseAll1Click()
{
    QTreeWidgetItem *node = m_navigator->currentItem();
    // Explicit stack in place of recursion: each node is collapsed before its children are pushed,
    // and a null current item leaves the stack empty, so nothing happens.
    std::vector<QTreeWidgetItem *> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        QTreeWidgetItem *n = pending.back();
        pending.pop_back();
        n->setExpanded(false);
        for (int i = 0; i < n->childCount(); ++i)
            pending.push_back(n->child(i));
    }
}

} // namespace qd
