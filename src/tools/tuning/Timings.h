#pragma once

#include <cstdint>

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

} // namespace qd
