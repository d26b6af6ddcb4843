#pragma once

#include <QStringList>

#include <cstdint>
#include <vector>

namespace qd {

// What one tuning run measured for a statement: milliseconds, and rows at each break.
// -1 means not measured.
struct TTimings {
    std::int32_t TimeFirstRow = -1;
    std::int32_t TimeRows1 = -1;
    std::int32_t TimeRows1Count = -1;
    std::int32_t TimeRows2 = -1;
    std::int32_t TimeRows2Count = -1;
    std::int32_t TimeRows3 = -1;
    std::int32_t TimeRows3Count = -1;
    std::int32_t TimeAllRows = -1;
    std::int32_t TimeAllRowsCount = -1;

    void Reset() { *this = TTimings(); }
};

// What a tuning run hands to its window in one go: the log lines written since the last
// hand-over, and the plans and timings measured meanwhile, in the order of the run.
struct TTuneResults {
    struct Plan {
        int QueryID = -1;
        QStringList Lines;
        int Cost = -1;
    };
    struct Timing {
        int QueryID = -1;
        TTimings Timings;
    };
    QStringList Log;
    std::vector<Plan> Plans;
    std::vector<Timing> Timings;

    bool Empty() const { return Log.isEmpty() && Plans.empty() && Timings.empty(); }
};

} // namespace qd
