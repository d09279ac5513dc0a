// The runner wired to the list stand-in as a host reads the backend's lists: a device its
// registry does not know, an enrollment it did not make and an account's membership in a
// family are taken from the signed lists, verified as a reader verifies them.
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
const std::string kFamily = "2d8b5e4a-3f6c-4d7e-8f9a-1b2c3d4e5f60";

ListBytes idOf(const std::string& uuid) { return ListBytes(model::uuidToBytes(uuid)); }
std::string tokenOf(const std::string& account) { return "token-of-" + account; }

class RunnerListsTest : public GatewayFixture {
 protected:
  RunnerListsTest() {
    readListsOf(runner, lists);
    for (const std::string& account : {kAda, kBea}) runner.acceptToken(tokenOf(account), account);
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

}  // namespace
}  // namespace vorla::localservices::runner_lists_test
