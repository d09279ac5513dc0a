// The argument checks, command objects and reply checks of the runner client's commands.
#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "platform/core/errors.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/tests/scripted_runner.hpp"

namespace vorla::runner::runner_client_commands_test {
namespace {

using namespace testing;

// Ids are lowercase UUID text, and the client refuses the uppercase form of this one. Where a
// command merely needs some well-formed id, the tests reuse kTurn.
const std::string kConversation = "6bc2f908-7d0a-4b12-8d34-5e6f708192a3";
const std::string kCommand = "7cd3fa19-8e1b-4c23-9e45-6f708192a3b4";
const std::string kTurn = "8de40b2a-9f2c-4d34-8f56-708192a3b4c5";
// Sixty-four lowercase hex digits, the form the client demands of a hash; uppercase digits or 63
// of them are refused below.
const std::string kHash(64, 'a');
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};

// The own account list's head, or none.
class OwnHeadLists final : public encryption::IRecordLists {
 public:
  std::optional<encryption::AccountState> departedStateAt(const std::string&, const encryption::ListBytes&,
                                                          const encryption::Head&) override {
    return std::nullopt;
  }
  // Gives the same head for any account, or none once a test has reset it.
  std::optional<encryption::Head> ownHead(const std::string&) override { return own; }
  std::int64_t recordFetchMark() const override { return 0; }
  // Throws so that a client which starts to read records during these commands fails loudly
  // instead of getting made-up data.
  encryption::RecordReader recordReader(const std::string&) override { throw std::logic_error("unused"); }
  std::optional<encryption::ListState> stateAt(const std::string&, encryption::ListKind, const encryption::ListBytes&,
                                               const encryption::Head&, std::int64_t) override {
    return std::nullopt;
  }
  std::optional<encryption::Head> own = encryption::Head{1, 3, encryption::ListBytes(Bytes(32, 0x11))};
};

// A conversation id that sorts at position `n`.
std::string idAt(int n) {
  // Twelve hex digits and the closing zero byte. The digits are padded with zeros, so text order
  // equals number order: idAt(0) ends in 000000000001 and idAt(63) in 000000000040.
  char buffer[13];
  std::snprintf(buffer, sizeof buffer, "%012x", n + 1);
  return "10000000-0000-4000-8000-" + std::string(buffer);
}

RunnerConversationSummary summary(std::string id, std::string preview = "hi") {
  return RunnerConversationSummary{std::move(id), RunnerAudience{RunnerAudiencePersonal{kAccount}}, 3,
                                   std::move(preview)};
}

// Goes through the real encoder, so a bad page is still well-formed JSON of the right kind. A
// refusal then comes from the client's check of the page and not from the decoder.
std::string pageReply(std::vector<RunnerConversationSummary> conversations, std::optional<std::string> nextAfter) {
  return compactJson(encodeRunnerReply(reply::Conversations{RunnerConversationPage{std::move(conversations), nextAfter}}));
}

std::vector<RunnerConversationSummary> summaries(int count) {
  std::vector<RunnerConversationSummary> out;
  for (int i = 0; i < count; ++i) out.push_back(summary(idAt(i)));
  return out;
}

// Only the two counts vary. The messages are identical, while the turns get distinct ids, so a
// refusal can be put down to the counts.
std::string snapshotReply(int messages, int turns) {
  RunnerSnapshot snapshot{kConversation, RunnerAudience{RunnerAudiencePersonal{kAccount}}, 9, 0, messages,
                          false};
  for (int i = 0; i < messages; ++i) {
    RunnerMessage message;
    message.turnId = kTurn;
    message.authorId = kAccount;
    message.text = "m";
    snapshot.messages.push_back(message);
  }
  for (int i = 0; i < turns; ++i) snapshot.turns.push_back({idAt(i), kAccount, RunnerTurnStatus::PUBLISHED, 2});
  return compactJson(encodeRunnerReply(reply::Snapshot{snapshot}));
}

// Acknowledges kTurn unless told otherwise; another id plays a runner that answers for the wrong
// turn.
std::string receiptReply(const std::string& turnId = kTurn) {
  return compactJson(encodeRunnerReply(
      reply::Receipt{RunnerCommandReceipt{kCommand, turnId, 5, RunnerTurnStatus::GENERATING}, std::nullopt}));
}

class RunnerClientCommandsTest : public ::testing::Test {
 protected:
  // The order matters: the crypto box is initialised before it makes random bytes, and the session
  // exists before the client that uses it. Making the client sends nothing, which the tests that
  // expect zero exchanges depend on.
  RunnerClientCommandsTest() {
    crypto->initialize();
    sessions = std::make_shared<FixedSessionSource>(makeSession(*runner, crypto->randomBytes(32)));
    client = std::make_unique<RunnerClient>(sessions, runner, crypto, nullptr, lists);
  }

