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

#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family::testing {

class ScriptedRunnerConnection final : public IFamilyRunnerConnection {
 public:
  using TrustStep = std::variant<runner::RunnerTrust, runner::RunnerClientFailure>;

  const std::string& endpoint() const override { return endpoint_; }
  void activate(const std::string& challenge) override {
    std::lock_guard lock(mutex_);
    activations.push_back(challenge);
    if (!activateFailures.empty()) {
      auto failure = activateFailures.front();
      activateFailures.pop_front();
      throw runner::RunnerClientException(failure);
    }
    if (onActivate) onActivate(challenge);
  }
  std::string hostId() override { return "host-1"; }
  std::optional<FamilyRunnerIdentity> identity(const std::string& familyId, std::int64_t generation) override {
    std::lock_guard lock(mutex_);
    ++identityCalls;
    for (const auto& offered : identities) {
      if (offered.familyId == familyId && offered.generation == generation) return offered;
    }
    return std::nullopt;
  }
  runner::RunnerPersonalRecipientProof personalRecipientProof(const runner::RunnerClientSession&,
                                                              std::int64_t incarnation) override {
    std::lock_guard lock(mutex_);
    ++personalProofCalls;
    if (personalProofFailure) throw runner::RunnerClientException(*personalProofFailure);
    if (!personalProof) throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE);
    auto proof = *personalProof;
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
    TrustStep step = trustSteps.empty() ? TrustStep(anchoredAsSent(heads)) : trustSteps.front();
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
  std::vector<std::string> activations;
  std::string lastGenesisHash;
  int identityCalls = 0;
  int proofCalls = 0;
  int personalProofCalls = 0;

 private:
  std::mutex mutex_;
};

}  // namespace vorla::family::testing
