// The kept notes document: its JSON form under the cache's settings, and the conversions to
// and from a ready notes state.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/json/json.hpp"
#include "shared/space/cache/cache_json.hpp"
#include "shared/space/cache/cached_notes.hpp"

namespace vorla::space::cached_notes_test {
namespace {

using model::codec::Json;
using note::notes_state::Ready;

// Checks the kept notes document from three sides: its exact JSON text in both directions, the
// documents that reading must refuse, and the path from a ready notes state through CachedNotes
// and JSON back to a ready state. A last test pins the text forms used for printing. The small
// builders supply notes and a home with fixed ids, so expected strings can be written out in full.
note::NotePayload payload(const std::string& text) {
  note::NotePayload p;
  p.text = text;
  p.weight = 0.5;
  return p;
}

// The creator and the updater differ ("m-1", "m-2"), so a conversion that swapped the two would be
// noticed.
note::NoteRecord record(const std::string& space, const std::string& id, std::int64_t revision) {
  return note::NoteRecord{space, id, revision, "m-1", "m-2", payload("secret text of " + id), false, Json::object()};
}

// excludedContent is true so that its key appears in the written home; the 1 that opens HomeDoc
// has no key in the JSON expected below.
note::HomeRecord home() {
  return note::HomeRecord{"h-1", 4, note::HomeDoc{1, "Home text", {note::HomeBasis{"p-1", "n-1", 2}}}, true};
}

// Writing and reading both go through cacheRecordJson, so the tests see the settings of the
// cache's own documents and not those of a default encoder.
std::string write(const CachedNotes& notes) { return cacheRecordJson().encodeToString(notes); }
CachedNotes read(const std::string& text) { return cacheRecordJson().decodeFromString<CachedNotes>(text); }

// Comparing whole strings pins the key order as well as the values. An absent family is still
// written as null, while an absent home, a false excludedContent and an empty preserved object
// leave no key. The payload follows another rule: its defaults, such as the empty lists and
// "state":"held", are written out.
TEST(CachedNotesTest, WritesItsKeysInOrderLeavingDefaultsOut) {
  const struct {
    const char* name;
    CachedNotes notes;
    std::string json;
  } cases[] = {
      {"empty, no family, no home", CachedNotes{"a-1", "p-1", std::nullopt, {}, std::nullopt},
       R"({"accountId":"a-1","personalSpaceId":"p-1","familySpaceId":null,"notes":[]})"},
      {"plain note with a home",
       CachedNotes{"a-1", "p-1", "f-1", {CachedNote{"p-1", "n-1", 3, "m-1", "m-2", payload("x"), false, Json::object()}}, home()},
       R"({"accountId":"a-1","personalSpaceId":"p-1","familySpaceId":"f-1","notes":[{"spaceId":"p-1","objectId":"n-1",)"
       R"("revision":3,"createdBy":"m-1","updatedBy":"m-2","payload":{"version":1,"text":"x","wake_basis":[],"watches":[],"sources":[],)"
       R"("weight":0.5,"size":"compact",)"
       R"("state":"held","pinned":false,"offer_move_to_family":false}}],"home":{"objectId":"h-1","revision":4,)"
       R"("home":{"doc":"Home text","based_on":[{"space_id":"p-1","note_id":"n-1","revision":2}]},"excludedContent":true}})"},
      {"excluded note with preserved members",
       CachedNotes{"a-1",
                   "p-1",
                   std::nullopt,
                   {CachedNote{"p-1", "n-1", 3, "m-1", "m-2", payload("x"), true,
                               platform::OrderedJson::parse(R"({"z":1,"event":{"id":"e"},"a":[true]})")}},
                   std::nullopt},
       R"({"accountId":"a-1","personalSpaceId":"p-1","familySpaceId":null,"notes":[{"spaceId":"p-1","objectId":"n-1",)"
       R"("revision":3,"createdBy":"m-1","updatedBy":"m-2","payload":{"version":1,"text":"x","wake_basis":[],"watches":[],"sources":[],)"
       R"("weight":0.5,"size":"compact",)"
       R"("state":"held","pinned":false,"offer_move_to_family":false},"excludedContent":true,)"
       R"("preserved":{"z":1,"event":{"id":"e"},"a":[true]}}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write(c.notes), c.json);
    // The expected text is read back, not the text just written, so reading is tested against the
    // fixed form. The first case has no notes, which is why the member order is compared only when
    // there is a note to index.
    const CachedNotes back = read(c.json);
    EXPECT_EQ(back, c.notes);
    // Members of the preserved object keep their order.
    if (!back.notes.empty()) EXPECT_EQ(back.notes[0].preserved.dump(), c.notes.notes[0].preserved.dump());
  }
}

TEST(CachedNotesTest, ReadingRefusesIncompleteOrForeignDocuments) {
  // The smallest note the tests accept: its payload has just text, weight and size, and the
  // payload's other members may be missing.
  const std::string note = R"({"spaceId":"p","objectId":"n","revision":1,"createdBy":"m","updatedBy":"m",)"
                           R"("payload":{"text":"x","weight":0,"size":"compact"}})";
  // The note alone reads, with the optional members at their defaults.
  const CachedNotes good = read(R"({"accountId":"a","personalSpaceId":"p","familySpaceId":null,"notes":[)" + note + "]}");
  ASSERT_EQ(good.notes.size(), 1U);
  EXPECT_FALSE(good.notes[0].excludedContent);
  EXPECT_EQ(good.notes[0].preserved, Json::object());
  EXPECT_EQ(good.home, std::nullopt);

  // Each document breaks a single rule, so a refusal can be traced to it. The first one shows that
  // familySpaceId has to be present even when there is no family: null is accepted above, a
  // missing key is not. The last has a home record without the home document inside it.
  const char* bad[] = {
      R"({"accountId":"a","personalSpaceId":"p","notes":[]})",                                // no familySpaceId
      R"({"personalSpaceId":"p","familySpaceId":null,"notes":[]})",                           // no accountId
      R"({"accountId":"a","personalSpaceId":"p","familySpaceId":null})",                      // no notes
      R"({"accountId":"a","personalSpaceId":"p","familySpaceId":null,"notes":[],"more":1})",  // unknown key
      R"({"accountId":"a","personalSpaceId":"p","familySpaceId":null,"notes":[{"spaceId":"p","objectId":"n",)"
      R"("revision":1,"createdBy":"m","updatedBy":"m"}]})",  // note without payload
      R"({"accountId":"a","personalSpaceId":"p","familySpaceId":null,"notes":[{"spaceId":"p","objectId":"n",)"
      R"("createdBy":"m","updatedBy":"m","payload":{"text":"x","weight":0,"size":"compact"}}]})",  // no revision
      R"({"accountId":"a","personalSpaceId":"p","familySpaceId":null,"notes":[{"spaceId":"p","objectId":"n",)"
      R"("revision":1,"createdBy":"m","updatedBy":"m","payload":{"text":"x","weight":0,"size":"compact"},)"
      R"("preserved":[1]}]})",  // preserved not an object
      R"({"accountId":"a","personalSpaceId":"p","familySpaceId":null,"notes":[],"home":{"objectId":"h","revision":1}})",
  };
  // The document is added to the failure message, since the loop would not otherwise tell which
  // one was accepted.
  for (const char* text : bad) EXPECT_THROW(read(text), platform::JsonError) << text;
}

TEST(CachedNotesTest, ConversionsKeepEverythingButTheMaps) {
  Ready state;
  // The conversations map is filled on purpose: the cached form has no place for it, and the test
  // must see it come back empty.
  state.spaces = note::NoteSpaces{"a-1", "p-1", "f-1", {{"p-1", {"c-1", "c-2"}}}};
  // Ids and spaces are deliberately out of order (n-2, n-1, n-3), so sorting or grouping by space
  // during the conversion would break the comparisons below.
  state.notes = {record("p-1", "n-2", 5), record("f-1", "n-1", 1), record("p-1", "n-3", 2)};
  state.notes[1].excludedContent = true;
  // "b" comes before "a", so an object that sorted its keys would fail the dump check at the end.
  state.notes[1].preserved = platform::OrderedJson::parse(R"({"b":2,"a":1})");
  state.movedToFamily = {{"n-9", "n-1"}};
  state.home = home();

  const CachedNotes cached = CachedNotes::of(state);
  EXPECT_EQ(cached.accountId, "a-1");
  EXPECT_EQ(cached.familySpaceId, "f-1");
  ASSERT_EQ(cached.notes.size(), 3U);
  EXPECT_EQ(cached.notes[0].objectId, "n-2");
  EXPECT_EQ(cached.notes[1].objectId, "n-1");

  // Through the JSON form and back: the maps come back empty, everything else unchanged.
  const Ready back = read(write(cached)).ready();
  // Starts from a copy of the whole state and clears just the two maps, so a loss in the notes,
  // the space ids or the home shows up as a difference.
  Ready expected = state;
  expected.spaces.conversations.clear();
  expected.movedToFamily.clear();
  EXPECT_EQ(back, expected);
  EXPECT_EQ(back.notes[1].preserved.dump(), R"({"b":2,"a":1})");
  // The family id has to survive the round trip for this to hold: the second note lies in "f-1",
  // the first in the personal space "p-1".
  EXPECT_TRUE(back.isFamily(back.notes[1]));
  EXPECT_FALSE(back.isFamily(back.notes[0]));

  // Without a family the state still converts, and the personal space is the one space id left.
  const Ready empty = CachedNotes::of(Ready{note::NoteSpaces{"a", "p", std::nullopt, {}}, {}, {}, std::nullopt}).ready();
  EXPECT_TRUE(empty.notes.empty());
  EXPECT_EQ(empty.home, std::nullopt);
  EXPECT_EQ(empty.spaces.spaceIds(), std::vector<std::string>{"p"});
}

// Printing a record must not carry private text into a log or a test message. The payload and the
// home document print as REDACTED, and the home record prints just its id and revision.
TEST(CachedNotesTest, TextFormsNeverShowNoteContent) {
  CachedNotes notes{"a", "p", std::nullopt, {CachedNote{"p", "n", 7, "m", "u", payload("very private"), false, Json::object()}}, home()};
  notes.notes[0].preserved = platform::OrderedJson::parse(R"({"k":"v"})");
  const std::string text = platform::toText(notes);
  EXPECT_EQ(text,
            "CachedNotes(accountId=a, personalSpaceId=p, familySpaceId=null, notes=[CachedNote(spaceId=p, objectId=n, "
            "revision=7, createdBy=m, updatedBy=u, payload=NotePayload(REDACTED), excludedContent=false, "
            R"(preserved={"k":"v"})], home=HomeRecord(h-1, 4)))");
  // The exact comparison already rules this out; the search states the rule on its own, so it
  // still holds if the expected text is changed later.
  EXPECT_EQ(text.find("private"), std::string::npos);
  EXPECT_EQ(platform::toText(home().home), "HomeDoc(REDACTED)");
  // A basis holds ids and a revision but no note text, so it prints in full.
  EXPECT_EQ(platform::toText(note::HomeBasis{"s", "n", 2}), "HomeBasis(spaceId=s, noteId=n, revision=2)");
  EXPECT_EQ(platform::toText(note::NotesState{note::notes_state::Loading{}}), "Loading");
  EXPECT_EQ(platform::toText(note::NoteSpaces{"a", "p", std::nullopt, {}}),
            "NoteSpaces(accountId=a, personalSpaceId=p, familySpaceId=null, conversations={})");
}

}  // namespace
}  // namespace vorla::space::cached_notes_test
