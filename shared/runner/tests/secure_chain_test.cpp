#include "shared/runner/trust/secure_chain_repo.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::runner::secure_chain_test {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until `pred` holds for the stream's value.
template <class T, class Pred>
T awaitValue(const platform::StateStream<T>& stream, Pred pred) {
  return platform::withTimeout(10s, [&] { return stream.waitUntil(pred); });
}

class SecureChainTest : public ::testing::Test {
 protected:
  ~SecureChainTest() override {
    releaseProbe();  // a probe a failed row left held would keep the scope from ending
    scope.cancel();
    scope.join();
  }

  void build(bool online = true) {
    network = std::make_shared<inference::NetworkStatusRepo>(online, false);
    SecureChainRepo::Inputs in{
        network,
        [this] {
          probes.update([](int n) { return n + 1; });
          std::function<void()> answer;
          {
            std::unique_lock lock(gateMutex);
            gate.wait(lock, [this] { return !holdProbe; });
            answer = onProbe;
          }
          if (answer) answer();
        },
        keys.asStateStream().asFlow(),
        [this] { return clockMs.load(); },
        scope,
        [this] {
          std::optional<InferenceProof> proof;
          {
            std::lock_guard lock(proofMutex);
            proof = nextProof;
          }
          inferenceReads.update([](int n) { return n + 1; });
          return proof;
        },
        [] { return std::optional<HostReleaseProof>(HostReleaseProof{"v1", std::string(64, 'd'), 5, std::nullopt}); },
        [this](const std::string& line) {
          std::lock_guard lock(linesMutex);
          lines.push_back(line);
        },
        timingClock,
    };
    repo = std::make_unique<SecureChainRepo>(std::move(in));
  }
  // Online once the network follower has seen it: a refusal that follows is not met by the
  // follower's first look, which would check again.
  void onlineOnceFollowed() {
    build(false);
    network->update(true);
    awaitValue(repo->state(), [](const SecureChainState& s) { return s.online; });
  }
  // The device's keys ready, as the chain has heard.
  void keysReady() {
    keys.set(true);
    awaitValue(repo->state(), [](const SecureChainState& s) { return s.keysReady; });
  }
  // Verified by the host just now, after the last verification had grown old.
  void verifiedAfresh() {
    clockMs += SecureChainRepo::VERIFIED_REFRESH_MS;
    repo->verified();
    ASSERT_EQ(repo->state().value().status(), SecureChainStatus::SECURE);
  }
  // What each probe does once let through, from the next probe on (a probe under way keeps its own).
  void answerProbesWith(std::function<void()> answer) {
    std::lock_guard lock(gateMutex);
    onProbe = std::move(answer);
  }
  // Probes wait at the gate until releaseProbe.
  void holdProbes() {
    std::lock_guard lock(gateMutex);
    holdProbe = true;
  }
  void releaseProbe() {
    std::lock_guard lock(gateMutex);
    holdProbe = false;
    gate.notify_all();
  }
  // A forced check, once its probe has run and its run has ended.
  SecureChainState checkAndSettle() {
    const int before = probes.value();
    repo->check(true);
    awaitValue(probes.asStateStream(), [&](int n) { return n > before; });
    return settled();
  }
  SecureChainState settled() {
    return awaitValue(repo->state(), [](const SecureChainState& s) { return !s.checking; });
  }

  // The repository's own waits run on virtual time.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<platform::VirtualClock> timingClock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<inference::NetworkStatusRepo> network;
  platform::MutableStateStream<bool> keys{false};
  platform::MutableStateStream<int> probes{0};
  platform::MutableStateStream<int> inferenceReads{0};
  std::atomic<std::int64_t> clockMs{1'000'000};
  std::mutex proofMutex;
  std::optional<InferenceProof> nextProof;
  std::function<void()> onProbe;
  std::mutex gateMutex;
  std::condition_variable gate;
  bool holdProbe = false;
  std::mutex linesMutex;
  std::vector<std::string> lines;
  std::unique_ptr<SecureChainRepo> repo;
};

