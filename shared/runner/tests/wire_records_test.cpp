// Write order, omission and the edge cases of the records that runner replies carry.
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/model/codec/decoding_errors.hpp"
#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/device_request.hpp"
#include "shared/runner/list_heads.hpp"
#include "shared/runner/progress_records.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/runner/router_records.hpp"

namespace vorla::runner::wire_records_test {
namespace {

// Input goes through parseWireJson, so the numbers and nulls in the literals below reach the
// decoders as that reader yields them.
Json parse(const std::string& text) { return parseWireJson(text); }
// Expectations compare this text and not Json values, so a changed key order or an extra null
// fails a test.
std::string write(const Json& value) { return compactJson(value); }

TEST(ConversationPagesTest, SummaryWithOnlyRequiredKeysRoundTrips) {
  // The same text serves as input and expected output. It therefore has to stay compact and in
  // write order, or the round trip below fails with correct code.
  std::string text =
      R"({"conversation_id":"c","audience":{"kind":"personal","account_id":"a"},"revision":3,"preview":"p"})";
  auto summary = decodeWire<RunnerConversationSummary>(parse(text), lenientReplies());
  // Each operand tests presence and not value, so an optional holding 0 or an empty string would
  // fail here too.
  EXPECT_FALSE(summary.latestTurn || summary.createdAtMs || summary.lastActivityAtMs || summary.title);
  EXPECT_EQ(write(encodeWire(summary, lenientReplies())), text);
  EXPECT_EQ(platform::toText(summary), "RunnerConversationSummary(REDACTED)");

  // An empty list is a valid page, and a missing next_after decodes to no value instead of an
  // error.
  auto page = decodeWire<RunnerConversationPage>(parse(R"({"conversations":[]})"), lenientReplies());
  EXPECT_TRUE(page.conversations.empty());
  EXPECT_FALSE(page.nextAfter.has_value());
  EXPECT_EQ(platform::toText(page), "RunnerConversationPage(REDACTED)");
}

TEST(ConversationPagesTest, SnapshotRequiresItsFirstEightKeysAndFitsOffsetsInThirtyTwoBits) {
  // Only the eight required keys are given, which lets the loop below blame each refusal on the
  // one key it erased. The offset 2147483647 is the largest signed 32-bit value.
  Json full = parse(R"({"conversation_id":"c","audience":{"kind":"family","family_id":"f"},"revision":1,
      "message_offset":2147483647,"next_message_offset":0,"has_more":true,"messages":[],"turns":[]})");
  auto snapshot = decodeWire<RunnerSnapshot>(full, lenientReplies());
  EXPECT_EQ(snapshot.messageOffset, 2147483647);
  EXPECT_FALSE(snapshot.createdAtMs || snapshot.lastActivityAtMs);
  EXPECT_EQ(platform::toText(snapshot), "RunnerSnapshot(REDACTED)");

  Json tooBig = full;
  // One above the 32-bit maximum. It must be refused, since narrowing it would turn a large offset
  // into a negative one. The LL suffix keeps the literal 64 bits wide on every platform.
  tooBig["message_offset"] = 2147483648LL;
  EXPECT_THROW(decodeWire<RunnerSnapshot>(tooBig, lenientReplies()), WireFormatError);

