/*
 * Decodes edited action proposal bodies and checks what comes back: the record's fields for a body
 * within the rules, or the exact error for one outside them. Table cases start from one good JSON
 * body, change a key or two and go as bytes through the shared codec under metadata of the
 * proposal kind. Accepted and refused values sit on either side of the same limits, such as 7680
 * and 7681 bytes of arguments. The remaining tests fix the order of the checks, kind before body
 * and keys before version, and the wire names of states and failures.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "platform/core/values.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/note/action_proposal_records.hpp"
#include "shared/note/tests/note_fixtures.hpp"

namespace vorla::note::action_proposal_codec_test {
namespace {

using namespace testing;

// Goes into the record metadata, so a body test gets past the kind check and fails, if it does, on
// the body.
constexpr std::int32_t kProposal = encryption::wireValue(encryption::SpaceRecordKind::ACTION_PROPOSAL);
// 64 lower-case characters, the length the schema rule wants: 63 of them, or 63 and a capital, are
// refused below.
const std::string kSchema(64, 'a');

// A fresh object on each call, so an edit made for one case never reaches the next.
Json body() { return proposalJson(); }

// The codec takes bytes, so the object is written out as JSON text first. Input that no Json value
// can hold, such as cut-off text or broken UTF-8, has to call the codec directly.
ActionProposalRecord decodeJson(const Json& object) {
  return ActionProposalCodec::shared().decode(metadata(kProposal), bytesOf(platform::toJsonText(object)));
}

// Runs the edit on a copy of the good body and returns that copy, for cases that touch several
// keys or remove one.
template <class Edit>
Json edited(Edit&& edit) {
  Json object = body();
  edit(object);
  return object;
}

// Replaces the key's value, or adds the key when the body has none, which is how the extra-key
// case is made.
Json with(const char* key, Json value) {
  return edited([&](Json& object) { object[key] = std::move(value); });
}

// The message of the IllegalStateError that decoding must raise; other error types need their own
// expectation.
std::string failure(const Json& object) {
  return failureOf<platform::IllegalStateError>([&] { decodeJson(object); });
}

// An "arguments" object whose compact text is exactly `bytes` long.
Json argumentsOf(std::size_t bytes) {
  // The frame is 8 bytes, so 7680 asks for 7672 letters. A size below 8 would wrap the unsigned
  // subtraction round to a huge count.
  const std::size_t frame = std::string(R"({"a":""})").size();
  return Json{{"a", std::string(bytes - frame, 'x')}};
}

TEST(ActionProposalCodecTest, AVersionOneBodyReadsWhole) {
  const ActionProposalRecord record = decodeJson(body());
  EXPECT_EQ(record.spaceId, kSpace);
  EXPECT_EQ(record.objectId, kObject);
  EXPECT_EQ(record.revision, 3);
  const ActionProposalPayload& p = record.payload;
  EXPECT_EQ(p.state, ActionProposalState::OPEN);
  EXPECT_EQ(p.summary, "Send the invoice to Ana");
  EXPECT_EQ(p.connectorId, "gmail");
  EXPECT_EQ(p.connectorName, "Gmail");
  EXPECT_EQ(p.connectionId, "conn_1");
  EXPECT_EQ(p.actionId, "GMAIL_SEND_EMAIL");
  EXPECT_EQ(p.actionName, "Send an e-mail");
  EXPECT_EQ(p.schemaId, kSchema);
  EXPECT_EQ(p.toolSession, kOther);
  // "to" stands before "n" in the expected text, so arguments must keep the order they arrived in;
  // sorted keys would fail here.
  EXPECT_EQ(platform::toJsonText(p.arguments), R"({"to":"ana@example.test","n":[1,2]})");
  EXPECT_EQ(p.noteId, kObject);
  EXPECT_EQ(p.sources, std::vector<NoteSource>{conversationSource()});
  EXPECT_EQ(p.createdAt, "2026-12-01T10:00:00Z");
  EXPECT_EQ(p.expiresAt, "2026-12-08T10:00:00Z");
  EXPECT_EQ(p.decidedAt, std::nullopt);
  EXPECT_EQ(p.failure, std::nullopt);
  // The text form of a payload names its state alone, and that of a record adds only ids and
  // revision; neither shows the summary or the arguments.
  EXPECT_EQ(platform::toText(p), "ActionProposalPayload(OPEN)");
  EXPECT_EQ(platform::toText(record), fmt::format("ActionProposalRecord({}, {}, 3)", kSpace, kObject));
  EXPECT_EQ(platform::toText(ActionProposals{"a1", {}}), "ActionProposals(accountId=a1, all=[])");
}

// Values on the accepted edge of each limit. The summary case shows that length is counted in
// UTF-16 units: 278 letters plus one emoji, which takes two units, make 280, although the text is
// 282 bytes long.
TEST(ActionProposalCodecTest, AcceptedValuesAtTheirLimits) {
  const struct {
    const char* name;
    Json object;
  } cases[] = {
      {"an empty connection id", with("connection_id", "")},
      {"no connection, note or decision", edited([](Json& o) { o["connection_id"] = o["note_id"] = nullptr; })},
      {"a summary of 280 UTF-16 units", with("summary", std::string(278, 's') + "\xF0\x9F\x98\x80")},
      {"a connector name of 200", with("connector_name", std::string(200, 'n'))},
      {"an action name of 400", with("action_name", std::string(400, 'n'))},
      {"an action id of 100", with("action_id", "A" + std::string(99, '_'))},
      {"an action id of one letter", with("action_id", "Z")},
      {"arguments of 7680 bytes", with("arguments", argumentsOf(7680))},
      {"empty arguments", with("arguments", Json::object())},
      {"no sources", with("sources", Json::array())},
      {"32 sources", with("sources", Json(std::vector<Json>(32, body()["sources"][0])))},
      {"expired and decided", edited([](Json& o) {
         o["state"] = "expired";
         // A fraction and an offset are both allowed in an instant, and the text is kept as sent
         // instead of being turned into UTC, as the last line of this test checks.
         o["decided_at"] = "2026-12-02T10:00:00.5+01:00";
       })},
      {"an unknown failure", edited([](Json& o) {
         o["state"] = "failed";
         // A failure code this build does not know must still decode, so that one new code does
         // not make the whole proposal unreadable.
         o["failure"] = "quota_gone";
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(decodeJson(c.object));
  }
  // Cases are picked by position, counted from 0: 12 is the unknown failure and 11 the expired
  // one. A case inserted before them shifts both numbers.
  const ActionProposalPayload failed = decodeJson(cases[12].object).payload;
  EXPECT_EQ(failed.state, ActionProposalState::FAILED);
  // The payload keeps the raw code; only the lookup on the next line folds it into OTHER.
  EXPECT_EQ(failed.failure, "quota_gone");
  EXPECT_EQ(actionProposalFailureOfWire(*failed.failure), ActionProposalFailure::OTHER);
  EXPECT_EQ(decodeJson(cases[11].object).payload.decidedAt, "2026-12-02T10:00:00.5+01:00");
}

// One broken rule per row, with its exact message. Several rules share "Check failed." or
// "Required value was null.", so there the case name, not the message, tells which rule was meant.
// The blank summary holds an ideographic space between two plain ones, so blankness covers more
// than ASCII.
TEST(ActionProposalCodecTest, RefusedBodiesAndTheirMessages) {
  // Removing a key differs from setting it to null: a missing "failure" is refused, while the good
  // body decodes with no failure set.
  const auto without = [](const char* key) { return edited([&](Json& o) { o.erase(key); }); };
  const struct {
    const char* name;
    Json object;
    std::string message;
  } cases[] = {
      {"not an object", Json::array({1}), "Action proposal could not be decoded"},
      {"failure left out", without("failure"), "Action proposal keys outside version 1"},
      {"an extra key", with("extra", 1), "Action proposal keys outside version 1"},
      {"keys checked before the version", edited([](Json& o) {
         // Both faults at once: the wrong version alone gives "Check failed.", so getting the keys
         // message shows that the keys are compared first.
         o["version"] = 2;
         o.erase("summary");
       }),
       "Action proposal keys outside version 1"},
      {"version as a string", with("version", "1"), "Check failed."},
      {"version 2", with("version", 2), "Check failed."},
      {"version 1.0", with("version", 1.0), "Check failed."},
      {"arguments as an array", with("arguments", Json::array()), "Required value was null."},
      {"arguments null", with("arguments", nullptr), "Required value was null."},
      {"arguments of 7681 bytes", with("arguments", argumentsOf(7681)), "Check failed."},
      {"state as a number", with("state", 1), "Action proposal state is not text"},
      {"state in upper case", with("state", "OPEN"), "Unknown action proposal state"},
      {"a numeric connection id", with("connection_id", 7), "Action proposal connection_id is not text"},
      {"a summary of 281", with("summary", std::string(281, 's')), "Action proposal summary outside its rule"},
      {"a blank summary", with("summary", " \xE3\x80\x80 "), "Action proposal summary outside its rule"},
      {"summary null", with("summary", nullptr), "Action proposal summary is not text"},
      {"a connector id in upper case", with("connector_id", "Gmail"), "Action proposal connector_id outside its rule"},
      {"an empty connector name", with("connector_name", ""), "Action proposal connector_name outside its rule"},
      {"a connector name of 201", with("connector_name", std::string(201, 'n')),
       "Action proposal connector_name outside its rule"},
      {"an action id in lower case", with("action_id", "gmail_send"), "Action proposal action_id outside its rule"},
      {"an action id from a digit", with("action_id", "1SEND"), "Action proposal action_id outside its rule"},
      {"an action id of 101", with("action_id", "A" + std::string(100, 'B')),
       "Action proposal action_id outside its rule"},
      {"an empty action name", with("action_name", ""), "Action proposal action_name outside its rule"},
      {"an action name of 401", with("action_name", std::string(401, 'n')),
       "Action proposal action_name outside its rule"},
      {"an upper-case schema digit", with("schema_id", std::string(63, 'a') + "A"),
       "Action proposal schema_id outside its rule"},
      {"a short schema", with("schema_id", std::string(63, 'a')), "Action proposal schema_id outside its rule"},
      {"a tool session that is no id", with("tool_session", "session"),
       "Action proposal tool_session outside its rule"},
      {"a note id in upper case", with("note_id", "22222222-2222-4222-8222-22222222222A"),
       "Action proposal note_id outside its rule"},
      {"sources as an object", with("sources", Json::object()), "Required value was null."},
      {"33 sources", with("sources", Json(std::vector<Json>(33, body()["sources"][0]))), "Check failed."},
      {"a source without messages", with("sources", json(fmt::format(R"([{{"conversation_id":"{}"}}])", kConversation))),
       "Check failed."},
      {"a source that is no source", with("sources", json(R"([{"conversation_id":5}])")),
       "Action proposal could not be decoded"},
      {"a creation time that is no instant", with("created_at", "2026-12-01"),
       "Action proposal created_at outside its rule"},
      {"an expiry as a number", with("expires_at", 5), "Action proposal expires_at is not text"},
      {"a decision time that is no instant", with("decided_at", "soon"), "Action proposal decided_at outside its rule"},
      {"an empty failure", with("failure", ""), "Action proposal failure outside its rule"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.object), c.message);
  }
  // Text that ends in mid-object raises the same message as a body that is no object, not the
  // parser's own error.
  EXPECT_EQ(failureOf<platform::IllegalStateError>(
                [] { ActionProposalCodec::shared().decode(metadata(kProposal), bytesOf("{\"version\":")); }),
            "Action proposal could not be decoded");
  // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it. This surfaces as a coding
  // error and not as the decode message.
  EXPECT_THROW(ActionProposalCodec::shared().decode(metadata(kProposal), bytesOf("{\"summary\":\"\xc3\"}")),
               platform::CharacterCodingError);
}

// Two refusals: another kind number, and the right kind with a parent id set. The body is not
// JSON, so a codec that parsed first would answer "could not be decoded" in place of "Check
// failed."
TEST(ActionProposalCodecTest, TheKindIsCheckedFirst) {
  space::SpaceRecordMetadata child = metadata(kProposal);
  child.parentId = kOther;
  for (const auto& refused : {metadata(12), child}) {
    EXPECT_EQ(failureOf<platform::IllegalStateError>(
                  [&] { ActionProposalCodec::shared().decode(refused, bytesOf("not even JSON")); }),
              "Check failed.");
  }
}

TEST(ActionProposalCodecTest, WireForms) {
  const struct {
    ActionProposalState state;
    const char* wire;
  } states[] = {{ActionProposalState::OPEN, "open"},       {ActionProposalState::APPROVED, "approved"},
                {ActionProposalState::DISMISSED, "dismissed"}, {ActionProposalState::DONE, "done"},
                {ActionProposalState::FAILED, "failed"},   {ActionProposalState::EXPIRED, "expired"}};
  // Both directions are checked, so a name changed on only one side is caught.
  for (const auto& s : states) {
    EXPECT_EQ(wire(s.state), s.wire);
    EXPECT_EQ(actionProposalStateOfWire(s.wire), s.state);
  }
  // State names are matched by exact case, and an unknown one gives no state; an unknown failure
  // code gives OTHER instead.
  EXPECT_EQ(actionProposalStateOfWire("Open"), std::nullopt);
  EXPECT_EQ(actionProposalFailureOfWire("rate_limited"), ActionProposalFailure::RATE_LIMITED);
  EXPECT_EQ(actionProposalFailureOfWire("not_authorized"), ActionProposalFailure::NOT_AUTHORIZED);
  EXPECT_EQ(actionProposalFailureOfWire(""), ActionProposalFailure::OTHER);
  // OTHER stands for any code without a value of its own, so there is no single wire name to give
  // back.
  EXPECT_EQ(wire(ActionProposalFailure::OTHER), std::nullopt);
  EXPECT_EQ(wire(ActionProposalFailure::UNAVAILABLE), "unavailable");
  EXPECT_EQ(std::string(ActionProposalException().what()), "Action proposal decision failed");
}

}  // namespace
}  // namespace vorla::note::action_proposal_codec_test
