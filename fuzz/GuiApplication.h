#pragma once

// For targets that drive widgets: the offscreen application, made once before the first input
// (LLVMFuzzerInitialize), so that what Qt sets up for the whole process is not taken for memory
// an input lost.
#include <QApplication>

#include <cstdlib>

namespace qd::fuzz {

inline void StartGuiApplication(const char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = { const_cast<char *>(name), nullptr };
    static QApplication app(argc, argv);
}

} // namespace qd::fuzz

// Font configuration keeps its caches for the life of the process and frees them never: the
// leak check at exit would report them against the last input. Nothing of ours allocates there.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\n";
}
