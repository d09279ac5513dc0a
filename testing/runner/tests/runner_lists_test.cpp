// The runner wired to the list stand-in as a host reads the backend's lists: a device its
// registry does not know, an enrollment it did not make and an account's membership in a
// family are taken from the signed lists, verified as a reader verifies them; what each member
// is shown of a family turn, and what becomes of a departed member's turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes/random.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/runner_reply.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/list_checks.hpp"
#include "testing/runner/listed_device.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_device.hpp"
#include "testing/space/space_record_factory.hpp"

namespace vorla::localservices::runner_lists_test {
namespace {

using encryption::ListBytes;
using encryption::ListKind;
using runner::Json;
namespace reply = runner::reply;

const std::string kAda = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kBea = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
const std::string kCy = "3e9c6f5b-4a7d-4e8f-9a0b-2c3d4e5f6071";
const std::string kFamily = "2d8b5e4a-3f6c-4d7e-8f9a-1b2c3d4e5f60";

ListBytes idOf(const std::string& uuid) { return ListBytes(model::uuidToBytes(uuid)); }
std::string tokenOf(const std::string& account) { return "token-of-" + account; }

class RunnerListsTest : public GatewayFixture {
 protected:
  RunnerListsTest() {
    readListsOf(runner, lists);
    for (const std::string& account : {kAda, kBea, kCy}) runner.acceptToken(tokenOf(account), account);
    runner.enroll(enrollment);
  }

  // The account's list (incarnation 1) naming the device, held as the backend holds it.
  encryption::VerifiedAccount list(const std::string& account, const RunnerTestDevice& device) {
    const TestDevice named{account, platform::randomUuidV4(), device.keyId(), device.seed()};
    lists.replace(ListKind::ACCOUNT, idOf(account), 1, {factory.accountGenesis(named)});
    return factory.accountList(named);
  }

  // The family's list at an incarnation, founded by Ada's device (others pending), with a
  // runner entry when given; the backend records the family for Ada.
  void family(std::uint32_t incarnation, const std::vector<std::string>& pending,
              const std::optional<TestRunner>& entry = std::nullopt) {
    const TestDevice founder{kAda, platform::randomUuidV4(), ada.keyId(), ada.seed()};
    lists.replace(ListKind::FAMILY, idOf(kFamily), incarnation,
                  factory.familyVersions(kFamily, incarnation, adaList, pending, founder, entry));
    lists.family(kAda, ListStandIn::Family{kFamily, "2026-01-01T00:00:00Z", {kAda}, {}});
  }

  // This runner's entry for an enrollment, signed with its own key.
  TestRunner thisRunner(const std::string& enrollmentId, std::int64_t generation) const {
    auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
    crypto->initialize();
    return TestRunner{encryption::RunnerEntry{idOf(enrollmentId), idOf(runner.installationId()),
                                              ListBytes(runner.runnerPublicKey()), ListBytes(runner.signingPublicKey()),
                                              static_cast<std::uint64_t>(generation)},
                      crypto->signSeedKeypair(keys.signingSeed).secretKey};
  }

  // The runner's answer to the device's command with the account's token, and the log's outcome.
  std::pair<std::optional<runner::RunnerReply>, std::string> send(const RunnerTestDevice& device,
                                                                  const std::string& account, const Json& command) {
    auto sealed = device.seal(command, tokenOf(account), runner.runnerPublicKey(), runner.routingPublicKey());
    const auto relayed = call("command", sealed.box);
    std::optional<runner::RunnerReply> answer;
    if (relayed.contains("body"))
      answer = runner::decodeRunnerReply(device.open(bodyOf(relayed), sealed.requestId, 0, runner.runnerPublicKey()));
    return {answer, runner.log().back().outcome};
  }
  std::string outcome(const RunnerTestDevice& device, const std::string& account, const Json& command) {
    return send(device, account, command).second;
  }
  runner::RunnerReply exchange(const RunnerTestDevice& device, const std::string& account, const Json& command) {
    auto [answer, logged] = send(device, account, command);
    EXPECT_TRUE(answer.has_value()) << logged;
    return answer.value_or(runner::RunnerReply{reply::Error{"nothing sealed"}});
  }

