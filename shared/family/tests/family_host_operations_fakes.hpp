/*
 * Stands in for the collaborators that the family host operations call, with answers taken from
 * public fields and streams. A test sets those, runs an operation, then reads the call logs and
 * counters to see which collaborators were reached and in what order. Refreshing, approving or
 * revoking does not alter the scripted answers, so a test that wants a later read to differ has to
 * script that itself. Hooks run in the middle of some calls and let a test change the sign-in, the
 * setup or the cache while an operation is under way. Members outside a script either fail as
 * unsupported or give a neutral answer.
 */
#pragma once
// Scripted collaborators of the family host operations: the sign-in state, the account setup,
// the family repository, the device verdicts, the runner and its client sessions. Each counts
// or logs its calls so a test can show what an operation did, and what it never did.

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/host/family_host_runner.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "platform/core/testing/call_log.hpp"

namespace vorla::family::testing {

using CallLog = platform::testing::CallLog;

// Only the state is real; every other member is unsupported.
class SignedInState final : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return current.asStateStream(); }
  // The unsupported calls here return a failed result instead of throwing, and they leave the
  // state alone. Even logout keeps the account signed in; a test uses signOut for that.
  account::AuthResult changeEmail(const std::string&) override { return unsupported(); }
  account::AuthResult clearLocalSession() override { return unsupported(); }
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return held.value(); }
  void initialize() override {}
  account::AuthResult logout() override { return unsupported(); }
  account::AuthResult logoutOtherSessions() override { return unsupported(); }
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return unsupported(); }
  account::AuthResult resendOTP(const std::string&) override { return unsupported(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return unsupported(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return unsupported(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override {
    return platform::Result<account::AuthUser>::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }

  void signIn(const std::string& id) { current.set(account::auth_state::Authenticated{account::AuthUser{id, id + "@example.com"}}); }
  void signOut() { current.set(account::auth_state::Unauthenticated{}); }

  platform::MutableStateStream<account::AuthState> current{account::AuthState{account::auth_state::Unauthenticated{}}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};

 private:
  static account::AuthResult unsupported() {
    return account::AuthResult::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }
};

class ScriptedAccountSetup final : public IAccountSetupRepo {
 public:
  void cancelApproval(const std::string&) override { log.add("cancelApproval"); }
  FamilySetupSnapshot createFamily(const std::string&) override {
    log.add("createFamily");
    std::lock_guard lock(mutex_);
    // `created` wins when it is set, otherwise the answer is the plain snapshot. Neither is
    // stored, so a load after createFamily still answers the snapshot given to set.
    return created.value_or(snapshot);
  }
  std::optional<model::account_access::SpaceReady> keptOwner(const std::string&) override { return std::nullopt; }
  // Copies the hook and the answer together under the mutex, then runs the hook, then returns the
  // copy. A hook that calls set therefore affects the next load, not the one it runs in.
  FamilySetupSnapshot load(const std::string&) override {
    log.add("load");
    std::function<void()> hook;
    FamilySetupSnapshot answer;
    {
      std::lock_guard lock(mutex_);
      hook = duringLoad;
      answer = snapshot;
    }
    // Runs with the mutex released: the hook may call set, which locks the same non-recursive
    // mutex, or wait at a gate while other threads go on loading.
    if (hook) hook();
    return answer;
  }
  void set(const FamilySetupSnapshot& value) {
    std::lock_guard lock(mutex_);
    snapshot = value;
  }

  CallLog log;
  // Assigning it does not take the mutex under which load copies it, so change it only while no
  // load can be running.
  std::function<void()> duringLoad;  // runs inside every load, before it answers
  std::optional<FamilySetupSnapshot> created;

 private:
  std::mutex mutex_;
  FamilySetupSnapshot snapshot;
};

// current answers the state the test sets; refresh is logged and fails when told to; the rest
// is unsupported.
class ScriptedFamilyRepo final : public IFamilyRepo {
 public:
  platform::StateStream<FamilyState> state() const override { return published.asStateStream(); }
  void approve(const std::string&, const PendingFamilyAccessRequest&) override { unsupported(); }
  FamilyAccessRequest askAgain(const std::string&) override { unsupported(); }
  void cancelRequest(const std::string&, const std::string&) override { unsupported(); }
  // Logged without the account id, whereas refresh and invalidate append theirs, so a log check
  // must match "current" but "refresh " plus the id.
  FamilyState current(const std::string&) override {
    log.add("current");
    return published.value();
  }
  void decline(const std::string&, const std::string&) override { unsupported(); }
  void invalidate(const std::string& accountId) override { log.add("invalidate " + accountId); }
  std::optional<std::string> knownName(const std::string&) const override { return std::nullopt; }
  void leaveHeld(const std::string&, const std::string&) override { unsupported(); }
  std::vector<PendingFamilyAccessRequest> pendingRequests(const std::string&) override { unsupported(); }
  void refresh(const std::string& accountId) override {
    // Logged before the failure, so a refresh that throws still shows in the log. A successful one
    // publishes nothing; the state changes only when the test sets `published`.
    log.add("refresh " + accountId);
    if (refreshFails) throw platform::IllegalStateError("offline");
  }
  std::optional<std::string> shownFamily(const std::string&) override { return published.value().familyId; }
  FamilyAccessStatus status(const std::string&) override { unsupported(); }

  platform::MutableStateStream<FamilyState> published{FamilyState{}};
  CallLog log;
  bool refreshFails = false;

 private:
  // Throws, unlike the sign-in fake, which returns a failure. [[noreturn]] lets members with a
  // return value consist of this call alone, without a return statement.
  [[noreturn]] static void unsupported() { throw platform::UnsupportedOperationError(); }
};

// Verdicts the test sets; every other member is unused by the host operations.
class ScriptedDeviceStatus final : public account::IAccountStatusRepo {
 public:
  platform::StateStream<account::DeviceVerdicts> verdicts() const override { return published.asStateStream(); }
  // The void members do nothing at all: a confirmation, failure or forget leaves `published` as
  // the test set it.
  void confirmActive(const std::string&, const account::ExpectedDevice&, std::chrono::nanoseconds) override {}
  void failed(const std::string&, const std::optional<std::string>&) override {}
  void forget(const std::string&) override {}
  void forgetAll() override {}
  platform::OrderedJson read(const std::string&) override { return platform::OrderedJson::object(); }
  void refreshIfStale(const std::string&) override {}
  void requireFresh(const std::string&, const account::ExpectedDevice&) override {}

  platform::MutableStateStream<account::DeviceVerdicts> published{account::DeviceVerdicts{}};
};

// A runner whose answers the test sets. Personal grant reads take queued steps first (a grant,
// none, or a failure), then answer `grant`. `log` names every call in order.
class ScriptedHostRunner final : public IFamilyHostRunner {
 public:
  using GrantStep = std::variant<std::optional<FamilyRunnerPersonalAccess>, std::exception_ptr>;

  FamilyRunnerStatus status(const std::string&, const std::string&) override {
    log.add("status");
    // Each scripted failure comes after the log entry, so a test can count attempts that failed.
    if (statusFailure) std::rethrow_exception(statusFailure);
    return runnerStatus;
  }
  std::optional<FamilyRunnerIdentity> attested(const FamilyRunnerStatus&) override {
    log.add("attested");
    return attestedIdentity;
  }
  std::optional<std::string> savedEndpoint(const std::string&, const FamilyRunnerIdentity& identity) override {
    log.add("savedEndpoint");
    // Compares the whole identity, not just one id. A connection saved for one host is thus not
    // found for its replacement, and the answer is none while `endpointFor` is empty.
    if (endpointFor && *endpointFor == identity) return std::string("https://runner.test");
    return std::nullopt;
  }
  FamilyRunnerIdentity prepareConnection(const std::string&, const std::string&) override {
    log.add("prepareConnection");
    // The test must set `prepared` first; on an empty optional, value() throws
    // std::bad_optional_access.
    return prepared.value();
  }
  void allowFamily(const std::string&, const FamilyRunnerIdentity& identity) override {
    log.add("allowFamily");
    // Recorded before the hook runs, so the identity is kept even when the hook throws.
    allowed.push_back(identity);
    if (onAllow) onAllow(identity);
  }
  std::optional<FamilyRunnerPersonalAccess> personalAccess(const std::string&, const FamilyRunnerIdentity&) override {
    log.add("personalAccess");
    // Starts from the standing answer and lets a queued step replace it. With one empty step
    // queued and `grant` set to pending, the first call answers none and the second, like those
    // after it, answers pending.
    GrantStep step = grant;
    {
      std::lock_guard lock(mutex_);
      if (!grantSteps.empty()) {
        step = grantSteps.front();
        grantSteps.pop_front();
      }
    }
    // A failure step must hold a real exception, because rethrowing a null exception_ptr is
    // undefined behavior.
    if (auto* failure = std::get_if<std::exception_ptr>(&step)) std::rethrow_exception(*failure);
    return std::get<std::optional<FamilyRunnerPersonalAccess>>(step);
  }
  FamilyRunnerPersonalAccess approvePersonal(const std::string&, const FamilyRunnerPersonalAccess& preview,
                                             const std::string& accessToken) override {
    log.add("approvePersonal");
    approvedWithToken = accessToken;
    // Returns a changed copy of the preview. `grant` stays as it was, so a personalAccess call
    // after the approval still answers what the test scripted.
    FamilyRunnerPersonalAccess approved = preview;
    approved.state = "approved";
    return approved;
  }
  std::optional<FamilyRunnerPersonalAccess> revokePersonal(const std::string&, const FamilyRunnerIdentity&) override {
    log.add("revokePersonal");
    if (revokeFailure) std::rethrow_exception(revokeFailure);
    // Success is reported as no grant left, without clearing `grant` or the queued steps.
    return std::nullopt;
  }
  runner::RunnerPersonalRecipient personalRecipient(const runner::RunnerClientSession& session) override {
    log.add("personalRecipient");
    // Runs before the answer is built, so a hook can throw to make the request fail or change what
    // the next personalAccess answers.
    if (onPersonalRecipient) onPersonalRecipient();
    return runner::RunnerPersonalRecipient{session.accountId, "recipient", std::string(64, 'e')};
  }

  // Appends to steps still waiting, so repeated calls keep their order. Leftover steps are used up
  // before `grant` is consulted again.
  void queueGrants(std::vector<GrantStep> steps) {
    std::lock_guard lock(mutex_);
    for (auto& step : steps) grantSteps.push_back(std::move(step));
  }

  CallLog log;
  FamilyRunnerStatus runnerStatus;
  std::exception_ptr statusFailure;
  std::optional<FamilyRunnerIdentity> attestedIdentity;
  std::optional<FamilyRunnerIdentity> endpointFor;  // the identity a connection is saved for
  std::optional<FamilyRunnerIdentity> prepared;
  std::vector<FamilyRunnerIdentity> allowed;
  std::function<void(const FamilyRunnerIdentity&)> onAllow;
  std::function<void()> onPersonalRecipient;
  // Holds the first alternative with an empty optional: by default there is no grant, which is
  // different from a failing read.
  GrantStep grant{std::optional<FamilyRunnerPersonalAccess>{}};
  std::exception_ptr revokeFailure;
  std::optional<std::string> approvedWithToken;

 private:
  std::mutex mutex_;
  std::deque<GrantStep> grantSteps;
};

// Hands every block one session for the account, family and enrollment the test sets.
class ScriptedSessions final : public runner::IRunnerClientSessionSource {
 public:
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override {
    // Counted before the block runs, so a session whose checks throw is still counted.
    ++calls;
    // Built anew on each call from the fields as they are at that moment, and destroyed when the
    // call returns. The block must not keep a reference to it.
    runner::RunnerClientSession session("https://runner.test", accountId, familyId, enrollmentId, 1, {}, "device-key",
                                        {}, "access-token");
    block(session);
  }

  std::string accountId;
  std::string familyId;
  std::string enrollmentId;
  std::atomic<int> calls{0};
};

}  // namespace vorla::family::testing