TEST_F(SecureChainTest, OfflineThenConnectingAndTheDefaultReport) {
  build(false);
  EXPECT_EQ(repo->state().value().status(), SecureChainStatus::OFFLINE);
  EXPECT_EQ(repo->state().value().headline(), SecureChainHeadline::OFFLINE);
  network->update(true);
  auto state = awaitValue(repo->state(), [](const SecureChainState& s) { return s.online; });
  EXPECT_EQ(state.status(), SecureChainStatus::CONNECTING);
  auto rows = repo->report();
  ASSERT_EQ(rows.size(), 10u);
  const std::vector<std::string> values = {"checking", "none", "never", "unknown", "unreported",
                                           "never",    "none", "unknown", "unknown"};
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i].second, values[i]) << rows[i].first;
  EXPECT_EQ(rows[9].second, "1970-01-01T00:16:40Z");
}

TEST_F(SecureChainTest, FreshVerificationSkipsUnforcedProbesAndRenewsEveryTenSeconds) {
  build();
  repo->verified();
  EXPECT_EQ(repo->state().value().verifiedAtEpochMilliseconds, 1'000'000);
  clockMs += 9'999;
  repo->verified();
  EXPECT_EQ(repo->state().value().verifiedAtEpochMilliseconds, 1'000'000);
  clockMs += 1;
  repo->verified();
  EXPECT_EQ(repo->state().value().verifiedAtEpochMilliseconds, 1'010'000);

  clockMs = 1'010'000 + 100'000;
  repo->check(false);
  EXPECT_EQ(probes.value(), 0);
  EXPECT_FALSE(repo->state().value().checking);

  answerProbesWith([this] { repo->verified(); });
  repo->check(true);
  awaitValue(probes.asStateStream(), [](int n) { return n == 1; });
  auto state = awaitValue(repo->state(), [](const SecureChainState& s) { return !s.checking && s.hostRelease; });
  EXPECT_EQ(state.hostRelease->tag, "v1");
}

TEST_F(SecureChainTest, AForcedCheckDuringAProbeRerunsItOnce) {
  build();
  holdProbes();
  repo->check(true);
  awaitValue(probes.asStateStream(), [](int n) { return n == 1; });
  repo->check(false);  // nothing: a probe is running
  repo->check(true);   // hands over to the running probe
  releaseProbe();
  awaitValue(probes.asStateStream(), [](int n) { return n == 2; });
  auto state = settled();
  EXPECT_EQ(probes.value(), 2);
  // Without any gateway outcome the probe ends unverified, without a failure stage.
  EXPECT_EQ(state.host, HostTrust::UNVERIFIED);
  EXPECT_EQ(state.failure, std::nullopt);
}

TEST_F(SecureChainTest, InferenceIsAskedAtBoundedIntervals) {
  build();
  // An unforced ask skips while an earlier read still holds its lock (it lets go just after
  // publishing), so a due ask is repeated until one gets through; reads that are not due
  // never happen however often they are asked.
  auto askUntilRead = [this](int reads, const std::function<void()>& ask) {
    bool read = false;
    for (int i = 0; i < 200 && !read; ++i) {
      ask();
      read = platform::withTimeoutOrNull(50ms, [&] {
               return inferenceReads.asStateStream().waitUntil([&](int n) { return n == reads; });
             }).has_value();
    }
    return read;
  };
  keysReady();
  EXPECT_TRUE(askUntilRead(1, [this] { repo->verified(); }));  // no proof held: asked at once
  {
    std::lock_guard lock(proofMutex);
    nextProof = InferenceProof{true, 7, 2, 3, std::string(64, 'e'), "r1"};
  }
  clockMs += 29'999;
  repo->check(false);  // fresh host: may ask, but the last ask is too recent
  EXPECT_EQ(inferenceReads.value(), 1);
  clockMs += 1;
  EXPECT_TRUE(askUntilRead(2, [this] { repo->check(false); }));
  awaitValue(repo->state(), [](const SecureChainState& s) { return s.inference.has_value(); });
  EXPECT_EQ(repo->state().value().status(), SecureChainStatus::SECURE);

  clockMs += 299'999;
  repo->verified();  // renews the host; a proof is held, so nothing is asked
  repo->check(false);
  EXPECT_EQ(inferenceReads.value(), 2);
  clockMs += 1;
  EXPECT_TRUE(askUntilRead(3, [this] { repo->check(false); }));  // the held proof is 300,000 ms old
  EXPECT_EQ(inferenceReads.value(), 3);
}

