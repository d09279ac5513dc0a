#pragma once
// The length of a day on the epoch-millisecond time line, for the files that split instants
// into a day number and a time of day.

#include <cstdint>

namespace platform {

inline constexpr std::int64_t kMillisPerDay = 86'400'000;

}  // namespace platform
