/*
 * Checks the codec for suggested updates, whose payload carries a note preview and an optional
 * event inside it. Reading is more lenient than writing: a newer version, an unknown member or a
 * surplus source still decodes, and the record is marked as holding excluded content. Encoding
 * refuses a payload that is not fully valid as version 1. The tests derive nearly all bodies from
 * one valid encoding, changing one member each, so the expected message belongs to that member.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/note/suggested_update_codec.hpp"
#include "shared/note/tests/note_fixtures.hpp"

namespace vorla::note::suggested_update_codec_test {
namespace {

using namespace testing;

const SuggestedUpdateCodec& codec() { return SuggestedUpdateCodec::shared(); }

// Leaves the state and the event at their defaults, which encode as an open suggestion and as no
// event member.
SuggestedUpdatePayload payload() {
  SuggestedUpdatePayload p;
  p.familySpaceId = kSpace;
  p.noteId = kObject;
  p.baseRevision = 4;
  p.change = "Moved to Friday";
  p.preview = minimalPayload();
  p.sources = {conversationSource()};
  p.createdAt = "2025-02-28T09:30:00Z";
  return p;
}

std::string encoded(const SuggestedUpdatePayload& p = payload()) { return textOf(codec().encode(p)); }

// The encoded body with one member's JSON text replaced.
std::string withMember(std::string_view key, std::string_view value, const SuggestedUpdatePayload& p = payload()) {
  // Parses the valid encoding and overwrites or adds one member. An empty value stores JSON null
  // rather than removing the key, which the codec reports as a missing field.
  Json object = json(encoded(p));
  object[std::string(key)] = value.empty() ? Json() : json(value);
  return platform::toJsonText(object);
}

SuggestedUpdateRecord decodeText(std::string_view text) { return codec().decode(metadata(15), bytesOf(text)); }

// Expects a state error and gives its message, so bodies that decode must not be passed here.
std::string decodeFailure(std::string_view text) {
  return failureOf<platform::IllegalStateError>([&] { decodeText(text); });
}

// Compares the whole text, so a change in member order or in a written default shows up here.
TEST(SuggestedUpdateCodecTest, RoundTripsWithTheNineKeysInOrder) {
  EXPECT_EQ(encoded(),
            fmt::format(R"({{"version":1,"family_space_id":"{}","note_id":"{}","base_revision":4,)"
                        R"("change":"Moved to Friday","preview":{{"version":1,"text":"a","wake_basis":[],"watches":[],)"
                        R"("sources":[],"weight":0.5,"size":"full","state":"held","pinned":false,)"
                        R"("offer_move_to_family":false}},"sources":[{{"conversation_id":"{}","message_ids":["{}"]}}],)"
                        R"("state":"open","created_at":"2025-02-28T09:30:00Z"}})",
                        kSpace, kObject, kConversation, kMessage));
  SuggestedUpdateRecord record = decodeText(encoded());
  EXPECT_EQ(record.payload, payload());
  EXPECT_FALSE(record.excludedContent);
  EXPECT_EQ(platform::toText(record.payload), fmt::format("SuggestedUpdatePayload({}, 4, OPEN)", kObject));
  EXPECT_EQ(platform::toText(record), fmt::format("SuggestedUpdateRecord({}, {}, 3)", kSpace, kObject));
}

// The event is a separate field of the payload but is written into the preview object, after the
// note's own members.
TEST(SuggestedUpdateCodecTest, ThePreviewEventTravelsLastInsideThePreview) {
  SuggestedUpdatePayload withEvent = payload();
  withEvent.previewEvent = json(R"({"toolkit":"gcal","id":"e1","start":"2025-03-01"})");
  std::string text = encoded(withEvent);
  Json object = json(text);
  EXPECT_EQ(object["preview"].back(), *withEvent.previewEvent);
  EXPECT_EQ(std::prev(object["preview"].end()).key(), "event");
  EXPECT_EQ(object.back(), "2025-02-28T09:30:00Z");
  SuggestedUpdateRecord record = decodeText(text);
  EXPECT_EQ(record.payload, withEvent);
  EXPECT_FALSE(record.excludedContent);
  // Encoding what was read gives the same text, so nothing is lost or reordered on the way.
  EXPECT_EQ(textOf(codec().encode(record.payload)), text);

  // An event the reader refuses stays in the preview, where the note codec drops it.
  Json refused = json(encoded());
  // The uppercase toolkit makes the event invalid. The suggestion still decodes, without the
  // event, and the excluded flag records that something was left out.
  refused["preview"]["event"] = json(R"({"toolkit":"GCAL","id":"e1","start":"2025-03-01"})");
  SuggestedUpdateRecord dropped = decodeText(platform::toJsonText(refused));
  EXPECT_FALSE(dropped.payload.previewEvent);
  EXPECT_TRUE(dropped.excludedContent);
}

TEST(SuggestedUpdateCodecTest, DecodeTable) {
  struct Case {
    std::string body;
    std::string failure;  // empty: reads
    // Whether reading had to leave something out; it is compared for cases without a failure.
    bool excluded = false;
  };
  // One source more than the 32 that are kept.
  std::string sources33 = "[";
  for (int i = 0; i < 33; ++i) {
    sources33 += fmt::format(R"({}{{"conversation_id":"{}","message_ids":["{}"]}})", i ? "," : "", kConversation,
                             kMessage);
  }
  sources33 += "]";
  // The base revision runs from 1 to 9007199254740991, which is 2^53 - 1, and the change text ends
  // at 280 units. Numbers written as 4.0 or 1.0 do not count as integers. Version 2 reads with
  // content excluded, while 0 is refused. A preview that breaks the note's own rules fails with
  // the note codec's message; one that is a valid note but cites a connector record here, as
  // source or as wake basis, fails with the suggestion's message.
  const std::vector<Case> cases = {
      {withMember("base_revision", "9007199254740991"), ""},
      {withMember("base_revision", "9007199254740992"), "Suggested update outside the record contract"},
      {withMember("base_revision", "0"), "Suggested update outside the record contract"},
      {withMember("base_revision", "4.0"), "Suggested update could not be decoded"},
      {withMember("change", "\"" + std::string(280, 'x') + "\""), ""},
      {withMember("change", "\"" + std::string(281, 'x') + "\""), "Suggested update outside the record contract"},
      {withMember("change", "\"  \""), "Suggested update outside the record contract"},
      {withMember("sources", sources33), "", true},
      {withMember("sources", "[]"), "Suggested update outside the record contract"},
      {withMember("sources", ""), "Suggested update field missing"},
      {withMember("state", "\"OPEN\""), "Suggested update could not be decoded"},
      {withMember("state", "\"dismissed\""), ""},
      {withMember("version", "2"), "", true},
      {withMember("version", "0"), "Suggested update outside the record contract"},
      {withMember("version", "1.0"), "Suggested update could not be decoded"},
      {withMember("version", "\"1\""), "Suggested update could not be decoded"},
      {withMember("extra", "1"), "", true},
      {withMember("created_at", "\"2025-02-28\""), "Suggested update outside the record contract"},
      {withMember("note_id", "5"), "Suggested update could not be decoded"},
      {withMember("preview", R"({"text":"a","weight":0.5,"size":"full","state":"suggested"})"),
       "Note outside the record contract"},
      {withMember("preview", R"({"text":"a","weight":0.5,"size":"full","zz":1})"), "", true},
      {withMember("preview", R"({"text":"a","weight":0.5,"size":"full","sources":[{"type":"connector_record",)"
                             R"("toolkit":"gmail","id":"m"}]})"),
       "Suggested update outside the record contract"},
      {withMember("preview", R"({"text":"a","weight":0.5,"size":"full","wake":5,"wake_basis":[)"
                             R"({"type":"connector_record","toolkit":"gcal","id":"e"}]})"),
       "Suggested update outside the record contract"},
      {withMember("preview", "[]"), "Note could not be decoded"},
      {"[1]", "Suggested update is not an object"},
      {"{", "Suggested update could not be decoded"},
  };
  for (const Case& c : cases) {
    if (c.failure.empty()) {
      EXPECT_EQ(decodeText(c.body).excludedContent, c.excluded) << c.body;
    } else {
      EXPECT_EQ(decodeFailure(c.body), c.failure) << c.body;
    }
  }
  // The list is cut to 32 instead of being refused, which is why that case is marked as excluded.
  EXPECT_EQ(decodeText(withMember("sources", sources33)).payload.sources.size(), 32u);
}

// The bytes are invalid UTF-8 each time. A wrong kind or a parent fails first; with proper
// metadata the coding error appears.
TEST(SuggestedUpdateCodecTest, DecodeChecksTheRecordBeforeItsBytes) {
  auto withParent = metadata(15);
  withParent.parentId = kOther;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { codec().decode(metadata(16), bytesOf("\xff")); }),
            "Check failed.");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { codec().decode(withParent, bytesOf("\xff")); }),
            "Check failed.");
  EXPECT_THROW(codec().decode(metadata(15), bytesOf("\xff")), platform::CharacterCodingError);
}

TEST(SuggestedUpdateCodecTest, OnlyAFullyValidVersionOneIsWritten) {
  SuggestedUpdateRecord newer = decodeText(withMember("version", "2"));
  // The flag selects the reading rules. Version 2 passes with it and fails without it, so a newer
  // record can be shown but not written back by this codec.
  EXPECT_TRUE(codec().valid(newer.payload, true));
  EXPECT_FALSE(codec().valid(newer.payload, false));
  auto refused = [&](const SuggestedUpdatePayload& p) {
    return failureOf<platform::IllegalArgumentError>([&] { codec().encode(p); });
  };
  EXPECT_EQ(refused(newer.payload), "Suggested update outside the record contract");
  SuggestedUpdatePayload many = payload();
  // Reading would cut these to 32; writing refuses them, so no source disappears without notice.
  many.sources.assign(33, conversationSource());
  EXPECT_EQ(refused(many), "Suggested update outside the record contract");
  SuggestedUpdatePayload badPreview = payload();
  badPreview.preview.version = 3;
  // The preview's version 3 is acceptable when reading, like a newer suggestion, but blocks
  // encoding.
  EXPECT_TRUE(codec().valid(badPreview, true));
  EXPECT_EQ(refused(badPreview), "Suggested update outside the record contract");
  SuggestedUpdatePayload badEvent = payload();
  // An event without its id and start is refused on writing, where reading would have dropped it.
  badEvent.previewEvent = json(R"({"toolkit":"g"})");
  EXPECT_EQ(refused(badEvent), "Suggested update outside the record contract");
}

// The default value has no account and no suggestions, which is what the text form shows as null
// and an empty list.
TEST(SuggestedUpdateCodecTest, PublishedValues) {
  SuggestedUpdates empty;
  EXPECT_EQ(platform::toText(empty), "SuggestedUpdates(accountId=null, open=[])");
  SuggestedUpdates one{kMember, {SuggestedUpdateRecord{"s", "o", 2, payload(), false}}};
  EXPECT_EQ(platform::toText(one), fmt::format("SuggestedUpdates(accountId={}, open=[SuggestedUpdateRecord(s, o, 2)])",
                                               kMember));
  EXPECT_EQ(platform::toText(SuggestionApplied::SHARED_CHANGE), "SHARED_CHANGE");
}

}  // namespace
}  // namespace vorla::note::suggested_update_codec_test
