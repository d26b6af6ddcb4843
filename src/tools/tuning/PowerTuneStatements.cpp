// The tuning window's statements and hints over its three tables.
#include "tools/tuning/PowerTune.h"

#include "classlib/Field.h"
#include "classlib/MemoryData.h"
#include "classlib/StringList.h"
#include "classlib/TimeTools.h"
#include "editor/SQLEditor.h"
#include "oracle/ScreenServices.h"
#include "script/KXException.h"
#include "script/KXScript.h"
#include "script/StatementClassifier.h"
#include "tools/tuning/CompareGridModel.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>

namespace qd {

namespace {

// Names the column that links the statement table and the hint table. Each hint row carries the
// QueryID of its statement, and each statement list item carries it in Qt::UserRole.
const QString kQueryID = QStringLiteral("QueryID");
const QString kHintID = QStringLiteral("HintID");
// Shown when the row of a statement can't be found for a write. SaveStatement and RenameStatement
// show it, and setQueryField shows it again if its own lookup fails.
const QString kStatementCorrupt
    = QStringLiteral("Could not update statement.  The project may be corrupt.");
// The order matters. appendStatement sets every field here to -1 ("not measured"), and
// ShowStatement picks the break fields as kTimingFields[2 * i - 1]. For example, i = 2 gives index
// 3, which is "TimeRows2".
const char *const kTimingFields[] = { "TimeFirstRow", "TimeRows1", "TimeRows1Count", "TimeRows2",
    "TimeRows2Count", "TimeRows3", "TimeRows3Count", "TimeAllRows", "TimeAllRowsCount" };

// Reads the current record of the table, so the caller must have moved the cursor onto the wanted
// row first.
QString field(TDataSet &table, const QString &name)
{
    return table.FieldByName(name)->AsString();
}

int intField(TDataSet &table, const QString &name)
{
    return table.FieldByName(name)->AsInteger();
}

// Visits a statement's hints in their order, each current in turn. Sorted on the statement
// (stable: a statement's hints keep their order; hints of no statement come first), the walk
// ends at the first hint of a later statement: a statement shown walked every hint of the
// project, twice.
template <typename Visit> void forEachHintOf(TMemoryData &hints, int queryId, Visit visit)
{
    // The sort reorders the shared hint table and is not undone. It also leaves the cursor
    // wherever the walk stopped, so callers that need their position back keep a bookmark.
    hints.SortByFields(kQueryID);
    TField *id = hints.FieldByName(kQueryID);
    for (hints.First(); !hints.Eof(); hints.Next()) {
        // Take sorted QueryIDs 2, 2, 5, 5, 7 and queryId 5. The walk skips both 2s, visits both 5s
        // and stops at 7. A null QueryID never ends the walk.
        const int value = id->AsInteger();
        if (value == queryId)
            visit();
        else if (value > queryId && !id->IsNull())
            break;
    }
}

// A statement list item keeps the statement's name and QueryID in members: kept as item data
// they took a list of values of their own, and setting the QueryID told every view of a
// change. A new name given to the item is also handed to the base item, which tells the views.
class TStatementItem : public QListWidgetItem {
public:
    // The item is made without a list. appendStatement adds it with addItem.
    TStatementItem(const QString &name, int queryId)
        : QListWidgetItem(nullptr, UserType)
        , m_name(name)
        , m_queryId(queryId)
    {
    }
    // Display and edit read the name member, and Qt::UserRole reads the QueryID. Every other role
    // falls through to the base item's own storage.
    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_name;
        if (role == Qt::UserRole)
            return m_queryId;
        return QListWidgetItem::data(role);
    }
    // QListWidgetItem::setText goes through here with Qt::DisplayRole, which is how
    // RenameStatement's setText also updates m_name.
    void setData(int role, const QVariant &value) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            m_name = value.toString();
        else if (role == Qt::UserRole)
            m_queryId = value.toInt();
        QListWidgetItem::setData(role, value);
    }
    // Copies both members, so a cloned item keeps its name and QueryID.
    QListWidgetItem *clone() const override { return new TStatementItem(m_name, m_queryId); }

private:
    QString m_name;
    int m_queryId;
};

} // namespace

