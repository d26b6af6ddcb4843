#pragma once

// How the shell opens the tool windows of the folders above it (worksheet, browsers, tools, ftp)
// without including them: every window kind has a fixed description here (its caption, the
// logon dialog's target, the main window's command), and the program registers a factory per
// kind at start-up (app/ProgramWindows.h). A kind without a factory is reported as "not
// available yet" instead of being opened.

#include "oracle/LogonValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace qd {

class TAccountList;
class TMILAssociate;
class TSettings;

// The tool windows the shell can open.
enum class TToolWindowKind {
    Worksheet, // TSQLForm
    DBNavigator, // TDBNav
    JobQueue, // TJobForm
    Tuning, // TPowerTune
    Debugger, // TDebugForm
    FTPClient, // TfrmFTPClient
    WizardEditor, // TfrmWizardWizard
    ShowPlan, // TShowPlan
    SQLHistory, // TFrmSQLHistory
};

inline constexpr int ToolWindowKindCount = int(TToolWindowKind::SQLHistory) + 1;

// What the shell knows of a window kind whether or not it is registered.
struct TToolWindowInfo {
    TToolWindowKind Kind;
    // Names the window in "The <Caption> window is not available yet.".
    QString Caption;
    // The logon dialog's target for the kind, also stored with its recent logons; empty for
    // a window that is not opened through the logon dialog.
    QString LogonTarget;
    // The logon dialog's title for that target.
    QString LogonCaption;
    // The main window's command that opens the kind (MainWindowInterface::MainAction); empty
    // when it has none.
    QString ActionName;
};

// A new window of the kind, not yet shown and without a parent; the caller hands it to
// MainWindowInterface::AddMdiChild. A window that logs on does so inside its factory: a failed
// logon throws (EOracleError or another Exception) and leaves nothing behind. owner is the
// window that asked (the main window, or a worksheet). document is what the window opens
// with: the worksheet's editor text, the tuning window's project file, the wizard editor's
// file; empty for none, and ignored by the other kinds.
using TToolWindowFactory
    = std::function<QWidget *(QWidget *owner, const TLogonValues &logon, const QString &document)>;

// The kinds whose windows take more than that keep a typed factory of their own.
// The worksheet: an empty logon.Database gives an unconnected worksheet; with asFile,
// fileOrText names a file to open, else it is the editor's text.
using TWorksheetFactory = std::function<QWidget *(
    QWidget *owner, const TLogonValues &logon, const QString &fileOrText, bool asFile)>;
// The tuning window: statements may be null; projectFile may be empty.
using TTuningFactory = std::function<QWidget *(QWidget *owner, const TLogonValues &logon,
    const QStringList *statements, const QString &projectFile, bool flag)>;
// The FTP client window; it reports a change of its local directory through onLocalDirChange.
using TFTPClientFactory = std::function<QWidget *(QWidget *owner, const QString &localDir,
    TAccountList *accounts, const QString &accountFileName,
    std::function<void(const QString &newDir)> onLocalDirChange)>;
// The explain-plan window for a statement, its plan lines and its cost.
using TShowPlanFactory = std::function<QWidget *(
    QWidget *owner, const QStringList &sql, const QStringList &plan, const QString &cost)>;

// The value prompt (TKXVarPrompt) asking for one masked value under caption and label; returns
// the text in its box however the prompt was closed.
using TMaskedPromptHook
    = std::function<QString(QWidget *parent, const QString &caption, const QString &label)>;
// The start-up offer of file associations (TFileAssociate), modal, with the types that are not
// yet associated. Registered by the program only: a main window without it neither registers
// itself with the desktop nor offers associations (so tests leave the desktop alone).
using TFileAssociateHook = std::function<int(QWidget *parent, TMILAssociate &associate,
    TSettings &settings, const QStringList &extensions, const QStringList &descriptions)>;

class TToolWindowRegistry {
public:
    // Every kind, in the order of the enumeration.
    static const std::array<TToolWindowInfo, ToolWindowKindCount> &Infos();
    static const TToolWindowInfo &Info(TToolWindowKind kind);
    // The kind the logon dialog opens for target ("SQL", "DBNav", "JOB", "PTune", "Debugger",
    // exactly); none for another text.
    static std::optional<TToolWindowKind> KindOfLogonTarget(const QString &target);

    // Registers the kind's factory; an empty one takes the kind's factories away.
    void Register(TToolWindowKind kind, TToolWindowFactory factory);
    // The typed factories; each also serves as the kind's plain factory where that makes sense
    // (the worksheet with the document as its text, the tuning window with it as the project).
    void RegisterWorksheet(TWorksheetFactory factory);
    void RegisterTuning(TTuningFactory factory);
    void RegisterFTPClient(TFTPClientFactory factory);
    void RegisterShowPlan(TShowPlanFactory factory);

    // True when the kind has a factory of either form.
    bool IsAvailable(TToolWindowKind kind) const;
    // The kinds without a factory, in the order of the enumeration.
    QList<TToolWindowKind> NotAvailableKinds() const;
    // Shows "The … window is not available yet." through the screen services and returns false
    // when the kind has no factory.
    bool CheckAvailable(TToolWindowKind kind) const;

    // The kind's window from its plain factory; throws "The … window is not available yet."
    // (an Exception) when there is none.
    QWidget *Create(TToolWindowKind kind, QWidget *owner, const TLogonValues &logon,
        const QString &document = QString()) const;
    // The typed factories, throwing the same way.
    QWidget *CreateWorksheet(
        QWidget *owner, const TLogonValues &logon, const QString &fileOrText, bool asFile) const;
    QWidget *CreateTuning(QWidget *owner, const TLogonValues &logon, const QStringList *statements,
        const QString &projectFile, bool flag) const;
    QWidget *CreateFTPClient(QWidget *owner, const QString &localDir, TAccountList *accounts,
        const QString &accountFileName,
        std::function<void(const QString &newDir)> onLocalDirChange) const;
    QWidget *CreateShowPlan(
        QWidget *owner, const QStringList &sql, const QStringList &plan, const QString &cost) const;

    // The shell's own hooks, filled with the windows.
    TMaskedPromptHook MaskedPrompt;
    TFileAssociateHook FileAssociate;

private:
    struct Entry {
        TToolWindowFactory Plain;
        TWorksheetFactory Worksheet;
        TTuningFactory Tuning;
        TFTPClientFactory FTPClient;
        TShowPlanFactory ShowPlan;
    };
    Entry &entry(TToolWindowKind kind) { return m_entries[std::size_t(kind)]; }
    const Entry &entry(TToolWindowKind kind) const { return m_entries[std::size_t(kind)]; }

    std::array<Entry, ToolWindowKindCount> m_entries;
};

// The program's registry; filled once at start-up, before the main window is created.
TToolWindowRegistry &toolWindows();

} // namespace qd