  // Returns the failure of a call that the client reports as a runner failure. Exceptions of
  // another type pass through and fail the test, and after a call that succeeds the value returned
  // does not matter, as the failure is already recorded.
  template <class F>
  RunnerClientFailure failureOf(F&& call) {
    try {
      call();
    } catch (const RunnerClientException& e) {
      return e.failure();
    }
    ADD_FAILURE() << "no runner failure";
    return RunnerClientFailure::BUSY;
  }
  // The counterpart for refusals made locally: returns the exception's message and treats a runner
  // failure as an error. A call that goes through gives "accepted", which matches none of the
  // expected messages.
  template <class F>
  std::string refusalOf(F&& call) {
    try {
      call();
    } catch (const RunnerClientException&) {
      ADD_FAILURE() << "a runner failure";
    } catch (const std::exception& e) {
      return e.what();
    }
    return "accepted";
  }
  // Drops the replies left from an earlier step before queueing the new one, so a case cannot be
  // answered with the reply of the case before it. Tests make several calls after one answer and
  // get the same reply for each.
  void answer(std::string reply) {
    runner->answers.clear();
    runner->reply(std::move(reply));
  }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
  std::shared_ptr<OwnHeadLists> lists = std::make_shared<OwnHeadLists>();
  std::shared_ptr<FixedSessionSource> sessions;
  std::unique_ptr<RunnerClient> client;
};

TEST_F(RunnerClientCommandsTest, ConversationPagesAreCheckedForSizeOrderAndCursor) {
  // The name is printed when a case fails. The fields after and nextAfter are the cursor sent and
  // the cursor returned.
  struct Case {
    std::string name;
    std::optional<std::string> after;
    std::vector<RunnerConversationSummary> conversations;
    std::optional<std::string> nextAfter;
    bool accepted;
  };
  // A page holds at most 64 conversations in rising id order, the first one after the cursor that
  // was sent. A next cursor is allowed only on a full page and must be the last id on it, so 63
  // with a cursor fails. A full page without a cursor is fine, as the list may end there.
  const std::vector<Case> cases = {
      {"64 without cursor", std::nullopt, summaries(64), std::nullopt, true},
      {"64 with the last id", std::nullopt, summaries(64), idAt(63), true},
      {"63 with a cursor", std::nullopt, summaries(63), idAt(62), false},
      {"65", std::nullopt, summaries(65), std::nullopt, false},
      {"cursor not the last id", std::nullopt, summaries(64), idAt(62), false},
      {"first equals the cursor", idAt(0), summaries(2), std::nullopt, false},
      {"after the cursor", idAt(0), {summary(idAt(1))}, std::nullopt, true},
      {"descending", std::nullopt, {summary(idAt(1)), summary(idAt(0))}, std::nullopt, false},
      {"preview of 640 bytes", std::nullopt, {summary(idAt(0), std::string(320 * 2, 'x'))}, std::nullopt, true},
      {"preview of 320 two-byte characters", std::nullopt, {summary(idAt(0), [] {
                                                              // Builds 320 two-byte letters, 640 bytes in all.
                                                              // With the plain cases of 640 and 641 bytes this
                                                              // shows that the limit is counted in bytes.
                                                              std::string s;
                                                              for (int i = 0; i < 320; ++i) s += "\xc3\xa9";
                                                              return s;
                                                            }())},
       std::nullopt, true},
      {"preview of 641 bytes", std::nullopt, {summary(idAt(0), std::string(641, 'x'))}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    answer(pageReply(c.conversations, c.nextAfter));
    if (c.accepted) {
      EXPECT_EQ(client->conversations(c.after).conversations.size(), c.conversations.size()) << c.name;
    } else {
      EXPECT_EQ(failureOf([&] { client->conversations(c.after); }), RunnerClientFailure::PROTOCOL) << c.name;
    }
  }
  answer(pageReply({}, std::nullopt));
  client->conversations(std::nullopt);
  // The first page is asked for with an explicit null and not by leaving the key out.
  EXPECT_EQ(compactJson(runner->lastCommand()), R"({"operation":"list","version":2,"after_conversation":null})");
  // Both ids below must be refused before anything is sent, so the count of exchanges has to stay
  // the same.
  const int sent = runner->exchangeCalls;
  EXPECT_THROW(client->conversations("00000000-0000-0000-0000-000000000000"), platform::IllegalArgumentError);
  EXPECT_THROW(client->conversations("6BC2F908-7D0A-4B12-8D34-5E6F708192A3"), platform::IllegalArgumentError);
  EXPECT_EQ(runner->exchangeCalls, sent);
}

TEST_F(RunnerClientCommandsTest, SnapshotsHoldAtMost64MessagesAnd65Turns) {
  // The two limits are tested apart, with the other count at 0. They differ by one: 64 messages
  // but 65 turns.
  const std::vector<std::tuple<int, int, bool>> cases = {
      {64, 0, true}, {65, 0, false}, {0, 65, true}, {0, 66, false}};
  for (const auto& [messages, turns, accepted] : cases) {
    answer(snapshotReply(messages, turns));
    if (accepted) {
      EXPECT_NO_THROW(client->snapshot(kConversation, 0)) << messages << "/" << turns;
    } else {
      EXPECT_EQ(failureOf([&] { client->snapshot(kConversation, 0); }), RunnerClientFailure::PROTOCOL)
          << messages << "/" << turns;
    }
  }
  // Reads the last command of the loop. That reply was refused, which does not matter here, as the
  // command does not depend on the reply.
  EXPECT_EQ(compactJson(runner->lastCommand()),
            R"({"operation":"snapshot","version":2,"conversation_id":")" + kConversation + R"(","after_message":0})");
  EXPECT_THROW(client->snapshot(kConversation, -1), platform::IllegalArgumentError);
}

TEST_F(RunnerClientCommandsTest, TrustSendsOneToEightHeadsAndAcceptsAtMostSixteen) {
  const RunnerListHead head{1, kAccount, 1, 2, kHash};
  // Zero and nine heads lie just outside the allowed one to eight, and the count below shows that
  // neither call reached the runner.
  EXPECT_THROW(client->trust({}), platform::IllegalArgumentError);
  EXPECT_THROW(client->trust(std::vector<RunnerListHead>(9, head)), platform::IllegalArgumentError);
  EXPECT_EQ(runner->exchangeCalls, 0);

  // Builds a reply with a chosen status word, number of heads and list kind, so that each bad
  // reply below is wrong in one point.
  const auto trustReply = [&](std::string status, int heads, int kind = 1) {
    return compactJson(encodeRunnerReply(
        reply::Trust{std::move(status), std::vector<RunnerListHead>(heads, RunnerListHead{kind, kAccount, 1, 2, kHash})}));
  };
  answer(trustReply("anchored", 16));
  // Both limits at once: eight heads are the most that may be sent, and sixteen the most that may
  // come back.
  const auto trust = client->trust(std::vector<RunnerListHead>(8, head));
  EXPECT_EQ(trust.status, RunnerTrustStatus::ANCHORED);
  EXPECT_EQ(trust.heads.size(), 16u);
  EXPECT_EQ(runner->lastCommand()["heads"].size(), 8u);
  // One head too many, a status word in the wrong case, and a list kind the client does not
  // accept.
  for (const auto& bad : {trustReply("anchored", 17), trustReply("Anchored", 1), trustReply("conflict", 1, 3)}) {
    answer(bad);
    EXPECT_EQ(failureOf([&] { client->trust({head}); }), RunnerClientFailure::PROTOCOL) << bad;
  }
}

TEST_F(RunnerClientCommandsTest, AgentCommandsCarryNoVersion) {
  answer(R"({"kind":"agent_list_head","status":"behind"})");
  EXPECT_EQ(client->agentListHead({1, 2, kHash}), RunnerAgentListStatus::BEHIND);
  // The whole text is compared, so a version key added to this command would fail here.
  EXPECT_EQ(compactJson(runner->lastCommand()),
            R"({"operation":"agent_list_head","head":{"incarnation":1,"seq":2,"hash":")" + kHash + R"("}})");
  answer(R"({"kind":"agent_context","time_zone":"Europe/Paris"})");
  client->agentContext("Europe/Paris");
  EXPECT_EQ(compactJson(runner->lastCommand()), R"({"operation":"agent_context","time_zone":"Europe/Paris"})");
  answer(R"({"kind":"agent_link_declined"})");
  client->agentLinkDecline(kTurn);
  EXPECT_FALSE(runner->lastCommand().contains("version"));
  // An argument of 33 characters is refused by the client itself, whatever reply is queued.
  EXPECT_THROW(client->agentLinkLookup(std::string(33, 'c')), platform::IllegalArgumentError);
}

TEST_F(RunnerClientCommandsTest, InferenceTreatsAnUnknownCommandAsNoReport) {
  // A runner that does not know this command answers invalid_request. The client turns that into
  // an empty result, so callers need no special case for such a runner.
  answer(R"({"kind":"error","code":"invalid_request"})");
  EXPECT_EQ(client->inference(), std::nullopt);
  // Other errors must still come through, or a lost authorization would look like a runner without
  // a report.
  answer(R"({"kind":"error","code":"not_authorized"})");
  EXPECT_EQ(failureOf([&] { client->inference(); }), RunnerClientFailure::AUTHORIZATION);
  // A report that arrives is still checked. This one has a release tag that starts with a hyphen,
  // and it is refused instead of being passed on.
  answer(R"({"kind":"inference","router":{"digest":")" + kHash +
         R"(","release_tag":"-v1","list_version":1,"verified_at_ms":2}})");
  EXPECT_EQ(failureOf([&] { client->inference(); }), RunnerClientFailure::PROTOCOL);
}