  static Json listCommand() { return Json{{"operation", "list"}, {"version", 2}, {"after_conversation", nullptr}}; }
  static Json create(const std::string& id, const char* scope) {
    return Json{{"operation", "create"}, {"version", 2}, {"conversation_id", id}, {"scope", scope}};
  }
  static Json snapshot(const std::string& id) {
    return Json{{"operation", "snapshot"}, {"version", 2}, {"conversation_id", id}, {"after_message", 0}};
  }
  static Json submit(const std::string& conversation, std::int64_t expected, const std::string& turn,
                     const std::string& text = "Pizza on Friday for everyone?") {
    return Json{{"operation", "submit"},
                {"request", Json{{"version", 2},
                                 {"conversation_id", conversation},
                                 {"command_id", platform::randomUuidV4()},
                                 {"expected_revision", expected},
                                 {"turn_id", turn},
                                 {"text", text}}}};
  }
  static Json progress(const std::string& conversation, const std::string& turn) {
    return Json{{"operation", "progress"}, {"version", 2}, {"conversation_id", conversation}, {"turn_id", turn}};
  }
  static Json turnOf(const std::string& conversation, const std::string& turn) {
    return Json{{"operation", "turn"}, {"version", 2}, {"conversation_id", conversation}, {"turn_id", turn}};
  }

  // A progress stream the device opened for the account; `next` reads its frames one by one.
  struct Following {
    RunnerListsTest& test;
    const RunnerTestDevice& device;
    RunnerTestDevice::Sealed sealed;
    std::string stream;
    std::int64_t sequence = 0;

    // The next frame, or none once the stream has ended.
    std::optional<runner::RunnerReply> next() {
      for (int i = 0; i < 400; ++i) {
        const auto polled = test.call("stream_next", bytesOf(stream));
        if (polled.contains("waiting")) continue;
        if (!polled.contains("body")) return std::nullopt;
        return runner::decodeRunnerReply(
            device.open(bodyOf(polled), sealed.requestId, sequence++, test.runner.runnerPublicKey()));
      }
      ADD_FAILURE() << "the stream gave nothing for too long";
      return std::nullopt;
    }
  };
  Following follow(const RunnerTestDevice& device, const std::string& account, const std::string& conversation,
                   const std::string& turn) {
    auto sealed = device.seal(progress(conversation, turn), tokenOf(account), runner.runnerPublicKey(),
                              runner.routingPublicKey());
    const auto opened = call("stream_open", sealed.box);
    EXPECT_TRUE(opened.contains("stream")) << opened.dump();
    return Following{*this, device, sealed, opened.value("stream", "")};
  }
  static std::vector<std::string> listed(const runner::RunnerReply& answer) {
    std::vector<std::string> ids;
    for (const auto& summary : std::get<reply::Conversations>(answer).page.conversations)
      ids.push_back(summary.conversationId);
    return ids;
  }
  static std::string errorOf(const runner::RunnerReply& answer) {
    const auto* error = std::get_if<reply::Error>(&answer);
    return error ? error->code : std::string(runner::kindOf(answer));
  }

