/*
 * Checks how noteSuggestion combines a suggested update, the note it targets, a fixed instant, a
 * body reader and a table of toolkit names into one value. The fixture holds a note and an update
 * that fit each other; the tests change one of them, or the time zone, and call suggest() again,
 * which reads the members as they stand at that moment. The cases cover when a preview is present,
 * how its dates follow the current zone, which event it carries and where the source name comes
 * from.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/time/iso8601.hpp"
#include "platform/time/time_zone.hpp"
#include "platform/time/zoned_instant.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"
#include "shared/sharedviewmodel/notes/note_suggestion.hpp"

namespace vorla::sharedviewmodel::note_suggestion_test {
namespace {

using note::Json;
using note::NoteSource;
using note::NoteSourceKind;
using platform::TimeZone;

// "slack", used in the last test, has no entry here, so its source name comes out absent.
const std::map<std::string, std::string> kNames{{"gmail", "Gmail"}, {"googlecalendar", "Google Calendar"}};
const platform::Instant kNow = platform::parseInstant("2025-05-01T12:00:00Z");

// The link is filled in each time, so an absent link in a result shows that it was dropped on the
// way.
Json eventJson(const char* start, const char* title) {
  return Json{{"toolkit", "googlecalendar"}, {"id", "ev1"}, {"start", start}, {"title", title},
              {"link", "https://calendar.example/e/1"}};
}

NoteSource connectorSource(std::optional<std::string> toolkit) {
  return NoteSource{.type = NoteSourceKind::CONNECTOR_RECORD, .toolkit = std::move(toolkit), .id = "rec"};
}

class NoteSuggestionTest : public ::testing::Test {
 protected:
  // The update's noteId and baseRevision match this note's objectId and revision 7. The preview
  // depends on that match, so change both revisions together.
  NoteSuggestionTest() {
    note.spaceId = "family";
    note.objectId = "n1";
    note.revision = 7;
    note.payload.text = "Swim lessons";
    note.preserved = Json{{"event", eventJson("2025-05-10T17:00:00+02:00", "Swim class")}};

    update.objectId = "u1";
    update.payload.noteId = "n1";
    update.payload.baseRevision = 7;
    update.payload.change = "Moved to Saturday";
    // The message source comes first, so "Gmail" is found only by passing over a source that is no
    // connector record.
    update.payload.sources = {NoteSource{.conversationId = "c1"}, connectorSource("gmail")};
    update.payload.preview.text = "Swim lessons on Saturday\nbring goggles";
    update.payload.preview.size = note::NoteSize::COMPACT;
    // The later part is listed first on purpose: p3 on 9 May has to come out ahead of p1 on 10
    // May, which the preview test reads at index 1 once p2 is dropped.
    update.payload.preview.parts = {
        note::NotePart{.id = "p1", .text = "Pack towel", .when = "2025-05-10"},
        note::NotePart{.id = "p2", .text = "Old step", .state = note::NotePartState::LET_GO},
        note::NotePart{.id = "p3", .text = "Pay", .when = "2025-05-09T08:00:00Z"},
    };
  }

  NoteSuggestion suggest() const { return noteSuggestion(update, note, kNow, *PlainNoteBody::instance(), kNames); }

  // Day-only dates need a fixed zone. Berlin is two hours ahead of UTC in May, so p1's
  // "2025-05-10" starts at 22:00Z on 9 May.
  platform::ScopedTimeZoneOverride zone{TimeZone::of("Europe/Berlin")};
  note::NoteRecord note;
  note::SuggestedUpdateRecord update;
};

TEST_F(NoteSuggestionTest, AnUpdateForAnotherRevisionOrWithExcludedContentHasNoPreview) {
  struct Case {
    const char* name;
    std::int64_t noteRevision;
    bool excluded;
  };
  // The update stays based on revision 7, so 8 is a mismatch, while the second case keeps 7 to
  // test the excluded flag alone.
  const Case cases[] = {{"revision moved on", 8, false}, {"excluded content", 7, true}, {"both", 8, true}};
  for (const auto& c : cases) {
    note.revision = c.noteRevision;
    update.excludedContent = c.excluded;
    // The change text and the source name survive without a preview. The third value follows the
    // excluded flag only, so a moved revision by itself leaves it false.
    EXPECT_EQ(suggest(), (NoteSuggestion{"u1", "Moved to Saturday", c.excluded, "Gmail", std::nullopt})) << c.name;
  }
}

TEST_F(NoteSuggestionTest, ThePreviewReadsTheChangedNoteInTheCurrentZone) {
  const NoteSuggestion suggestion = suggest();
  ASSERT_TRUE(suggestion.preview);
  EXPECT_FALSE(suggestion.isReadOnly);
  const auto& preview = *suggestion.preview;
  // Read at the full size, whatever the preview's own size.
  EXPECT_EQ(preview.body, PlainNoteBody::instance()->read(update.payload.preview, note::NoteSize::FULL));
  // The let-go part is left out, as in note rows.
  EXPECT_EQ(preview.parts, partRows(update.payload.preview.parts, TimeZone::of("Europe/Berlin")));
  ASSERT_EQ(preview.parts.size(), 2u);
  EXPECT_EQ(preview.parts[1].atMillis,
            platform::startOfDay({2025, 5, 10}, TimeZone::of("Europe/Berlin")).time_since_epoch().count());

  // No preview event: the note's own event, without its link.
  ASSERT_TRUE(preview.event);
  // 17:00 at +02:00 is 15:00Z.
  EXPECT_EQ(preview.event->startMillis, platform::parseInstant("2025-05-10T15:00:00Z").time_since_epoch().count());
  EXPECT_EQ(preview.event->title, "Swim class");
  EXPECT_EQ(preview.event->link, std::nullopt);

  // The day now starts at 15:00Z on 9 May, seven hours earlier than in Berlin. That is still after
  // p3 at 08:00Z, so index 1 remains p1 and the two values compare the same part.
  platform::ScopedTimeZoneOverride tokyo(TimeZone::of("Asia/Tokyo"));
  EXPECT_NE(suggest().preview->parts[1].atMillis, preview.parts[1].atMillis);
}

TEST_F(NoteSuggestionTest, ThePreviewEventWinsWhenItReadsAndNeverKeepsItsLink) {
  struct Case {
    const char* name;
    std::optional<Json> previewEvent;
    std::optional<std::string> title;
    std::optional<std::string> start;
  };
  // The third event has a day without a time and does not read, so the expected title and start
  // are those of the note's own event.
  const Case cases[] = {
      {"an event of its own", eventJson("2025-05-11T09:00:00Z", "Pool day"), "Pool day", "2025-05-11T09:00:00Z"},
      // The preview's text mentions it, ignoring case.
      {"a title the text says", eventJson("2025-05-11T09:00:00Z", "SWIM LESSONS"), std::nullopt,
       "2025-05-11T09:00:00Z"},
      {"an event that does not read", Json{{"start", "2025-05-11"}}, "Swim class", "2025-05-10T15:00:00Z"},
  };
  for (const auto& c : cases) {
    update.payload.previewEvent = c.previewEvent;
    const auto preview = suggest().preview;
    // Stops the test here when there is no event, as the checks below dereference it.
    ASSERT_TRUE(preview && preview->event) << c.name;
    EXPECT_EQ(preview->event->title, c.title) << c.name;
    EXPECT_EQ(preview->event->startMillis, platform::parseInstant(*c.start).time_since_epoch().count()) << c.name;
    EXPECT_EQ(preview->event->link, std::nullopt) << c.name;
  }

  // With neither a preview event nor one preserved in the note, the preview has no event. The
  // reset clears what the loop's last case left behind.
  note.preserved = Json::object();
  update.payload.previewEvent.reset();
  EXPECT_EQ(suggest().preview->event, std::nullopt);
}

TEST_F(NoteSuggestionTest, TheSourceNameIsThatOfTheFirstConnectorRecordSourceOnly) {
  struct Case {
    const char* name;
    std::vector<NoteSource> sources;
    std::optional<std::string> sourceName;
  };
  // The last two cases put a known "gmail" source second: a first connector record that gives no
  // name is not made up for by a later one.
  const Case cases[] = {
      {"no connector record", {NoteSource{.conversationId = "c1"}}, std::nullopt},
      {"a known toolkit after a message", {NoteSource{.conversationId = "c1"}, connectorSource("googlecalendar")},
       "Google Calendar"},
      {"the first one unknown", {connectorSource("slack"), connectorSource("gmail")}, std::nullopt},
      {"the first one without a toolkit", {connectorSource(std::nullopt), connectorSource("gmail")}, std::nullopt},
  };
  for (const auto& c : cases) {
    update.payload.sources = c.sources;
    EXPECT_EQ(suggest().sourceName, c.sourceName) << c.name;
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::note_suggestion_test
