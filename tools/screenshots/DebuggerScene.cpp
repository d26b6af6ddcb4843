// The PL/SQL debugger stopped at a breakpoint in the body of the sample package EMP_API, with
// two watches on the procedure's arguments.
#include "Scene.h"

#include "editor/SQLEditor.h"
#include "oracle/OracleClientLibrary.h"
#include "tools/debugger/DebugForm.h"

#include <memory>

QD_SCREENSHOT_SCENE(debugger, "debugger", QSize(1000, 700))
{
    qd::SetOCIDLL(context.standinLibrary);
    auto *window = new qd::TDebugForm(
        nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"));
    // The anonymous block in the main editor calls the package procedure whose body gets the
    // breakpoint.
    window->MainEditor()->SetTextBuf(QStringLiteral("begin\n"
                                                    "  -- a ten per cent raise for SMITH\n"
                                                    "  emp_api.raise_salary(7369, 10);\n"
                                                    "end;"));
    auto watches = std::make_shared<QStringList>(
        QStringList { QStringLiteral("p_empno"), QStringLiteral("p_percent") });
    // Each AddWatch asks for a name, and the queue answers in order: p_empno, then p_percent. An
    // empty queue answers false.
    window->AskWatch = [watches](QString &name, QString &, QString &) {
        if (watches->isEmpty())
            return false;
        name = watches->takeFirst();
        return true;
    };
    window->AddWatch();
    window->AddWatch();
    // The package body must be shown first, because ActiveEditor then holds it for
    // ToggleBreakpoint.
    window->ShowProgramSource(
        QStringLiteral("DEMO"), QStringLiteral("EMP_API"), qd::DebugConstants().namespace_pkg_body);
    window->ToggleBreakpoint(window->ActiveEditor(), 3); // the update
    window->Run();
    // The scene is ready once the debugger is no longer waiting and reports itself synchronized.
    return { window, [window] { return !window->Waiting() && window->Synchronized(); } };
}