TEST_F(RunnerClientCommandsTest, InviteEmailSendsTheSecretAsHexAndReturnsAnyKnownStatus) {
  // A leading blank, a secret of 31 bytes and a capital letter in the address are refused. The
  // client does not trim or lowercase the address, so callers must do that first.
  EXPECT_THROW(client->inviteEmail(kTurn, Bytes(32, 1), " ada@example.org"), platform::IllegalArgumentError);
  EXPECT_THROW(client->inviteEmail(kTurn, Bytes(31, 1), "ada@example.org"), platform::IllegalArgumentError);
  EXPECT_THROW(client->inviteEmail(kTurn, Bytes(32, 1), "Ada@example.org"), platform::IllegalArgumentError);
  answer(R"({"kind":"invite_email","status":"rate_limited"})");
  // Being rate limited is an ordinary status that is returned, not an exception.
  EXPECT_EQ(client->inviteEmail(kTurn, Bytes(32, 1), "ada@example.org"), RunnerInviteEmailStatus::RATE_LIMITED);
  // Each byte of value 1 becomes "01", so 32 bytes give 64 characters.
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "01";
  EXPECT_EQ(runner->lastCommand()["secret"], hex);
}

TEST_F(RunnerClientCommandsTest, SubmitWritesOnlyWhatTheUserContextSays) {
  // Only the date and the time zone carry content; the optional and list fields are empty.
  const RunnerUserContext context("2026-12-17", "Europe/Paris", std::nullopt, true, {}, {}, {}, std::nullopt, {});
  answer(receiptReply());
  const auto receipt = client->submit(kConversation, kCommand, kTurn, 4, "hello", context, {});
  EXPECT_EQ(receipt.turnId, kTurn);
  const Json request = runner->lastCommand()["request"];
  // The context is written with two keys only. The fields with nothing in them are left out and
  // not sent as null or as empty lists.
  EXPECT_EQ(compactJson(request["user_context"]), R"({"local_date":"2026-12-17","time_zone":"Europe/Paris"})");
  EXPECT_FALSE(request.contains("attachments"));
  // Collects the keys in the order they were written, because the comparison below fixes their
  // order as well as their names.
  std::vector<std::string> keys;
  for (const auto& [key, value] : request.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "conversation_id", "command_id", "expected_revision", "turn_id",
                                            "text", "user_context"}));

  // Blank text is refused when nothing is attached. The next test sends a single blank with an
  // image, which is allowed.
  EXPECT_THROW(client->submit(kConversation, kCommand, kTurn, 4, "  ", std::nullopt, {}), platform::IllegalArgumentError);
  // A receipt for another turn must not pass as the answer to this one.
  answer(receiptReply("9ef51c3b-a03d-4e45-9a67-8192a3b4c5d6"));
  EXPECT_EQ(failureOf([&] { client->submit(kConversation, kCommand, kTurn, 4, "hello", std::nullopt, {}); }),
            RunnerClientFailure::PROTOCOL);
}

