/*
 * Pins the JSON form of runner replies in both directions. Decoding takes the "kind" member to
 * choose the reply type, then reads its fields either leniently, skipping undefined keys, or
 * exactly, refusing them at any depth. Malformed text, missing required fields and wrong number
 * forms end in WireFormatError. Encoding writes the kind first and is checked both against literal
 * text and by decoding it again. The text forms are compared as well, because they decide which
 * contents are shown and which are redacted.
 */
#include "shared/runner/runner_reply.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::runner::runner_reply_test {
namespace {

const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Builds a trust reply with one list head. headExtra lands inside that head and topExtra after the
// list, so each has to begin with its own comma. The hash is just "h": the decoder does not check
// its length.
std::string trustReply(const std::string& headExtra = "", const std::string& topExtra = "") {
  return R"({"kind":"trust","status":"anchored","heads":[{"list_kind":1,"list_id":"a","incarnation":1,"seq":2,"hash":"h")" +
         headExtra + "}]" + topExtra + "}";
}

const char* kRouter = R"({"digest":"d","release_tag":null,"list_version":3,"verified_at_ms":4})";

// The undefined keys sit at the top level and inside the audience, a message, the turn and the
// completion. The last case has a list of pairs under "timing" and the number 1e3 under "context",
// which must decode as well.
TEST(RunnerReplyDecodingTest, LenientKindsSkipUndefinedKeysAtAnyDepth) {
  const char* cases[] = {
      R"({"kind":"prepared","note":1})",
      R"({"kind":"created","conversation_id":"c1","revision":4,"extra":{"deep":[1,2]}})",
      R"({"kind":"snapshot","snapshot":{"conversation_id":"c","audience":{"kind":"personal","account_id":"a","x":1},
          "revision":1,"message_offset":0,"next_message_offset":1,"has_more":false,"extra":true,
          "messages":[{"turn_id":"t","author_id":"a","assistant":false,"text":"hi","unknown":null}],"turns":[]}})",
      R"({"kind":"progress","conversation_id":"c","turn":{"id":"t","author_id":"a","status":"generating","revision":1,"x":2},
          "completion":{"reply_text_sha256":"s","conversation_revision":2,"message_count":2,"user_created_at_ms":1,
          "reply_created_at_ms":2,"y":3},"z":4})",
      R"({"kind":"progress","conversation_id":"c","turn":{"id":"t","author_id":"a","status":"generating","revision":1},
          "timing":{"stages":[["queue",1.5]]},"context":{"prompt_tokens":1e3}})",
  };
  for (const char* text : cases) EXPECT_NO_THROW(decodeRunnerReply(text)) << text;
}

TEST(RunnerReplyDecodingTest, ExactKindsRefuseUndefinedKeysAtAnyDepth) {
  std::string routerWithExtra = R"({"kind":"inference","router":{"digest":"d","release_tag":null,"list_version":3,"verified_at_ms":4,"x":1}})";
  // Owned strings, not pointers, because trustReply returns temporaries that would be gone before
  // the loop reads them.
  std::string cases[] = {
      trustReply(R"(,"x":1)"),
      trustReply("", R"(,"x":1)"),
      routerWithExtra,
      R"({"kind":"inference","router":null,"x":1})",
      R"({"kind":"move_plan","conversation_id":"c","revision":1,"replies":[{"turn_id":"t","draft_sha256":"h","x":1}]})",
      R"({"kind":"runner_proof","family_id":"f","incarnation":1,"genesis_hash":"g","enrollment_id":"e",
          "installation_id":"i","x25519":"x","ed25519":"y","generation":1,"proof":"p","extra":0})",
      R"({"kind":"personal_recipient","recipient":{"account_id":"a","recipient_key_id":"r","public_key":"p","x":1}})",
      R"({"kind":"agent_list_head","status":"current","x":1})",
      R"({"kind":"agent_link_request","request_id":"r","client_name":null,"link_id":"l",
          "credential_commitment":"c","expires_at_ms":1,"x":1})",
      R"({"kind":"personal_recipient_proof","account_id":"a","incarnation":1,"recipient_key_id":"r","public_key":"p",
          "enrollment_id":"e","personal_space_id":"s","proof":"p","x":1})",
  };
  for (const auto& text : cases) EXPECT_THROW(decodeRunnerReply(text), WireFormatError) << text;
  // The same replies without the undefined keys decode.
  EXPECT_NO_THROW(decodeRunnerReply(trustReply()));
  // Shows for trust and inference that it is the added key that causes the refusal, not some other
  // part of the sample.
  EXPECT_NO_THROW(decodeRunnerReply(std::string(R"({"kind":"inference","router":)") + kRouter + "}"));
}