TEST_F(SecureChainTest, RefusalsNetworkStopsAndTheFollower) {
  onlineOnceFollowed();
  repo->refused("protocol", std::nullopt);
  EXPECT_EQ(repo->state().value().host, HostTrust::CHECKING);
  repo->refused("untrusted", "attestation");
  EXPECT_EQ(repo->state().value().headline(), SecureChainHeadline::UNVERIFIED);
  repo->refused("release_revoked", std::nullopt);
  EXPECT_EQ(repo->state().value().headline(), SecureChainHeadline::WITHDRAWN);
  EXPECT_TRUE(repo->state().value().blocksSend());

  repo->refused("untrusted", "dns");  // the library names no "dns" here; a scripted word
  EXPECT_EQ(repo->state().value().headline(), SecureChainHeadline::NETWORK_BLOCKED);
  repo->refused("untrusted", "tls_timeout");
  auto state = repo->state().value();
  EXPECT_TRUE(state.stoppedOnNetwork());
  EXPECT_EQ(state.status(), SecureChainStatus::UNREACHABLE);
  EXPECT_EQ(state.headline(), SecureChainHeadline::NETWORK_BLOCKED);

  // A new link while online repeats "online": the follower checks again, forced.
  answerProbesWith([this] { repo->verified(); });
  network->updateLink(inference::NetworkLink::WIFI);
  awaitValue(probes.asStateStream(), [](int n) { return n >= 1; });
  EXPECT_EQ(settled().host, HostTrust::VERIFIED);
}

