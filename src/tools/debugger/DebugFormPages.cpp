// The debugger's source pages and its watch grid.
#include "tools/debugger/DebugForm.h"

#include "classlib/StringList.h"
#include "editor/CodeGutter.h"
#include "editor/SQLEditor.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "tools/debugger/WatchDialog.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableWidget>

namespace qd {

namespace {

// The fixed pages: the test script and the anonymous block.
constexpr int kFirstUnitPage = 2;
// Buffer length given to show_source and get_more_source: a long anonymous block arrives as a
// first piece plus further pieces of this size.
constexpr int32_t kSourceChunk = 4000;
// A bound on what a server may claim the anonymous block's source holds (pieces of 4000
// characters): far above any block a person types.
constexpr int32_t kMaxSourcePieces = 25000;
// Format sent with every watch value request; fetchValue asks once more without it when a value
// comes back empty.
const QString kValueFormat = QStringLiteral("MM/DD/YYYY:HH24:MI:SS");
// A package variable watch keeps its variable name, package owner and package name here.
constexpr int kWatchObjectRole = Qt::UserRole;

// Joins with LF only and adds no trailing line end: lines "a" and "b" give "a\nb", and an empty
// list gives an empty string.
QString linesText(const TStringList &lines)
{
    QStringList all;
    for (int i = 0; i < lines.Count(); ++i)
        all.append(lines.Strings(i));
    return all.join(u'\n');
}

// A QTableWidget cell has no item until one is set, so this creates and installs one on first use;
// callers can then read and write text without null checks.
QTableWidgetItem *cell(QTableWidget *grid, int row, int column)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    return item;
}

} // namespace

