/*
 * Guards the stored JSON of a pending command, which must be readable again later, along with the
 * text and equality of command results. A command is written by storedRunnerPendingCommand and
 * read back by parseStoredRunnerPendingCommand, and both the key order and the strict reading are
 * pinned. Changing a key or an action name would make commands already stored unreadable.
 */
#include "shared/runner/pending_commands.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::runner::pending_commands_test {
namespace {

TEST(RunnerPendingCommandTest, CreateCommandIsStoredWithExactlyThreeKeys) {
  // The unset fields hold defaults and are omitted, yet the parsed command must still equal the
  // original.
  RunnerPendingCommand create{.action = RunnerPendingAction::CREATE_PERSONAL, .conversationId = "c", .commandId = "k"};
  std::string stored = storedRunnerPendingCommand(create);
  EXPECT_EQ(stored, R"({"action":"CREATE_PERSONAL","conversationId":"c","commandId":"k"})");
  EXPECT_EQ(parseStoredRunnerPendingCommand(stored), create);
}

TEST(RunnerPendingCommandTest, FullCommandRoundTripsInFieldOrder) {
  // Values are given by position, so this also ties the member order to the key order below.
  RunnerPendingCommand submit{RunnerPendingAction::SUBMIT, "c", "k", 4, "hello", "t", "h", 2, 99};
  std::string stored = storedRunnerPendingCommand(submit);
  EXPECT_EQ(stored,
            R"({"action":"SUBMIT","conversationId":"c","commandId":"k","expectedRevision":4,"text":"hello",)"
            R"("turnId":"t","draftSha256":"h","attachmentCount":2,"savedAtMs":99})");
  EXPECT_EQ(parseStoredRunnerPendingCommand(stored), submit);
  EXPECT_EQ(platform::toText(submit), "RunnerPendingCommand(REDACTED)");
}

TEST(RunnerPendingCommandTest, DecodingRules) {
  // Keys may come in any order, and a missing expectedRevision reads as 0.
  EXPECT_EQ(parseStoredRunnerPendingCommand(R"({"commandId":"k","action":"RETRY","conversationId":"c"})").expectedRevision, 0);
  // Reading is strict: action names are case-sensitive, commandId is required and an unknown key
  // is refused. An explicit null isn't the same as a missing key, a count of 2147483648 overflows
  // 32 bits, and the top level must be an object.
  const char* bad[] = {
      R"({"action":"submit","conversationId":"c","commandId":"k"})",
      R"({"action":"SUBMIT","conversationId":"c"})",
      R"({"action":"SUBMIT","conversationId":"c","commandId":"k","extra":1})",
      R"({"action":"SUBMIT","conversationId":"c","commandId":"k","expectedRevision":null})",
      R"({"action":"SUBMIT","conversationId":"c","commandId":"k","attachmentCount":2147483648})",
      R"([])",
  };
  for (const char* text : bad) EXPECT_THROW(parseStoredRunnerPendingCommand(text), WireFormatError) << text;
}

TEST(RunnerPendingActionTest, DeclarationOrder) {
  using A = RunnerPendingAction;
  // Each action's numeric value must equal its position, CREATE_PERSONAL 0 to RETRY 6, so
  // inserting one in the middle breaks this. The JSON uses the name instead.
  const A order[] = {A::CREATE_PERSONAL, A::CREATE_FAMILY, A::SUBMIT, A::ACCEPT, A::DENY, A::CANCEL, A::RETRY};
  for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(static_cast<std::size_t>(order[i]), i);
  EXPECT_EQ(compactJson(encodeWire(A::SUBMIT)), R"("SUBMIT")");
}

TEST(RunnerCommandResultTest, TextFormsAndEquality) {
  RunnerCommandResult created = RunnerCommandCreated{"c1", 12};
  EXPECT_EQ(platform::toText(created), "Created(conversationId=c1, revision=12)");
  RunnerCommandReceipt receipt{.commandId = "k", .turnId = "t", .revision = 3, .status = RunnerTurnStatus::PUBLISHED};
  RunnerCommandResult a = RunnerCommandMutated{receipt};
  // Built separately from the same receipt, so equality has to come from the contents.
  RunnerCommandResult b = RunnerCommandMutated{receipt};
  EXPECT_EQ(a, b);
  EXPECT_EQ(platform::toText(a),
            "Mutated(receipt=RunnerCommandReceipt(commandId=k, turnId=t, revision=3, status=PUBLISHED, "
            "rootRecordRevision=null))");
}

TEST(RunnerMoveReplyTest, BothKeysRequired) {
  EXPECT_EQ(decodeWire<RunnerMoveReply>(parseWireJson(R"({"turn_id":"t","draft_sha256":"h"})"), exactReplies()),
            (RunnerMoveReply{"t", "h"}));
  // Even the lenient decoder refuses a reply without its digest instead of filling in an empty
  // one.
  EXPECT_THROW(decodeWire<RunnerMoveReply>(parseWireJson(R"({"turn_id":"t"})"), lenientReplies()), WireFormatError);
  EXPECT_EQ(platform::toText(RunnerMoveReply{"t", "h"}), "RunnerMoveReply(turnId=t, draftSha256=h)");
}

}  // namespace
}  // namespace vorla::runner::pending_commands_test
