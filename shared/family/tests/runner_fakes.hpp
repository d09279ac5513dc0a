/*
 * Stands in for the runner connection, the runner backend and the device access that family code
 * talks to, giving answers a test sets in advance. Commands to the connection and calls to the
 * backend are recorded under a mutex before an answer or exception is chosen, so failed attempts
 * count too. The scripted fields are public and tests reach them without the lock, so they are to
 * be set before the code under test runs and read after it has finished. The mutexes are not
 * recursive, which limits what a hook may call while one is held.
 */
#pragma once
// A scripted runner connection: trust answers and failures are queued per command, the proofs
// are set by the test, and every command is counted.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared/family/device/family_device_access.hpp"
#include "shared/family/runner_connection/runner_backend.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family::testing {

class ScriptedRunnerConnection final : public IFamilyRunnerConnection {
 public:
  using TrustStep = std::variant<runner::RunnerTrust, runner::RunnerClientFailure>;

  const std::string& endpoint() const override { return endpoint_; }
  // The challenge is recorded before the failure queue is looked at, so activations also holds
  // attempts that then fail. Each failure serves one call: with one queued, the first call throws
  // and the second reaches onActivate.
  void activate(const std::string& challenge) override {
    std::lock_guard lock(mutex_);
    activations.push_back(challenge);
    if (!activateFailures.empty()) {
      auto failure = activateFailures.front();
      activateFailures.pop_front();
      throw runner::RunnerClientException(failure);
    }
    // Runs with mutex_ held, so the hook must not call trustCalls() or another locking method of
    // this object.
    if (onActivate) onActivate(challenge);
  }
  std::string hostId() override { return "host-1"; }
  std::optional<FamilyRunnerIdentity> identity(const std::string& familyId, std::int64_t generation) override {
    std::lock_guard lock(mutex_);
    ++identityCalls;
    for (const auto& offered : identities) {
      // Family and generation must both match; among duplicates the first one offered wins.
      if (offered.familyId == familyId && offered.generation == generation) return offered;
    }
    return std::nullopt;
  }
  runner::RunnerPersonalRecipientProof personalRecipientProof(const runner::RunnerClientSession&,
                                                              std::int64_t incarnation) override {
    std::lock_guard lock(mutex_);
    ++personalProofCalls;
    if (onPersonalProof) onPersonalProof();
    // The failure is tested before the proof and stays set, so a test can lay it over an existing
    // proof and get it on every further call.
    if (personalProofFailure) throw runner::RunnerClientException(*personalProofFailure);
    if (!personalProof) throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE);
    auto proof = *personalProof;
    // The answer takes on the incarnation it was asked for, whatever the test put there.
    // runnerProof() returns its proof unchanged instead, so a mismatch reaches the caller.
    proof.incarnation = incarnation;
    return proof;
  }
  runner::RunnerProof runnerProof(const runner::RunnerClientSession&, std::int64_t, const std::string& genesisHash) override {
    std::lock_guard lock(mutex_);
    ++proofCalls;
    lastGenesisHash = genesisHash;
    if (proofFailure) throw runner::RunnerClientException(*proofFailure);
    if (!proof) throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE);
    return *proof;
  }
  runner::RunnerTrust trust(const runner::RunnerClientSession&, const std::vector<runner::RunnerListHead>& heads) override {
    std::lock_guard lock(mutex_);
    sentHeads.push_back(heads);
    // An empty queue means agreement: the sent heads come back as anchored.
    TrustStep step = trustSteps.empty() ? TrustStep(anchoredAsSent(heads)) : trustSteps.front();
    // With steps A, B and repeatLast off, the answers are A, B, then the sent heads; with it on
    // they are A, B, B and so on, since the last step is never popped.
    if (trustSteps.size() > 1 || !repeatLast) {
      if (!trustSteps.empty()) trustSteps.pop_front();
    }
    if (auto* failure = std::get_if<runner::RunnerClientFailure>(&step)) throw runner::RunnerClientException(*failure);
    return std::get<runner::RunnerTrust>(step);
  }
  static runner::RunnerTrust anchoredAsSent(const std::vector<runner::RunnerListHead>& heads) {
    return runner::RunnerTrust{runner::RunnerTrustStatus::ANCHORED, heads};
  }
  std::size_t trustCalls() {
    std::lock_guard lock(mutex_);
    return sentHeads.size();
  }

  std::string endpoint_ = VerifiedFamilyRunnerConnection::HOSTED;
  std::vector<FamilyRunnerIdentity> identities;
  std::deque<TrustStep> trustSteps;
  bool repeatLast = false;  // the last step answers every further command
  std::vector<std::vector<runner::RunnerListHead>> sentHeads;
  std::optional<runner::RunnerProof> proof;
  std::optional<runner::RunnerClientFailure> proofFailure;
  std::optional<runner::RunnerPersonalRecipientProof> personalProof;
  std::optional<runner::RunnerClientFailure> personalProofFailure;
  std::deque<runner::RunnerClientFailure> activateFailures;
  std::function<void(const std::string&)> onActivate;
  std::function<void()> onPersonalProof;
  std::vector<std::string> activations;
  std::string lastGenesisHash;
  int identityCalls = 0;
  int proofCalls = 0;
  int personalProofCalls = 0;

 private:
  std::mutex mutex_;
};

