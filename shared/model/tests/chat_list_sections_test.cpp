/*
 * Checks how chats are sorted into titled sections by the age of their last activity. Age is
 * counted in calendar days of a given zone, not in hours, so the tests build their times from
 * local dates and work close to midnight. Results are reduced to kind, title and ids before they
 * are compared, which keeps the order of sections and of chats within them visible.
 */
#include "shared/model/presentation/chat_list_sections.hpp"

#include <gtest/gtest.h>

#include <date/date.h>
#include <date/tz.h>

namespace vorla::model::chat_list_sections_test {
namespace {

using platform::TimeZone;
using Kind = ChatListSectionKind;

// Turns a wall-clock time in the zone into milliseconds since the epoch. The one-argument to_sys
// throws when the local time is skipped or repeated by a clock change, so use dates away from such
// changes.
std::int64_t localMillis(const TimeZone& zone, int year, unsigned month, unsigned day, int hour, int minute) {
  auto local = date::local_days{date::year{year} / date::month{month} / date::day{day}} + std::chrono::hours{hour} +
               std::chrono::minutes{minute};
  // For UTC the local time already is the system time, so no zone rules are applied.
  auto sys = zone.isUtc() ? date::sys_time<std::chrono::minutes>(local.time_since_epoch()) : zone.zone()->to_sys(local);
  return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

platform::Instant instant(std::int64_t millis) { return platform::Instant{platform::Millis{millis}}; }

// Leaving out the last argument means the chat is not pinned; passing 0 pins it.
ChatListItem chat(std::string id, std::int64_t lastActivityAt, std::optional<std::int64_t> pinnedAt = std::nullopt) {
  ChatListItem item;
  item.id = std::move(id);
  item.lastActivityAt = lastActivityAt;
  item.pinnedAt = pinnedAt;
  return item;
}

// The part of a section the tests compare, with each chat reduced to its id so that expected
// values stay short.
struct Shape {
  Kind kind;
  std::string title;
  std::vector<std::string> ids;
  bool operator==(const Shape&) const = default;
};

std::vector<Shape> shapeOf(const std::vector<ChatListSection>& sections) {
  std::vector<Shape> out;
  for (const auto& section : sections) {
    Shape shape{section.kind, section.title, {}};
    for (const auto& item : section.chats) shape.ids.push_back(item.id);
    out.push_back(std::move(shape));
  }
  return out;
}

TEST(ChatListSectionsTest, DaysCountInTheZone) {
  // One zone at UTC, one behind it and one far ahead, so counting days in UTC by mistake would
  // fail in at least one of them.
  for (const char* zoneId : {"UTC", "America/Los_Angeles", "Pacific/Kiritimati"}) {
    SCOPED_TRACE(zoneId);
    TimeZone zone = TimeZone::of(zoneId);
    // Thursday, January 18, 2024, one minute past midnight.
    platform::Instant now = instant(localMillis(zone, 2024, 1, 18, 0, 1));
    // At 00:01, a chat from 23:59 is two minutes old yet belongs to yesterday. January 12 is six
    // days back and gets its weekday name; January 11 and 5, seven and thirteen days back, are
    // last week; January 4 is earlier.
    std::vector<ChatListItem> chats = {
        chat("yesterday-late", localMillis(zone, 2024, 1, 17, 23, 59)),
        chat("today", localMillis(zone, 2024, 1, 18, 0, 0)),
        chat("six-days", localMillis(zone, 2024, 1, 12, 12, 0)),
        chat("seven-days", localMillis(zone, 2024, 1, 11, 12, 0)),
        chat("thirteen-days", localMillis(zone, 2024, 1, 5, 0, 0)),
        chat("fourteen-days", localMillis(zone, 2024, 1, 4, 23, 59)),
        chat("unknown", 0),
        chat("tomorrow", localMillis(zone, 2024, 1, 19, 9, 0)),
    };
    // Sections appear in the order their first chat appears in the input, not by date. A future
    // time counts as today, and a time of 0 falls under Earlier.
    EXPECT_EQ(shapeOf(groupChatsByRecency(chats, now, zone)),
              (std::vector<Shape>{{Kind::YESTERDAY, "Yesterday", {"yesterday-late"}},
                                  {Kind::TODAY, "Today", {"today", "tomorrow"}},
                                  {Kind::FRIDAY, "Friday", {"six-days"}},
                                  {Kind::LAST_WEEK, "Last week", {"seven-days", "thirteen-days"}},
                                  {Kind::EARLIER, "Earlier", {"fourteen-days", "unknown"}}}));
  }
}

TEST(ChatListSectionsTest, PinnedChatsComeFirstMostRecentFirst) {
  TimeZone zone = TimeZone::utc();
  platform::Instant now = instant(localMillis(zone, 2024, 1, 18, 23, 30));
  std::int64_t today = localMillis(zone, 2024, 1, 18, 0, 10);
  std::int64_t yesterday = localMillis(zone, 2024, 1, 17, 12, 0);
  // Pinned chats are ordered by last activity: p2 with 20 leads, then p1 and p3 tie at 10 and keep
  // their input order. The pin time plays no part, though p3 was pinned later than p1.
  std::vector<ChatListItem> chats = {chat("old", 0), chat("p1", 10, 0), chat("t1", today), chat("p2", 20, 5),
                                     chat("y", yesterday), chat("p3", 10, 1), chat("t2", today)};
  EXPECT_EQ(shapeOf(groupChatsByRecency(chats, now, zone)),
            (std::vector<Shape>{{Kind::PINNED, "Pinned", {"p2", "p1", "p3"}},
                                {Kind::EARLIER, "Earlier", {"old"}},
                                {Kind::TODAY, "Today", {"t1", "t2"}},
                                {Kind::YESTERDAY, "Yesterday", {"y"}}}));
  EXPECT_TRUE(groupChatsByRecency({}, now, zone).empty());
}

TEST(ChatListSectionsTest, TheDefaultFormReadsTheCurrentZone) {
  // The call below passes neither time nor zone, so the override must stay alive until it has run.
  platform::ScopedTimeZoneOverride override(TimeZone::of("Pacific/Kiritimati"));
  auto sections = groupChatsByRecency({chat("a", 0), chat("b", 0, 1)});
  // A fatal check, since the next lines index into the sections.
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].kind, Kind::PINNED);
  EXPECT_EQ(sections[1].title, "Earlier");
}

}  // namespace
}  // namespace vorla::model::chat_list_sections_test