// Only direct children of the page are searched; an index out of range gives a null page and so a
// null editor.
TSQLEditor *TDebugForm::EditorOfPage(int index) const
{
    QWidget *page = m_pcEditors->widget(index);
    return page ? page->findChild<TSQLEditor *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TCodeGutter *TDebugForm::GutterOfPage(int index) const
{
    QWidget *page = m_pcEditors->widget(index);
    return page ? page->findChild<TCodeGutter *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// With no tabs the current index is -1, so the page is null and so is the result.
TSQLEditor *TDebugForm::ActiveEditor() const
{
    return EditorOfPage(m_pcEditors->currentIndex());
}

// The caption is built as addTab builds it in ShowProgramSource; the namespace is not part of it,
// so units of one owner and name share a page. The search starts past the fixed pages so they
// never match.
int TDebugForm::unitPageIndex(const QString &owner, const QString &name) const
{
    const QString caption = owner.toUpper() + u'.' + name.toUpper();
    for (int i = kFirstUnitPage; i < m_pcEditors->count(); ++i)
        if (m_pcEditors->tabText(i) == caption)
            return i;
    return -1;
}

// Case-insensitive; any other kind gives -1, which OpenSource takes as nothing to open.
int32_t TDebugForm::KindToNamespace(const QString &kind)
{
    const TDebugConstants &c = DebugConstants();
    const QString upper = kind.toUpper();
    if (upper == u"PROCEDURE" || upper == u"FUNCTION")
        return c.namespace_pkgspec_or_toplevel;
    if (upper == u"PACKAGE")
        return c.namespace_pkg_body; // a package opens on its body
    if (upper == u"TRIGGER")
        return c.namespace_trigger;
    return -1;
}

// The Open command is enabled only while a picker is set, so the commands are updated here.
void TDebugForm::SetObjectPicker(TObjectPicker picker)
{
    m_objectPicker = std::move(picker);
    updateRunCommands();
}

// Does nothing while a wait holds the debug session or when the picker is cancelled; errors from
// reading the source are shown rather than passed on.
void TDebugForm::OpenSource()
{
    if (Waiting() || !m_objectPicker)
        return;
    QString owner, name, kind;
    if (!m_objectPicker(owner, name, kind))
        return;
    const int32_t nameSpace = KindToNamespace(kind);
    if (nameSpace < 0)
        return;
    try {
        ShowProgramSource(owner, name, nameSpace);
    } catch (...) {
        ShowCurrentException();
    }
}

// Three paths: a unit already on a page is read again in place; a unit the dictionary has gets a
// new page; otherwise the debug session's own text of the running code goes to the anonymous block
// page.
void TDebugForm::ShowProgramSource(const QString &owner, const QString &name, int32_t nameSpace)
{
    TStringList lines;
    const int found = unitPageIndex(owner, name);
    if (found >= kFirstUnitPage) {
        // The unit may have been changed since: its text is read again.
        DebugGetSource(m_debugSession.get(), owner, name, nameSpace, lines);
        m_pcEditors->setCurrentIndex(found);
        TSQLEditor *editor = EditorOfPage(found);
        if (editor == FCurrentEditor)
            FCurrentLine = -1; // the new text has no stop line yet
        editor->SetTextBuf(linesText(lines));
        PaintBreakpoints(editor);
        return;
    }
    if (DebugGetSource(m_debugSession.get(), owner, name, nameSpace, lines)) {
        // The count before addTab is the index the new tab gets, as addTab appends.
        const int index = m_pcEditors->count();
        TSQLEditor *editor = nullptr;
        TCodeGutter *gutter = nullptr;
        QWidget *page
            = buildSourcePage(editor, gutter, QStringLiteral("seEditor%1").arg(index), index, true);
        editor->setFont(m_seMain->font());
        setupEditor(editor);
        // The unit's owner, name and namespace are kept as a record whose id goes into the
        // editor's Tag; unitOf reads them back through it for breakpoints.
        const int id = m_drecCodePage.AddRecord(QStringLiteral("PROGINFO"),
            { QStringLiteral("owner"), QStringLiteral("name"), QStringLiteral("namespace") },
            { owner, name, int(nameSpace) });
        editor->setProperty("Tag", id);
        m_pcEditors->addTab(page, owner.toUpper() + u'.' + name.toUpper());
        m_pcEditors->setCurrentIndex(index);
        editor->SetTextBuf(linesText(lines));
        // Breakpoints of this unit lost their editor when its page was closed; they are bound to
        // the new one here.
        for (const auto &b : FBreakpoints)
            if (b->Owner == owner && b->Name == name && b->Namespace == nameSpace)
                b->Editor = editor;
        // A page opened again shows the breakpoints the unit kept while it was closed.
        PaintBreakpoints(editor);
        return;
    }
    // An anonymous block, or a unit the dictionary does not show: the target's own text.
    QString text, piece;
    int32_t pieces = 0;
    // The first piece comes back in text and pieces holds the count; the loop fetches pieces 2 to
    // n, so with pieces = 3 it makes two more calls, and with 0 or 1 none.
    DebugShowSource(m_debugSession.get(), 1, 9999999, 0, 0, text, kSourceChunk, pieces);
    for (int32_t i = 2; i <= qMin(pieces, kMaxSourcePieces); ++i) {
        DebugGetMoreSource(m_debugSession.get(), piece, kSourceChunk, i);
        text += piece;
    }
    // Page 1 is the anonymous block page, the second of the fixed pages.
    m_pcEditors->setCurrentIndex(1);
    m_seAnonBlock->SetTextBuf(text);
}

// The fixed pages refuse to close. Breakpoints of the closed page stay in the list but lose their
// editor, and the stop line is forgotten if it was on this page.
void TDebugForm::CloseSourcePage(int index)
{
    if (index < kFirstUnitPage) {
        ScreenMessage(mkError, QStringLiteral("You cannot close this page."));
        return;
    }
    QWidget *page = m_pcEditors->widget(index);
    if (!page)
        return;
    TSQLEditor *editor = EditorOfPage(index);
    for (const auto &b : FBreakpoints)
        if (b->Editor == editor)
            b->Editor = nullptr;
    if (FCurrentEditor == editor) {
        FCurrentEditor = nullptr;
        FCurrentLine = -1;
    }
    m_pcEditors->removeTab(index);
    // removeTab does not delete the page widget, so it is deleted here, with the editor inside it.
    delete page;
    // index is at least kFirstUnitPage here, so the page to the left always exists.
    m_pcEditors->setCurrentIndex(index - 1);
}

// ---- watches

void TDebugForm::AddWatch()
{
    QString name;
    // The word at the caret is offered as the name the dialog starts with.
    if (TCodeMemo *memo = watchNameEditor())
        name = memo->GetWordAtCaret().left(WatchTextLimit);
    QString owner, package;
    // A missing AskWatch callback or a cancelled dialog adds nothing.
    if (!AskWatch || !AskWatch(name, owner, package))
        return;
    name = name.trimmed().left(WatchTextLimit);
    owner = owner.trimmed().left(WatchTextLimit);
    package = package.trimmed().left(WatchTextLimit);
    if (name.isEmpty())
        return; // nothing to watch
    if (!package.isEmpty()) {
        // Package watches need probe 2.2 or later: "2.1" is refused while "2.2" and "3.0" pass; a
        // version that is not a number reads as 0 and is refused.
        const int major = FProbeMajor.toInt(), minor = FProbeMinor.toInt();
        if (!(major > 2 || (major == 2 && minor >= 2))) {
            ScreenMessage(mkError,
                QStringLiteral("This version (") + FProbeMajor + u'.' + FProbeMinor
                    + QStringLiteral(") of Oracle PL/SQL Probe does not support package "
                                     "variable watches.\nOracle 8i or above is required for "
                                     "package variable watching."));
            return;
        }
    }
    int row = 0;
    // The grid keeps at least one row; DeleteWatch blanks the last row rather than removing it, so
    // a blank single row is reused.
    if (m_sgWatch->rowCount() == 1 && cell(m_sgWatch, 0, 0)->text().isEmpty()) {
        row = 0;
    } else {
        row = m_sgWatch->rowCount();
        m_sgWatch->insertRow(row);
    }
    QTableWidgetItem *caption = cell(m_sgWatch, row, 0);
    cell(m_sgWatch, row, 1)->setText(QString());
    if (package.isEmpty()) {
        caption->setText(name);
        // Cleared so a reused row does not keep an earlier package triple, which RefreshWatches
        // would take to pick the package call.
        caption->setData(kWatchObjectRole, QVariant());
    } else {
        caption->setText(package + u'.' + name);
        caption->setData(kWatchObjectRole, QStringList { name, owner, package });
    }
    // A value is fetched at once only while the target is stopped; otherwise the next stop's
    // RefreshWatches fills it.
    if (FRunning && !Waiting()) {
        try {
            RefreshWatches();
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void TDebugForm::DeleteWatch()
{
    // The last row is blanked (caption, value and role) instead of removed.
    if (m_sgWatch->rowCount() <= 1) {
        for (int column = 0; column < 2; ++column) {
            cell(m_sgWatch, 0, column)->setText(QString());
            cell(m_sgWatch, 0, column)->setData(kWatchObjectRole, QVariant());
        }
        return;
    }
    // currentRow is -1 with no current cell, and then nothing is removed.
    const int row = m_sgWatch->currentRow();
    if (row < 0 || row >= m_sgWatch->rowCount())
        return;
    m_sgWatch->removeRow(row);
}

void TDebugForm::RefreshWatches()
{
    // Rows with an empty caption are skipped. A three-element role holds name, owner and package
    // in the order DebugGetPackageValue takes them; any other row is fetched by its caption text.
    // Errors from a fetch go to the caller.
    for (int row = 0; row < m_sgWatch->rowCount(); ++row) {
        QTableWidgetItem *caption = cell(m_sgWatch, row, 0);
        if (caption->text().isEmpty())
            continue;
        QString value;
        const QStringList object = caption->data(kWatchObjectRole).toStringList();
        if (object.size() == 3)
            DebugGetPackageValue(
                m_debugSession.get(), object[0], object[1], object[2], value, kValueFormat);
        else
            DebugGetValue(m_debugSession.get(), caption->text(), 0, value, kValueFormat);
        cell(m_sgWatch, row, 1)->setText(value);
    }
}

} // namespace qd
