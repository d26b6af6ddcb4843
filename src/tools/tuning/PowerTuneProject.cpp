// The tuning window's project: opening, saving and closing its ".ptp" file.
#include "tools/tuning/PowerTune.h"

#include "classlib/Field.h"
#include "classlib/MemoryData.h"
#include "classlib/TextFile.h"
#include "classlib/TextTools.h"
#include "editor/SQLEditor.h"
#include "oracle/ScreenServices.h"
#include "shell/FileLoad.h"
#include "shell/MRUList.h"
#include "shell/MessageBoxes.h"
#include "shell/WindowServices.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>

namespace qd {

namespace {

const char *const kNumberFields[]
    = { "ExecutionPlanCost", "TimeFirstRow", "TimeRows1", "TimeRows1Count", "TimeRows2",
          "TimeRows2Count", "TimeRows3", "TimeRows3Count", "TimeAllRows", "TimeAllRowsCount" };
static_assert(std::size(kNumberFields) == tnCount);

} // namespace

void TPowerTune::SetModified(bool value)
{
    m_modified = value;
    updateSaveCommands();
}

void TPowerTune::projectFileActions(bool enabled)
{
    m_actions.Value(QStringLiteral("CloseProject1"))->setEnabled(enabled);
    m_actions.Value(QStringLiteral("SaveProjectAs1"))->setEnabled(enabled);
}

void TPowerTune::setCaptionFile(const QString &fileName)
{
    setWindowTitle(fileName.isEmpty() ? m_baseCaption : MakeCaption(m_baseCaption, fileName));
}

// Asked before the project goes; false keeps it (Cancel, or a save that did not happen).
bool TPowerTune::askSaveProject()
{
    if (!m_modified)
        return true;
    // A project with a file is named, so the question says which project it is about.
    const QString question = m_projectFile.isEmpty()
        ? QStringLiteral("Save the current project?")
        : QStringLiteral("Save changes to the current project?\n")
            + QDir::toNativeSeparators(m_projectFile);
    const int answer = ScreenConfirm(question, QStringLiteral("YNC"));
    if (answer == mrYes)
        return SaveProject();
    return answer == mrNo;
}

void TPowerTune::clearProjectTables()
{
    m_sqlHintList->Close();
    m_queryList->EmptyTable();
    m_hintList->EmptyTable();
    const QSignalBlocker block(m_lbStatements);
    m_lbStatements->clear();
    m_current = -1;
    clearViews();
    refillSQLHints();
    refillCompareGrid();
}

TTuningProject TPowerTune::tablesToProject()
{
    TTuningProject project;
    project.userName = m_logon.Username;
    project.database = m_logon.Database;
    // The hints by statement in one pass, in their order: a pass over every hint for each
    // statement made a save take time growing with the square of the project.
    QHash<int, std::vector<TTuningHint>> hintsOf;
    for (m_hintList->First(); !m_hintList->Eof(); m_hintList->Next())
        hintsOf[m_hintList->FieldByName(QStringLiteral("QueryID"))->AsInteger()].push_back(
            { m_hintList->FieldByName(QStringLiteral("Hint"))->AsString(),
                m_hintList->FieldByName(QStringLiteral("Parameters"))->AsString(),
                m_hintList->FieldByName(QStringLiteral("HintText"))->AsString() });
    for (m_queryList->First(); !m_queryList->Eof(); m_queryList->Next()) {
        TTuningStatement statement;
        statement.name = m_queryList->FieldByName(QStringLiteral("QueryName"))->AsString();
        statement.text = m_queryList->FieldByName(QStringLiteral("QueryText"))->AsString();
        statement.plan = m_queryList->FieldByName(QStringLiteral("ExecutionPlan"))->AsString();
        for (int i = 0; i < tnCount; ++i)
            statement.numbers[std::size_t(i)]
                = m_queryList->FieldByName(QLatin1String(kNumberFields[i]))->AsInteger();
        statement.hints
            = hintsOf.take(m_queryList->FieldByName(QStringLiteral("QueryID"))->AsInteger());
        project.statements.push_back(std::move(statement));
    }
    return project;
}

void TPowerTune::projectToTables(const TTuningProject &project)
{
    // Each statement is one appended row with all its values and each hint another, every
    // field looked up once for the whole project; the tables are sized for them beforehand.
    TMemoryData &queries = *m_queryList;
    TMemoryData &hints = *m_hintList;
    TField *queryId = queries.FieldByName(QStringLiteral("QueryID"));
    TField *queryName = queries.FieldByName(QStringLiteral("QueryName"));
    TField *queryText = queries.FieldByName(QStringLiteral("QueryText"));
    TField *plan = queries.FieldByName(QStringLiteral("ExecutionPlan"));
    TField *numbers[tnCount];
    for (int i = 0; i < tnCount; ++i)
        numbers[i] = queries.FieldByName(QLatin1String(kNumberFields[i]));
    TField *hintId = hints.FieldByName(QStringLiteral("HintID"));
    TField *hintQueryId = hints.FieldByName(QStringLiteral("QueryID"));
    TField *hintName = hints.FieldByName(QStringLiteral("Hint"));
    TField *parameters = hints.FieldByName(QStringLiteral("Parameters"));
    TField *hintText = hints.FieldByName(QStringLiteral("HintText"));
    // Into empty tables (an opening) the statements are the grid's rows as they stand.
    const bool intoEmpty = queries.RecordCount() == 0;
    size_t hintCount = 0;
    for (const TTuningStatement &statement : project.statements)
        hintCount += statement.hints.size();
    queries.SetCapacity(queries.RecordCount() + static_cast<int>(project.statements.size()));
    hints.SetCapacity(hints.RecordCount() + static_cast<int>(hintCount));
    {
        const QSignalBlocker block(m_lbStatements);
        for (const TTuningStatement &statement : project.statements) {
            const int id = m_queryCounter++;
            queries.Append();
            queryId->SetAsInteger(id);
            queryName->SetAsString(statement.name);
            queryText->SetAsString(statement.text);
            plan->SetAsString(statement.plan);
            for (int i = 0; i < tnCount; ++i)
                numbers[i]->SetAsInteger(statement.numbers[std::size_t(i)]);
            queries.Post();
            m_lbStatements->addItem(newStatementItem(statement.name, id));
            for (const TTuningHint &hint : statement.hints) {
                hints.Append();
                hintId->SetAsInteger(m_hintCounter++);
                hintQueryId->SetAsInteger(id);
                hintName->SetAsString(hint.hint);
                parameters->SetAsString(hint.parameters);
                hintText->SetAsString(hint.hintText);
                hints.Post();
            }
        }
    }
    // The comparison grid is filled once, after the last statement: refilled for each, a
    // project's opening took time growing with the square of its statements.
    if (intoEmpty)
        fillCompareGrid(project);
    else
        refillCompareGrid();
    if (m_lbStatements->count() > 0) {
        {
            const QSignalBlocker block(m_lbStatements);
            m_lbStatements->setCurrentRow(0);
        }
        ShowStatement(0);
    }
}

bool TPowerTune::OpenProject(const QString &name)
{
    const QString fileName = name.isEmpty() ? AskFileName(false, m_projectFile) : name;
    if (fileName.isEmpty() || !askSaveProject())
        return false;
    // Nothing of a file that does not read stays, and no file name either: a save cannot
    // write a part of the project over the whole file.
    const auto forget = [this] {
        clearProjectTables();
        m_projectFile.clear();
        m_readOnly = false;
        setCaptionFile(QString());
        SetModified(false);
        projectFileActions(false);
    };
    try {
        // Read on a worker: a large file keeps the window painting, with a Cancel.
        TTuningProject project;
        const bool read = LoadFileWithProgress(this,
            QStringLiteral("Reading project %1").arg(fileName), [&](TFileLoadProgress &progress) {
                project = ReadTuningProject(fileName, progress.Callback());
            });
        if (!read) {
            forget();
            return false;
        }
        // The old project goes once the new one is read: emptied beforehand, the window was
        // painted empty while the file was read, and painted again once it was filled.
        clearProjectTables();
        projectToTables(project);
    } catch (const ETuningProjectIOError &e) {
        // The standard input/output message, then what it meant.
        forget();
        ShowIOErrorMessage(e.ErrorCode());
        ScreenMessage(mkError, QStringLiteral("Could not open project ") + fileName);
        return false;
    } catch (const Exception &e) {
        forget();
        const auto *bad = dynamic_cast<const ETuningProjectError *>(&e);
        ScreenMessage(mkError,
            QStringLiteral("Could not open project ") + fileName + QLatin1Char('\n')
                + (bad ? bad->Reason() : e.Message()));
        return false;
    }
    const QFileInfo info(fileName);
    m_readOnly = !info.isWritable();
    m_projectFile = fileName;
    setCaptionFile(fileName);
    SetModified(false);
    projectFileActions(true);
    return true;
}

bool TPowerTune::writeProject(const QString &fileName)
{
    try {
        WriteTuningProject(fileName, tablesToProject());
        return true;
    } catch (const EFileWriteError &e) {
        // A file that cannot be made at all says so in full; a failure while writing it is an
        // input/output error, told by the standard message for its code.
        if (e.Creating() || e.ErrorCode() == 0)
            ScreenMessage(mkError, QStringLiteral("Error: ") + e.Message());
        else
            ShowIOErrorMessage(e.ErrorCode());
    } catch (const Exception &e) {
        ScreenMessage(mkError, QStringLiteral("Error: ") + e.Message());
    }
    return false;
}

bool TPowerTune::SaveProject()
{
    if (m_tuning)
        return false;
    if (m_seEditor->Modified() && !SaveStatement()) {
        ScreenMessage(mkInformation,
            QStringLiteral("You must save the current SQL statement before saving the project."));
        return false;
    }
    // A read-only file is never replaced: it is saved under another name.
    if (m_projectFile.isEmpty() || m_readOnly)
        return SaveProjectAs();
    if (!writeProject(m_projectFile))
        return false;
    SetModified(false);
    projectFileActions(true);
    if (MainWindowInterface *main = mainWindow())
        main->RecentFiles().Add(TMRUKind::File, m_projectFile, m_projectFile, QString(), QString(),
            m_logon.Username, m_logon.Database, m_logon.Mode, true);
    return true;
}

bool TPowerTune::SaveProjectAs()
{
    if (m_tuning)
        return false;
    if (m_seEditor->Modified() && !SaveStatement()) {
        ScreenMessage(mkInformation,
            QStringLiteral("You must save the current SQL statement before saving the project."));
        return false;
    }
    const QString fileName = AskFileName(true, m_projectFile);
    if (fileName.isEmpty())
        return false;
    const QString oldFile = m_projectFile;
    const bool oldReadOnly = m_readOnly;
    m_projectFile = fileName;
    m_readOnly = false;
    if (!SaveProject()) {
        m_projectFile = oldFile;
        m_readOnly = oldReadOnly;
        return false;
    }
    setCaptionFile(fileName);
    return true;
}

bool TPowerTune::CloseProject()
{
    if (!askSaveProject())
        return false;
    clearProjectTables();
    m_projectFile.clear();
    m_readOnly = false;
    projectFileActions(false);
    setCaptionFile(QString());
    SetModified(false);
    return true;
}

} // namespace qd
