// The restore point: what a home state captures, its compact JSON text, the strict reading of
// stored texts, and the store under "mac.home.restore" with its freeze.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shared/desktop/restoration/restore_point.hpp"
#include "shared/desktop/restoration/tests/restoration_fixture.hpp"

namespace vorla::desktop::restore_point_test {
namespace {

using flowcoordinator::ChatFlowState;
using flowcoordinator::ChatFlowStep;
using flowcoordinator::NoteKey;
using flowcoordinator::NotesFlowState;
using flowcoordinator::NotesFlowStep;
using sharedviewmodel::ChatUiState;
using Point = MacHomeRestorePoint;

// The step has to be set along with the id: a fresh state is a new chat, and a conversation id
// under that step is not captured.
ChatFlowState chatting(const std::string& conversationId) {
  ChatFlowState state;
  state.currentStep = ChatFlowStep::CHATTING;
  state.conversationId = conversationId;
  return state;
}

// Stands for what the chat screen says, which can differ from the chat flow. Several rows below
// set the two against each other.
ChatUiState composerOf(std::optional<std::string> conversationId, bool shared = false) {
  ChatUiState state;
  state.editRest().conversationId = std::move(conversationId);
  state.editRest().isSharedConversation = shared;
  return state;
}

// capture is given no account, so no expected point names one; the account in stored texts is
// added outside it.
TEST(MacHomeRestorePoint, CapturesWhatTheHomeShowsAndNothingForAnUntouchedHome) {
  const NoteKey note{"s1", "n1"};
  ChatFlowState newChatOverOld;  // NEW_CHAT, though the chat screen still names a conversation
  newChatOverOld.conversationId = "c1";
  ChatFlowState sharedDraft;
  sharedDraft.isSharedDraft = true;
  // Shared by several rows, but kept only where the chat is shown and the flow is chatting in
  // "c1". With "c2" open the same place is dropped and only the conversation remains.
  const MacReadingPlace reading{"c1", "m2", 40};
  struct Row {
    const char* what;
    NotesFlowState notes;
    ChatFlowState chat;
    bool shown;
    // The note held by the chat, apart from the note in focus. In the row that reads the open
    // conversation it fills the chatNote fields and leaves noteSpaceId and noteObjectId absent.
    std::optional<NoteKey> chatNote;
    // Decides the family draft only in a new chat and only while it names no conversation: with
    // "c9" on screen the flow's own flag counts, and with none the screen's flag is enough.
    ChatUiState composer;
    std::optional<MacReadingPlace> reading;
    std::optional<Point> expected;
  };
  // A note is captured only in FOCUS; the feed row carries the same key and yields none. A hidden
  // chat leaves out its conversation too, so that row expects no point at all.
  const std::vector<Row> rows{
      {"hidden chat, no note, no draft", {}, {}, false, std::nullopt, composerOf(std::nullopt), reading, std::nullopt},
      {"a shown chat alone", {}, {}, true, std::nullopt, composerOf(std::nullopt), std::nullopt,
       Point{.chatShown = true}},
      {"a note in focus", {NotesFlowStep::FOCUS, note}, {}, false, std::nullopt, composerOf(std::nullopt),
       std::nullopt, Point{.noteSpaceId = "s1", .noteObjectId = "n1"}},
      {"focus without a note", {NotesFlowStep::FOCUS, std::nullopt}, {}, true, std::nullopt,
       composerOf(std::nullopt), std::nullopt, Point{.chatShown = true}},
      {"the feed with a note", {NotesFlowStep::FEED, note}, {}, true, std::nullopt, composerOf(std::nullopt),
       std::nullopt, Point{.chatShown = true}},
      {"reading the open conversation", {}, chatting("c1"), true, note, composerOf("c1", true), reading,
       Point{.chatShown = true,
             .conversationId = "c1",
             .chatNoteSpaceId = "s1",
             .chatNoteObjectId = "n1",
             .readingMessageId = "m2",
             .readingOffset = 40}},
      {"a hidden chat keeps no reading place", {}, chatting("c1"), false, std::nullopt, composerOf("c1"), reading,
       std::nullopt},
      {"a reading place of another conversation", {}, chatting("c2"), true, std::nullopt, composerOf("c2"), reading,
       Point{.chatShown = true, .conversationId = "c2"}},
      {"a place at the newest message", {}, chatting("c1"), true, std::nullopt, composerOf("c1"),
       MacReadingPlace{"c1", std::nullopt, 25}, Point{.chatShown = true, .conversationId = "c1"}},
      {"a new chat over a conversation still on screen", {}, newChatOverOld, true, std::nullopt, composerOf("c1"),
       reading, Point{.chatShown = true}},
      {"a family draft named by the chat flow", {}, sharedDraft, false, std::nullopt, composerOf("c9"),
       std::nullopt, Point{.familyDraft = true}},
      {"a private draft by the flow, though the screen says family", {}, {}, false, std::nullopt,
       composerOf("c9", true), std::nullopt, std::nullopt},
      {"a family draft named by the chat screen", {}, {}, false, std::nullopt, composerOf(std::nullopt, true),
       std::nullopt, Point{.familyDraft = true}},
      {"an open conversation is no draft", {}, chatting("c1"), false, std::nullopt, composerOf(std::nullopt, true),
       std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    // An absent point and an empty one are different here: an untouched home must give nullopt,
    // because Point{} would be encoded as "{}".
    EXPECT_EQ(Point::capture(row.notes, row.chat, row.shown, row.chatNote, row.composer, row.reading), row.expected)
        << row.what;
  }
}

TEST(MacHomeRestorePoint, WritesCompactJsonInFieldOrderLeavingDefaultsOut) {
  EXPECT_EQ(Point{.chatShown = true}.encode(), R"({"chatShown":true})");
  // With every field at its default the text is still an object, which decodes to an empty point
  // and not to none.
  EXPECT_EQ(Point{}.encode(), "{}");
  const Point reading{.chatShown = true,
                      .conversationId = "c1",
                      .accountId = "acc-1",
                      .readingMessageId = "m2",
                      .readingOffset = 40.5};
  EXPECT_EQ(reading.encode(), R"({"chatShown":true,"conversationId":"c1","accountId":"acc-1",)"
                              R"("readingMessageId":"m2","readingOffset":40.5})");
  // All ten fields differ from their defaults, so one lost or swapped in either direction breaks
  // the comparison. The offset stays -3.25: encoding does not raise a negative value to 0, as a
  // reading report does.
  const Point full{"s", "n", true, "c", true, "cs", "cn", "a", "m", -3.25};
  EXPECT_EQ(full.encode(),
            R"({"noteSpaceId":"s","noteObjectId":"n","chatShown":true,"conversationId":"c","familyDraft":true,)"
            R"("chatNoteSpaceId":"cs","chatNoteObjectId":"cn","accountId":"a","readingMessageId":"m",)"
            R"("readingOffset":-3.25})");
  EXPECT_EQ(Point::decode(full.encode()), full);
  // Quotes and other characters in ids survive the round trip.
  const Point quoted{.conversationId = "c\"1\\/\n", .accountId = "ü"};
  // Only the round trip is checked, so the escapes may take any form that decode turns back into
  // the same ids.
  EXPECT_EQ(Point::decode(quoted.encode()), quoted);
}

// JSON has no number for infinity or NaN. Written as 0 the offset equals its default, so its key
// is left out while the message id stays.
TEST(MacHomeRestorePoint, ANonFiniteOffsetIsWrittenAsZeroSoThePointStaysReadable) {
  for (const double offset : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
    const Point point{.chatShown = true, .conversationId = "c1", .readingMessageId = "m2", .readingOffset = offset};
    const std::string text = point.encode();
    EXPECT_EQ(text, R"({"chatShown":true,"conversationId":"c1","readingMessageId":"m2"})") << offset;
    // Compared with a point that has no offset, as the original would not match: its offset is not
    // 0, and NaN does not even equal itself.
    EXPECT_EQ(Point::decode(text), (Point{.chatShown = true, .conversationId = "c1", .readingMessageId = "m2"}));
  }
}

TEST(MacHomeRestorePoint, ReadsStoredTextsStrictly) {
  struct Row {
    const char* text;
    std::optional<Point> expected;
  };
  // One bad field rejects the whole text, not just that field. Null counts as absent for an id but
  // is refused for a flag or the offset, which have no absent state. Unknown keys are skipped with
  // their nested values, key order is free, 12 reads as 12.0, and anything but white space after
  // the object is refused.
  const std::vector<Row> rows{
      {"{}", Point{}},
      {" { } ", Point{}},
      {R"({"chatShown":true})", Point{.chatShown = true}},
      {R"({"readingOffset":12,"accountId":"a","chatShown":false,"noteObjectId":"n"})",
       Point{.noteObjectId = "n", .accountId = "a", .readingOffset = 12}},
      {R"({"chatShown":true,"theme":"dark","more":{"a":[1,null]}})", Point{.chatShown = true}},
      {R"({"conversationId":null,"accountId":null})", Point{}},
      {R"({"chatShown":null})", std::nullopt},
      {R"({"familyDraft":null})", std::nullopt},
      {R"({"chatShown":"true"})", std::nullopt},
      {R"({"readingOffset":null})", std::nullopt},
      {R"({"readingOffset":{}})", std::nullopt},
      {R"({"readingOffset":[1]})", std::nullopt},
      {R"({"readingOffset":"4"})", std::nullopt},
      {R"({"conversationId":7})", std::nullopt},
      {R"({"chatShown":true} x)", std::nullopt},
      {R"({"chatShown":true}{})", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {R"([{"chatShown":true}])", std::nullopt},
      {R"("chatShown")", std::nullopt},
      {R"({chatShown:true})", std::nullopt},
      {R"({"chatShown":true /* open */})", std::nullopt},
  };
  // nullopt and Point{} must stay distinct here as well: "{}" reads as an empty point, the empty
  // text as none.
  for (const Row& row : rows) EXPECT_EQ(Point::decode(row.text), row.expected) << row.text;
}

// The base is built first, so its settings exist when the store takes them. No restorer is
// started, which leaves this store and the test as the only writers of the key.
struct StoreFixture : testing::RestorerFixture {
  MacRestorePointStore store{settings};
};

TEST(MacRestorePointStore, WritesReadsAndRemovesThePoint) {
  StoreFixture f;
  EXPECT_EQ(f.store.read(), std::nullopt);
  const Point point{.chatShown = true, .conversationId = "c1", .accountId = "acc-1"};
  f.store.write(point);
  // Checks the raw text as well as the decoded point, since an error made alike in writing and
  // reading would pass the second check alone.
  EXPECT_EQ(f.stored(), R"({"chatShown":true,"conversationId":"c1","accountId":"acc-1"})");
  EXPECT_EQ(f.store.read(), point);
  // Reopened from the file, as the next start reads it.
  EXPECT_EQ(MacRestorePointStore(platform::SettingsStore::openFile(f.folder / "suite.json")).read(), point);
  f.store.write(std::nullopt);
  // read() also gives none for a text it cannot decode, so only contains() proves that the key was
  // removed.
  EXPECT_FALSE(f.settings->contains(testing::kKey));
  EXPECT_EQ(f.store.read(), std::nullopt);
}

TEST(MacRestorePointStore, AnUnreadableTextReadsAsNoneAndStaysUntilTheNextWrite) {
  StoreFixture f;
  f.storeText(R"({"chatShown":null})");
  EXPECT_EQ(f.store.read(), std::nullopt);
  // Reading has no side effect: a text that cannot be decoded is left in place, not cleaned up.
  EXPECT_EQ(f.stored(), R"({"chatShown":null})");
  // A write does not depend on what was stored before; it replaces the unreadable text outright.
  f.store.write(Point{.familyDraft = true});
  EXPECT_EQ(f.store.read(), (Point{.familyDraft = true}));
}

TEST(MacRestorePointStore, AfterFreezeNothingIsWrittenOrRemoved) {
  StoreFixture f;
  f.store.write(Point{.chatShown = true});
  f.store.freeze();
  EXPECT_TRUE(f.store.isFrozen());
  // Both kinds of write are tried, since a point replaces the text and nullopt removes the key;
  // freezing has to stop each of them, and without an error.
  f.store.write(Point{.conversationId = "c2"});
  EXPECT_EQ(f.stored(), R"({"chatShown":true})");
  f.store.write(std::nullopt);
  EXPECT_EQ(f.stored(), R"({"chatShown":true})");
  // Freezing stops writes only; the point stored before it can still be read.
  EXPECT_EQ(f.store.read(), (Point{.chatShown = true}));
}

}  // namespace
}  // namespace vorla::desktop::restore_point_test
