// The worksheet's describe features: the popup description of the name at the caret, the text
// window of a long grid cell, and describe columns dropped on the editor.

#include "classlib/DataSet.h"
#include "classlib/DataSetModel.h"
#include "classlib/Exception.h"
#include "classlib/Field.h"
#include "editor/CodeEditor.h"
#include "oracle/OracleSession.h"
#include "oracle_data/OracleDataSet.h"
#include "shell/Settings.h"
#include "worksheet/DragColumn.h"
#include "worksheet/EditorPane.h"
#include "worksheet/MemoDisplay.h"
#include "worksheet/NavigatorDrop.h"
#include "worksheet/PopupDescriber.h"
#include "worksheet/SQLForm.h"
#include "worksheet/WorksheetStatusBar.h"
#include "worksheet/WorksheetText.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>

namespace qd {

namespace {

// Reads a text setting by name. A null or empty stored value gives the item's string default, and
// a lookup that throws the class library's Exception gives an empty string instead of passing the
// error on.
QString settingText(const TSettings &settings, const char *name)
{
    try {
        const TSettingItem *item = settings.FindSetting(QString::fromLatin1(name));
        return item->Value().IsNullOrEmpty() ? item->GetStringDefault() : item->Value().AsString();
    } catch (const Exception &) {
        return QString();
    }
}

// Reads a numeric setting in the same way. An empty stored value gives the item's integer default,
// a stored value is narrowed to int, and a thrown Exception gives 0, so a missing
// DragAndDropSpaces setting means no spaces.
int settingNumber(const TSettings &settings, const char *name)
{
    try {
        const TSettingItem *item = settings.FindSetting(QString::fromLatin1(name));
        return item->Value().IsNullOrEmpty() ? item->GetIntDefault()
                                             : static_cast<int>(item->Value().AsInteger());
    } catch (const Exception &) {
        return 0;
    }
}

// The caption of a cell's text window by the field's type; empty for types shown in the grid.
QString memoCaption(TFieldType type)
{
    switch (type) {
    case ftMemo:
    case ftFmtMemo:
        return QStringLiteral("Memo Display");
    case ftBlob:
    case ftOraBlob:
        return QStringLiteral("BLOB Display");
    case ftOraClob:
        return QStringLiteral("CLOB Display");
    default:
        return QString();
    }
}

} // namespace

void TSQLForm::popupDescribe()
{
    TCodeEditor *memo = m_editor->memo();
    // A qualified or quoted name counts as one word here.
    const QString separators = memo->Separators();
    // This is a copy of the editor's separators without the double quote and the dot, so a caret
    // on scott.emp or on a quoted name yields the whole name. The original separators are put back
    // straight after the lookup, so later word lookups use the usual set.
    QString word = separators;
    word.remove(u'"');
    word.remove(u'.');
    memo->SetSeparators(word);
    const QString name = memo->GetWordAtCaret();
    memo->SetSeparators(separators);
    ShowDescribePopup(name);
}

void TSQLForm::ShowDescribePopup(const QString &name)
{
    const TPopupDescribeHandler &describe = PopupDescriber();
    // No popup appears without a registered describer, for a blank name, without a connection, or
    // while a query is running on the session.
    if (!describe || name.trimmed().isEmpty() || !m_session->Connected() || m_running)
        return;
    TCodeEditor *memo = m_editor->memo();
    // The popup is placed one text line below the caret, in global screen coordinates. The line
    // height is taken as a positive value and is also handed to the describer.
    const int lineHeight = qAbs(QFontMetrics(memo->font()).height());
    const QPoint position
        = memo->viewport()->mapToGlobal(QPoint(memo->CaretX(), memo->CaretY() + lineHeight));
    try {
        describe(*m_session, this, name, position, lineHeight, window());
    } catch (const std::exception &e) {
        m_statusBar->SetPanelText(4, QString::fromUtf8(e.what()));
    }
}

void TSQLForm::gridCellClicked(const QModelIndex &index)
{
    // Clicks are ignored during a run or a grid operation, for an invalid index, and when the
    // dataset is closed, because opening the window moves the dataset's current row.
    if (m_running || m_gridBusy || !index.isValid() || !m_dataSet->Active())
        return;
    // Grid columns are the visible fields in order.
    TField *field = nullptr;
    // This counts only visible fields. For example, with fields A (visible), B (hidden) and C
    // (visible), grid column 1 skips B and matches C on the third pass.
    int column = 0;
    for (int i = 0; i < m_dataSet->FieldCount() && !field; ++i) {
        TField *candidate = m_dataSet->Fields()[i];
        if (candidate->Visible() && column++ == index.column())
            field = candidate;
    }
    // A grid column with no matching visible field opens nothing.
    if (!field)
        return;
    const QString caption = memoCaption(field->DataType());
    // Only memo, BLOB and CLOB fields get a window. The clicked row is made current first, so
    // AsString reads that row and not the previous current one.
    if (caption.isEmpty() || !m_gridModel->SetCurrentRow(index.row()))
        return;
    try {
        new TMemoDisplay(this, caption, field->AsString(), QString());
    } catch (const std::exception &e) {
        m_statusBar->SetPanelText(4, QString::fromUtf8(e.what()));
    }
}

bool TSQLForm::takeColumnDrop(QEvent *event)
{
    // Returns false for events it does not own, so the caller passes them on. Returns true for any
    // drag that carries a describe column or a navigator item, including one that acceptEditorDrop
    // turns down.
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove
        && event->type() != QEvent::Drop && event->type() != QEvent::DragLeave)
        return false;
    if (event->type() == QEvent::DragLeave) {
        m_dragForeground = false;
        return false;
    }
    auto *dropEvent = static_cast<QDropEvent *>(event);
    TDragColumn column;
    // A describe column is tried first; the navigator format is read only when the data holds
    // none. Data in neither format is left to other handlers.
    const bool describeColumn = column.FromMimeData(dropEvent->mimeData());
    std::optional<TNavigatorDropItem> navigatorObject;
    if (!describeColumn) {
        navigatorObject = ReadNavigatorDrop(dropEvent->mimeData());
        if (!navigatorObject)
            return false;
    }
    if (!acceptEditorDrop(dropEvent))
        return true;
    if (event->type() != QEvent::Drop) {
        // The describe popup stays on top; the worksheet comes forward once per drag.
        if (describeColumn && !m_dragForeground) {
            m_dragForeground = true;
            activateWindow();
        }
        return true;
    }
    // The flag is cleared here and on DragLeave, so the next drag brings the worksheet forward
    // again.
    m_dragForeground = false;
    const int spaces = settingNumber(*m_settings, "DragAndDropSpaces");
    // Columns are separated by commas; any other object only by blanks.
    if (describeColumn || navigatorObject->Column) {
        const QString &text = describeColumn ? column.ColumnName : navigatorObject->DragData;
        m_editor->insertText(
            FormatListItem(text, settingText(*m_settings, "DragAndDropComma"), spaces));
    } else {
        m_editor->insertText(FormatPaddedItem(
            navigatorObject->DragData, settingText(*m_settings, "DragAndDropPadding"), spaces));
    }
    return true;
}

} // namespace qd