// Once its scope has ended (its owner closed) the chain starts nothing: a check the person asks
// for, one asked with no fresh verification (the account's refresh, the chip coming into view)
// or a call left unanswered probes nothing, and leaves nothing to run on what is let go of.
TEST_F(SecureChainTest, OnceItsScopeHasEndedACheckStartsNothing) {
  struct Case {
    const char* name;
    std::function<void(SecureChainRepo&)> ask;
  };
  const std::vector<Case> cases = {
      {"a forced check", [](SecureChainRepo& r) { r.check(true); }},
      {"an unforced check", [](SecureChainRepo& r) { r.check(false); }},
      {"a call left unanswered", [](SecureChainRepo& r) { r.callUnanswered(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The chain's tasks run only when this thread runs them: the scope ends before any has.
    auto tasks = std::make_shared<platform::ManualDispatcher>();
    scope = platform::Scope::create(platform::Job::Kind::Supervisor, tasks, clock);
    build();
    const int before = probes.value();
    scope.cancel();
    scope.join();
    c.ask(*repo);
    tasks->drain();
    EXPECT_EQ(probes.value(), before);
    EXPECT_FALSE(repo->state().value().checking);
  }
}

// The probes run on the pool while the test waits on them and on the repository's own tasks.
using SecureChainThreads = SecureChainTest;

// A forced check asked while a probe runs has it probe once more, unless the scope is cancelled
// (its owner closing): the probe under way ends and nothing is probed again, whether the check
// came before the cancel or after it.
TEST_F(SecureChainThreads, AProbeRunningAsItsScopeIsCancelledIsNotRunAgain) {
  for (const bool askedBeforeTheCancel : {true, false}) {
    SCOPED_TRACE(askedBeforeTheCancel ? "asked before the cancel" : "asked after the cancel");
    scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    build();
    const int before = probes.value();
    holdProbes();
    repo->check(true);
    awaitValue(probes.asStateStream(), [&](int n) { return n == before + 1; });
    if (askedBeforeTheCancel) repo->check(true);
    scope.cancel();
    if (!askedBeforeTheCancel) repo->check(true);
    releaseProbe();
    platform::withTimeout(10s, [&] { scope.join(); });
    EXPECT_EQ(probes.value(), before + 1);
    EXPECT_FALSE(repo->state().value().checking);
  }
}

// What the host says to a probe held open, and the status it leaves.
struct HostAnswer {
  const char* name;
  std::function<void(SecureChainRepo&)> answer;
  SecureChainStatus after;
};

// A send that waits with no answer has the host asked at once: while that check runs the chip
// reads "Reconnecting…", not "Secure" from the verification before; then what the host said.
TEST_F(SecureChainThreads, ACallLeftUnansweredIsNotToldAsSecureWhileTheHostIsAsked) {
  const std::vector<HostAnswer> cases = {
      {"the host answers", [](SecureChainRepo& r) { r.verified(); }, SecureChainStatus::SECURE},
      {"the host's check times out", [](SecureChainRepo& r) { r.refused("untrusted", "timeout"); },
       SecureChainStatus::UNREACHABLE},
  };
  build();
  keysReady();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    verifiedAfresh();
    if (HasFatalFailure()) return;
    const int before = probes.value();
    holdProbes();
    answerProbesWith([this, &c] { c.answer(*repo); });
    repo->callUnanswered();
    awaitValue(probes.asStateStream(), [&](int n) { return n == before + 1; });
    // More calls left unanswered while the host is asked (a refresh's other requests, a
    // heartbeat) are answered by the same check.
    repo->callUnanswered();
    repo->callUnanswered();
    auto waiting = repo->state().value();
    EXPECT_EQ(waiting.status(), SecureChainStatus::RECONNECTING);
    EXPECT_EQ(waiting.headline(), SecureChainHeadline::RECONNECTING);
    releaseProbe();
    EXPECT_EQ(settled().status(), c.after);
    EXPECT_EQ(probes.value(), before + 1);
  }

  // A host already out of reach is left to its retries: nothing it shows is in doubt.
  ASSERT_EQ(repo->state().value().status(), SecureChainStatus::UNREACHABLE);
  const int before = probes.value();
  repo->callUnanswered();
  const auto left = repo->state().value();
  EXPECT_EQ(left.status(), SecureChainStatus::UNREACHABLE);
  EXPECT_FALSE(left.checking);
  EXPECT_EQ(probes.value(), before);
}

// A check of a verified host (the sheet's, a refresh's, "Check again") whose probe has had no answer
// for 3 s is in doubt as a call left unanswered is: the chip reads "Reconnecting…", no longer
// "Secure" from the verification before, until the probe ends; a probe answered within its wait
// never shows it.
TEST_F(SecureChainThreads, ACheckWhoseProbeGoesUnansweredIsNotToldAsSecure) {
  // The host out of reach comes last: its retries then wait on a clock that no longer moves.
  const std::vector<HostAnswer> cases = {
      {"the host answers late", [](SecureChainRepo& r) { r.verified(); }, SecureChainStatus::SECURE},
      {"the probe ends with no outcome", [](SecureChainRepo&) {}, SecureChainStatus::UNVERIFIED},
      {"the host's check times out", [](SecureChainRepo& r) { r.refused("untrusted", "timeout"); },
       SecureChainStatus::UNREACHABLE},
  };
  const auto wait = SecureChainRepo::ANSWER_WAIT;
  build();
  keysReady();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    verifiedAfresh();
    if (HasFatalFailure()) return;
    // Answered at once: nothing in doubt, also once its wait would have passed.
    answerProbesWith([this] { repo->verified(); });
    checkAndSettle();
    clock->advanceBy(wait);
    EXPECT_EQ(repo->state().value().status(), SecureChainStatus::SECURE);

    const int before = probes.value();
    holdProbes();
    answerProbesWith([this, &c] { c.answer(*repo); });
    repo->check(true);
    awaitValue(probes.asStateStream(), [&](int n) { return n == before + 1; });
    ASSERT_TRUE(clock->awaitTimerDueAt(clock->now() + wait));
    clock->advanceBy(wait - 1ms);
    EXPECT_EQ(repo->state().value().status(), SecureChainStatus::SECURE) << "a check just asked";
    clock->advanceBy(1ms);
    const auto waiting =
        awaitValue(repo->state(), [](const SecureChainState& s) { return s.status() != SecureChainStatus::SECURE; });
    EXPECT_EQ(waiting.status(), SecureChainStatus::RECONNECTING);
    EXPECT_EQ(waiting.headline(), SecureChainHeadline::RECONNECTING);
    releaseProbe();
    EXPECT_EQ(settled().status(), c.after);
    if (c.after == SecureChainStatus::UNVERIFIED) {
      // Back to a verified host for the next case.
      answerProbesWith([this] { repo->verified(); });
      checkAndSettle();
    }
  }
}

// While the host cannot be reached it is asked again by itself, after 5 s, then 10 s, 20 s…: the
// chip keeps "Can't connect" while these checks run, and reads "Secure" once one reaches the
// host; a later stop starts again from 5 s. A check the person asks for meanwhile shows.
TEST_F(SecureChainThreads, AHostOutOfReachIsAskedAgainByItselfAfterGrowingWaits) {
  // A first check reaches the host, after the network follower has looked; then it stops.
  onlineOnceFollowed();
  keysReady();
  const auto at = [this](std::chrono::milliseconds wait) { return clock->now() + wait; };
  answerProbesWith([this] { repo->verified(); });
  repo->check(true);
  ASSERT_EQ(awaitValue(repo->state(), [](const SecureChainState& s) { return s.isVerified() && !s.checking; })
                .status(),
            SecureChainStatus::SECURE);
  answerProbesWith([this] { repo->refused("untrusted", "connect"); });
  repo->refused("untrusted", "connect");
  ASSERT_EQ(repo->state().value().status(), SecureChainStatus::UNREACHABLE);

  ASSERT_TRUE(clock->awaitTimerDueAt(at(5s)));
  const int first = probes.value();
  clock->advanceBy(4'999ms);
  EXPECT_EQ(probes.value(), first);
  holdProbes();
  clock->advanceBy(1ms);
  awaitValue(probes.asStateStream(), [&](int n) { return n == first + 1; });
  EXPECT_EQ(repo->state().value().status(), SecureChainStatus::UNREACHABLE) << "a retry of its own shows nothing";
  EXPECT_TRUE(repo->state().value().checkRunning()) << "yet it runs";
  repo->check(true);  // the person's "Check again" meets the retry
  EXPECT_EQ(repo->state().value().status(), SecureChainStatus::RECONNECTING);
  releaseProbe();
  awaitValue(probes.asStateStream(), [&](int n) { return n == first + 2; });
  EXPECT_EQ(settled().status(), SecureChainStatus::UNREACHABLE);

  // Each next wait is armed once the check before it has ended.
  for (auto wait : {10s, 20s}) {
    SCOPED_TRACE(wait.count());
    const int before = probes.value();
    ASSERT_TRUE(clock->awaitTimerDueAt(at(wait)));
    EXPECT_EQ(repo->state().value().status(), SecureChainStatus::UNREACHABLE);
    clock->advanceBy(wait);
    awaitValue(probes.asStateStream(), [&](int n) { return n == before + 1; });
  }
  ASSERT_TRUE(clock->awaitTimerDueAt(at(40s)));
  EXPECT_EQ(repo->state().value().status(), SecureChainStatus::UNREACHABLE);
  answerProbesWith([this] { repo->verified(); });
  clock->advanceBy(40s);
  EXPECT_EQ(awaitValue(repo->state(), [](const SecureChainState& s) { return s.isVerified(); }).status(),
            SecureChainStatus::SECURE);

  settled();
  repo->refused("untrusted", "reset");
  EXPECT_TRUE(clock->awaitTimerDueAt(at(5s))) << "a new stop is asked again after the first wait";
}

TEST_F(SecureChainTest, SimulatedOfflineAndEachStageOncePerTrace) {
  network = nullptr;
  build();
  network->simulateOffline(true);
  auto state = awaitValue(repo->state(), [](const SecureChainState& s) { return !s.online; });
  EXPECT_EQ(state.status(), SecureChainStatus::OFFLINE);
  repo->refused("untrusted", "connect");
  EXPECT_EQ(repo->state().value().host, HostTrust::OFFLINE);
  EXPECT_EQ(repo->state().value().shownHost(), HostTrust::OFFLINE);

  repo->verified();
  repo->verified();
  repo->check(true);
  settled();
  std::lock_guard lock(linesMutex);
  std::map<std::string, std::multiset<std::string>> stagesByTrace;
  for (const auto& line : lines) {
    auto trace = line.substr(6, 36);
    auto stage = line.substr(line.find("stage=") + 6);
    stage = stage.substr(0, stage.find(' '));
    stagesByTrace[trace].insert(stage);
  }
  // The refusal while offline, the verifications after it (another outcome: a trace of its own)
  // and the forced check.
  EXPECT_EQ(stagesByTrace.size(), 3u);
  for (const auto& [trace, stages] : stagesByTrace) {
    for (const auto& stage : stages) EXPECT_EQ(stages.count(stage), 1u) << trace << " " << stage;
  }
}

TEST(SecureChainTimingTest, OneLinePerStageAndTraceAndANewTraceAfterAHostOutcome) {
  auto clock = std::make_shared<platform::VirtualClock>();
  std::vector<std::string> lines;
  SecureChainTiming timing([&](const std::string& line) { lines.push_back(line); }, clock);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" stage=CHAIN_CREATED elapsed_ms=0"), std::string::npos);
  const auto first = timing.current()->id;
  timing.beginCheck();
  timing.beginCheck();
  timing.recordHost(HostTrust::CHECKING);
  clock->advanceBy(1532ms);
  timing.record(SecureChainTiming::Stage::KEYS_READY);
  timing.record(SecureChainTiming::Stage::KEYS_READY);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "trace=" + first + " stage=KEYS_READY elapsed_ms=1532");
  timing.recordHost(HostTrust::VERIFIED);
  timing.beginCheck();
  EXPECT_NE(timing.current()->id, first);
  EXPECT_NE(lines.back().find(" stage=CHECK_STARTED elapsed_ms=0"), std::string::npos);
}

