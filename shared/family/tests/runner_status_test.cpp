// The runner status cache and the strict runner reads, over the real procedure client against
// the family setup stand-in, with the cache on a virtual clock.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/json/json_error.hpp"
#include "shared/family/runner/runner_status_reads.hpp"
#include "shared/model/account_access.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"

namespace vorla::family::runner_status_test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The hex letters matter: the strictness cases use this id in upper case, which has to be a
// different string.
const std::string kFamily = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";
const std::string kInstallation = "11111111-2222-4333-8444-555555555555";
const std::string kEnrollment = "66666666-7777-4888-9999-aaaaaaaaaaaa";
const std::string kRecipient = "77777777-7777-4888-9999-aaaaaaaaaaaa";
const std::string kSpace = "22222222-89ab-4cde-8f01-23456789abcd";
const std::string kSigning(64, 'a');
const std::string kEncryption(64, 'b');

// Returns the message of an E. Any other exception type escapes and fails the test, and a call
// that does not throw yields a text that equals none of the expected messages.
template <class E, class F>
std::string failureOf(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  return "<no failure>";
}

class RunnerStatusTest : public ::testing::Test, public services::testing_support::RpcFixture {
 protected:
  RunnerStatusTest() {
    standIn.setRunner(kFamily, {3, localservices::FamilySetupStandIn::RunnerIdentity{kInstallation, kEnrollment, kSigning, kEncryption}, true});
  }
  ~RunnerStatusTest() override {
    // Runs before any member is destroyed. Joining the scope ends the cache's event follower while
    // the hub and clock it works with still exist.
    cache.reset();
    scope.cancel();
    scope.join();
  }

  FamilyRunnerIdentity identity(std::int64_t generation = 3) const {
    return FamilyRunnerIdentity(kInstallation, kEnrollment, kFamily, generation, kSigning, kEncryption);
  }
  // Counts the requests that reached the backend, which is how the tests tell an answer from the
  // cache from a fresh read.
  std::size_t statusReads() const { return standIn.calls("runner_status").size(); }
  // The read is handed over as a callback, so the cache decides whether it runs at all.
  void requireCurrent(const FamilyRunnerIdentity& expected) {
    cache->requireCurrent(accountId, expected, [&] { return reads.readStatus(accountId, kFamily); });
  }
  bool remembered(const std::string& account) const { return cache->entries().value().contains(account); }
  // Waits (bounded) until the cache forgot the account.
  void awaitForgotten(const std::string& account) {
    platform::withTimeout(10s, [&] {
      cache->entries().waitUntil([&](const RunnerStatusCache::Entries& e) { return !e.contains(account); });
    });
  }
  void scriptStatus(Json reply) {
    standIn.script("runner_status", [reply](const localservices::BackendCall&) {
      return std::optional<localservices::Reply>(localservices::Reply{200, reply.dump()});
    });
  }
  // A complete reply that agrees with identity(). Tests erase or overwrite single fields of it, so
  // a refusal can be traced to that edit.
  Json statusReply() const {
    return Json{{"family_id", kFamily},        {"generation", 3},
                {"enrollment_id", kEnrollment}, {"installation_id", kInstallation},
                {"signing_public_key", kSigning}, {"encryption_public_key", kEncryption},
                {"space_writable", true}};
  }

  // Members are built in declaration order, and the order is needed: the procedure client feeds
  // the runner backend, the cache takes clock, hub and scope, and the reads take both backend and
  // cache.
  localservices::FamilySetupStandIn standIn{backend};
  std::shared_ptr<services::IAccountRpc> rpc = std::make_shared<services::AccountRpc>(
      std::make_shared<services::SupabaseAppRpc>([this] { return http; }, supabase, backend.url(), backend.publishableKey()));
  std::shared_ptr<IFamilyRunnerBackend> runnerBackend = std::make_shared<SupabaseFamilyRunnerBackend>(rpc);
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<space::AuthorityEventHub> hub = std::make_shared<space::AuthorityEventHub>(64);
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<RunnerStatusCache> cache = std::make_shared<RunnerStatusCache>(5min, clock, hub, scope);
  CheckedRunnerReads reads{RunnerStatusReads::over(runnerBackend), SpaceKeyReads::over(runnerBackend), cache};
};