// An explicit null says that there is no router report and reads as none. Leaving the key out is
// an error, so the two cases cannot be confused.
TEST(RunnerReplyDecodingTest, InferenceRouterIsRequiredButMayBeNull) {
  auto inference = std::get<reply::Inference>(decodeRunnerReply(R"({"kind":"inference","router":null})"));
  EXPECT_FALSE(inference.router.has_value());
  EXPECT_THROW(decodeRunnerReply(R"({"kind":"inference"})"), WireFormatError);
  auto withReport = std::get<reply::Inference>(decodeRunnerReply(std::string(R"({"router":)") + kRouter + R"(,"kind":"inference"})"));
  ASSERT_TRUE(withReport.router.has_value());
  EXPECT_EQ(withReport.router->listVersion, 3);
}

// The kind decides how the other fields are read, so the decoder has to find it before it
// interprets them. All three orders must give equal values.
TEST(RunnerReplyDecodingTest, KindMayStandAnywhere) {
  auto a = decodeRunnerReply(R"({"kind":"created","conversation_id":"c1","revision":4})");
  auto b = decodeRunnerReply(R"({"revision":4,"kind":"created","conversation_id":"c1"})");
  auto c = decodeRunnerReply(R"({"revision":4,"conversation_id":"c1","kind":"created"})");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Nested families use "kind" too, wherever it stands.
  auto snapshot = decodeRunnerReply(R"({"snapshot":{"audience":{"family_id":"f","kind":"family"},"conversation_id":"c",
      "revision":1,"message_offset":0,"next_message_offset":0,"has_more":false,"messages":[],"turns":[]},"kind":"snapshot"})");
  // In this text the audience's "kind" comes before the reply's own. Taking the first "kind" found
  // would pick "family"; only the one at the top level may choose the reply type.
  EXPECT_EQ(platform::toText(std::get<reply::Snapshot>(snapshot).snapshot.audience), "Family(familyId=f)");
}

// The cases cover empty or non-object text, an unknown, missing or non-text kind, content after
// the object, a missing required client_name, a trace that is no object, a trailing comma and a
// repeated key. Revisions must be whole 64-bit numbers: null, 1.5 and "1" fail, and so does
// 9223372036854775808, one above the largest signed value.
TEST(RunnerReplyDecodingTest, MalformedRepliesFail) {
  const char* cases[] = {
      "",
      "null",
      "[]",
      R"({"kind":"nonsense"})",
      R"({"conversation_id":"c1","revision":4})",
      R"({"kind":7})",
      R"({"kind":"prepared"} {"kind":"prepared"})",
      R"({"kind":"prepared"} x)",
      R"({"kind":"moved","conversation_id":"c","revision":null})",
      R"({"kind":"moved","conversation_id":"c","revision":1.5})",
      R"({"kind":"moved","conversation_id":"c","revision":9223372036854775808})",
      R"({"kind":"moved","conversation_id":"c","revision":"1"})",
      R"({"kind":"agent_link_request","request_id":"r","link_id":"l","credential_commitment":"c","expires_at_ms":1})",
      R"({"kind":"turn_trace","trace":[1]})",
      R"({"kind":"prepared",})",
      R"({"kind":"created","conversation_id":"c","conversation_id":"d","revision":1})",
  };
  for (const char* text : cases) EXPECT_THROW(decodeRunnerReply(text), WireFormatError) << text;
  // White space after the object is the one thing that may follow it.
  EXPECT_NO_THROW(decodeRunnerReply("{\"kind\":\"prepared\"} \n\t\r\n"));
}

