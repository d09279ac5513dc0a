// The sealed exchange of the runner client over a scripted runner that opens and seals with
// the real frame cipher.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/tests/scripted_runner.hpp"

namespace vorla::runner::runner_client_exchange_test {
namespace {

using namespace testing;

// Drives the client's one-reply exchanges end to end: a test scripts the runner's answers, calls
// the client, then reads back the requests the runner opened, its call counts and the failure that
// came out. The fixture's runner, session source and anchor are shared with the client, so a test
// can change the session or count calls while the client holds them. Answers must be scripted
// before the call that uses them, and the last one goes on being served, so a test that scripts
// again clears the list first. Two tests call the frame builder directly and need no runner.
const std::string kConversation = "6bc2f908-7d0a-4b12-8d34-5e6f708192a3";
const std::string kCommand = "7cd3fa19-8e1b-4c23-9e45-6f708192a3b4";
const std::string kTurn = "8de40b2a-9f2c-4d34-8f56-708192a3b4c5";

// The root revision sits beside the receipt object, not inside it, and the key is left out
// altogether when no value is given, so a reply without one differs from a reply carrying a bad
// one.
std::string receiptReply(const std::string& commandId, std::int64_t revision, const std::string& turnId = kTurn,
                         std::optional<std::int64_t> root = std::nullopt) {
  Json reply = {{"kind", "receipt"},
                {"receipt", {{"command_id", commandId}, {"turn_id", turnId}, {"revision", revision},
                             {"status", "generating"}}}};
  if (root) reply["root_record_revision"] = *root;
  return reply.dump();
}

class RunnerClientExchangeTest : public ::testing::Test {
 protected:
  // The crypto box is initialized before the first random bytes are drawn. The fixture keeps its
  // own copy of the seed, so a test can later compare the session's seed with what it started as.
  RunnerClientExchangeTest() {
    crypto->initialize();
    seed = crypto->randomBytes(32);
    sessions = std::make_shared<FixedSessionSource>(makeSession(*runner, seed));
    client = std::make_unique<RunnerClient>(sessions, runner, crypto, anchor);
    // The observer sees the buffer itself as it is released, so the zero check is made on the spot
    // and only its result is kept. An empty buffer would count as zero, since all_of holds for an
    // empty range.
    client->setReleaseObserverForTests([this](std::string_view name, const Bytes& buffer) {
      released.emplace_back(std::string(name),
                            std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
    });
  }

  // Catches the client's own exception type only; anything else leaves the helper and fails the
  // test by itself. When the call succeeds the failure is recorded first, and the exception
  // returned after it merely gives the caller a value to go on with.
  template <class F>
  RunnerClientException runnerFailure(F&& call) {
    try {
      call();
    } catch (const RunnerClientException& e) {
      return e;
    }
    ADD_FAILURE() << "no runner failure";
    return RunnerClientException(RunnerClientFailure::BUSY);
  }
  // Answers false when no buffer of that name was released, so a client that stopped reporting its
  // buffers could not pass. One nonzero buffer among several is enough to fail.
  bool allReleasedZero(const std::string& name) const {
    bool seen = false;
    for (const auto& [n, zero] : released) {
      if (n != name) continue;
      seen = true;
      if (!zero) return false;
    }
    return seen;
  }
  void prepare() { client->prepare(kConversation); }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
  std::shared_ptr<CountingAnchor> anchor = std::make_shared<CountingAnchor>();
  Bytes seed;
  std::shared_ptr<FixedSessionSource> sessions;
  std::unique_ptr<RunnerClient> client;
  // Pairs a buffer's name with whether it was all zero at release. Entries pile up over all calls
  // in a test, so a loop that judges each call alone has to clear the list.
  std::vector<std::pair<std::string, bool>> released;
};

TEST_F(RunnerClientExchangeTest, SendsTheRequestFrameAndReturnsTheCheckedReply) {
  runner->reply(R"({"kind":"prepared"})");
  prepare();
  ASSERT_EQ(runner->opened.size(), 1u);
  const auto& request = runner->opened[0].request;
  // Compared as text, so member order counts too: the token comes before the command, and the
  // quotes inside the token must arrive escaped.
  EXPECT_EQ(compactJson(request),
            R"({"access_token":"access-token-\"of\"-ada","command":{"operation":"prepare","version":2,)"
            R"("conversation_id":")" + kConversation + R"("}})");
  EXPECT_EQ(runner->hostCalls, 1);
  EXPECT_EQ(runner->endpoints, std::vector<std::string>{"https://runner.vorla.app"});
  EXPECT_TRUE(allReleasedZero("frame"));
  EXPECT_TRUE(allReleasedZero("reply"));
  // The session's secrets are read, never changed.
  EXPECT_EQ(sessions->session->deviceSeed, seed);
  EXPECT_EQ(sessions->session->accessToken, kToken);
}

TEST(RunnerRequestFrameTest, EscapesTheTokenAsTheCompactWriterWould) {
  const Json command = {{"operation", "prepare"}, {"version", 2}};
  // The tokens cover plain text, characters with short escapes, control bytes without one, 0x7f,
  // and UTF-8 sequences of two and four bytes. The frame builder has to agree with the general
  // writer on each, byte for byte.
  for (const std::string token : {std::string("plain"), std::string("q\"b\\s/\b\f\n\r\t"),
                                  std::string("c\x01\x1f\x7f"), std::string("\xc3\xa9\xf0\x9f\x98\x80")}) {
    const Bytes frame = runnerRequestFrame(token, command);
    const Json expected = {{"access_token", token}, {"command", command}};
    EXPECT_EQ(std::string(frame.begin(), frame.end()), compactJson(expected)) << token;
    // Spare capacity would show that the size worked out for the escaped token was wrong or that
    // the buffer had grown while being written.
    EXPECT_EQ(frame.capacity(), frame.size());
  }
  // The byte 0xff can't occur in UTF-8, so the token is refused with an exception instead of being
  // replaced or passed on.
  EXPECT_THROW(runnerRequestFrame("bad\xff", command), platform::CharacterCodingError);
}

TEST(RunnerRequestFrameTest, SecretMembersFollowTheCommandsOwnAsHexWrittenStraightIntoTheFrame) {
  // The leading zero byte matters: each byte must give two digits, so 00 7f ff 10 becomes
  // "007fff10" and not a shorter string.
  const Bytes first = {0x00, 0x7f, 0xff, 0x10};
  const Bytes second = {0xab};
  struct Case {
    const char* name;
    Json command;
    std::vector<RunnerSecretMember> secrets;
    Json expected;
  };
  // With members already in the command, the secret needs a separating comma; in an empty command
  // the first secret must have none. The key b"q checks that names of secrets are escaped like any
  // other string.
  const Case cases[] = {
      {"after the command's members", {{"operation", "invite_email"}, {"version", 2}}, {{"secret", first}},
       {{"operation", "invite_email"}, {"version", 2}, {"secret", "007fff10"}}},
      {"an empty command, escaped keys", Json::object(), {{"a", first}, {"b\"q", second}},
       {{"a", "007fff10"}, {"b\"q", "ab"}}},
  };
  for (const Case& c : cases) {
    const Bytes frame = runnerRequestFrame(kToken, c.command, c.secrets);
    EXPECT_EQ(std::string(frame.begin(), frame.end()), compactJson(Json{{"access_token", kToken}, {"command", c.expected}}))
        << c.name;
  }
  EXPECT_EQ(runnerRequestFrame(kToken, cases[0].command, cases[0].secrets).capacity(),
            runnerRequestFrame(kToken, cases[0].command, cases[0].secrets).size())
      << "sized once: no moved buffer left a copy";
  // A key the command has, or a command that is no object, takes no secret.
  EXPECT_THROW(runnerRequestFrame(kToken, cases[0].command, {{"version", first}}), platform::IllegalArgumentError);
  EXPECT_THROW(runnerRequestFrame(kToken, Json::array(), {{"secret", first}}), platform::IllegalArgumentError);
}

TEST_F(RunnerClientExchangeTest, AnInvitationSecretTravelsOnlyInTheFrameWhichIsWiped) {
  runner->reply(R"({"kind":"invite_email","status":"sent"})");
  Bytes secret(32);
  // The bytes run from 0xf0 down to 0x17 in steps of seven, with no zero and no repeat, so a
  // dropped, swapped or already wiped byte would change the hex expected below.
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(0xf0 - 7 * i);
  EXPECT_EQ(client->inviteEmail(kTurn, secret, "ada@example.org"), RunnerInviteEmailStatus::SENT);
  ASSERT_EQ(runner->opened.size(), 1u);
  const Json command = runner->lastCommand();
  EXPECT_EQ(command.at("operation"), "invite_email");
  EXPECT_EQ(command.at("invitation_id"), kTurn);
  EXPECT_EQ(command.at("recipient_email"), "ada@example.org");
  // The runner opened the frame before the client wiped it, so the secret can be compared here
  // even though the client's buffer was zero at release.
  EXPECT_EQ(command.at("secret"), platform::toHex(secret));
  EXPECT_TRUE(allReleasedZero("frame"));
  EXPECT_TRUE(allReleasedZero("reply"));
}

TEST_F(RunnerClientExchangeTest, UnanchoredWithAnAnchorPresentsOnceAndResendsTheSameCommand) {
  // This single answer serves both attempts. The second one is refused as well, which shows that
  // the client presents the anchor once and then gives up instead of looping.
  runner->reply(R"({"kind":"error","code":"unanchored"})");
  const auto failure = runnerFailure([&] { prepare(); });
  EXPECT_EQ(failure.failure(), RunnerClientFailure::UNANCHORED);
  EXPECT_EQ(failure.code(), std::optional<std::string>("unanchored"));
  EXPECT_EQ(anchor->calls, 1);
  // Compares addresses: the anchor is handed the very session the exchange runs under, not a copy
  // of it.
  EXPECT_EQ(anchor->presented, sessions->session.get());
  ASSERT_EQ(runner->opened.size(), 2u);
  // The resend is sealed as a new request with its own id, while the opened content stays equal.
  EXPECT_NE(runner->opened[0].requestId, runner->opened[1].requestId);
  EXPECT_EQ(runner->opened[0].request, runner->opened[1].request);
}

TEST_F(RunnerClientExchangeTest, UnanchoredThenAcceptedAfterPresenting) {
  // The two answers are taken in order: the refusal by the first attempt, the acceptance by the
  // one after the anchor was presented.
  runner->reply(R"({"kind":"error","code":"unanchored"})");
  runner->reply(R"({"kind":"prepared"})");
  prepare();
  EXPECT_EQ(anchor->calls, 1);
  EXPECT_EQ(runner->exchangeCalls, 2);
}

TEST_F(RunnerClientExchangeTest, UnanchoredWithoutAnAnchorFailsAfterOneAttempt) {
  // Built without an anchor, so there is nothing to present and a resend could not change the
  // outcome.
  RunnerClient bare(sessions, runner, crypto);
  runner->reply(R"({"kind":"error","code":"unanchored"})");
  const auto failure = runnerFailure([&] { bare.prepare(kConversation); });
  EXPECT_EQ(failure.failure(), RunnerClientFailure::UNANCHORED);
  EXPECT_EQ(runner->exchangeCalls, 1);
}

TEST_F(RunnerClientExchangeTest, OneKeyChangeMakesANewAttemptAndTwoAreUnavailable) {
  // The key change uses up the first attempt. The second asks the host again, hence two host
  // calls, and seals under a new request id.
  runner->script({.keyChanged = true});
  runner->reply(R"({"kind":"prepared"})");
  prepare();
  EXPECT_EQ(runner->hostCalls, 2);
  ASSERT_EQ(runner->opened.size(), 2u);
  EXPECT_NE(runner->opened[0].requestId, runner->opened[1].requestId);

  // The earlier "prepared" answer is still in the list and would be served next. With the key
  // change alone in the list, both attempts meet it.
  runner->answers.clear();
  runner->script({.keyChanged = true});
  const auto failure = runnerFailure([&] { prepare(); });
  EXPECT_EQ(failure.failure(), RunnerClientFailure::UNAVAILABLE);
  // No error reply was opened, so there is no runner code to report.
  EXPECT_EQ(failure.code(), std::nullopt);
}

TEST_F(RunnerClientExchangeTest, RepliesBoundToAnotherRequestOrDirectionAreProtocolFailures) {
  // The first three answers carry a good body but are sealed with another request id, the request
  // direction, or sequence 1. The fourth body holds a byte that is not UTF-8, and the last is a
  // well-formed reply of a kind that does not answer a prepare.
  const std::vector<ScriptedAnswer> answers = {
      {.body = R"({"kind":"prepared"})", .requestId = "9ef51c3b-a03d-4e45-9a67-8192a3b4c5d6"},
      {.body = R"({"kind":"prepared"})", .direction = encryption::RunnerFrameDirection::REQUEST},
      {.body = R"({"kind":"prepared"})", .sequence = 1},
      {.body = "{\"kind\":\"prepared\",\"x\":\"\xff\"}"},
      {.body = R"({"kind":"created","conversation_id":")" + kConversation + R"(","revision":1})"},
  };
  for (const auto& answer : answers) {
    runner->answers.clear();
    runner->script(answer);
    // Without this, buffers released by an earlier answer could satisfy the wipe check for the
    // current one.
    released.clear();
    const auto failure = runnerFailure([&] { prepare(); });
    EXPECT_EQ(failure.failure(), RunnerClientFailure::PROTOCOL) << answer.body;
    EXPECT_EQ(failure.code(), std::nullopt);
    EXPECT_TRUE(allReleasedZero("frame"));
  }
}

TEST_F(RunnerClientExchangeTest, TheFrameLimitIsCheckedOnTheEncryptedFrameBeforeSealing) {
  const auto commandOf = [](std::size_t pad) {
    Json command = {{"operation", "prepare"}, {"version", 2}, {"pad", std::string(pad, 'a')}};
    return command;
  };
  // Measures the frame with an empty pad and adds the cipher's overhead. Each 'a' in the pad takes
  // one byte in the JSON, so a pad of the limit minus this base gives an encrypted frame of
  // exactly the limit, and one more 'a' goes over by one byte.
  const std::size_t base = runnerRequestFrame(kToken, commandOf(0)).size() +
                           encryption::RunnerTransportCipher::OVERHEAD_BYTES;
  const std::size_t pad = RunnerClient::MAX_FRAME_BYTES - base;
  runner->reply(R"({"kind":"prepared"})");
  client->exchange(commandOf(pad), [](const RunnerClientSession&, const RunnerReply&) {});
  ASSERT_EQ(runner->opened.size(), 1u);
  EXPECT_EQ(runner->opened[0].frameBytes, RunnerClient::MAX_FRAME_BYTES);

  const auto failure = runnerFailure(
      [&] { client->exchange(commandOf(pad + 1), [](const RunnerClientSession&, const RunnerReply&) {}); });
  EXPECT_EQ(failure.failure(), RunnerClientFailure::PROTOCOL);
  // Both counts still stand at one from the accepted exchange, so the oversized command was
  // refused before the host was asked for anything.
  EXPECT_EQ(runner->exchangeCalls, 1);
  EXPECT_EQ(runner->hostCalls, 1);
}

TEST_F(RunnerClientExchangeTest, AFailingReplyCheckIsProtocolWithFrameAndReplyWiped) {
  runner->reply(R"({"kind":"prepared"})");
  const auto failure = runnerFailure([&] {
    // The reply itself is good; only the caller's check throws. An ordinary exception from that
    // check is turned into a protocol failure, and both buffers are still wiped on the way out.
    client->exchange(Json{{"operation", "prepare"}},
                     [](const RunnerClientSession&, const RunnerReply&) { throw platform::IllegalStateError(); });
  });
  EXPECT_EQ(failure.failure(), RunnerClientFailure::PROTOCOL);
  EXPECT_EQ(failure.code(), std::nullopt);
  EXPECT_TRUE(allReleasedZero("frame"));
  EXPECT_TRUE(allReleasedZero("reply"));
}

TEST_F(RunnerClientExchangeTest, ErrorRepliesKeepTheirCodeAndCancellationPasses) {
  // A code the client does not know is reported as a protocol failure, but its text is kept so the
  // caller can still see what the runner said.
  runner->reply(R"({"kind":"error","code":"x_unlisted"})");
  auto failure = runnerFailure([&] { prepare(); });
  EXPECT_EQ(failure.failure(), RunnerClientFailure::PROTOCOL);
  EXPECT_EQ(failure.code(), std::optional<std::string>("x_unlisted"));

  runner->answers.clear();
  runner->reply(R"({"kind":"error","code":"conversation_busy"})");
  failure = runnerFailure([&] { prepare(); });
  EXPECT_EQ(failure.failure(), RunnerClientFailure::BUSY);

  runner->answers.clear();
  runner->reply(R"({"kind":"prepared"})");
  // Cancellation is the exception to the conversion of errors thrown in a reply check: it reaches
  // the caller with its own type, so a cancelled caller is not told of a runner fault.
  EXPECT_THROW(client->exchange(Json{{"operation", "prepare"}},
                                [](const RunnerClientSession&, const RunnerReply&) {
                                  throw platform::CancellationError("stop");
                                }),
               platform::CancellationError);
}

TEST_F(RunnerClientExchangeTest, AFailingCommandBuilderPassesUnchangedAndSendsNothing) {
  // Errors from the command builder are the caller's own and are not converted, unlike those from
  // the reply check. The builder runs before the host is asked, so both counts stay at zero.
  EXPECT_THROW(client->exchangeFor([](const RunnerClientSession&) -> Json { throw platform::IllegalStateError("own"); },
                                   [](const RunnerClientSession&, const RunnerReply&) {}),
               platform::IllegalStateError);
  EXPECT_EQ(runner->exchangeCalls, 0);
  EXPECT_EQ(runner->hostCalls, 0);
}

TEST_F(RunnerClientExchangeTest, AnInvalidSessionFailsBeforeAnythingIsBuilt) {
  // The source hands out this same session object, so the change reaches the client. A generation
  // of zero is refused before the builder runs, which the flag below proves.
  sessions->session->generation = 0;
  bool built = false;
  EXPECT_THROW(client->exchangeFor(
                   [&](const RunnerClientSession&) {
                     built = true;
                     return Json::object();
                   },
                   [](const RunnerClientSession&, const RunnerReply&) {}),
               platform::IllegalArgumentError);
  EXPECT_FALSE(built);
}

TEST_F(RunnerClientExchangeTest, WarmSealsTheTwoBytesAndNeverExchanges) {
  client->warm();
  // Warming asks the host once, like an exchange, but its sealed body is an empty JSON object with
  // no token or command in it.
  EXPECT_EQ(runner->warmBodies, std::vector<std::string>{"{}"});
  EXPECT_EQ(runner->exchangeCalls, 0);
  EXPECT_EQ(runner->hostCalls, 1);
}

TEST_F(RunnerClientExchangeTest, MutationWritesTheEnvelopeAndABodyKeyReplacesItsValueInPlace) {
  runner->reply(receiptReply(kCommand, 5));
  // The body sets a version of its own, which the envelope also has, and a turn id, which it has
  // not. An expected revision of 0 is allowed.
  const auto receipt = client->mutation("transition", kConversation, kCommand, 0, [](const RunnerClientSession&) {
    return Json{{"turn_id", kTurn}, {"version", 7}};
  });
  EXPECT_EQ(receipt.revision, 5);
  EXPECT_EQ(receipt.rootRecordRevision, std::nullopt);
  // The body's 7 takes the place of the envelope's version and keeps its position at the front,
  // while the turn id, being new, is added after the envelope's members.
  EXPECT_EQ(compactJson(runner->lastCommand()),
            R"({"operation":"transition","request":{"version":7,"conversation_id":")" + kConversation +
                R"(","command_id":")" + kCommand + R"(","expected_revision":0,"turn_id":")" + kTurn + R"("}})");
}