TEST_F(RunnerStatusTest, AConfirmationLastsFiveMinutesFromTheReadsStart) {
  requireCurrent(identity());
  EXPECT_EQ(standIn.calls("runner_status").front(), (Json{{"p_family_id", kFamily}}));
  // The lifetime excludes its end: one nanosecond before five minutes the entry still answers, and
  // at exactly five minutes the second read is made. The virtual clock moves only through
  // advanceBy, so the boundary is exact.
  clock->advanceBy(5min - 1ns);
  requireCurrent(identity());
  EXPECT_EQ(statusReads(), 1u);
  clock->advanceBy(1ns);
  requireCurrent(identity());
  EXPECT_EQ(statusReads(), 2u);

  // Another identity than the confirmed one reads again, and is refused when the family's runner
  // is not it.
  EXPECT_THROW(requireCurrent(identity(4)), RunnerReplacedException);
  // The entry for generation 3 was fresh, yet asking for generation 4 caused a third read. That
  // read returned generation 3, so the call was refused and the entry dropped.
  EXPECT_EQ(statusReads(), 3u);
  EXPECT_FALSE(remembered(accountId));
}

// The event follower runs on a task of its own.
using RunnerStatusThreads = RunnerStatusTest;

TEST_F(RunnerStatusThreads, RunnerEventsForceAReadOtherKindsDoNot) {
  const std::string other = "99999999-89ab-4cde-8f01-23456789abcd";
  requireCurrent(identity());
  // Seeds a second account without a backend call, so statusReads() still counts only the first
  // account's reads. Its entry serves as a marker below.
  cache->observed(other, FamilyRunnerStatus{kFamily, 3, identity(), true}, cache->observing());
  // The follower subscribes on its own task. Publishing before it listens could lose the events
  // and leave the waits below to time out.
  hub->awaitSubscribers(1);

  // The membership event goes out before the runner event for the marker account. Once the marker
  // is forgotten, the earlier event has been handled too, so the unchanged read count shows that
  // it was ignored, with no need for a sleep.
  hub->publish(space::AuthorityEvent{space::authority_event::Changed{accountId, kSpace, space::AuthorityEventKind::MEMBERSHIP, 1}});
  hub->publish(space::AuthorityEvent{space::authority_event::Changed{other, kSpace, space::AuthorityEventKind::RUNNER, 1}});
  awaitForgotten(other);
  requireCurrent(identity());
  EXPECT_EQ(statusReads(), 1u);

  hub->publish(space::AuthorityEvent{space::authority_event::Changed{accountId, kSpace, space::AuthorityEventKind::RUNNER, 2}});
  awaitForgotten(accountId);
  requireCurrent(identity());
  EXPECT_EQ(statusReads(), 2u);
}