TEST(RunnerReplyDecodingTest, UnknownDeviceToolFailsTheWholeProgressReply) {
  // Ends inside the text of "tool". Each use adds the tool name, the closing quote and the braces
  // of the request and the reply.
  std::string base = R"({"kind":"progress","conversation_id":"c","turn":{"id":"t","author_id":"a","status":"x","revision":1},
      "device_request":{"id":"r","tool":")";
  auto ok = std::get<reply::Progress>(decodeRunnerReply(base + "get_location\"}}"));
  ASSERT_TRUE(ok.deviceRequest.has_value());
  EXPECT_EQ(ok.deviceRequest->tool, RunnerDeviceTool::GET_LOCATION);
  // Unknown words are treated in two ways: a status falls back to FAILED, while an unknown tool
  // refuses the reply. Tool names are matched with their case, so GET_LOCATION is unknown.
  EXPECT_EQ(ok.turn.status, RunnerTurnStatus::FAILED);  // unknown status word
  EXPECT_THROW(decodeRunnerReply(base + "GET_LOCATION\"}}"), WireFormatError);
}

// Absent and null both read as none: client_name is null here and the redirect host is absent.
TEST(RunnerReplyDecodingTest, OptionalFieldsAbsentOrNull) {
  auto link = std::get<reply::AgentLinkRequest>(decodeRunnerReply(
      R"({"kind":"agent_link_request","request_id":"r","client_name":null,"link_id":"l","credential_commitment":"c","expires_at_ms":1})"));
  EXPECT_FALSE(link.clientName.has_value());
  EXPECT_FALSE(link.redirectHost.has_value());
  auto receipt = std::get<reply::Receipt>(decodeRunnerReply(
      R"({"kind":"receipt","receipt":{"command_id":"c","turn_id":"t","revision":2,"status":"published"}})"));
  // There are two revisions of this name, one on the reply and one inside its receipt. Neither is
  // in the text, and neither may be filled from the other.
  EXPECT_FALSE(receipt.rootRecordRevision.has_value());
  EXPECT_FALSE(receipt.receipt.rootRecordRevision.has_value());
  auto progress = std::get<reply::Progress>(decodeRunnerReply(
      R"({"kind":"progress","conversation_id":"c","turn":{"id":"t","author_id":"a","status":"generating","revision":1},"timing":null})"));
  // One check for all six optional fields: a value in any of them makes it fail. "timing" is null
  // and the rest are absent.
  EXPECT_FALSE(progress.preview || progress.completion || progress.timing || progress.failure || progress.context ||
               progress.deviceRequest);
  auto error = std::get<reply::Error>(decodeRunnerReply(R"({"kind":"error","code":"something_new"})"));
  // An unknown error code is kept as received, so a new code does not make the reply unreadable.
  EXPECT_EQ(error.code, "something_new");
}

// Trust is an exact kind. For text without undefined keys the strict path must not change the
// value, only refuse more input.
TEST(RunnerReplyDecodingTest, ExactResultEqualsLenientResultForCleanText) {
  std::string text = trustReply();
  EXPECT_EQ(decodeRunnerReply(text), decodeRunnerReplyValue(parseWireJson(text), lenientReplies()));
}

TEST(RunnerReplyTextTest, TextForms) {
  EXPECT_EQ(platform::toText(decodeRunnerReply(R"({"kind":"created","conversation_id":"c1","revision":4})")),
            "Created(conversationId=c1, revision=4)");
  EXPECT_EQ(platform::toText(decodeRunnerReply(R"({"kind":"error","code":"busy"})")), "Error(code=busy)");
  EXPECT_EQ(platform::toText(decodeRunnerReply(R"({"kind":"prepared"})")), "Prepared");
  EXPECT_EQ(platform::toText(decodeRunnerReply(R"({"kind":"agent_link_declined"})")), "AgentLinkDeclined");
  EXPECT_EQ(platform::toText(decodeRunnerReply(R"({"kind":"device_answered"})")), "DeviceAnswered");
  // The page prints as REDACTED, so conversation contents do not reach text made from a reply.
  EXPECT_EQ(platform::toText(decodeRunnerReply(R"({"kind":"conversations","page":{"conversations":[]}})")),
            "Conversations(page=RunnerConversationPage(REDACTED))");
  // A trace prints as compact JSON in the order received: "b" stays before "a".
  EXPECT_EQ(platform::toText(decodeRunnerReply(R"({"kind":"turn_trace","trace":{"b":1,"a":[true,null]}})")),
            R"(TurnTrace(trace={"b":1,"a":[true,null]}))");
  // The turn and the completion are redacted even when present, while the optional fields that are
  // absent print as null.
  EXPECT_EQ(platform::toText(decodeRunnerReply(
                R"({"kind":"progress","conversation_id":"c1","turn":{"id":"t","author_id":"a","status":"generating","revision":1},
                    "completion":{"reply_text_sha256":"s","conversation_revision":2,"message_count":2,"user_created_at_ms":1,"reply_created_at_ms":2}})")),
            "Progress(conversationId=c1, turn=RunnerTurnView(REDACTED), preview=null, "
            "completion=RunnerProgressCompletion(REDACTED), timing=null, failure=null, context=null, deviceRequest=null)");
  EXPECT_EQ(platform::toText(decodeRunnerReply(trustReply())),
            "Trust(status=anchored, heads=[RunnerListHead(listKind=1, listId=a, incarnation=1, seq=2, hash=h)])");
}

TEST(RunnerReplyWritingTest, KindFirstThenFieldsOmittingNone) {
  // Both the client name and the redirect host are none here. The name is still written, as null,
  // because the decoder demands that key; the host is left out.
  RunnerReply link = reply::AgentLinkRequest{"r", std::nullopt, std::nullopt, "l", kHash, 5};
  EXPECT_EQ(compactJson(encodeRunnerReply(link)),
            std::string(R"({"kind":"agent_link_request","request_id":"r","client_name":null,"link_id":"l","credential_commitment":")") +
                kHash + R"(","expires_at_ms":5})");
  EXPECT_EQ(compactJson(encodeRunnerReply(reply::Inference{})), R"({"kind":"inference","router":null})");
  EXPECT_EQ(compactJson(encodeRunnerReply(reply::Prepared{})), R"({"kind":"prepared"})");
  // Every kind written reads back equal.
  RunnerReply samples[] = {
      reply::MovePlan{"c", 2, {RunnerMoveReply{"t", kHash}}},
      reply::Receipt{RunnerCommandReceipt{"c", "t", 3, RunnerTurnStatus::PUBLISHED, std::nullopt}, 9},
      reply::Inference{RunnerRouterReport{"d", "v1", 1, 2}},
      reply::ActionProposal{"p", 1, "open", std::nullopt},
      link,
  };
  // The samples mix present and absent optional fields. The receipt has none inside and 9 outside,
  // so swapping its two revisions would break the equality.
  for (const auto& sample : samples) {
    EXPECT_EQ(decodeRunnerReply(compactJson(encodeRunnerReply(sample))), sample) << platform::toText(sample);
  }
}

// The match is exact, including case. Unlike a turn status, an unknown word gives none and no
// fallback value.
TEST(RunnerInviteEmailStatusTest, OfWireIsExact) {
  EXPECT_EQ(inviteEmailStatusOfWire("rate_limited"), RunnerInviteEmailStatus::RATE_LIMITED);
  EXPECT_EQ(inviteEmailStatusOfWire("Rate_limited"), std::nullopt);
  EXPECT_EQ(inviteEmailStatusOfWire(""), std::nullopt);
}

}  // namespace
}  // namespace vorla::runner::runner_reply_test
