#include "shell/ProgramApplication.h"
#include "classlib/Exception.h"
#include "oracle/ScreenServices.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qd;

namespace {

// The safety net of the event dispatch: whatever a handler raises is caught there, told, and the
// event is given up; the same error again is not told again (a handler failing at every paint
// would otherwise bury the user in boxes), another one is; a handler that raises nothing gives
// its own result.
TEST(ProgramApplication, AnErrorLeavingAHandlerIsToldOnceAndTheProgramGoesOn)
{
    QStringList told;
    ScreenServices services;
    services.message = [&told](TMessageKind, const QString &message) { told.append(message); };
    InstallScreenServices(services);
    const auto raise
        = [](auto error) { return TProgramApplication::Guarded([&]() -> bool { throw error; }); };
    EXPECT_FALSE(raise(Exception(QStringLiteral("Cannot write file \"h.dbt\"."))));
    EXPECT_FALSE(raise(Exception(QStringLiteral("Cannot write file \"h.dbt\"."))));
    EXPECT_FALSE(raise(std::runtime_error("bad_alloc in a slot")));
    EXPECT_FALSE(raise(42));
    EXPECT_TRUE(TProgramApplication::Guarded([] { return true; }));
    EXPECT_FALSE(TProgramApplication::Guarded([] { return false; }));
    ResetScreenServices();
    ASSERT_EQ(told.size(), 3) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Cannot write file \"h.dbt\".")));
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("bad_alloc in a slot")));
    EXPECT_TRUE(told[2].startsWith(QStringLiteral("Unknown exception")));
}

} // namespace
