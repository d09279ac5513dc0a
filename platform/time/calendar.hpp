#pragma once
// Proleptic Gregorian calendar arithmetic on 64-bit day numbers, valid over the whole range
// of Instant (date::year stops at ±32767, far short of ±292 million years).

#include <cstdint>

#include <boost/describe.hpp>

namespace platform {

// ISO numbering: Monday is 1, Sunday is 7.
enum class DayOfWeek { Monday = 1, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };
BOOST_DESCRIBE_ENUM(DayOfWeek, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday)

struct CivilDate {
  std::int64_t year;  // astronomical numbering: 0 is 1 BC, -1 is 2 BC
  int month;          // 1...12
  int day;            // 1...31
  bool operator==(const CivilDate&) const = default;
};

bool isLeapYear(std::int64_t year) noexcept;
// 28...31; month must be 1...12.
int daysInMonth(std::int64_t year, int month) noexcept;

// Days since 1970-01-01 of a valid date. |year| must stay below 2^50 or so.
std::int64_t epochDayOf(std::int64_t year, int month, int day) noexcept;
inline std::int64_t epochDayOf(const CivilDate& date) noexcept { return epochDayOf(date.year, date.month, date.day); }
CivilDate civilDateOf(std::int64_t epochDay) noexcept;
DayOfWeek dayOfWeekOf(std::int64_t epochDay) noexcept;

// Floor division and its non-negative remainder, for splitting instants before the epoch.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

}  // namespace platform