// Between checks the host's outcome may change (an exchange fails after the check verified the
// host, the host is reached again): each change is written, in a trace of its own.
TEST(SecureChainTimingTest, AChangeOfTheHostsOutcomeBetweenChecksIsWritten) {
  std::vector<std::string> lines;
  SecureChainTiming timing([&](const std::string& line) { lines.push_back(line); },
                           std::make_shared<platform::VirtualClock>());
  const auto stage = [&](std::size_t i) { return lines.at(i).substr(lines.at(i).find(" stage=") + 7); };
  const auto trace = [&](std::size_t i) { return lines.at(i).substr(6, 36); };
  timing.beginCheck();
  timing.recordHost(HostTrust::VERIFIED);
  timing.recordHost(HostTrust::VERIFIED);
  timing.recordHost(HostTrust::UNVERIFIED);
  timing.recordHost(HostTrust::UNVERIFIED);
  timing.recordHost(HostTrust::VERIFIED);
  timing.record(SecureChainTiming::Stage::STATUS_SECURE);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(stage(1), "CHECK_STARTED elapsed_ms=0");
  EXPECT_EQ(stage(2), "HOST_VERIFIED elapsed_ms=0");
  EXPECT_EQ(stage(3), "HOST_UNVERIFIED elapsed_ms=0");
  EXPECT_EQ(stage(4), "HOST_VERIFIED elapsed_ms=0");
  EXPECT_EQ(stage(5), "STATUS_SECURE elapsed_ms=0");
  EXPECT_EQ(trace(2), trace(1));
  EXPECT_NE(trace(3), trace(2));
  EXPECT_NE(trace(4), trace(3));
  EXPECT_EQ(trace(5), trace(4));
}