TEST_F(RunnerStatusTest, FailingOrEmptyReadsLeaveNoEntry) {
  requireCurrent(identity());
  // Six minutes is past the five-minute lifetime, so the next call has to read and meets the
  // scripted 500. Within the lifetime the cache would have answered and hidden it.
  clock->advanceBy(6min);
  standIn.script("runner_status", [](const localservices::BackendCall&) {
    return std::optional<localservices::Reply>(localservices::Reply{500, R"({"message":"down"})"});
  });
  EXPECT_THROW(requireCurrent(identity()), model::AccountRpcException);
  EXPECT_FALSE(remembered(accountId));

  Json empty = statusReply();
  // Without these four fields the reply is still valid and means a family with no runner. It
  // therefore parses, and the refusal comes from comparing it with the expected identity.
  for (const char* key : {"enrollment_id", "installation_id", "signing_public_key", "encryption_public_key"}) empty.erase(key);
  scriptStatus(empty);
  EXPECT_THROW(requireCurrent(identity()), RunnerReplacedException);
  EXPECT_FALSE(remembered(accountId));

  // A confirmation whose read began before a forget is not stored.
  const auto observation = cache->observing();
  // The token from observing() marks when a read began. Forgetting the account makes the older
  // token worthless, so a slow read cannot bring back what was just dropped, while a token taken
  // afterwards is accepted.
  cache->forget(accountId);
  cache->observed(accountId, FamilyRunnerStatus{kFamily, 3, identity(), true}, observation);
  EXPECT_FALSE(remembered(accountId));
  cache->observed(accountId, FamilyRunnerStatus{kFamily, 3, identity(), true}, cache->observing());
  EXPECT_TRUE(remembered(accountId));
  cache->forgetAll();
  EXPECT_FALSE(remembered(accountId));
}

