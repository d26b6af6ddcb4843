// The registry the shell opens its tool windows through: the fixed description of each kind,
// the factories registered for them and the "not available yet" answer for the others.

#include "shell/ToolWindowRegistry.h"
#include "classlib/Exception.h"
#include "oracle/QStringPrinter.h"
#include "oracle/ScreenServices.h"

#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;

namespace {

using K = TToolWindowKind;

// Each logon target string gives one kind, and that kind's Info gives the same target back
// together with its logon dialog caption.
TEST(ToolWindowRegistry, EachLogonTargetNamesOneKindAndBack)
{
    struct Case {
        const char *target;
        K kind;
        const char *caption;
    };
    const Case cases[] = {
        { "SQL", K::Worksheet, "Logon to SQL Window" },
        { "DBNav", K::DBNavigator, "Logon to DB Navigator" },
        { "JOB", K::JobQueue, "Logon to Job Window" },
        { "PTune", K::Tuning, "Logon to Rizer Edor" },
        { "Debugger", K::Debugger, "Logon to PL/SQL Debugger" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        const auto kind = TToolWindowRegistry::KindOfLogonTarget(QLatin1String(c.target));
        // KindOfLogonTarget returns an optional, so has_value is checked before it is
        // dereferenced.
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(*kind, c.kind);
        EXPECT_EQ(TToolWindowRegistry::Info(c.kind).LogonTarget, QLatin1String(c.target));
        EXPECT_EQ(TToolWindowRegistry::Info(c.kind).LogonCaption, QLatin1String(c.caption));
    }
    // Targets are stored in recent-logon files as written: no other spelling matches, and
    // the windows without a logon have no target at all.
    for (const char *other : { "", "sql", "DBNAV", "FTP", "Wizard editor" })
        EXPECT_FALSE(TToolWindowRegistry::KindOfLogonTarget(QLatin1String(other))) << other;
}

// Infos must hold one entry per kind in enumeration order, so position equals int(Kind) and the
// count equals ToolWindowKindCount. Captions are non-empty and distinct, action names are distinct
// among those set, and a target and a logon caption come both or neither.
TEST(ToolWindowRegistry, DescriptionsAreCompleteAndDistinct)
{
    QSet<QString> captions;
    QSet<QString> actions;
    int index = 0;
    for (const TToolWindowInfo &info : TToolWindowRegistry::Infos()) {
        EXPECT_EQ(int(info.Kind), index++) << "the table follows the enumeration";
        EXPECT_FALSE(info.Caption.isEmpty());
        EXPECT_FALSE(captions.contains(info.Caption)) << info.Caption.toStdString();
        captions.insert(info.Caption);
        if (!info.ActionName.isEmpty()) {
            EXPECT_FALSE(actions.contains(info.ActionName)) << info.ActionName.toStdString();
            actions.insert(info.ActionName);
        }
        EXPECT_EQ(info.LogonTarget.isEmpty(), info.LogonCaption.isEmpty());
    }
    EXPECT_EQ(index, ToolWindowKindCount);
}

// Each test gets a fresh registry with no factories, and the messages shown through ScreenServices
// go into shown. TearDown resets the services because the lambda captures this fixture.
class ToolWindowRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenServices services;
        services.message = [this](TMessageKind, const QString &text) { shown.append(text); };
        InstallScreenServices(services);
    }
    void TearDown() override { ResetScreenServices(); }

    TToolWindowRegistry registry;
    QStringList shown;
};

TEST_F(ToolWindowRegistryTest, AKindWithoutFactoryIsReportedNotAvailable)
{
    // A fresh registry lists every kind as not available. CheckAvailable answers false and shows
    // one message built from the window's caption.
    EXPECT_EQ(registry.NotAvailableKinds().size(), ToolWindowKindCount);
    EXPECT_FALSE(registry.CheckAvailable(K::DBNavigator));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("The DB Navigator window is not available yet."));
    try {
        // Create for a kind without a factory throws with the same text instead of showing it.
        registry.Create(K::JobQueue, nullptr, TLogonValues());
        ADD_FAILURE() << "no factory, no window";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The Job Queue window is not available yet."));
    }
    // The typed creators throw as well when nothing is registered.
    EXPECT_THROW(registry.CreateWorksheet(nullptr, TLogonValues(), QString(), false), Exception);
    EXPECT_THROW(registry.CreateShowPlan(nullptr, {}, {}, QString()), Exception);
}