// The runner procedures answered from JSON the test sets; every call is recorded. A handler
// set for an operation answers it instead.
class FakeRunnerBackend final : public IFamilyRunnerBackend {
 public:
  using Handler = std::function<platform::OrderedJson(const platform::OrderedJson& parameters)>;

  platform::OrderedJson call(const std::string& accountId, FamilyRunnerOperation operation,
                             const platform::OrderedJson& parameters) override {
    // Copied out under the lock and run after its release, so a handler may use count() or call()
    // itself; its own call is already recorded by then.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      calls.emplace_back(operation, parameters);
      accounts.push_back(accountId);
      auto found = handlers.find(operation);
      if (found != handlers.end()) handler = found->second;
    }
    if (handler) return handler(parameters);
    std::lock_guard lock(mutex_);
    if (operation == FamilyRunnerOperation::STATUS) return status;
    if (operation == FamilyRunnerOperation::PERSONAL_STATUS) {
      // Unlike a handler this runs with mutex_ held, so it must not call back into the backend. It
      // runs before grant is copied and may therefore change it.
      if (onPersonal) onPersonal();
      return grant;
    }
    return platform::OrderedJson();
  }
  std::size_t count(FamilyRunnerOperation operation) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [op, parameters] : calls) n += op == operation;
    return n;
  }
  std::vector<platform::OrderedJson> parametersOf(FamilyRunnerOperation operation) {
    std::lock_guard lock(mutex_);
    std::vector<platform::OrderedJson> out;
    for (const auto& [op, parameters] : calls) {
      if (op == operation) out.push_back(parameters);
    }
    return out;
  }

  platform::OrderedJson status;
  platform::OrderedJson grant;
  std::function<void()> onPersonal;
  std::map<FamilyRunnerOperation, Handler> handlers;
  std::vector<std::pair<FamilyRunnerOperation, platform::OrderedJson>> calls;
  // Appended together with calls under one lock, so accounts[i] is the account that made calls[i].
  std::vector<std::string> accounts;

 private:
  std::mutex mutex_;
};

// Lends one device identity (a fresh copy each time) to every kind of block.
class FakeDeviceAccess final : public IFamilyDeviceAccess {
 public:
  explicit FakeDeviceAccess(FamilyDeviceIdentity identity) : identity_(std::move(identity)) {}
  void withDeviceErased(const std::string& accountId, const Block& block) override { lendTo(accountId, block); }
  void withDeviceLeavingErased(const std::string& accountId, const Block& block) override { lendTo(accountId, block); }
  void withFreshDeviceErased(const std::string& accountId, const Block& block) override {
    // Counted before the block runs, so a block that throws still counts.
    ++fresh;
    lendTo(accountId, block);
  }
  void withServedReadErased(const std::string& accountId, const Read& read, const Block& block) override {
    // The read comes first; if it throws, nothing is lent.
    read();
    lendTo(accountId, block);
  }
  void set(FamilyDeviceIdentity identity) { identity_ = std::move(identity); }
  int fresh = 0;

 private:
  // The account id is ignored: the same identity is lent whichever account asks, until set()
  // replaces it.
  void lendTo(const std::string&, const Block& block) {
    FamilyDeviceIdentity copy{identity_.accountId, identity_.personalSpaceId, identity_.keyId, identity_.seed};
    lendIdentity(copy, block);
  }
  FamilyDeviceIdentity identity_;
};

}  // namespace vorla::family::testing