  for (const char* key : {"conversation_id", "audience", "revision", "message_offset", "next_message_offset",
                          "has_more", "messages", "turns"}) {
    // A fresh copy for each key, so that exactly one is missing each time. Erasing from a shared
    // object would make missingKeys() grow with every pass.
    Json missing = full;
    missing.erase(key);
    try {
      decodeWire<RunnerSnapshot>(missing, lenientReplies());
      // Reached only when decoding succeeded without the key. ADD_FAILURE lets the loop go on to
      // the remaining keys, where FAIL would leave the test.
      ADD_FAILURE() << key;
    } catch (const model::codec::MissingFieldError& e) {
      EXPECT_EQ(e.missingKeys(), std::vector<std::string>{key});
    }
  }
}

TEST(ConversationPagesTest, MissingFieldErrorNamesEveryMissingKey) {
  try {
    // Only the optional attempt_id is present, so all five required keys are missing at once. The
    // decoder has to collect them before it throws, and the vector comparison fixes their order as
    // well.
    decodeWire<RunnerProgressCompletion>(parse(R"({"attempt_id":"a"})"), lenientReplies());
    FAIL();
  } catch (const model::codec::MissingFieldError& e) {
    EXPECT_EQ(e.missingKeys(), (std::vector<std::string>{"reply_text_sha256", "conversation_revision", "message_count",
                                                         "user_created_at_ms", "reply_created_at_ms"}));
  }
}

TEST(ConversationPagesTest, TurnViewKeepsDraftHeldBackLocal) {
  Json json = parse(R"({"id":"t","author_id":"a","status":"awaiting_review","revision":2,"private_draft":"d"})");
  auto view = decodeWire<RunnerTurnView>(json, lenientReplies());
  // The flag has no wire key, so a decoded view starts with it false.
  EXPECT_FALSE(view.draftHeldBack);
  auto heldBack = view;
  // The flag counts in equality but not in the encoding: the two views differ, yet the changed one
  // still writes the JSON that was read.
  heldBack.draftHeldBack = true;
  EXPECT_NE(view, heldBack);
  EXPECT_EQ(write(encodeWire(heldBack)), write(json));
  // Not one of the record's keys: refused by an exact reader.
  Json withKey = json;
  withKey["draft_held_back"] = true;
  EXPECT_THROW(decodeWire<RunnerTurnView>(withKey, exactReplies()), WireFormatError);
  // The lenient reader accepts the unknown key but drops its value: the input says true and the
  // field stays false.
  EXPECT_FALSE(decodeWire<RunnerTurnView>(withKey, lenientReplies()).draftHeldBack);
  EXPECT_EQ(platform::toText(view), "RunnerTurnView(REDACTED)");

  // The summary prints its fields because it carries no draft, while the view, which does, prints
  // as redacted. The status appears under its enumerator name, not its wire word.
  RunnerTurnSummary summary{"t", "a", RunnerTurnStatus::PUBLISHED, 4};
  EXPECT_EQ(platform::toText(summary), "RunnerTurnSummary(id=t, authorId=a, status=PUBLISHED, revision=4)");
}

TEST(ProgressRecordsTest, Cursors) {
  // These are the five required keys alone, so each optional field starts empty and the cases
  // below can fill them one at a time.
  auto completion = decodeWire<RunnerProgressCompletion>(
      parse(R"({"reply_text_sha256":"s","conversation_revision":1,"message_count":1,"user_created_at_ms":1,"reply_created_at_ms":2})"),
      lenientReplies());
  EXPECT_FALSE(completion.attemptId || completion.finalSequence || completion.title || completion.rootRecordRevision);
  EXPECT_EQ(completion.cursor(), std::nullopt);

  auto onlySequence = completion;
  // A sequence without an attempt gives no cursor. The missing attempt decides this before the
  // sequence matters.
  onlySequence.finalSequence = 7;
  EXPECT_EQ(onlySequence.cursor(), std::nullopt);

  auto both = onlySequence;
  both.attemptId = "a";
  EXPECT_EQ(both.cursor(), (RunnerProgressCursor{"a", 7}));

  // The reverse half is an error: once there is an attempt, cursor() demands a final sequence and
  // throws instead of returning nothing. A caller must therefore not treat cursor() as a harmless
  // getter.
  auto onlyAttempt = completion;
  onlyAttempt.attemptId = "a";
  // Comparing such a half-filled record does not throw; only asking for its cursor does.
  EXPECT_EQ(onlyAttempt, onlyAttempt);
  try {
    (void)onlyAttempt.cursor();
    FAIL();
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Required value was null.");
  }

  // The cursor takes the attempt and the sequence, here "a" and 5. The last value, 9, has no part
  // in it.
  RunnerProgressPreview preview{"a", 5, "[]", 9};
  EXPECT_EQ(preview.cursor(), (RunnerProgressCursor{"a", 5}));
  EXPECT_EQ(platform::toText(preview), "RunnerProgressPreview(REDACTED)");
  EXPECT_EQ(platform::toText(completion), "RunnerProgressCompletion(REDACTED)");
  // A preview without a base is complete input and leaves base empty.
  EXPECT_FALSE(decodeWire<RunnerProgressPreview>(parse(R"({"attempt_id":"a","sequence":1,"events_json":"[]"})"),
                                           lenientReplies())
                   .base.has_value());
}

TEST(ProgressRecordsTest, TextForms) {
  // The four numbers differ, so two fields printed in each other's place would show.
  EXPECT_EQ(platform::toText(RunnerUsage{1, 2, 3, 4}),
            "RunnerUsage(calls=1, promptTokens=2, completionTokens=3, cachedPromptTokens=4)");
  // Stages keep the order they were given in, and the absent usage prints as null instead of being
  // left out.
  EXPECT_EQ(platform::toText(RunnerTiming{{{"queue", 5}, {"model", 9}}, std::nullopt}),
            "RunnerTiming(stages=[(queue, 5), (model, 9)], usage=null)");
  EXPECT_EQ(platform::toText(RunnerContextWindow{10, 20}), "RunnerContextWindow(promptTokens=10, windowTokens=20)");
}

TEST(RouterRecordsTest, ReportWritesEveryKeyAndRequiresNullableOnes) {
  // The absent tag is written as an explicit null here, whereas the conversation summary above
  // omits its empty optionals.
  RunnerRouterReport report{"d", std::nullopt, 3, 4};
  EXPECT_EQ(write(encodeWire(report)),
            R"({"digest":"d","release_tag":null,"list_version":3,"verified_at_ms":4})");
  EXPECT_EQ(decodeWire<RunnerRouterReport>(encodeWire(report), exactReplies()), report);
  // A release_tag of null is accepted, but leaving the key out is not: nullable does not mean
  // optional in this record.
  EXPECT_THROW(decodeWire<RunnerRouterReport>(parse(R"({"digest":"d","list_version":3,"verified_at_ms":4})"), lenientReplies()),
               model::codec::MissingFieldError);
  // The first value is not a whole number. The second is 2^63, one above the largest signed 64-bit
  // integer, and must be refused and not wrapped or rounded.
  for (const char* bad : {R"({"digest":"d","release_tag":null,"list_version":1.5,"verified_at_ms":4})",
                          R"({"digest":"d","release_tag":null,"list_version":9223372036854775808,"verified_at_ms":4})"}) {
    EXPECT_THROW(decodeWire<RunnerRouterReport>(parse(bad), lenientReplies()), WireFormatError) << bad;
  }
  auto tagged = report;
  tagged.releaseTag = "v1";
  EXPECT_NE(tagged, report);

  // Both nullable fields are null and decode to empty. The two checks below drop one of these keys
  // each, and either omission is refused.
  auto release = decodeWire<RunnerHostRelease>(parse(R"({"tag":null,"digest":"d","verified_at_ms":1,"expires_at_ms":null})"),
                                         lenientReplies());
  EXPECT_FALSE(release.tag || release.expiresAtMs);
  EXPECT_THROW(decodeWire<RunnerHostRelease>(parse(R"({"digest":"d","verified_at_ms":1,"expires_at_ms":null})"), lenientReplies()),
               WireFormatError);
  EXPECT_THROW(decodeWire<RunnerHostRelease>(parse(R"({"tag":null,"digest":"d","verified_at_ms":1})"), lenientReplies()),
               WireFormatError);
}

TEST(RouterRecordsTest, VerdictOfWireIsExact) {
  EXPECT_EQ(routerVerdictOfWire("approved"), RunnerRouterVerdict::APPROVED);
  EXPECT_EQ(routerVerdictOfWire("revoked"), RunnerRouterVerdict::REVOKED);
  EXPECT_EQ(routerVerdictOfWire("other_repository"), RunnerRouterVerdict::OTHER_REPOSITORY);
  // Nothing is trimmed or case-folded. An unknown word gives an empty result and not an exception,
  // so the caller must handle it.
  for (const char* bad : {"APPROVED", " approved", ""}) EXPECT_EQ(routerVerdictOfWire(bad), std::nullopt) << bad;
}

TEST(DeviceRequestTest, ToolWordIsExact) {
  auto request = decodeWire<RunnerDeviceRequest>(parse(R"({"id":"r","tool":"get_location"})"), lenientReplies());
  EXPECT_EQ(request, (RunnerDeviceRequest{"r", RunnerDeviceTool::GET_LOCATION}));
  EXPECT_EQ(write(encodeWire(request)), R"({"id":"r","tool":"get_location"})");
  // In turn: wrong case, trailing space, null, no id and no tool. An unknown tool word throws,
  // unlike an unknown turn status, which the receipt test sees decoded as FAILED.
  for (const char* bad : {R"({"id":"r","tool":"GET_LOCATION"})", R"({"id":"r","tool":"get_location "})",
                          R"({"id":"r","tool":null})", R"({"tool":"get_location"})", R"({"id":"r"})"}) {
    EXPECT_THROW(decodeWire<RunnerDeviceRequest>(parse(bad), lenientReplies()), WireFormatError) << bad;
  }
  EXPECT_NE(request, (RunnerDeviceRequest{"other", RunnerDeviceTool::GET_LOCATION}));
}

TEST(ReceiptTest, RootRecordRevisionIsLocalOnly) {
  auto receipt = decodeWire<RunnerCommandReceipt>(
      parse(R"({"command_id":"c","turn_id":"t","revision":2,"status":"generating"})"), lenientReplies());
  EXPECT_EQ(receipt.status, RunnerTurnStatus::GENERATING);
  EXPECT_FALSE(receipt.rootRecordRevision.has_value());
  auto withRoot = receipt;
  // This field shows in equality and in the text form, but the encoding leaves it out, so it does
  // not survive a round trip.
  withRoot.rootRecordRevision = 5;
  EXPECT_NE(receipt, withRoot);
  EXPECT_EQ(write(encodeWire(withRoot)),
            R"({"command_id":"c","turn_id":"t","revision":2,"status":"generating"})");
  EXPECT_EQ(platform::toText(withRoot),
            "RunnerCommandReceipt(commandId=c, turnId=t, revision=2, status=GENERATING, rootRecordRevision=5)");
  EXPECT_EQ(platform::toText(receipt),
            "RunnerCommandReceipt(commandId=c, turnId=t, revision=2, status=GENERATING, rootRecordRevision=null)");
  // An unknown status word falls back to FAILED, while a missing status is still refused just
  // below.
  EXPECT_EQ(decodeWire<RunnerCommandReceipt>(parse(R"({"command_id":"c","turn_id":"t","revision":2,"status":"later"})"),
                                       lenientReplies())
                .status,
            RunnerTurnStatus::FAILED);
  EXPECT_THROW(decodeWire<RunnerCommandReceipt>(parse(R"({"command_id":"c","turn_id":"t","revision":2})"), lenientReplies()),
               WireFormatError);
  // Everything else here is valid, so the refusal can only come from root_record_revision, which
  // is no wire key of a receipt.
  EXPECT_THROW(decodeWire<RunnerCommandReceipt>(
                   parse(R"({"command_id":"c","turn_id":"t","revision":2,"status":"failed","root_record_revision":1})"),
                   exactReplies()),
               WireFormatError);

  RunnerProgress progress{.conversationId = "c",
                          .turn = RunnerTurnView{.id = "t", .authorId = "a", .status = RunnerTurnStatus::GENERATING, .revision = 1}};
  auto other = progress;
  // Only failure differs. The redacted text cannot show that, so equality is what has to tell the
  // two apart.
  other.failure = "x";
  EXPECT_EQ(platform::toText(progress), "RunnerProgress(REDACTED)");
  EXPECT_NE(progress, other);
}

TEST(ListHeadsTest, ListHeadWritesKeysInOrder) {
  RunnerListHead head{2, "l", 3, 4, "h"};
  EXPECT_EQ(write(encodeWire(head)), R"({"list_kind":2,"list_id":"l","incarnation":3,"seq":4,"hash":"h"})");
  // Reading back with the exact reader also proves that the encoder writes no key the record does
  // not know.
  EXPECT_EQ(decodeWire<RunnerListHead>(encodeWire(head), exactReplies()), head);
  EXPECT_THROW(decodeWire<RunnerListHead>(parse(R"({"list_id":"l","incarnation":3,"seq":4,"hash":"h"})"), lenientReplies()),
               WireFormatError);
  // list_kind is held to 32 bits: 2147483648 is one too many and is refused.
  EXPECT_THROW(decodeWire<RunnerListHead>(parse(R"({"list_kind":2147483648,"list_id":"l","incarnation":3,"seq":4,"hash":"h"})"),
                                    lenientReplies()),
               WireFormatError);
  EXPECT_EQ(write(encodeWire(RunnerAgentListHead{1, 2, "h"})), R"({"incarnation":1,"seq":2,"hash":"h"})");
}

TEST(ListHeadsTest, ValueSemanticsAndTextForms) {
  RunnerListHead a{1, "a", 1, 1, "h"};
  RunnerListHead b{2, "b", 1, 1, "h"};
  // Both trusts hold the same two heads, so only their order differs, and order counts.
  EXPECT_NE((RunnerTrust{RunnerTrustStatus::ANCHORED, {a, b}}), (RunnerTrust{RunnerTrustStatus::ANCHORED, {b, a}}));
  EXPECT_EQ(platform::toText(RunnerProof{"f", 1, "g", "e", "i", "x", "y", 2, "p"}),
            "RunnerProof(familyId=f, incarnation=1, genesisHash=g, enrollmentId=e, installationId=i, x25519=x, "
            "ed25519=y, generation=2, proof=p)");
  // Absent optionals print as null, while the expiry of 0 prints as 0: zero is a value here and
  // not a sign of absence.
  RunnerAgentLinkRequest link{"r", std::nullopt, std::nullopt, "l", "c", 0};
  EXPECT_EQ(platform::toText(link),
            "RunnerAgentLinkRequest(requestId=r, clientName=null, redirectHost=null, linkId=l, credentialCommitment=c, "
            "expiresAtMs=0)");
  EXPECT_EQ(link, (RunnerAgentLinkRequest{"r", std::nullopt, std::nullopt, "l", "c", 0}));
}

}  // namespace
}  // namespace vorla::runner::wire_records_test
