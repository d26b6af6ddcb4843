#pragma once

// A test fixture for windows that ask and tell: their questions are answered from a script
// (Cancel once the script runs out) and recorded with their messages and error boxes, and a
// test can wait for a worker while the GUI thread turns.

#include "common/TestSupport.h"
#include "common/WaitFor.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/ScreenServices.h"

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace qd::test {

class ScriptedScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetOCIDLL(standinLibraryPath());
        ScreenServices hooks;
        hooks.confirm = [this](const QString &message, const QString &) {
            questions.append(message);
            if (answers.empty())
                return int(mrCancel);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
        hooks.message = [this](TMessageKind, const QString &message) { messages.append(message); };
        hooks.showException
            = [this](std::exception_ptr error) { messages.append(ExceptionMessage(error)); };
        InstallScreenServices(hooks);
    }

    void TearDown() override { ResetScreenServices(); }

    // The shared wait, also for fixtures and tests outside this namespace.
    static bool waitFor(const std::function<bool()> &done, int timeoutMs = 60000)
    {
        return qd::test::waitFor(done, timeoutMs);
    }

    std::deque<int> answers;
    QStringList questions;
    QStringList messages;
};

} // namespace qd::test
