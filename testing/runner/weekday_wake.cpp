/*
 * Splits the text into runs of ASCII letters, takes the first run that is a weekday's name, and
 * counts forward from today's local weekday to find that day. The wake is 18:00 on the date before
 * it. Dates are counted as whole local days, and the zone is applied again only at the end.
 */
#include "testing/runner/weekday_wake.hpp"

#include <array>
#include <string>

#include "platform/time/calendar.hpp"
#include "platform/time/local_date_time.hpp"
#include "platform/time/zoned_instant.hpp"

namespace vorla::localservices {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The weekday the word names, 1 (Monday) to 7 (Sunday); 0 for any other word.
int weekdayOf(std::string_view word) {
  static constexpr std::array<std::string_view, 7> kNames = {"monday", "tuesday",  "wednesday", "thursday",
                                                             "friday", "saturday", "sunday"};
  std::string folded(word);
  for (char& c : folded) c = lower(c);
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (folded == kNames[i]) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

std::optional<std::int64_t> weekdayWakeMs(std::string_view text, std::int64_t nowMs, const platform::TimeZone& zone) {
  int named = 0;
  for (std::size_t i = 0; i < text.size() && named == 0;) {
    if (!isAsciiLetter(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isAsciiLetter(text[end])) ++end;
    named = weekdayOf(text.substr(i, end - i));
    // Goes on behind the whole word, so "Thursdays" is compared once as a whole and "Thursday" is
    // not found inside it.
    i = end;
  }
  if (named == 0) return std::nullopt;
  const platform::LocalDateTime local = platform::localDateTime(platform::Instant{platform::Millis{nowMs}}, zone);
  const std::int64_t today = local.epochDay();
  const int todayWeekday = static_cast<int>(local.dayOfWeek);
  // Adding 7 keeps the remainder from going negative: Monday (1) named on a Wednesday (3) gives (1
  // - 3 + 7) % 7 = 5 days ahead.
  int ahead = (named - todayWeekday + 7) % 7;
  if (ahead == 0) ahead = 7;
  const platform::CivilDate evening = platform::civilDateOf(today + ahead - 1);
  // The zone's offset is taken for the evening itself, not for nowMs, so a clock change in between
  // still gives 18:00 local time.
  return platform::instantOf(evening, platform::TimeOfDay{18, 0, 0, 0}, zone).time_since_epoch().count();
}

}  // namespace vorla::localservices
