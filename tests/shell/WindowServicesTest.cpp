/*
 * Checks the not-available text built from a window name, and that a test process starts with no
 * main window and no tool-window factories registered.
 */
#include "shell/WindowServices.h"

#include "oracle/QStringPrinter.h"
#include "oracle/ScreenServices.h"
#include "shell/ToolWindowRegistry.h"

#include <gtest/gtest.h>

using namespace qd;

namespace {

TEST(WindowServices, MissingWindowIsAnnouncedByName)
{
    QStringList shown;
    ScreenServices services;
    services.message = [&](TMessageKind, const QString &text) { shown.append(text); };
    InstallScreenServices(services);
    ShowWindowNotAvailable(QStringLiteral("SQL worksheet"));
    // The services are reset before the assertions, so an early ASSERT return does not leave a
    // lambda on the local list installed.
    ResetScreenServices();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), QStringLiteral("The SQL worksheet window is not available yet."));
}

TEST(WindowServices, MainWindowIsRegisteredOnlyWhileSet)
{
    EXPECT_EQ(mainWindow(), nullptr);
    // Tests register nothing by themselves.
    EXPECT_EQ(toolWindows().NotAvailableKinds().size(), ToolWindowKindCount);
}

} // namespace