TEST(ReleaseProofsTest, LinksAndShortDigests) {
  HostReleaseProof untagged = HostReleaseProof::ofRelease(RunnerHostRelease{std::nullopt, "abc", 1, std::nullopt});
  EXPECT_EQ(untagged.validUntilEpochMilliseconds, std::nullopt);
  ASSERT_EQ(untagged.links().size(), 1u);
  EXPECT_EQ(untagged.links()[0].kind, ReleaseLinkKind::TRANSPARENCY_LOG);
  EXPECT_EQ(untagged.links()[0].url, std::string(ReleaseLinks::TRANSPARENCY_LOG_SEARCH) + "?hash=abc");
  HostReleaseProof tagged{"v2", "abc", 1, 2};
  EXPECT_EQ(tagged.links()[0].url, std::string(ReleaseLinks::CODE_HOSTING_ORIGIN) + "/" +
                                       std::string(ReleaseLinks::HOST_REPOSITORY) + "/releases/tag/v2");
  const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  EXPECT_EQ(ReleaseLinks::shortDigest(digest), "01234567\u2026abcdef");
  EXPECT_EQ(ReleaseLinks::shortDigest(""), "\u2026");
  EXPECT_EQ(ReleaseLinks::shortDigest("abc"), "abc\u2026abc");

  RunnerRouterReport report{"d", "t", 4, 9};
  auto other = readInferenceProof([&] { return std::optional(report); },
                                  [](const RunnerRouterReport&) {
                                    return std::optional(RunnerRouterCheck{RunnerRouterVerdict::OTHER_REPOSITORY, 5});
                                  });
  EXPECT_EQ(other, (InferenceProof{false, 9, 4, 5, "d", "t"}));
  EXPECT_EQ(readInferenceProof([&] { return std::optional(report); },
                               [](const RunnerRouterReport&) { return std::optional<RunnerRouterCheck>(); }),
            std::nullopt);
}

}  // namespace
}  // namespace vorla::runner::secure_chain_test
