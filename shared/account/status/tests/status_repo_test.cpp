/*
 * Drives the status repository with a scripted backend, a virtual clock and a session the test can
 * change, then checks which verdict is kept and how many requests were made. A read stores or
 * drops a verdict, a confirmation reuses it or reads again, and reported failures and refresh
 * steps change it from outside. The request count is what tells a reused verdict from a fresh
 * answer, so many tests compare it before and after a call. Tables of cases share one repository,
 * which is why their loops reset or reseed the verdict first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/status/recording_account_refresh.hpp"
#include "shared/account/status/status_repo.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::account::status_repo_test {
namespace {

using namespace std::chrono_literals;
using platform::OrderedJson;

// Matches the key id, public key and personal space of activeReply, so an unedited reply confirms
// this device.
const ExpectedDevice kDevice{"key-1", "pub-1", "personal-1"};

// The session id equals the fixture's starting session. A verdict stored from this reply can
// therefore be reused until a test changes the session.
OrderedJson activeReply(const std::string& account = "acc") {
  return OrderedJson{{"account_id", account},       {"initialized", true},
                     {"device_state", "active"},    {"device_key_id", "key-1"},
                     {"device_public_key", "pub-1"}, {"personal_space_id", "personal-1"},
                     {"session_id", "session-1"}};
}

// Answers the status from a script and counts the requests.
class ScriptedStatusBackend final : public family::IFamilySetupBackend {
 public:
  using family::IFamilySetupBackend::call;
  // The count goes up before the answer runs, so a request whose answer throws is counted too.
  OrderedJson call(const std::string& accountId, family::FamilySetupOperation operation,
                   const OrderedJson& parameters) override {
    EXPECT_EQ(operation, family::FamilySetupOperation::ACCOUNT_STATUS);
    EXPECT_EQ(parameters, OrderedJson::object());
    ++calls;
    return answer(accountId);
  }
  std::function<OrderedJson(const std::string&)> answer = [](const std::string& account) { return activeReply(account); };
  int calls = 0;
};

class ScriptedAccountRpc final : public services::IAccountRpc {
 public:
  OrderedJson call(const std::string&, const std::string&, const OrderedJson&) override { return answer(); }
  // Empty until a test sets it, and calling an empty std::function throws std::bad_function_call,
  // so set it before the first call.
  std::function<OrderedJson()> answer;
};

struct StatusRepoTest : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<ScriptedStatusBackend> backend = std::make_shared<ScriptedStatusBackend>();
  std::optional<std::string> session = "session-1";
  // Members are built in declaration order, so the backend and clock above must stay ahead of the
  // repository. The lambda reads the session at each call, which lets a test change it after
  // construction.
  AccountStatusRepo repo{backend, IAccountStatusRepo::MAX_AGE, clock, [this](const std::string&) { return session; }};

  std::optional<DeviceVerdict> verdict(const std::string& account = "acc") const {
    auto map = repo.verdicts().value();
    auto it = map.find(account);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
  bool isActive() const { return verdict() && std::holds_alternative<device_verdict::Active>(verdict()->value); }
  // Gives nothing both when no verdict is held and when the held one is active.
  std::optional<std::string> inactiveReason() const {
    const auto held = verdict();
    if (!held) return std::nullopt;
    const auto* inactive = std::get_if<device_verdict::Inactive>(&held->value);
    return inactive ? std::optional(inactive->reason) : std::nullopt;
  }
  // A zero maxAge lets no stored verdict be young enough, so it forces a read, while a longer one
  // also accepts a stored answer. The message is compared so that a failure of another kind does
  // not pass.
  void expectNotActive(std::chrono::nanoseconds maxAge) {
    try {
      repo.confirmActive("acc", kDevice, maxAge);
      ADD_FAILURE() << "confirmed";
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), "This device is not active for the account");
    }
  }
};

// What is stored and what is confirmed are separate questions. Without initialized or a session id
// nothing is stored, yet the reply still confirms because its state and device fields match. With
// the key id 7 the active verdict is stored, but it does not belong to key-1 and so does not
// confirm.
TEST_F(StatusRepoTest, RepliesGiveTheVerdictsAndConfirmationsTheyName) {
  struct Case {
    const char* name;
    std::function<void(OrderedJson&)> edit;
    const char* stored;  // "active", "revoked" or "none"
    bool confirms;
  };
  const Case cases[] = {
      {"plain", [](OrderedJson&) {}, "active", true},
      {"initialized as upper-case text", [](OrderedJson& r) { r["initialized"] = "TRUE"; }, "active", true},
      {"not initialized", [](OrderedJson& r) { r["initialized"] = false; }, "none", true},
      {"initialized missing", [](OrderedJson& r) { r.erase("initialized"); }, "none", true},
      {"no session", [](OrderedJson& r) { r.erase("session_id"); }, "none", true},
      {"null session", [](OrderedJson& r) { r["session_id"] = nullptr; }, "none", true},
      {"revoked", [](OrderedJson& r) { r["device_state"] = "revoked"; }, "revoked", false},
      {"unknown state", [](OrderedJson& r) { r["device_state"] = "pending"; }, "none", false},
      {"numeric key id", [](OrderedJson& r) { r["device_key_id"] = 7; }, "active", false},
      {"another device", [](OrderedJson& r) { r["device_public_key"] = "pub-2"; }, "active", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without a verdict, so one left by the row before cannot pass for this row's
    // result.
    repo.forgetAll();
    backend->answer = [&](const std::string& account) {
      auto reply = activeReply(account);
      c.edit(reply);
      return reply;
    };
    auto reply = repo.read("acc");
    EXPECT_EQ(reply["account_id"], "acc");
    const std::string stored = isActive() ? "active" : inactiveReason() ? *inactiveReason() : "none";
    EXPECT_EQ(stored, c.stored);
    if (c.confirms) {
      EXPECT_NO_THROW(repo.requireFresh("acc", kDevice));
    } else {
      expectNotActive(0ns);
      EXPECT_FALSE(isActive());  // a reply for another device drops what it stored
    }
  }
}

// Every row makes the read throw, and the flag says whether the verdict seeded before it goes too.
// An empty message means the wording is not checked, only that something was thrown.
TEST_F(StatusRepoTest, BadRepliesFailAndDropTheActiveVerdict) {
  struct Case {
    const char* name;
    OrderedJson reply;
    std::string message;
    bool dropsVerdict;
  };
  auto objectState = activeReply();
  objectState["device_state"] = OrderedJson::object();
  const Case cases[] = {
      {"another account", activeReply("other"), "Account status answered for another account", true},
      {"no account", OrderedJson{{"initialized", true}}, "Account status answered for another account", true},
      {"an array", OrderedJson::array(), "", true},
      // The request itself succeeded: nothing is reported, the reply is unreadable.
      {"an object where text belongs", objectState, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A good read comes first, because a dropped verdict can only be seen if an active one was
    // there.
    backend->answer = [](const std::string& account) { return activeReply(account); };
    repo.read("acc");
    ASSERT_TRUE(isActive());
    backend->answer = [&](const std::string&) { return c.reply; };
    try {
      repo.read("acc");
      ADD_FAILURE() << "read";
    } catch (const std::exception& error) {
      if (!c.message.empty()) {
        EXPECT_EQ(error.what(), c.message);
      }
    }
    // For the row with an object as device state, the read throws but the seeded verdict remains,
    // so both sides are false.
    EXPECT_EQ(!verdict(), c.dropsVerdict);
  }
}

TEST_F(StatusRepoTest, ARevokedDeviceFailsCachedConfirmationsWithoutAskingButFreshOnesAsk) {
  backend->answer = [](const std::string& account) {
    auto reply = activeReply(account);
    reply["device_state"] = "revoked";
    return reply;
  };
  repo.read("acc");
  ASSERT_EQ(inactiveReason(), "revoked");
  // The count stays at 1 after this, so the failure came from the stored revoked verdict and not
  // from a second request.
  expectNotActive(1min);
  EXPECT_EQ(backend->calls, 1);
  backend->answer = [](const std::string& account) { return activeReply(account); };
  // Asks in spite of the stored revoked verdict, and the active reply then replaces it. This is
  // how a device becomes active again.
  repo.requireFresh("acc", kDevice);
  EXPECT_EQ(backend->calls, 2);
  EXPECT_TRUE(isActive());
}

// The limit is the smaller of the caller's age and the repository's own. Asking for 10 minutes
// still gives 5: the verdict is reused at 4:59 and read again at exactly 5:00. Asking for 1 minute
// reuses it at 59 seconds and reads again at 60.
TEST_F(StatusRepoTest, ActiveVerdictsAreReusedStrictlyUnderTheSmallerAge) {
  struct Case {
    std::chrono::nanoseconds maxAge;
    std::chrono::nanoseconds reusedAt;
    std::chrono::nanoseconds limit;
  };
  for (const auto& c : {Case{10min, 4min + 59s, 5min}, Case{1min, 59s, 1min}}) {
    SCOPED_TRACE(c.maxAge.count());
    repo.forgetAll();
    // Taken anew for each row, since the clock only moves on and the first row leaves it five
    // minutes later.
    const auto start = clock->now();
    repo.confirmActive("acc", kDevice, c.maxAge);
    const int afterFirst = backend->calls;
    clock->advanceTo(start + c.reusedAt);
    repo.confirmActive("acc", kDevice, c.maxAge);
    EXPECT_EQ(backend->calls, afterFirst);
    clock->advanceTo(start + c.limit);
    repo.confirmActive("acc", kDevice, c.maxAge);
    EXPECT_EQ(backend->calls, afterFirst + 1);
  }
}

TEST_F(StatusRepoTest, ANewSessionOrAnotherDeviceForcesARead) {
  repo.confirmActive("acc", kDevice, 1min);
  // The backend goes on answering session-1, so the stored verdict never matches this session and
  // the next confirmation has to read.
  session = "session-2";
  repo.confirmActive("acc", kDevice, 1min);
  EXPECT_EQ(backend->calls, 2);
  // Without a current session the stored verdict is not reused either, which makes the third
  // request.
  session.reset();
  repo.confirmActive("acc", kDevice, 1min);
  EXPECT_EQ(backend->calls, 3);
}

TEST_F(StatusRepoTest, AnInvalidationDuringTheReadKeepsItsActiveAnswerOut) {
  backend->answer = [this](const std::string& account) {
    // Runs while the request is under way, after the read began and before its reply is handled.
    // Storing that reply would bring back a verdict the invalidation was meant to remove.
    repo.forget(account);
    return activeReply(account);
  };
  repo.confirmActive("acc", kDevice, 1min);  // the reply itself still confirms
  EXPECT_FALSE(verdict());
}

TEST_F(StatusRepoTest, FailuresTurnOrDropOnlyActiveVerdicts) {
  struct Case {
    const char* name;
    bool revokedFirst;
    std::optional<std::string> reason;
    const char* after;  // "none" or the inactive reason
  };
  const Case cases[] = {
      {"not trusted", false, "device_not_trusted", "device_not_trusted"},
      {"unavailable", false, "device_unavailable", "device_unavailable"},
      {"other reason", false, "rate_limited", "none"},
      {"no reason", false, std::nullopt, "none"},
      {"inactive stays", true, "device_not_trusted", "revoked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo.forgetAll();
    backend->answer = [&](const std::string& account) {
      auto reply = activeReply(account);
      if (c.revokedFirst) reply["device_state"] = "revoked";
      return reply;
    };
    repo.read("acc");
    repo.failed("acc", c.reason);
    // The reasons still expected after this call show that forget leaves inactive verdicts in
    // place, unlike forgetAll at the top of the loop.
    repo.forget("acc");
    EXPECT_EQ(inactiveReason().value_or("none"), c.after);
  }
  // A refusal only turns an active verdict, so an account without one must not gain an inactive
  // one.
  repo.failed("nobody", "device_not_trusted");
  EXPECT_FALSE(verdict("nobody"));
}

TEST_F(StatusRepoTest, AFailingReadIsReportedWithItsReasonAndRethrown) {
  repo.read("acc");
  // The status is 500, yet the reason still counts: the repository reports the reason of its own
  // failed read whatever the code. Dropping it for a server failure is the work of the reporting
  // channel, tested below.
  backend->answer = [](const std::string&) -> OrderedJson { throw model::AccountRpcException(500, "device_not_trusted"); };
  EXPECT_THROW(repo.read("acc"), model::AccountRpcException);
  EXPECT_EQ(inactiveReason(), "device_not_trusted");
  // Stale checks swallow it.
  repo.forgetAll();
  // With no verdict held the check has to read, so the scripted exception is thrown again and must
  // stop inside the repository.
  EXPECT_NO_THROW(repo.refreshIfStale("acc"));
}

TEST_F(StatusRepoTest, TheReportingChannelPassesAReasonOnlyForARefusal) {
  auto rpc = std::make_shared<ScriptedAccountRpc>();
  // The seeding reads go straight to the backend and bypass this channel, so the verdict changes
  // only through what the channel reports. A 403 hands over device_unavailable and turns the
  // verdict inactive; a 500 hands over no reason and drops it.
  VerdictReportingAccountRpc reporting(rpc, [this](const std::string& account, const std::optional<std::string>& reason) {
    repo.failed(account, reason);
  });
  struct Case {
    int status;
    const char* after;
  };
  for (const auto& c : {Case{403, "device_unavailable"}, Case{500, "none"}}) {
    SCOPED_TRACE(c.status);
    repo.forgetAll();
    repo.read("acc");
    rpc->answer = [&]() -> OrderedJson { throw model::AccountRpcException(c.status, "device_unavailable"); };
    EXPECT_THROW(reporting.call("acc", "list_pull", OrderedJson::object()), model::AccountRpcException);
    EXPECT_EQ(inactiveReason().value_or("none"), c.after);
  }
  rpc->answer = [] { return OrderedJson{{"ok", true}}; };
  EXPECT_EQ(reporting.call("acc", "list_pull", OrderedJson::object()), (OrderedJson{{"ok", true}}));
}

// The first foreground step finds a verdict of age zero and asks nothing. The devices change asks
// at that same age, and the joined step asks because five minutes have reached the limit, giving
// counts of 1, 2 and 3.
TEST_F(StatusRepoTest, ADevicesChangeReReadsWhateverTheAgeAndAForegroundOnlyWhenStale) {
  RecordingAccountRefresh refresh;
  repo.followRefreshes(refresh);
  repo.read("acc");
  refresh.run(RefreshStep::ACCOUNT, "acc", refresh_cause::Foreground{});
  EXPECT_EQ(backend->calls, 1);
  refresh.run(RefreshStep::ACCOUNT, "acc", refresh_cause::Changed{{space::AuthorityEventKind::DEVICES}});
  EXPECT_EQ(backend->calls, 2);
  clock->advanceBy(5min);
  refresh.run(RefreshStep::ACCOUNT, "acc", refresh_cause::Joined{});
  EXPECT_EQ(backend->calls, 3);
  EXPECT_TRUE(isActive());
}

}  // namespace
}  // namespace vorla::account::status_repo_test