// The one place statement items are made. appendStatement uses it to put the QueryID into
// Qt::UserRole.
QListWidgetItem *TPowerTune::newStatementItem(const QString &name, int queryId)
{
    return new TStatementItem(name, queryId);
}

// Returns -1 for a negative position or for a row with no item. Callers test for "no statement"
// with id < 0.
int TPowerTune::queryIdAt(int position) const
{
    QListWidgetItem *item = position >= 0 ? m_lbStatements->item(position) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// On success the query table's cursor sits on the statement's row, and the caller reads or edits
// that current record. A negative id is not searched; it goes straight to the message.
bool TPowerTune::locateQuery(int queryId, const QString &missingMessage)
{
    if (queryId >= 0 && m_queryList->Locate(kQueryID, queryId, 0))
        return true;
    ScreenMessage(mkError, missingMessage);
    return false;
}

// Runs one edit–post cycle on the located row. On a failed lookup it only shows the corruption
// message.
void TPowerTune::setQueryField(int queryId, const QString &name, const QString &value)
{
    if (!locateQuery(queryId, kStatementCorrupt))
        return;
    m_queryList->Edit();
    m_queryList->FieldByName(name)->SetAsString(value);
    m_queryList->Post();
}

// Compares the value's byte count from TuningValueBytes, not its character count, with the limit.
// The message names the value through what and states the limit.
bool TPowerTune::fitsOrTell(const QString &value, int limit, const QString &what)
{
    // The tables would cut a longer value, and a save would write it back cut.
    if (TuningValueBytes(value) <= limit)
        return true;
    ScreenMessage(mkInformation,
        QStringLiteral("%1 is longer than %2 bytes, the most it may hold; nothing was changed.")
            .arg(what)
            .arg(limit));
    return false;
}

// The compare grid is rebuilt so that the new statement shows there with its unmeasured numbers.
int TPowerTune::AddStatement(const QString &name, const QString &text)
{
    const int position = appendStatement(name, text);
    refillCompareGrid();
    return position;
}

// Returns the list row of the new item. For example, with three statements listed it returns 3.
int TPowerTune::appendStatement(const QString &name, const QString &text)
{
    // Each new statement takes the next counter value as its QueryID. The same value goes into the
    // table row and the list item.
    const int id = m_queryCounter++;
    m_queryList->Append();
    m_queryList->FieldByName(kQueryID)->SetAsInteger(id);
    m_queryList->FieldByName(QStringLiteral("QueryName"))->SetAsString(name);
    m_queryList->FieldByName(QStringLiteral("QueryText"))->SetAsString(text);
    m_queryList->FieldByName(QStringLiteral("ExecutionPlan"))->SetAsString(QString());
    m_queryList->FieldByName(QStringLiteral("ExecutionPlanCost"))->SetAsInteger(-1);
    for (const char *timing : kTimingFields)
        m_queryList->FieldByName(QLatin1String(timing))->SetAsInteger(-1);
    // The list signals are blocked while the item is added, so adding it fires none of them.
    // Callers make the row current themselves.
    m_queryList->Post();
    const QSignalBlocker block(m_lbStatements);
    m_lbStatements->addItem(newStatementItem(name, id));
    return m_lbStatements->count() - 1;
}

// Returns an empty string when there is no statement at position or the statement has no hints.
QString TPowerTune::HintsComment(int position)
{
    const int id = queryIdAt(position);
    if (id < 0)
        return QString();
    // forEachHintOf moves the hint table's cursor, so the cursor is put back afterwards when it
    // had a valid place. The sort is not undone.
    const TBookmark at = m_hintList->GetBookmark();
    QString text;
    TField *hintText = m_hintList->FieldByName(QStringLiteral("HintText"));
    forEachHintOf(*m_hintList, id, [&] { text += QLatin1Char(' ') + hintText->AsString(); });
    if (!at.isEmpty() && m_hintList->BookmarkValid(at))
        m_hintList->GotoBookmark(at);
    return text.isEmpty() ? text : QStringLiteral("/*+") + text + QStringLiteral(" */");
}

// The comment of a statement's hints put after the statement's first word, on that word's
// line: the character that followed the word comes after a blank behind the comment.
QString TPowerTune::withHintsComment(const QString &text, const QString &comment)
{
    // Without hints, the text is returned untouched.
    if (comment.isEmpty())
        return text;
    // Lines split at LF keep a CR of their own, so the text keeps its line ends.
    QStringList lines = text.split(QLatin1Char('\n'));
    // GetStatementWords takes a TStringList, so the lines are copied into one.
    TStringList wordLines;
    for (const QString &line : lines)
        wordLines.Add(line);
    TStringList words;
    int lineOffset = 0;
    // Fills words with the statement's words and sets lineOffset to the line they start on. The
    // checks below rely on both.
    GetStatementWords(wordLines, 1, 0, 0, words, lineOffset);
    // When no word is found or the line index is out of range, the text is returned as it came.
    if (words.Count() == 0 || lineOffset < 0 || lineOffset >= lines.size())
        return text;
    QString &line = lines[lineOffset];
    // Matches the first case-insensitive occurrence of the first word on its line. Keywords may be
    // typed in any case.
    const qsizetype at = line.indexOf(words.Strings(0), 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    const qsizetype end = at + words.Strings(0).size();
    line = line.left(end) + QLatin1Char(' ') + comment + QLatin1Char(' ') + line.mid(end);
    return lines.join(QLatin1Char('\n'));
}

// Returns the text that a tuning run would execute: the stored statement with its hints comment
// placed after the first word. It returns empty when the position has no statement or the row is
// missing, and shows a message in the second case.
QString TPowerTune::StatementText(int position)
{
    const int id = queryIdAt(position);
    if (id < 0
        || !locateQuery(
            id, QStringLiteral("Could not get query text.  The project may be corrupt.")))
        return QString();
    const QString text = field(*m_queryList, QStringLiteral("QueryText"));
    return withHintsComment(text, HintsComment(position));
}

QStringList TPowerTune::StatementTexts()
{
    // One walk over each table: a statement and its hints looked up for each statement made
    // the start of a run over a big project take the square of its size.
    QHash<int, QString> texts;
    // Bookmarks keep both tables' cursors where the window left them after the full walks below.
    const TBookmark queryAt = m_queryList->GetBookmark();
    TField *queryId = m_queryList->FieldByName(kQueryID);
    TField *queryText = m_queryList->FieldByName(QStringLiteral("QueryText"));
    for (m_queryList->First(); !m_queryList->Eof(); m_queryList->Next())
        texts.insert(queryId->AsInteger(), queryText->AsString());
    if (!queryAt.isEmpty() && m_queryList->BookmarkValid(queryAt))
        m_queryList->GotoBookmark(queryAt);
    QHash<int, QString> hints;
    const TBookmark hintAt = m_hintList->GetBookmark();
    TField *hintQueryId = m_hintList->FieldByName(kQueryID);
    TField *hintText = m_hintList->FieldByName(QStringLiteral("HintText"));
    // In the order of the hint table, sorted on the statement as HintsComment walks it.
    m_hintList->SortByFields(kQueryID);
    for (m_hintList->First(); !m_hintList->Eof(); m_hintList->Next())
        hints[hintQueryId->AsInteger()] += QLatin1Char(' ') + hintText->AsString();
    if (!hintAt.isEmpty() && m_hintList->BookmarkValid(hintAt))
        m_hintList->GotoBookmark(hintAt);

    // The result runs parallel to the list: entry n belongs to list row n. TTuneThread relies on
    // this when it pairs texts with items.
    QStringList result;
    result.reserve(m_lbStatements->count());
    for (int position = 0; position < m_lbStatements->count(); ++position) {
        const int id = queryIdAt(position);
        const auto text = texts.constFind(id);
        // A listed statement with no row still takes its place as an empty string, so later
        // entries keep their positions.
        if (text == texts.constEnd()) {
            ScreenMessage(
                mkError, QStringLiteral("Could not get query text.  The project may be corrupt."));
            result.append(QString());
            continue;
        }
        // hints.value gives an empty string for a statement with no hints. That empty comment
        // leaves the text unchanged.
        const QString comment = hints.value(id);
        result.append(withHintsComment(*text,
            comment.isEmpty() ? comment : QStringLiteral("/*+") + comment + QStringLiteral(" */")));
    }
    return result;
}

// Rebuilds m_sqlHintList so that it holds only the hints of the statement at m_current, then
// redraws the hints grid from it. m_filterQueryId is set first and filtering is turned off while
// rows are added.
void TPowerTune::refillSQLHints()
{
    m_filterQueryId = queryIdAt(m_current);
    // Only the shown statement's hints are copied: a copy of every hint of the project, made
    // whenever a statement is shown, held them all twice and took time growing with the project.
    m_sqlHintList->Close();
    m_sqlHintList->SetFiltered(false);
    m_sqlHintList->CopyStructure(m_hintList.get());
    m_sqlHintList->Open();
    // Takes the hint table out of any edit or insert before forEachHintOf sorts and walks it.
    m_hintList->CheckBrowseMode();
    forEachHintOf(*m_hintList, m_filterQueryId, [this] {
        m_sqlHintList->Append();
        // Copies the current hint row, all of its columns, into the new row of the shown-hints
        // table.
        AssignRecord(m_hintList.get(), m_sqlHintList.get(), true);
        m_sqlHintList->Post();
    });
    m_sqlHintList->SetFiltered(true);
    refillHintsGrid();
}

// Column 0 keeps the hint's HintID in Qt::UserRole. DeleteHint reads the id back from there to
// find the row in the full hint table.
void TPowerTune::refillHintsGrid()
{
    m_grdHints->setRowCount(0);
    for (m_sqlHintList->First(); !m_sqlHintList->Eof(); m_sqlHintList->Next()) {
        const int row = m_grdHints->rowCount();
        m_grdHints->insertRow(row);
        auto *hint = new QTableWidgetItem(field(*m_sqlHintList, QStringLiteral("Hint")));
        hint->setData(Qt::UserRole, intField(*m_sqlHintList, kHintID));
        m_grdHints->setItem(row, 0, hint);
        m_grdHints->setItem(
            row, 1, new QTableWidgetItem(field(*m_sqlHintList, QStringLiteral("Parameters"))));
    }
}

// The views are cleared first, so a position with no statement leaves them empty. m_current still
// takes that position.
void TPowerTune::ShowStatement(int position)
{
    clearViews();
    m_current = position;
    const int id = queryIdAt(position);
    if (id < 0)
        return;
    // Each view reads its own part of the statement's row and names what it could not get.
    const bool haveText
        = locateQuery(id, QStringLiteral("Could not get query text.  The project may be corrupt."));
    if (haveText) {
        m_seEditor->SetTextBuf(field(*m_queryList, QStringLiteral("QueryText")));
        m_seEditor->SetModified(false);
    }
    if (locateQuery(
            id, QStringLiteral("Could not get execution plan.  The project may be corrupt."))) {
        // For example, cost 42 shows "Cost: 42" above the plan, and -1 shows "Cost: unavailable".
        const int cost = intField(*m_queryList, QStringLiteral("ExecutionPlanCost"));
        const QString plan = field(*m_queryList, QStringLiteral("ExecutionPlan"));
        m_memPlan->SetTextBuf((cost == -1 ? QStringLiteral("Cost: unavailable")
                                          : QStringLiteral("Cost: ") + QString::number(cost))
            + QLatin1Char('\n') + plan);
    }
    if (locateQuery(
            id, QStringLiteral("Could not get timing information.  The project may be corrupt."))) {
        QString stats;
        // Adds a line only for a measured time (not -1), ending each line with CR LF.
        const auto line = [&](const char *timeField, const QString &text) {
            const int elapsed = intField(*m_queryList, QLatin1String(timeField));
            if (elapsed != -1)
                stats += text + ElapsedTimeText(elapsed) + QStringLiteral("\r\n");
        };
        line("TimeFirstRow", QStringLiteral("First row retrieved in "));
        // For i = 1 this uses kTimingFields[1], "TimeRows1", with its count from "TimeRows1Count".
        // A count of 100 gives "First 100 rows retrieved in …".
        for (int i = 1; i <= 3; ++i)
            line(kTimingFields[2 * i - 1],
                QStringLiteral("First %1 rows retrieved in ")
                    .arg(intField(*m_queryList, QStringLiteral("TimeRows%1Count").arg(i))));
        line("TimeAllRows",
            QStringLiteral("All rows (%1) retrieved in ")
                .arg(intField(*m_queryList, QStringLiteral("TimeAllRowsCount"))));
        m_memSQLRowStats->SetTextBuf(stats);
    }
    // Called after m_current is set, because refillSQLHints takes the statement from it.
    refillSQLHints();
    if (haveText)
        m_memTunedSQL->SetTextBuf(StatementText(position));
    updateSaveCommands();
    updateEditActions();
}

// Also resets the editor's modified flag, so an emptied editor never asks to be saved.
void TPowerTune::clearViews()
{
    m_seEditor->Clear();
    m_seEditor->SetModified(false);
    m_memPlan->Clear();
    m_memSQLRowStats->Clear();
    m_memTunedSQL->Clear();
    updateSaveCommands();
    updateEditActions();
}

// True means the caller may go on. That happens when nothing changed, when the save succeeded, or
// when the user answered No. Cancel, or a failed save, gives false.
bool TPowerTune::askSaveSQL()
{
    if (!m_seEditor->Modified())
        return true;
    const int answer
        = ScreenConfirm(QStringLiteral("Save the current SQL?"), QStringLiteral("YNC"));
    if (answer == mrYes)
        return SaveStatement();
    return answer == mrNo;
}

bool TPowerTune::ChooseStatement(int position)
{
    // Choosing the statement already shown asks nothing. It only redraws.
    if (position != m_current && !askSaveSQL())
        return false;
    // A negative position only drops the current statement. The views keep what they show.
    if (position < 0) {
        m_current = -1;
        return true;
    }
    ShowStatement(position);
    return true;
}

// The first SELECT, UPDATE or DELETE of the editor, with the messages of a save.
bool TPowerTune::keptStatement(QString &text)
{
    TKXScript script;
    try {
        // Any parse error is thrown and reported by the catch below.
        script.Parse(m_seEditor->Text(), kpmAll, 0, 1);
        int count = 0;
        bool found = false;
        for (script.First(); !script.Eof(); script.Next()) {
            const TKXStatement &statement = script.CurrentStatement();
            // Kinds that IsCountedKind rejects are neither counted nor kept.
            if (!IsCountedKind(statement.Kind))
                continue;
            // count covers every counted statement, not only the kept kinds. For example, an
            // editor holding an INSERT and then a SELECT gives count 2. The SELECT is saved, with
            // the "Only the first…" notice.
            ++count;
            const bool kept = statement.Kind == skSelect || statement.Kind == skUpdate
                || statement.Kind == skDelete;
            if (kept && !found) {
                QStringList lines;
                for (int i = 0; i < statement.LineCount(); ++i)
                    lines << statement.Line(i).toString();
                // The kept statement's lines are joined with CR LF.
                text = lines.join(QStringLiteral("\r\n"));
                found = true;
            }
        }
        if (count == 0) {
            ScreenMessage(mkInformation, QStringLiteral("No statement to save."));
            // Nothing to save counts as saved: the editor's modified flag is dropped so the user
            // is not asked again.
            m_seEditor->SetModified(false);
            updateSaveCommands();
            return false;
        }
        if (!found) {
            ScreenMessage(mkInformation,
                QStringLiteral(
                    "No SELECT, UPDATE or DELETE statement found.\nStatement not saved."));
            return false;
        }
        if (count > 1)
            ScreenMessage(mkInformation,
                QStringLiteral("Only the first encountered SELECT, UPDATE or DELETE was saved."));
        return true;
    } catch (const Exception &e) {
        ScreenMessage(mkError, e.Message());
        return false;
    }
}

// With no statement current, the editor's text becomes a new statement instead.
bool TPowerTune::SaveStatement()
{
    if (m_current < 0) {
        const bool saved = SaveStatementAs();
        if (saved)
            SetModified(true);
        return saved;
    }
    QString text;
    if (!keptStatement(text))
        return false;
    const int id = queryIdAt(m_current);
    if (!locateQuery(id, kStatementCorrupt))
        return false;
    setQueryField(id, QStringLiteral("QueryText"), text);
    // The editor now holds only the kept statement. Any other statements it held are gone from it.
    m_seEditor->SetTextBuf(text);
    m_seEditor->SetModified(false);
    SetModified(true);
    // The tuned view is redrawn because the text its hints comment is placed into has changed.
    m_memTunedSQL->SetTextBuf(StatementText(m_current));
    return true;
}

bool TPowerTune::SaveStatementAs()
{
    QString name;
    // A name that would not fit the table is refused before the editor is parsed.
    if (!AskText(QStringLiteral("Save SQL As"),
            QStringLiteral("Enter the name for the new SQL statement"), name)
        || !fitsOrTell(name, MaxTuningNameBytes, QStringLiteral("The name")))
        return false;
    QString text;
    if (!keptStatement(text))
        return false;
    const int position = AddStatement(name, text);
    SetModified(true);
    {
        // The row is made current with the list's signals blocked. ShowStatement then draws it
        // directly.
        const QSignalBlocker block(m_lbStatements);
        m_lbStatements->setCurrentRow(position);
    }
    ShowStatement(position);
    return true;
}

// The new statement starts empty. Marking the editor modified after ShowStatement has it treated
// as unsaved work until a save.
void TPowerTune::NewStatement()
{
    if (!askSaveSQL())
        return;
    QString name;
    if (!AskText(QStringLiteral("New SQL"),
            QStringLiteral("Enter the name for the new SQL statement"), name)
        || !fitsOrTell(name, MaxTuningNameBytes, QStringLiteral("The name")))
        return;
    clearViews();
    const int position = AddStatement(name, QString());
    SetModified(true);
    {
        const QSignalBlocker block(m_lbStatements);
        m_lbStatements->setCurrentRow(position);
    }
    ShowStatement(position);
    m_seEditor->SetModified(true);
    updateSaveCommands();
}

void TPowerTune::RenameStatement()
{
    // Works on the list's current row, not on m_current.
    const int position = m_lbStatements->currentRow();
    if (position < 0) {
        ScreenMessage(mkInformation, QStringLiteral("Select a statement to rename."));
        return;
    }
    QString name;
    if (!AskText(QStringLiteral("Rename SQL"), QStringLiteral("Enter the new name:"), name))
        return;
    if (name.isEmpty()) {
        ScreenMessage(mkInformation, QStringLiteral("Name cannot be blank."));
        return;
    }
    if (!fitsOrTell(name, MaxTuningNameBytes, QStringLiteral("The name")))
        return;
    const int id = queryIdAt(position);
    if (!locateQuery(id, kStatementCorrupt))
        return;
    setQueryField(id, QStringLiteral("QueryName"), name);
    // setText reaches TStatementItem::setData, which updates the item's own copy of the name.
    m_lbStatements->item(position)->setText(name);
    SetModified(true);
    // The compare grid shows names, so it is refilled.
    refillCompareGrid();
}

void TPowerTune::DeleteStatement()
{
    // The run stores its plans and timings in the statements as it goes.
    if (m_tuning)
        return;
    // Uses the list's current row, as RenameStatement does.
    const int position = m_lbStatements->currentRow();
    if (position < 0) {
        ScreenMessage(mkInformation, QStringLiteral("Select a statement to delete."));
        return;
    }
    const int id = queryIdAt(position);
    if (locateQuery(id, QStringLiteral("Could not find statement.  The project may be corrupt.")))
        m_queryList->Delete();
    // Locate searches again on each pass, so every hint of the statement is deleted, in any order.
    while (m_hintList->Locate(kQueryID, id, 0))
        m_hintList->Delete();
    {
        const QSignalBlocker block(m_lbStatements);
        // takeItem removes the item and delete frees it. Later rows shift up by one and keep their
        // own QueryIDs, because each id lives in its item.
        delete m_lbStatements->takeItem(position);
        m_lbStatements->setCurrentRow(-1);
    }
    m_current = -1;
    clearViews();
    // With m_current at -1, the shown-hints table is rebuilt for QueryID -1.
    refillSQLHints();
    refillCompareGrid();
    SetModified(true);
}

bool TPowerTune::AddHint()
{
    if (m_lbStatements->currentRow() < 0) {
        ScreenMessage(
            mkInformation, QStringLiteral("Please select a statement to add the hint to."));
        return false;
    }
    // The page of the hint tab control indexes both m_selectedHints and m_paramEdits, so those two
    // run parallel to the pages.
    const int page = m_pcHints->currentIndex();
    const QString hint = m_selectedHints[std::size_t(page)];
    QLineEdit *edit = m_paramEdits[std::size_t(page)];
    if (edit->isEnabled() && edit->text().trimmed().isEmpty()) {
        ScreenMessage(mkInformation,
            QStringLiteral("A parameter is required for the ") + hint + QStringLiteral(" hint."));
        return false;
    }
    if (hint.isEmpty()) {
        ScreenMessage(mkInformation, QStringLiteral("Please select a hint."));
        return false;
    }
    const int id = queryIdAt(m_current);
    if (id < 0) {
        ScreenMessage(
            mkInformation, QStringLiteral("Please select a statement to which to add the hint."));
        return false;
    }
    QString parameters = edit->text().trimmed();
    // Drops one outer parenthesis at each end. For example, both "(t i)" and "t i" give hint text
    // "INDEX(t i)" for hint "INDEX", and empty parameters give the bare hint.
    if (parameters.startsWith(QLatin1Char('(')))
        parameters.remove(0, 1);
    if (parameters.endsWith(QLatin1Char(')')))
        parameters.chop(1);
    const QString hintText
        = parameters.isEmpty() ? hint : hint + QLatin1Char('(') + parameters + QLatin1Char(')');
    // Each of the three values goes into its own column with its own byte limit, so each is
    // checked before anything is written.
    if (!fitsOrTell(parameters, MaxTuningParametersBytes, QStringLiteral("The parameter text"))
        || !fitsOrTell(hint, MaxTuningHintBytes, QStringLiteral("The hint name"))
        || !fitsOrTell(hintText, MaxTuningHintTextBytes, QStringLiteral("The hint text")))
        return false;
    SetModified(true);
    m_hintList->Append();
    // HintID comes from a counter of its own. DeleteHint finds the hint by this id.
    m_hintList->FieldByName(kHintID)->SetAsInteger(m_hintCounter++);
    m_hintList->FieldByName(kQueryID)->SetAsInteger(id);
    m_hintList->FieldByName(QStringLiteral("Hint"))->SetAsString(hint);
    m_hintList->FieldByName(QStringLiteral("Parameters"))->SetAsString(parameters);
    m_hintList->FieldByName(QStringLiteral("HintText"))->SetAsString(hintText);
    m_hintList->Post();
    // Refreshes the hints grid and the tuned SQL, because both show the new hint.
    refillSQLHints();
    m_memTunedSQL->SetTextBuf(StatementText(m_current));
    return true;
}

void TPowerTune::DeleteHint()
{
    // The hint is identified by the HintID that refillHintsGrid stored in column 0 of the row.
    const int row = m_grdHints->currentRow();
    QTableWidgetItem *item = row >= 0 ? m_grdHints->item(row, 0) : nullptr;
    if (!item)
        return;
    const int hintId = item->data(Qt::UserRole).toInt();
    if (m_hintList->Locate(kHintID, hintId, 0))
        m_hintList->Delete();
    // The project is marked modified and the views are redrawn even when no row with that id was
    // found.
    SetModified(true);
    refillSQLHints();
    m_memTunedSQL->SetTextBuf(StatementText(m_current));
}

namespace {

// The grid's columns: the name, then these fields, each with its place among a statement's
// numbers.
const char *const kCompareFields[] = { "QueryName", "ExecutionPlanCost", "TimeFirstRow",
    "TimeRows1", "TimeRows2", "TimeRows3", "TimeAllRows" };
// Column c of the grid takes statement.numbers[kCompareNumbers[c]]. The static_assert below keeps
// these two tables the same size as the grid's columns.
constexpr int kCompareNumbers[]
    = { tnCost, tnTimeFirstRow, tnTimeRows1, tnTimeRows2, tnTimeRows3, tnTimeAllRows };
static_assert(std::size(kCompareNumbers) == TCompareGridModel::NumberColumns
    && std::size(kCompareFields) == 1 + TCompareGridModel::NumberColumns);

// Gives the rows to the model, then sizes columns 1 to NumberColumns. Column 0, the name, is left
// alone.
void showCompareRows(
    TCompareGridModel &model, QTableView &grid, std::vector<TCompareGridModel::Row> rows)
{
    model.SetRows(std::move(rows));
    // The number columns as wide as their titles, so that every one fits beside the names.
    for (int column = 1; column <= TCompareGridModel::NumberColumns; ++column)
        grid.resizeColumnToContents(column);
}

} // namespace

// Fills the grid straight from a loaded project, without going through the query table.
void TPowerTune::fillCompareGrid(const TTuningProject &project)
{
    // Straight from the statements, in the tables' order: read back through the table, each
    // row cost about as much as the statement's append.
    std::vector<TCompareGridModel::Row> rows;
    rows.reserve(project.statements.size());
    for (const TTuningStatement &statement : project.statements) {
        TCompareGridModel::Row row;
        row.name = statement.name; // shared with the statement list's item
        // For example, grid column 0 takes the statement's tnCost number.
        for (int column = 0; column < TCompareGridModel::NumberColumns; ++column)
            row.numbers[static_cast<size_t>(column)]
                = statement.numbers[static_cast<size_t>(kCompareNumbers[column])];
        rows.push_back(std::move(row));
    }
    showCompareRows(*m_compareModel, *m_grdCompare, std::move(rows));
}

// Rows follow the query table's current order. That order is the one SortCompareGrid sets, so a
// sorted grid comes from the sorted table.
void TPowerTune::refillCompareGrid()
{
    const auto &fields = kCompareFields;
    const TBookmark at = m_queryList->GetBookmark();
    // The rows are made in one go, and each field is looked up once.
    TField *id = m_queryList->FieldByName(kQueryID);
    // fields[0] is the name. Number column c reads fields[c + 1].
    TField *name = m_queryList->FieldByName(QLatin1String(fields[0]));
    TField *numbers[TCompareGridModel::NumberColumns];
    for (int column = 0; column < TCompareGridModel::NumberColumns; ++column)
        numbers[column] = m_queryList->FieldByName(QLatin1String(fields[column + 1]));
    std::vector<TCompareGridModel::Row> rows;
    rows.reserve(static_cast<size_t>(m_queryList->RecordCount()));
    for (m_queryList->First(); !m_queryList->Eof(); m_queryList->Next()) {
        TCompareGridModel::Row row;
        // Unless the grid is sorted otherwise, its rows follow the statement list: the name
        // is then shared with the list's item rather than held twice.
        const int position = static_cast<int>(rows.size());
        // The list item's text is used only when row n of the table is the statement of list row
        // n.
        if (queryIdAt(position) == id->AsInteger())
            row.name = m_lbStatements->item(position)->text();
        else
            row.name = name->AsString();
        for (int column = 0; column < TCompareGridModel::NumberColumns; ++column)
            row.numbers[static_cast<size_t>(column)]
                = numbers[column]->IsNull() ? -1 : numbers[column]->AsInteger();
        rows.push_back(std::move(row));
    }
    // The walk moved the cursor, so it is put back when it had a valid place.
    if (!at.isEmpty() && m_queryList->BookmarkValid(at))
        m_queryList->GotoBookmark(at);
    showCompareRows(*m_compareModel, *m_grdCompare, std::move(rows));
}

void TPowerTune::SortCompareGrid(int column)
{
    const auto &fields = kCompareFields;
    // 7 is the number of entries in kCompareFields.
    if (column < 0 || column >= 7)
        return;
    // The first click on a title sorts descending, the next ascending, and so on.
    m_compareOrder = column != m_compareColumn || m_compareOrder == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    m_compareColumn = column;
    // The query table itself is sorted, and refillCompareGrid then walks it in that order.
    m_queryList->SortByFields(
        QLatin1String(fields[column]), true, m_compareOrder == Qt::DescendingOrder);
    refillCompareGrid();
}

} // namespace qd
