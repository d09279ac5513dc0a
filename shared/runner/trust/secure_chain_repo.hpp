#pragma once
// Whether the chain from this device to the attested runner host and on to an approved
// inference router is secure, and why not when it is not: probes on demand, follows every
// gateway reply as the transport's trust observer, reads the release proofs at bounded
// intervals and follows the network and the account keys.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/runner/runner_transports.hpp"
#include "shared/runner/trust/release_proofs.hpp"
#include "shared/runner/trust/secure_chain_timing.hpp"

namespace vorla::runner {

struct SecureChainState {
  HostTrust host = HostTrust::CHECKING;
  std::optional<std::int64_t> verifiedAtEpochMilliseconds{};
  bool checking = false;
  std::optional<std::string> failure{};
  bool online = true;
  bool keysReady = false;
  std::optional<InferenceProof> inference{};
  std::optional<HostReleaseProof> hostRelease{};
  // A call to the host has gone unanswered past its wait: while the check this asked for runs,
  // an earlier verification is in doubt. Cleared by the host's answer and when that check ends.
  bool unanswered = false;
  // The host, out of reach, is asked again by itself: a check runs, which leaves the status as
  // it is unless the host answers.
  bool retrying = false;

  bool operator==(const SecureChainState&) const = default;

  // The stage words of an "untrusted" refusal that mean the network stopped the call.
  static bool isNetworkStage(std::string_view stage);

  bool isVerified() const { return host == HostTrust::VERIFIED; }
  InferenceTrust inferenceTrust() const;
  bool inferenceRefused() const { return isVerified() && inferenceTrust() == InferenceTrust::NOT_APPROVED; }
  bool stoppedOnNetwork() const { return host == HostTrust::UNVERIFIED && failure && isNetworkStage(*failure); }
  SecureChainStatus status() const;
  SecureChainHeadline headline() const;
  bool offersRetry() const { return status() != SecureChainStatus::SECURE && status() != SecureChainStatus::CONNECTING; }
  bool blocksSend() const { return host != HostTrust::CHECKING && host != HostTrust::VERIFIED; }
  // A check of the host runs, asked for or by itself.
  bool checkRunning() const { return checking || retrying; }
  HostTrust shownHost() const;
};
BOOST_DESCRIBE_STRUCT(SecureChainState, (), (host, verifiedAtEpochMilliseconds, checking, failure, online, keysReady,
                                             inference, hostRelease, unanswered, retrying))

class ISecureChainRepo {
 public:
  virtual ~ISecureChainRepo() = default;
  virtual platform::StateStream<SecureChainState> state() const = 0;
  // Returns at once; may start a probe.
  virtual void check(bool force) = 0;
  // A call to the host (a send) has waited past its wait with no answer: the host is asked again
  // at once (a check under way answers it), and until that check ends what was verified before is
  // not shown as holding.
  virtual void callUnanswered() { check(true); }
  // Ten (label, value) rows for problem reports.
  virtual std::vector<std::pair<std::string, std::string>> report() const = 0;
};

class SecureChainRepo final : public ISecureChainRepo, public IRunnerTrustObserver {
 public:
  static constexpr std::int64_t FRESH_FOR_MS = 300'000;
  static constexpr std::int64_t UNREPORTED_RETRY_MS = 30'000;
  static constexpr std::int64_t VERIFIED_REFRESH_MS = 10'000;
  // While the host cannot be reached, it is asked again by itself after these waits, each twice
  // the one before up to the last, and anew from the first once it has answered.
  static constexpr std::chrono::milliseconds RETRY_FIRST{5'000};
  static constexpr std::chrono::milliseconds RETRY_LAST{60'000};
  // A call to the host, a check's own probe among them, that has had no answer for this long
  // leaves what was verified before in doubt until the host answers or the check ends.
  static constexpr std::chrono::milliseconds ANSWER_WAIT{3'000};

  struct Inputs {
    std::shared_ptr<inference::INetworkStatusRepo> network;
    // One call to the runner host whose outcome reaches verified or refused; failures ignored.
    std::function<void()> probe;
    platform::Flow<bool> keysReady;
    std::function<std::int64_t()> now;  // epoch milliseconds; the system clock when empty
    platform::Scope scope;
    std::function<std::optional<InferenceProof>()> inference;
    std::function<std::optional<HostReleaseProof>()> hostRelease;
    SecureChainTiming::Log timingLog = SecureChainTiming::defaultLog();
    std::shared_ptr<const platform::MonotonicClock> timingClock{};
  };

  // Starts the status marker, the keys follower and the network follower in the scope; no
  // probe. Cancel and join the scope before destroying the repository: once it is cancelled
  // nothing more is started (no check, no retry, no second run of a running probe).
  explicit SecureChainRepo(Inputs inputs);

  platform::StateStream<SecureChainState> state() const override { return state_.asStateStream(); }
  void check(bool force) override;
  void callUnanswered() override;
  std::vector<std::pair<std::string, std::string>> report() const override;

  void verified() override;
  void refused(const std::string& word, const std::optional<std::string>& stage) override;

  const SecureChainTiming& timing() const { return timing_; }

 private:
  // With the probe lock held: the run, as a task of the scope, which lets go of the lock.
  void startRun();
  void runProbe(bool quiet);
  void endRun();
  void runAgainIfAsked();
  void retryUnreachable();
  void probeOnce();
  void readHostRelease();
  bool shouldAskInference(bool force) const;
  void askInference(bool force);
  void readInference(bool force);
  HostTrust unreachableTrust() const;
  std::int64_t now() const;
  template <class F>
  void change(F fn) {
    state_.update([&](const SecureChainState& current) {
      SecureChainState next = current;
      fn(next);
      return next;
    });
  }

  Inputs in_;
  SecureChainTiming timing_;
  platform::MutableStateStream<SecureChainState> state_;
  platform::Mutex probeLock_;
  platform::Mutex inferenceLock_;
  static constexpr std::int64_t kNeverAsked = INT64_MIN;
  std::atomic<std::int64_t> lastInferenceAskAt_{kNeverAsked};
  std::atomic<bool> forceRequested_{false};
  std::atomic<bool> outcomeReported_{false};
  // A forced check asked for since the running probe started: set before the probe lock is
  // tried, taken by the run that holds the lock (or takes it next), which probes once more.
  std::atomic<bool> rerunRequested_{false};
  // A run of the probe has started and not yet released the probe lock.
  std::atomic<bool> probing_{false};
  // Counts the runs of the probe: a run's wait for its answer acts only on its own run.
  std::atomic<std::uint64_t> runs_{0};
  // The host answered since the retries last looked: they start again from the first wait.
  std::atomic<bool> reachedSinceRetry_{false};
};

}  // namespace vorla::runner
