/*
 * Keeps a fixed description for each tool-window kind and a slot of factories per kind, and turns
 * a kind into a new window by calling the factory the caller asks for. Infos supplies the static
 * table, which is indexed by the enum value. The Register functions fill a kind's Entry at
 * start-up, IsAvailable and CheckAvailable test that Entry, and each Create function calls one
 * factory from it. The worksheet and tuning registrations also fill the plain factory with an
 * adapter, so Create works for those kinds too. The FTP client and explain-plan registrations fill
 * only their typed factory.
 */
#include "shell/ToolWindowRegistry.h"

#include "shell/WindowServices.h"

namespace qd {

const std::array<TToolWindowInfo, ToolWindowKindCount> &TToolWindowRegistry::Infos()
{
    using K = TToolWindowKind;
    // Rows must stay in the enumeration's order, because Info indexes this array by the kind's
    // value and row i has to describe kind i. The function-local static is built once, on first
    // use.
    static const std::array<TToolWindowInfo, ToolWindowKindCount> infos = { {
        { K::Worksheet, QStringLiteral("SQL worksheet"), QStringLiteral("SQL"),
            QStringLiteral("Logon to SQL Window"), QStringLiteral("SQL1") },
        { K::DBNavigator, QStringLiteral("DB Navigator"), QStringLiteral("DBNav"),
            QStringLiteral("Logon to DB Navigator"), QStringLiteral("DBNavigator1") },
        { K::JobQueue, QStringLiteral("Job Queue"), QStringLiteral("JOB"),
            QStringLiteral("Logon to Job Window"), QStringLiteral("JobQueueTeluvo1") },
        { K::Tuning, QStringLiteral("Rizer Edor"), QStringLiteral("PTune"),
            QStringLiteral("Logon to Rizer Edor"), QStringLiteral("PowerTune1") },
        { K::Debugger, QStringLiteral("PL/SQL Debugger"), QStringLiteral("Debugger"),
            QStringLiteral("Logon to PL/SQL Debugger"), QStringLiteral("PLSQLDebugger1") },
        { K::FTPClient, QStringLiteral("FTP Client"), QString(), QString(),
            QStringLiteral("FTP1") },
        { K::WizardEditor, QStringLiteral("Wizard editor"), QString(), QString(),
            QStringLiteral("New2") },
        { K::ShowPlan, QStringLiteral("explain plan"), QString(), QString(), QString() },
        { K::SQLHistory, QStringLiteral("SQL History"), QString(), QString(),
            QStringLiteral("ViewSQLHistory1") },
    } };
    return infos;
}

const TToolWindowInfo &TToolWindowRegistry::Info(TToolWindowKind kind)
{
    // There is no range check, so kind must be one of the enumerators, each of which is below
    // ToolWindowKindCount.
    return Infos()[std::size_t(kind)];
}

std::optional<TToolWindowKind> TToolWindowRegistry::KindOfLogonTarget(const QString &target)
{
    // Several kinds have an empty LogonTarget. Without this early return, an empty target would
    // match the first of them, FTPClient.
    if (target.isEmpty())
        return std::nullopt;
    // Scans in enum order, and the first row whose target equals the text exactly, including case,
    // wins.
    for (const TToolWindowInfo &info : Infos()) {
        if (info.LogonTarget == target)
            return info.Kind;
    }
    return std::nullopt;
}

void TToolWindowRegistry::Register(TToolWindowKind kind, TToolWindowFactory factory)
{
    Entry &e = entry(kind);
    // An empty plain factory resets the whole Entry and drops any typed factory as well. A
    // non-empty one replaces only Plain and leaves the typed factories as they are.
    if (!factory) {
        e = Entry();
        return;
    }
    e.Plain = std::move(factory);
}

void TToolWindowRegistry::RegisterWorksheet(TWorksheetFactory factory)
{
    // An empty worksheet factory clears the kind through Register, which also drops the plain
    // adapter.
    if (!factory) {
        Register(TToolWindowKind::Worksheet, nullptr);
        return;
    }
    entry(TToolWindowKind::Worksheet).Worksheet = factory;
    // The plain adapter passes the document as editor text with asFile false, so Create(Worksheet,
    // owner, logon, text) opens a worksheet holding that text. The lambda captures its own copy of
    // the factory.
    entry(TToolWindowKind::Worksheet).Plain
        = [factory](QWidget *owner, const TLogonValues &logon, const QString &document) {
              return factory(owner, logon, document, false);
          };
}

void TToolWindowRegistry::RegisterTuning(TTuningFactory factory)
{
    if (!factory) {
        Register(TToolWindowKind::Tuning, nullptr);
        return;
    }
    entry(TToolWindowKind::Tuning).Tuning = factory;
    // This adapter lets Create open the tuning window with no statements, the document as the
    // project file and flag false.
    entry(TToolWindowKind::Tuning).Plain
        = [factory](QWidget *owner, const TLogonValues &logon, const QString &document) {
              return factory(owner, logon, nullptr, document, false);
          };
}

void TToolWindowRegistry::RegisterFTPClient(TFTPClientFactory factory)
{
    // Only the typed slot is set here, so Create(FTPClient) still finds no plain factory. An empty
    // factory leaves any plain factory given through Register in place.
    entry(TToolWindowKind::FTPClient).FTPClient = std::move(factory);
}

void TToolWindowRegistry::RegisterShowPlan(TShowPlanFactory factory)
{
    entry(TToolWindowKind::ShowPlan).ShowPlan = std::move(factory);
}

bool TToolWindowRegistry::IsAvailable(TToolWindowKind kind) const
{
    const Entry &e = entry(kind);
    // A kind counts as available when any of its five slots is filled. For example, FTPClient
    // registered only through RegisterFTPClient is available, yet Create for it finds no plain
    // factory.
    return e.Plain || e.Worksheet || e.Tuning || e.FTPClient || e.ShowPlan;
}

QList<TToolWindowKind> TToolWindowRegistry::NotAvailableKinds() const
{
    QList<TToolWindowKind> kinds;
    // Walks Infos rather than the slots so that the result keeps the enumeration order. With
    // nothing registered, it lists all nine kinds.
    for (const TToolWindowInfo &info : Infos()) {
        if (!IsAvailable(info.Kind))
            kinds.append(info.Kind);
    }
    return kinds;
}

bool TToolWindowRegistry::CheckAvailable(TToolWindowKind kind) const
{
    if (IsAvailable(kind))
        return true;
    // The user sees the kind's Caption, for example "SQL History" for SQLHistory.
    ShowWindowNotAvailable(Info(kind).Caption);
    return false;
}

QWidget *TToolWindowRegistry::Create(
    TToolWindowKind kind, QWidget *owner, const TLogonValues &logon, const QString &document) const
{
    const TToolWindowFactory &factory = entry(kind).Plain;
    // By the header's contract, an empty factory ends here with an Exception naming the kind's
    // caption, so the call below only runs with a filled factory.
    if (!factory)
        RaiseWindowNotAvailable(Info(kind).Caption);
    return factory(owner, logon, document);
}

QWidget *TToolWindowRegistry::CreateWorksheet(
    QWidget *owner, const TLogonValues &logon, const QString &fileOrText, bool asFile) const
{
    // Reads the typed worksheet slot rather than the plain adapter, so asFile reaches the factory
    // unchanged.
    const TWorksheetFactory &factory = entry(TToolWindowKind::Worksheet).Worksheet;
    if (!factory)
        RaiseWindowNotAvailable(Info(TToolWindowKind::Worksheet).Caption);
    return factory(owner, logon, fileOrText, asFile);
}

QWidget *TToolWindowRegistry::CreateTuning(QWidget *owner, const TLogonValues &logon,
    const QStringList *statements, const QString &projectFile, bool flag) const
{
    const TTuningFactory &factory = entry(TToolWindowKind::Tuning).Tuning;
    if (!factory)
        RaiseWindowNotAvailable(Info(TToolWindowKind::Tuning).Caption);
    return factory(owner, logon, statements, projectFile, flag);
}

QWidget *TToolWindowRegistry::CreateFTPClient(QWidget *owner, const QString &localDir,
    TAccountList *accounts, const QString &accountFileName,
    std::function<void(const QString &newDir)> onLocalDirChange) const
{
    const TFTPClientFactory &factory = entry(TToolWindowKind::FTPClient).FTPClient;
    if (!factory)
        RaiseWindowNotAvailable(Info(TToolWindowKind::FTPClient).Caption);
    // The callback is moved on because the factory takes it by value.
    return factory(owner, localDir, accounts, accountFileName, std::move(onLocalDirChange));
}

QWidget *TToolWindowRegistry::CreateShowPlan(
    QWidget *owner, const QStringList &sql, const QStringList &plan, const QString &cost) const
{
    const TShowPlanFactory &factory = entry(TToolWindowKind::ShowPlan).ShowPlan;
    if (!factory)
        RaiseWindowNotAvailable(Info(TToolWindowKind::ShowPlan).Caption);
    return factory(owner, sql, plan, cost);
}

TToolWindowRegistry &toolWindows()
{
    // This function-local static is built on the first call and shared by every later caller.
    static TToolWindowRegistry registry;
    return registry;
}

} // namespace qd
