// Tuning project files (".ptp"): any bytes either read or are refused with the reader's own
// error, within a memory bound of a small multiple of their size (run with -rss_limit_mb); what
// reads writes out, and that reads back to a project that writes the same bytes again.
#include "tools/tuning/TuningProjectFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qd::TTuningProject project;
    try {
        project = qd::ParseTuningProject(bytes);
    } catch (const qd::ETuningProjectError &e) {
        if (e.Reason().isEmpty())
            __builtin_trap();
        return 0;
    }
    // Every statement stands on at least four lines of its own.
    if (project.statements.size() > size / 4 + 1
        || project.statements.size() > std::size_t(qd::MaxTuningStatements))
        __builtin_trap();
    for (const qd::TTuningStatement &statement : project.statements) {
        if (statement.text.size() > qd::MaxTuningTextLength
            || statement.plan.size() > qd::MaxTuningTextLength)
            __builtin_trap();
    }
    // Writing makes names one line and lone CRs line breaks; after that the file is stable.
    const QByteArray written = qd::TuningProjectBytes(project);
    qd::TTuningProject again;
    try {
        again = qd::ParseTuningProject(written);
    } catch (const qd::ETuningProjectError &) {
        __builtin_trap();
    }
    if (again.statements.size() != project.statements.size())
        __builtin_trap();
    if (qd::TuningProjectBytes(again) != written)
        __builtin_trap();
    return 0;
}
