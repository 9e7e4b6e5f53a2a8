#pragma once

#include <cmath>

// The sane range of academic hours, for every place where hours are typed.
namespace mivo::db {

// One load row never carries more than a year's hours: a teacher's whole
// yearly load is some 1 500 academic hours, so 10 000 leaves room for any
// real entry and still stops a slip of the keyboard (a few zeros too many)
// before it reaches the sums and the reports.
inline constexpr double kMaxHours = 10000;

// Hours are finite and at most kMaxHours either way (the grids take a
// negative correction as well).
inline bool hoursValid(double hours)
{
    return std::isfinite(hours) && std::fabs(hours) <= kMaxHours;
}

} // namespace mivo::db
