// The popup description at a worksheet's caret: the column window or a text window.

#include "browsers/OracleDescribe.h"
#include "browsers/PopupDesc.h"
#include "worksheet/MemoDisplay.h"

#include <QPoint>
#include <QWidget>

namespace qd {

// GetObjectDescription fills lines and reports the kind. Tables, views and materialized views open
// the column popup, but only when isQuery is set. The other known kinds show lines in a text
// window with a kind-specific caption, and unknown kinds show nothing.
void DescribeObject(TOracleSession &session, QWidget *owner, const QString &name,
    const QPoint &position, int lineHeight, QWidget *focusWindow)
{
    TStringList lines;
    bool isQuery = false;
    QString objectOwner, objectName, subName, dbLink;
    const quint8 kind = GetObjectDescription(
        session, name, true, false, lines, isQuery, objectOwner, objectName, subName, dbLink);
    const char *caption = nullptr;
    switch (kind) {
    case ooTable:
    case ooView:
    case ooMView:
        if (isQuery) {
            TStringList names, notNulls, types;
            FetchColumnLists(session, objectOwner, objectName, lines, names, notNulls, types);
            new TPopupDesc(
                owner, names, notNulls, types, objectName, objectOwner, position, lineHeight);
            // Hands activation back to the given window after the popup is created.
            if (focusWindow)
                focusWindow->activateWindow();
        }
        // Table-like objects return here even without isQuery, so no text window opens for them.
        return;
    case ooPackage:
    case ooProcedure:
    case ooFunction:
        caption = "Stored PL/SQL Description";
        break;
    case ooTrigger:
        caption = "Trigger Description";
        break;
    case ooType:
        caption = "Type Description";
        break;
    case ooSequence:
        caption = "Sequence Description";
        break;
    default:
        return;
    }
    new TMemoDisplay(owner, QLatin1String(caption), lines.Text(), QStringLiteral("FIXED"));
}

} // namespace qd
