#include "app/ProgramWindows.h"
#include "platform/MainInstance.h"
#include "platform/ProcessSignals.h"
#include "shell/KXLogonForm.h"
#include "shell/MDIMainForm.h"
#include "shell/ProgramApplication.h"
#include "shell/QtScreenServices.h"
#include "shell/QuarloDeskProgram.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before anything can write a file.
    qd::IgnoreFatalFileSignals();
    qd::TProgramApplication app(argc, argv);
    QStringList parameters = QApplication::arguments();
    parameters.removeFirst();

    // One copy per user and display: a later start hands its files over and ends here,
    // before it loads or writes anything of its own.
    qd::TMainInstance instance;
    if (instance.CheckInstance(
            qd::QuarloDeskProgram::FileArguments(parameters), QDir::currentPath())) {
        if (!instance.HandOverProblem().isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(instance.HandOverProblem()));
        return instance.HandOverFailed() ? 1 : 0;
    }

    qd::RegisterProgramWindows();

    int result = 0;
    {
        qd::QuarloDeskProgram program(parameters);
        instance.SetOnOpenFiles([&program](qd::TMainInstance *, const QStringList &files) {
            program.MainForm()->OpenFilesFromOutside(files);
        });
        result = program.Run();
        instance.SetOnOpenFiles(nullptr);
    }
    qd::QtScreenServices::uninstall();
    return result;
}
