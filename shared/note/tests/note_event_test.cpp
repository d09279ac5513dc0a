/*
 * Checks how NoteEvent::of turns one JSON object into an event, and which defects cost the whole
 * event rather than one member. Cases are built as JSON text, mostly by eventOf, which wraps the
 * member under test in an otherwise valid event, then parsed and handed to the reader. A bad
 * toolkit, id or start gives no event at all, while a bad optional member is left out and the rest
 * survives. The last test covers events nested in a larger object and the all-day rule.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/note/tests/note_fixtures.hpp"

namespace vorla::note::note_event_test {
namespace {

using namespace testing;

// `extra` is raw JSON members without a leading comma, such as "end":"2025-03-01". The default
// start is a bare date, so a test that needs a timed event has to pass its own.
std::optional<NoteEvent> eventOf(std::string_view extra, std::string_view start = "2025-03-01") {
  // The doubled brace is fmt's escape for a single one. The object stays open here so that `extra`
  // can be appended before the closing brace.
  std::string text = fmt::format(R"({{"toolkit":"gcal","id":"ev-1","start":"{}")", start);
  if (!extra.empty()) text += "," + std::string(extra);
  return NoteEvent::of(json(text + "}"));
}

TEST(NoteEventTest, TheThreeRequiredMembersAloneRefuseAnEvent) {
  std::optional<NoteEvent> minimal = eventOf("");
  ASSERT_TRUE(minimal);
  EXPECT_TRUE(minimal->isAllDay());
  EXPECT_FALSE(minimal->calendar || minimal->title || minimal->end || minimal->link || minimal->was);
  EXPECT_FALSE(minimal->cancelled);
  EXPECT_EQ(platform::toText(*minimal), "NoteEvent(REDACTED)");

  // Each body has one defect: an upper-case toolkit, a missing or numeric one, an id with a space
  // or empty, a day that does not exist, a time without an offset, no start, and an array in place
  // of an object.
  for (const char* fields : {
           R"({"toolkit":"GCal","id":"e","start":"2025-03-01"})",
           R"({"id":"e","start":"2025-03-01"})",
           R"({"toolkit":5,"id":"e","start":"2025-03-01"})",
           R"({"toolkit":"g","id":"a b","start":"2025-03-01"})",
           R"({"toolkit":"g","id":"","start":"2025-03-01"})",
           R"({"toolkit":"g","id":"e","start":"2025-02-30"})",
           R"({"toolkit":"g","id":"e","start":"2025-03-01T10:00"})",
           R"({"toolkit":"g","id":"e"})",
           R"([1])",
       }) {
    EXPECT_FALSE(NoteEvent::of(json(fields))) << fields;
  }
  // Length limits: a toolkit of 65 characters is refused, and an id passes at 128 but not at 129.
  EXPECT_FALSE(NoteEvent::of(json(fmt::format(R"({{"toolkit":"{}","id":"e","start":"2025-03-01"}})",
                                              std::string(65, 'g')))));
  EXPECT_FALSE(NoteEvent::of(json(fmt::format(R"({{"toolkit":"g","id":"{}","start":"2025-03-01"}})",
                                              std::string(129, 'e')))));
  EXPECT_TRUE(NoteEvent::of(json(fmt::format(R"({{"toolkit":"g","id":"{}","start":"2025-03-01"}})",
                                             std::string(128, 'e')))));
}

TEST(NoteEventTest, EndsAreKeptOnlyOfTheStartsKindAndNotBeforeIt) {
  // This start is 08:00:00Z, and the ends below are compared with it as instants. Compared as
  // text, "T08:30" would sort before "T10:00" and a good end would be lost. A kept end stays as it
  // was written, not converted to the start's offset.
  const char* start = "2025-03-01T10:00:00+02:00";
  EXPECT_EQ(eventOf(R"("end":"2025-03-01T08:30:00Z")", start)->end, "2025-03-01T08:30:00Z");
  EXPECT_EQ(eventOf(R"("end":"2025-03-01T08:00:00Z")", start)->end, "2025-03-01T08:00:00Z");
  EXPECT_FALSE(eventOf(R"("end":"2025-03-01T07:59:59Z")", start)->end);
  // One nanosecond before the start is still before it. Rounding to seconds or milliseconds would
  // make the two equal and keep this end.
  EXPECT_FALSE(eventOf(R"("end":"2025-03-01T07:59:59.999999999Z")", start)->end);
  EXPECT_TRUE(eventOf(R"("end":"2025-03-01T08:00:00.000000001Z")", start)->end);
  // A bare date and a time are different kinds and are not compared: the date is dropped from a
  // timed event here, and the time from an all-day event on the next line.
  EXPECT_FALSE(eventOf(R"("end":"2025-03-02")", start)->end);
  EXPECT_FALSE(eventOf(R"("end":"2025-03-02T00:00:00Z")")->end);
  // An all-day event may end on the day it starts, so equal dates are kept.
  EXPECT_EQ(eventOf(R"("end":"2025-03-01")")->end, "2025-03-01");
  EXPECT_FALSE(eventOf(R"("end":"2025-02-28")")->end);
}

TEST(NoteEventTest, OptionalMembersAreDroppedNeverTheEvent) {
  EXPECT_FALSE(eventOf(R"("calendar":"  ")")->calendar);
  EXPECT_EQ(eventOf(R"("calendar":"Work")")->calendar, "Work");
  // The title limit is 1024 bytes of UTF-8, not characters. The euro sign takes three bytes, so
  // 342 of them make 1026 bytes and are dropped although they are far fewer than 1024 characters.
  EXPECT_TRUE(eventOf(fmt::format(R"("title":"{}")", std::string(1024, 't')))->title);
  EXPECT_FALSE(eventOf(fmt::format(R"("title":"{}")", std::string(1025, 't')))->title);
  std::string threeByte;
  for (int i = 0; i < 342; ++i) threeByte += "€";
  EXPECT_FALSE(eventOf(fmt::format(R"("title":"{}")", threeByte))->title);

  EXPECT_EQ(eventOf(R"("link":"https://x.test/e")")->link, "https://x.test/e");
  // A link needs a lower-case https scheme, no spaces and at most 2048 bytes. The scheme prefix
  // takes 8, so 2041 more give 2049 and are dropped, while 2040 below give exactly 2048.
  for (const std::string link : {std::string("http://x.test"), std::string("HTTPS://x.test"),
                                 std::string("https://x.test/a b"), "https://" + std::string(2041, 'a')}) {
    EXPECT_FALSE(eventOf(fmt::format(R"("link":"{}")", link))->link) << link;
  }
  EXPECT_TRUE(eventOf(fmt::format(R"("link":"https://{}")", std::string(2040, 'a')))->link);

  EXPECT_EQ(eventOf(R"("was":{"start":"2025-02-27"})")->was, (NoteEventTimes{"2025-02-27", std::nullopt}));
  EXPECT_EQ(eventOf(R"("was":{"start":"2025-02-27","end":"2025-02-28"})")->was,
            (NoteEventTimes{"2025-02-27", "2025-02-28"}));
  // Inside "was" a bad end discards the whole pair, unlike the event's own end, which is dropped
  // alone. An explicit null counts as bad here, while a missing end is fine.
  EXPECT_FALSE(eventOf(R"("was":{"start":"2025-02-27","end":null})")->was);
  EXPECT_FALSE(eventOf(R"("was":{"start":"2025-02-27","end":"2025-02-26"})")->was);
  EXPECT_FALSE(eventOf(R"("was":{"start":"yesterday"})")->was);
  EXPECT_FALSE(eventOf(R"("was":"2025-02-27")")->was);

  // Just the JSON literal true cancels an event. Text, numbers and null leave the flag false and
  // do not refuse the event.
  EXPECT_TRUE(eventOf(R"("cancelled":true)")->cancelled);
  for (const char* no : {R"("cancelled":"true")", R"("cancelled":1)", R"("cancelled":null)", R"("cancelled":false)"}) {
    EXPECT_FALSE(eventOf(no)->cancelled) << no;
  }
}

TEST(NoteEventTest, ReadPreservedAndAllDay) {
  // readPreserved looks for the event under the "event" key and yields nothing when that key is
  // missing or holds something other than an object.
  EXPECT_FALSE(NoteEvent::readPreserved(json(R"({"event":"2025-03-01"})")));
  EXPECT_FALSE(NoteEvent::readPreserved(json(R"({"event":[1]})")));
  EXPECT_FALSE(NoteEvent::readPreserved(json(R"({"other":{}})")));
  EXPECT_TRUE(NoteEvent::readPreserved(json(R"({"event":{"toolkit":"g","id":"e","start":"2025-03-01"}})")));
  // All-day follows from the form of the start, not from the hour: midnight written as a time is
  // still a timed event.
  EXPECT_FALSE(eventOf("", "2025-03-01T00:00:00Z")->isAllDay());
  EXPECT_TRUE((NoteEventTimes{"2025-03-01", std::nullopt}).isAllDay());
}

}  // namespace
}  // namespace vorla::note::note_event_test