TEST_F(RunnerClientCommandsTest, InvalidRequestBecomesHostUnsupportedOnlyWithAttachments) {
  const std::vector<RunnerAttachment> image = {RunnerAttachmentImage{"image/png", platform::toBase64(kPng)}};
  answer(R"({"kind":"error","code":"invalid_request"})");
  // Written out because the test needs the attachment problem itself, which failureOf does not
  // return.
  try {
    client->submit(kConversation, kCommand, kTurn, 4, " ", std::nullopt, image);
    ADD_FAILURE();
  } catch (const RunnerAttachmentException& e) {
    EXPECT_EQ(e.problem(), RunnerAttachmentProblem::HOST_UNSUPPORTED);
  }
  // The blank is sent as it is and not trimmed away.
  EXPECT_EQ(runner->lastCommand()["request"]["text"], " ");
  EXPECT_EQ(runner->lastCommand()["request"]["attachments"].size(), 1u);
  // The same reply without attachments stays a protocol failure, because the attachments cannot be
  // what the runner objected to.
  EXPECT_EQ(failureOf([&] { client->submit(kConversation, kCommand, kTurn, 4, "text", std::nullopt, {}); }),
            RunnerClientFailure::PROTOCOL);
}

TEST_F(RunnerClientCommandsTest, AcceptIsCheckedAndSignedInsideTheCommandBuilder) {
  EXPECT_THROW(client->accept(kConversation, kCommand, kTurn, 1, std::string(64, 'A')), platform::IllegalArgumentError);
  EXPECT_THROW(client->accept(kConversation, kCommand, kTurn, 1, std::string(63, 'a')), platform::IllegalArgumentError);
  // The messages are compared because they tell the refusals apart. Here the ids and the hash are
  // fine and the revision of 0 is at fault.
  EXPECT_EQ(refusalOf([&] { client->accept(kConversation, kCommand, kTurn, 0, kHash); }), "Failed requirement.");

  // Made without the signed lists, which leaves this client without what accept needs to sign.
  RunnerClient withoutLists(sessions, runner, crypto);
  EXPECT_EQ(refusalOf([&] { withoutLists.accept(kConversation, kCommand, kTurn, 1, kHash); }),
            "Signed lists are needed to accept a reply");
  // The lists are there but have no head for the own account. The pointer is shared with the
  // client, so the reset takes effect at once.
  lists->own.reset();
  EXPECT_EQ(refusalOf([&] { client->accept(kConversation, kCommand, kTurn, 1, kHash); }), "Required value was null.");
  // Covers all the refusals above: none of them may send a command first, as a half-checked accept
  // must not reach the runner.
  EXPECT_EQ(runner->exchangeCalls, 0);
}