TEST_F(RunnerStatusTest, StatusRepliesAreReadStrictly) {
  struct Case {
    std::string name;
    std::function<void(Json&)> edit;
    std::string failure;  // "" passes; otherwise the message, or "json"/"argument" for the kind
  };
  // A null installation id counts as absent, but a present one without an enrollment is refused.
  // Generations are bounded on both sides: -1 and 2^53 (9007199254740992) fail, and 0 fails when a
  // runner is enrolled.
  const std::vector<Case> cases = {
      {"as set", [](Json&) {}, ""},
      {"generation digits in a string", [](Json& r) { r["generation"] = "3"; }, ""},
      {"no runner, installation null",
       [](Json& r) {
         r.erase("enrollment_id");
         r.erase("signing_public_key");
         r.erase("encryption_public_key");
         r["installation_id"] = nullptr;
       },
       ""},
      {"installation without enrollment",
       [](Json& r) {
         r.erase("enrollment_id");
         r["installation_id"] = "x";
       },
       "Check failed."},
      {"generation 2^53", [](Json& r) { r["generation"] = 9'007'199'254'740'992LL; }, "Failed requirement."},
      {"generation -1", [](Json& r) { r["generation"] = -1; }, "Failed requirement."},
      {"enrolled at generation 0", [](Json& r) { r["generation"] = 0; }, "Failed requirement."},
      {"family in upper case", [](Json& r) { r["family_id"] = "BBBBBBBB-CCCC-4DDD-8EEE-FFFFFFFFFFFF"; }, "Check failed."},
      {"signing key missing", [](Json& r) { r.erase("signing_public_key"); }, "Required value was null."},
      {"no space_writable", [](Json& r) { r.erase("space_writable"); }, "argument"},
      {"space_writable unreadable", [](Json& r) { r["space_writable"] = "maybe"; }, "json"},
      {"enrollment as object", [](Json& r) { r["enrollment_id"] = Json::object(); }, "argument"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so edits do not add up from one case to the next.
    Json reply = statusReply();
    c.edit(reply);
    scriptStatus(reply);
    std::string seen;
    // Handlers are tried from top to bottom, so the specific kinds come before std::logic_error,
    // which would otherwise take any type derived from it. If nothing is thrown, seen stays empty
    // and matches the cases that should pass.
    try {
      const FamilyRunnerStatus status = reads.readStatus(accountId, kFamily);
      EXPECT_TRUE(status.familyReady) << c.name;
      // A reply without an enrollment id must give a status without an identity, not a failure.
      EXPECT_EQ(status.identity.has_value(), reply.contains("enrollment_id")) << c.name;
    } catch (const platform::JsonError&) {
      seen = "json";
    } catch (const platform::NumberFormatError& e) {
      seen = e.what();
    } catch (const platform::IllegalArgumentError& e) {
      // Only the exact text "Failed requirement." is compared. Other argument errors are reduced
      // to their kind, so the cases do not depend on their wording.
      seen = std::string(e.what()) == "Failed requirement." ? e.what() : "argument";
    } catch (const std::logic_error& e) {
      seen = e.what();
    }
    EXPECT_EQ(seen, c.failure) << c.name;
  }
  // Here the upper-case id is the caller's argument, which fails with a different message than the
  // same id in a reply ("Check failed.").
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { reads.readStatus(accountId, "BBBBBBBB-CCCC-4DDD-8EEE-FFFFFFFFFFFF"); }),
            "Failed requirement.");
}

TEST_F(RunnerStatusTest, PersonalGrantsAreReadStrictly) {
  const FamilyDeviceIdentity device{accountId, kSpace, "dev", {}};
  // No grant has been set yet, and that reads as nullopt rather than as an error. The request
  // carries the enrollment id alone.
  EXPECT_EQ(reads.readPersonal(device, identity()), std::nullopt);
  EXPECT_EQ(standIn.calls("runner_personal_status").back(), (Json{{"p_enrollment_id", kEnrollment}}));

  const Json grant{{"space_id", kSpace},          {"output_account_id", accountId},
                   {"enrollment_id", kEnrollment}, {"recipient_key_id", kRecipient},
                   {"public_key", kSigning},       {"scopes", Json::array({"personal_context", "personal_context"})},
                   {"state", "approved"},          {"revision", 1},
                   {"authority_revision", 0},      {"epoch", 0}};
  standIn.setGrant(accountId, kEnrollment, grant);
  const auto access = reads.readPersonal(device, identity());
  ASSERT_TRUE(access.has_value());
  // The reply lists personal_context twice, and the set keeps it once.
  EXPECT_EQ(access->scopes, (std::set<std::string>{"personal_context"}));
  // The state field alone does not decide: this grant says "approved", but with one scope,
  // authority revision 0 and epoch 0 approved() is still false.
  EXPECT_FALSE(access->approved());
  EXPECT_EQ(access->personalSpaceId, kSpace);

  struct Case {
    std::string name;
    std::function<void(Json&)> edit;
    std::string failure;
  };
  // An empty scope list is accepted, but one unknown scope refuses the whole grant even beside a
  // known one. The recipient key id must differ from the enrollment id, and space and enrollment
  // must be the ones asked for.
  const std::vector<Case> cases = {
      {"both scopes", [](Json& g) { g["scopes"] = Json::array({"linked_integrations", "personal_context"}); }, ""},
      {"no scopes", [](Json& g) { g["scopes"] = Json::array(); }, ""},
      {"scope other", [](Json& g) { g["scopes"] = Json::array({"personal_context", "other"}); }, "Check failed."},
      {"revision 0", [](Json& g) { g["revision"] = 0; }, "Check failed."},
      {"unknown state", [](Json& g) { g["state"] = "paused"; }, "Check failed."},
      {"recipient is the enrollment", [](Json& g) { g["recipient_key_id"] = kEnrollment; }, "Check failed."},
      {"another space", [](Json& g) { g["space_id"] = kRecipient; }, "Check failed."},
      {"another enrollment", [](Json& g) { g["enrollment_id"] = kRecipient; }, "Check failed."},
      {"upper-case key", [](Json& g) { g["public_key"] = std::string(64, 'A'); }, "Failed requirement."},
      {"no state", [](Json& g) { g.erase("state"); }, "Required value was null."},
  };
  for (const auto& c : cases) {
    Json edited = grant;
    c.edit(edited);
    standIn.setGrant(accountId, kEnrollment, edited);
    std::string seen;
    try {
      reads.readPersonal(device, identity());
    } catch (const std::logic_error& e) {
      seen = e.what();
    }
    EXPECT_EQ(seen, c.failure) << c.name;
  }
}

}  // namespace
}  // namespace vorla::family::runner_status_test