TEST_F(RunnerClientExchangeTest, MutationRefusesBadArgumentsBeforeTheSessionAndChecksTheReceipt) {
  // Both bad arguments, a negative revision and an id that is no UUID, are refused before a
  // session is asked for, as the call count below shows.
  EXPECT_THROW(client->mutation("submit", kConversation, kCommand, -1, [](const RunnerClientSession&) { return Json::object(); }),
               platform::IllegalArgumentError);
  EXPECT_THROW(client->mutation("submit", kConversation, "not-a-uuid", 1, [](const RunnerClientSession&) { return Json::object(); }),
               platform::IllegalArgumentError);
  EXPECT_EQ(sessions->calls, 0);

  struct Case {
    std::string reply;
    bool accepted;
  };
  // All calls below expect revision 4, so a receipt must report at least 5. A root revision of 0
  // is refused, and the top of its range is 2^53 - 1, the last value before integers stop being
  // exact in a double: 9007199254740991 passes and the next integer fails.
  const std::vector<Case> cases = {
      {receiptReply(kCommand, 4), false},                                   // revision not above expected
      {receiptReply("9ef51c3b-a03d-4e45-9a67-8192a3b4c5d6", 5), false},     // another command
      {receiptReply(kCommand, 5, "00000000-0000-0000-0000-000000000000"), false},
      {receiptReply(kCommand, 5, kTurn, 0), false},
      {receiptReply(kCommand, 5, kTurn, 9'007'199'254'740'992LL), false},
      {receiptReply(kCommand, 5, kTurn, 9'007'199'254'740'991LL), true},
      {R"({"kind":"prepared"})", false},
  };
  for (const auto& c : cases) {
    runner->answers.clear();
    runner->reply(c.reply);
    if (c.accepted) {
      const auto receipt =
          client->mutation("submit", kConversation, kCommand, 4, [](const RunnerClientSession&) { return Json::object(); });
      EXPECT_EQ(receipt.rootRecordRevision, std::optional<std::int64_t>(9'007'199'254'740'991LL));
    } else {
      EXPECT_EQ(runnerFailure([&] {
                  client->mutation("submit", kConversation, kCommand, 4,
                                   [](const RunnerClientSession&) { return Json::object(); });
                }).failure(),
                RunnerClientFailure::PROTOCOL)
          << c.reply;
    }
  }
}

// Replaces its session after every block, as a sign-in change would.
class ChangingSessionSource : public IRunnerClientSessionSource {
 public:
  ChangingSessionSource(ScriptedRunner& runner, Bytes seed) : runner_(runner), seed_(std::move(seed)) {}
  void withSession(const std::function<void(const RunnerClientSession&)>& block) override {
    // Accounts alternate by call: the first block gets the first account, the second block the
    // other. The session is held only while the block runs, so a block must not keep a reference
    // to it.
    auto session = makeSession(runner_, seed_, accounts_[next_++ % 2]);
    block(*session);
  }

 private:
  ScriptedRunner& runner_;
  Bytes seed_;
  std::vector<std::string> accounts_ = {kAccount, "2d8b5e4a-3f6c-4d7e-8f90-1a2b3c4d5e6f"};
  int next_ = 0;
};

TEST_F(RunnerClientExchangeTest, AConnectionBlockKeepsOneSessionForAllItsCommands) {
  // Uses the changing source, so any second request for a session inside the block would show up
  // as another account.
  RunnerClient changing(std::make_shared<ChangingSessionSource>(*runner, seed), runner, crypto);
  runner->reply(R"({"kind":"prepared"})");
  const std::string shown = changing.withConnection([&](const RunnerConnectionIdentity& identity, RunnerClient& bound) {
    bound.exchange(Json{{"operation", "prepare"}}, [](const RunnerClientSession& s, const RunnerReply&) {
      EXPECT_EQ(s.accountId, kAccount);
    });
    // Had the bound client gone back to the source for this exchange, it would have been given the
    // second account and the check would fail.
    bound.exchange(Json{{"operation", "prepare"}}, [](const RunnerClientSession& s, const RunnerReply&) {
      EXPECT_EQ(s.accountId, kAccount);
    });
    return platform::toText(identity);
  });
  EXPECT_EQ(shown, "RunnerConnectionIdentity(accountId=" + kAccount + ", familyId=" + kFamily +
                       ", enrollmentId=" + kEnrollment + ", generation=1, deviceKeyId=" + kDeviceKey + ")");
  // The identity prints its fields, but the session, which holds the token and device seed, must
  // print none of its own.
  EXPECT_EQ(platform::toText(*sessions->session), "RunnerClientSession(REDACTED)");
}

}  // namespace
}  // namespace vorla::runner::runner_client_exchange_test