TEST_F(RunnerClientCommandsTest, DenyAndCancelCarryOnlyTheirWordAndTheTurnMustMatch) {
  answer(receiptReply());
  client->deny(kConversation, kCommand, kTurn, 4);
  // The action holds one key. Nothing about the reply, such as its hash, is sent with a refusal.
  EXPECT_EQ(compactJson(runner->lastCommand()["request"]["action"]), R"({"operation":"deny"})");
  client->cancel(kConversation, kCommand, kTurn, 4);
  EXPECT_EQ(compactJson(runner->lastCommand()["request"]["action"]), R"({"operation":"cancel"})");
  // One queued reply serves both calls below, and both must notice that it names another turn.
  answer(receiptReply("9ef51c3b-a03d-4e45-9a67-8192a3b4c5d6"));
  EXPECT_EQ(failureOf([&] { client->deny(kConversation, kCommand, kTurn, 4); }), RunnerClientFailure::PROTOCOL);
  EXPECT_EQ(failureOf([&] { client->retry(kConversation, kCommand, kTurn, 4); }), RunnerClientFailure::PROTOCOL);
}

TEST_F(RunnerClientCommandsTest, MovePlansAreCheckedBeforeAnyMoveIsSent) {
  const auto plan = [](std::int64_t revision, std::vector<RunnerMoveReply> replies) {
    return compactJson(encodeRunnerReply(reply::MovePlan{kConversation, revision, std::move(replies)}));
  };
  // The number is 2 to the power of 53, one more than the largest revision that a JSON reader
  // using doubles keeps exact. The other two plans hold an uppercase hash and the same turn twice.
  for (const auto& bad : {plan(9'007'199'254'740'992LL, {}), plan(1, {{kTurn, std::string(64, 'A')}}),
                          plan(1, {{kTurn, kHash}, {kTurn, kHash}})}) {
    answer(bad);
    EXPECT_EQ(failureOf([&] { client->moveToFamily(kConversation); }), RunnerClientFailure::PROTOCOL);
    // The last command is still the request for the plan, so no move followed the bad reply.
    EXPECT_EQ(runner->lastCommand()["operation"], "move_plan");
  }
  // Two replies are queued in the order the client will need them: the plan, then the result of
  // the move. The answer helper would not do, because it clears the queue each time.
  runner->answers.clear();
  runner->reply(plan(0, {}));
  runner->reply(R"({"kind":"moved","conversation_id":")" + kConversation + R"(","revision":0})");
  // Revision 0 is valid for a move, unlike for accept. The value returned is the one from the
  // moved reply.
  EXPECT_EQ(client->moveToFamily(kConversation), 0);
  // A plan without replies still leads to a move, with an empty list of accepts and the plan's
  // revision as the expected one.
  EXPECT_EQ(compactJson(runner->lastCommand()), R"({"operation":"move","version":2,"conversation_id":")" +
                                                    kConversation + R"(","expected_revision":0,"accepts":[]})");
}

}  // namespace
}  // namespace vorla::runner::runner_client_commands_test