TEST_F(ToolWindowRegistryTest, TypedFactoriesServeThePlainOneAndGoAwayTogether)
{
    struct Call {
        TLogonValues logon;
        QString document;
        bool asFile = true;
        bool noStatements = false;
    };
    std::vector<Call> calls;
    // The worksheet factory records its asFile flag; the tuning factory records the project as its
    // document and notes a null statement list.
    registry.RegisterWorksheet(
        [&](QWidget *, const TLogonValues &logon, const QString &text, bool asFile) -> QWidget * {
            calls.push_back({ logon, text, asFile, false });
            return nullptr;
        });
    registry.RegisterTuning([&](QWidget *, const TLogonValues &logon, const QStringList *statements,
                                const QString &project, bool) -> QWidget * {
        calls.push_back({ logon, project, false, statements == nullptr });
        return nullptr;
    });
    const TLogonValues demo { QStringLiteral("DEMO"), QStringLiteral("U"), QStringLiteral("p"),
        QStringLiteral("SYSDBA") };

    // Through the logon dialog's road: the document is the worksheet's text, the tuning
    // window's project.
    registry.Create(K::Worksheet, nullptr, demo, QStringLiteral("select 1 from dual"));
    // Through plain Create the tuning factory gets the document as its project and no statement
    // list.
    registry.Create(K::Tuning, nullptr, demo, QStringLiteral("/tmp/p.ptp"));
    registry.CreateWorksheet(nullptr, demo, QStringLiteral("/tmp/a.sql"), true);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].logon.Mode, QStringLiteral("SYSDBA"));
    EXPECT_EQ(calls[0].document, QStringLiteral("select 1 from dual"));
    // Plain Create gives the worksheet asFile false, while CreateWorksheet passes on its own true.
    EXPECT_FALSE(calls[0].asFile);
    EXPECT_EQ(calls[1].document, QStringLiteral("/tmp/p.ptp"));
    EXPECT_TRUE(calls[1].noStatements);
    EXPECT_TRUE(calls[2].asFile);

    // Two kinds are registered, so two fewer are not available.
    EXPECT_EQ(registry.NotAvailableKinds().size(), ToolWindowKindCount - 2);
    // Clearing one way removes the factory for the other as well. After
    // RegisterWorksheet(nullptr), CreateWorksheet throws, and Register(K::Tuning, nullptr) removes
    // the factory set by RegisterTuning.
    registry.RegisterWorksheet(nullptr);
    EXPECT_FALSE(registry.IsAvailable(K::Worksheet));
    EXPECT_THROW(registry.CreateWorksheet(nullptr, demo, QString(), false), Exception);
    registry.Register(K::Tuning, nullptr);
    EXPECT_FALSE(registry.IsAvailable(K::Tuning));
    EXPECT_THROW(registry.Create(K::Tuning, nullptr, demo), Exception);
}

// The plain factory receives the owner, the logon and the document unchanged. The window it
// returns goes to a unique_ptr, so the test deletes it.
TEST_F(ToolWindowRegistryTest, PlainFactoryGetsOwnerLogonAndDocument)
{
    QWidget owner;
    QWidget *seenOwner = nullptr;
    TLogonValues seenLogon;
    QString seenDocument;
    registry.Register(K::WizardEditor,
        [&](QWidget *o, const TLogonValues &logon, const QString &document) -> QWidget * {
            seenOwner = o;
            seenLogon = logon;
            seenDocument = document;
            return new QWidget;
        });
    // For a kind with a factory, CheckAvailable shows nothing.
    EXPECT_TRUE(registry.CheckAvailable(K::WizardEditor));
    EXPECT_TRUE(shown.isEmpty());
    std::unique_ptr<QWidget> window(registry.Create(K::WizardEditor, &owner,
        TLogonValues { QStringLiteral("D"), QStringLiteral("U"), {}, {} },
        QStringLiteral("/tmp/w.qdz")));
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(seenOwner, &owner);
    EXPECT_EQ(seenLogon.Username, QStringLiteral("U"));
    EXPECT_EQ(seenDocument, QStringLiteral("/tmp/w.qdz"));
    EXPECT_FALSE(registry.NotAvailableKinds().contains(K::WizardEditor));
}

} // namespace
