#pragma once

// For targets that drive widgets: the offscreen application, made once before the first input
// (LLVMFuzzerInitialize), so that what Qt sets up for the whole process is not taken for memory
// an input lost. It is never destroyed: the targets' widgets live to the process's end, and
// an application destroyed at exit before them takes Qt's state away from under them.
#include <QApplication>

#include <cstdlib>

namespace qd::fuzz {

inline void StartGuiApplication(const char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = { const_cast<char *>(name), nullptr };
    static QApplication *const app = new QApplication(argc, argv);
    (void)app;
}

} // namespace qd::fuzz

// Font configuration keeps its caches for the life of the process and frees them never: the
// leak check at exit would report them against the last input. Nothing of ours allocates there.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\n";
}