  LocalBackend backend;
  ListStandIn lists{backend, std::make_shared<encryption::LibsodiumCryptoBox>()};
  RunnerKeys keys = RunnerKeys::generate();
  LocalRunner runner{host, keys};
  SpaceRecordFactory factory{std::make_shared<encryption::LibsodiumCryptoBox>()};
  RunnerEnrollment enrollment{platform::randomUuidV4(), 1, kFamily};
  RunnerTestDevice ada{enrollment};
  RunnerTestDevice bea{enrollment};
  RunnerTestDevice cy{enrollment};
  encryption::VerifiedAccount adaList = list(kAda, ada);
};

TEST_F(RunnerListsTest, ADeviceSpeaksOnlyWithTheKeyItsAccountListGivesItAndOnlyForThatAccount) {
  const RunnerTestDevice forged{enrollment, ada.keyId(), {}};
  const struct {
    const char* name;
    const RunnerTestDevice& device;
    std::string account;
    const char* outcome;
  } cases[] = {
      {"on no list", bea, kBea, "400 unknown device"},
      {"another account's device", ada, kBea, "400 unknown device"},
      {"a key the list does not give", forged, kAda, "400 device key differs from the registered one"},
      {"its own account", ada, kAda, "200 conversations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.device, c.account, listCommand()), c.outcome);
  }

  // The registry keeps nothing: once the list no longer names the device, it is unknown.
  list(kAda, bea);
  EXPECT_EQ(outcome(ada, kAda, listCommand()), "400 unknown device");
  EXPECT_EQ(outcome(bea, kAda, listCommand()), "200 conversations");
}

TEST_F(RunnerListsTest, AnEnrollmentTheRunnerDidNotMakeIsTakenWhenTheFamilysRunnerEntryNamesIt) {
  const RunnerEnrollment unknown{platform::randomUuidV4(), 2, ""};
  const RunnerTestDevice device{unknown, ada.keyId(), ada.seed()};
  EXPECT_EQ(outcome(device, kAda, listCommand()), "400 unknown enrollment");  // in no family

  const auto otherwise = [&](auto change) {
    TestRunner entry = thisRunner(unknown.id, unknown.generation);
    change(entry.entry);
    return entry;
  };
  const struct {
    const char* name;
    std::optional<TestRunner> entry;
  } refused[] = {
      {"no runner entry", std::nullopt},
      {"another enrollment", thisRunner(platform::randomUuidV4(), unknown.generation)},
      {"another generation", thisRunner(unknown.id, 1)},
      {"another installation",
       otherwise([](encryption::RunnerEntry& e) { e.installationId = idOf(platform::randomUuidV4()); })},
      {"another frame key", otherwise([](encryption::RunnerEntry& e) { e.x25519 = ListBytes(platform::randomBytes(32)); })},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    family(1, {}, c.entry);
    EXPECT_EQ(outcome(device, kAda, listCommand()), "400 unknown enrollment");
  }

  // Named as this runner's entry: enrolled for the family, whose conversations it then serves.
  family(1, {}, thisRunner(unknown.id, unknown.generation));
  const std::string conversation = platform::randomUuidV4();
  EXPECT_TRUE(std::holds_alternative<reply::Created>(exchange(device, kAda, create(conversation, "family"))));
  EXPECT_EQ(listed(exchange(ada, kAda, listCommand())), std::vector<std::string>{conversation});
  ASSERT_TRUE(runner.identityDocument(kFamily, unknown.generation));
}

TEST_F(RunnerListsTest, FamilyConversationsAreShownOnlyToTheMembersTheSignedFamilyListNames) {
  list(kBea, bea);
  family(1, {});
  const std::string shared = platform::randomUuidV4(), own = platform::randomUuidV4();
  ASSERT_TRUE(std::holds_alternative<reply::Created>(exchange(ada, kAda, create(shared, "family"))));
  ASSERT_TRUE(std::holds_alternative<reply::Created>(exchange(bea, kBea, create(own, "personal"))));

  // Bea's device comes through the family's enrollment, but her account is no member.
  EXPECT_EQ(listed(exchange(bea, kBea, listCommand())), std::vector<std::string>{own});
  EXPECT_EQ(errorOf(exchange(bea, kBea, snapshot(shared))), "not_authorized");
  EXPECT_EQ(errorOf(exchange(bea, kBea, create(platform::randomUuidV4(), "family"))), "not_authorized");
  EXPECT_FALSE(lists.familyOf(kBea));

  // The family list's next incarnation names her (pending): the backend and the runner both
  // take her as a member, though the backend recorded the family for its founder alone.
  family(2, {kBea});
  const auto seen = lists.familyOf(kBea);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->familyId, kFamily);
  EXPECT_EQ(seen->members, (std::vector<std::string>{kAda, kBea}));
  EXPECT_EQ(lists.familyOf(kAda)->members, seen->members);
  std::vector<std::string> both{shared, own};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(listed(exchange(bea, kBea, listCommand())), both);
  EXPECT_TRUE(std::holds_alternative<reply::Snapshot>(exchange(bea, kBea, snapshot(shared))));

  // Once she leaves, the list's naming her no longer makes her a member.
  lists.leaveFamily(kBea);
  EXPECT_FALSE(lists.familyOf(kBea));
  EXPECT_EQ(lists.familyOf(kAda)->members, std::vector<std::string>{kAda});
  EXPECT_EQ(errorOf(exchange(bea, kBea, snapshot(shared))), "not_authorized");
}


// Nothing but the turn itself: no preview, completion, failure, tool request, draft or figures.
void expectOnlyTheTurn(const runner::RunnerReply& answer, const char* who) {
  const auto* shown = std::get_if<reply::Progress>(&answer);
  ASSERT_TRUE(shown) << who << ": " << runner::kindOf(answer);
  EXPECT_FALSE(shown->preview) << who;
  EXPECT_FALSE(shown->completion) << who;
  EXPECT_FALSE(shown->failure) << who;
  EXPECT_FALSE(shown->deviceRequest) << who;
  EXPECT_FALSE(shown->timing) << who;
  EXPECT_FALSE(shown->context) << who;
  EXPECT_FALSE(shown->turn.privateDraft) << who;
}

runner::RunnerTurnStatus statusOf(const runner::RunnerReply& answer) {
  if (const auto* shown = std::get_if<reply::Progress>(&answer)) return shown->turn.status;
  return std::get<reply::Turn>(answer).turn.status;
}

// Ada asks in the family's chat while Bea and Cy have it open: each of them is shown where her
// turn stands, never its previews, the tool request her device answers, its failure, its
// figures or the draft held for her review; their reading does not move her reply on. Ada is
// shown all of it.
class RunnerReadersThreads : public RunnerListsTest {};

TEST_F(RunnerReadersThreads, AFamilyTurnShowsItsProgressToItsAuthorAndOnlyItsStateToTheOtherMembers) {
  list(kBea, bea);
  list(kCy, cy);
  family(2, {kBea, kCy});
  using Status = runner::RunnerTurnStatus;
  ScriptedReply asksTheDevice;
  asksTheDevice.deviceRequest = runner::RunnerDeviceRequest{platform::randomUuidV4()};
  ScriptedReply fails;
  fails.failure = "inference_busy";
  ScriptedReply heldForReview;
  heldForReview.awaitReview = true;
  heldForReview.context = Json{{"prompt_tokens", 12}, {"window_tokens", 4096}};
  const struct {
    const char* name;
    ScriptedReply script;
    Status ends;
  } cases[] = {
      {"a published reply", ScriptedReply{}, Status::PUBLISHED},
      {"a reply held for review", heldForReview, Status::AWAITING_REVIEW},
      {"a failed reply", fails, Status::FAILED},
      {"a reply asking the device", asksTheDevice, Status::GENERATING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runner.scriptReply(c.script);
    const std::string conversation = platform::randomUuidV4(), turn = platform::randomUuidV4();
    ASSERT_TRUE(std::holds_alternative<reply::Created>(exchange(ada, kAda, create(conversation, "family"))));
    ASSERT_TRUE(std::holds_alternative<reply::Receipt>(exchange(ada, kAda, submit(conversation, 1, turn))));

    // Both have the chat open while it generates: the state alone, and the generation waits.
    auto beaFollows = follow(bea, kBea, conversation, turn);
    const auto first = beaFollows.next();
    ASSERT_TRUE(first);
    expectOnlyTheTurn(*first, "Bea's stream");
    EXPECT_EQ(statusOf(*first), Status::GENERATING);
    for (const auto& [device, account] : {std::pair{&bea, kBea}, std::pair{&cy, kCy}}) {
      const auto read = exchange(*device, account, progress(conversation, turn));
      expectOnlyTheTurn(read, account.c_str());
      EXPECT_EQ(statusOf(read), Status::GENERATING) << account;
    }
    if (c.script.deviceRequest) {
      const Json answer{{"operation", "device_answer"}, {"version", 2},
                        {"conversation_id", conversation},  {"turn_id", turn},
                        {"request_id", c.script.deviceRequest->id}};
      EXPECT_EQ(errorOf(exchange(bea, kBea, answer)), "invalid_request");
    }

    // Ada's reading ends it as scripted, with everything the author is shown.
    const auto own = std::get<reply::Progress>(exchange(ada, kAda, progress(conversation, turn)));
    EXPECT_EQ(own.turn.status, c.ends);
    EXPECT_EQ(own.deviceRequest.has_value(), c.script.deviceRequest.has_value());
    EXPECT_EQ(own.failure, c.script.failure);
    EXPECT_EQ(own.completion.has_value(), c.ends == Status::PUBLISHED);
    EXPECT_EQ(own.context.has_value(), c.script.context.has_value());
    EXPECT_EQ(std::get<reply::Turn>(exchange(ada, kAda, turnOf(conversation, turn))).turn.privateDraft.has_value(),
              c.ends == Status::AWAITING_REVIEW);

    // Bea's open stream is told of the end (or goes on waiting with the turn), then its title.
    if (c.ends != Status::GENERATING) {
      const auto ended = beaFollows.next();
      ASSERT_TRUE(ended);
      expectOnlyTheTurn(*ended, "Bea's stream at the end");
      EXPECT_EQ(statusOf(*ended), c.ends);
      const auto title = beaFollows.next();
      ASSERT_TRUE(title);
      EXPECT_TRUE(std::holds_alternative<reply::Title>(*title)) << runner::kindOf(*title);
      EXPECT_FALSE(beaFollows.next());
    }
    for (const auto& [device, account] : {std::pair{&bea, kBea}, std::pair{&cy, kCy}}) {
      const auto read = exchange(*device, account, progress(conversation, turn));
      expectOnlyTheTurn(read, account.c_str());
      EXPECT_EQ(statusOf(read), c.ends) << account;
      const auto view = exchange(*device, account, turnOf(conversation, turn));
      EXPECT_FALSE(std::get<reply::Turn>(view).turn.privateDraft) << account;
      // The reply reaches them only once it is published.
      const auto page = std::get<reply::Snapshot>(exchange(*device, account, snapshot(conversation))).snapshot;
      EXPECT_EQ(page.messages.size(), c.ends == Status::PUBLISHED ? 2u : 1u) << account;
    }
  }
}

// Bea's turn generates or waits for her review when she leaves the family or is removed from it:
// she can no longer review, cancel or follow it, so it ends, cancelled, as soon as a member who
// stays reads or writes the chat, and Ada's message is taken at once.
class DepartedMemberThreads : public RunnerListsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DepartedMemberThreads, ADepartedMembersTurnEndsAndHoldsTheChatForNobody) {
  const bool heldForReview = GetParam();
  list(kBea, bea);
  list(kCy, cy);
  family(2, {kBea, kCy});
  ScriptedReply script;
  script.awaitReview = heldForReview;
  runner.scriptReply(script);
  const std::string conversation = platform::randomUuidV4(), turn = platform::randomUuidV4();
  ASSERT_TRUE(std::holds_alternative<reply::Created>(exchange(ada, kAda, create(conversation, "family"))));
  ASSERT_TRUE(std::holds_alternative<reply::Receipt>(exchange(bea, kBea, submit(conversation, 1, turn))));
  if (heldForReview) {
    EXPECT_EQ(statusOf(exchange(bea, kBea, progress(conversation, turn))), runner::RunnerTurnStatus::AWAITING_REVIEW);
  }
  const std::int64_t revision = runner.revisionOf(conversation).value_or(0);
  EXPECT_EQ(errorOf(exchange(ada, kAda, submit(conversation, revision, platform::randomUuidV4()))),
            "conversation_busy");

  lists.leaveFamily(kBea);
  EXPECT_EQ(statusOf(exchange(cy, kCy, progress(conversation, turn))), runner::RunnerTurnStatus::CANCELLED);
  const auto page = std::get<reply::Snapshot>(exchange(ada, kAda, snapshot(conversation))).snapshot;
  ASSERT_EQ(page.turns.size(), 1u);
  EXPECT_EQ(page.turns[0].status, runner::RunnerTurnStatus::CANCELLED);
  EXPECT_EQ(page.messages.size(), 1u);  // her draft was never shared
  const auto taken = exchange(ada, kAda, submit(conversation, page.revision, platform::randomUuidV4()));
  EXPECT_TRUE(std::holds_alternative<reply::Receipt>(taken)) << errorOf(taken);
  EXPECT_EQ(errorOf(exchange(bea, kBea, snapshot(conversation))), "not_authorized");
}

INSTANTIATE_TEST_SUITE_P(WhileItGeneratesOrWaitsForHerReview, DepartedMemberThreads, ::testing::Bool());

}  // namespace
}  // namespace vorla::localservices::runner_lists_test
