// The code screen shared by both verifiers, over a flow that the test switches by hand and a
// virtual clock.
#include "shared/sharedviewmodel/verification/email_verification_shared_view_model.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/async/timer_clock.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::email_verification_test {
namespace {

using namespace std::chrono_literals;
using lumar::EmailOtpState;
using testing_support::Gate;

const char* kEmail = "ada@example.test";

// Fills in the base class's hooks with scripted answers. The counters are atomic because the hooks
// run on workers while the test reads them; the outcome and the gate are plain members and must be
// set before verify() is called.
class ScriptedVerifier final : public EmailVerificationSharedViewModel {
 public:
  explicit ScriptedVerifier(platform::Scope scope)
      : EmailVerificationSharedViewModel("scripted", "ScriptedVerifier",
                                         std::make_shared<lumar::NoOpAnalyticsService>(), std::move(scope)) {}
  // Has to happen in this destructor: running tasks call the overrides below and use this class's
  // members, which are gone by the time the base destructor runs.
  ~ScriptedVerifier() override { closeVerification(); }

  std::atomic<bool> active{true};
  std::optional<VerificationOutcome> verifyOutcome;
  // Null means that a code test returns without waiting.
  std::shared_ptr<Gate> verifyGate;
  std::atomic<int> verifyCalls{0}, verifyReturns{0}, resendCalls{0}, completions{0};
  // Stays at -1 until a completion has come, as virtual time starts no lower than zero.
  std::atomic<std::int64_t> completedAtMillis{-1};
  // Set by make() after construction. onVerificationCompleted reads it, so it must be in place
  // before a verification can complete.
  std::shared_ptr<platform::VirtualClock> clock;

 protected:
  bool isVerificationActive() override { return active.load(); }
  void onVerificationCompleted(const std::string&) override {
    // Stored before the counter rises, so whoever sees the new count also finds the time that
    // belongs to it.
    completedAtMillis = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now()).count();
    ++completions;
  }
  VerificationOutcome resendCode(const std::string&) override {
    ++resendCalls;
    return testing_support::ok();
  }
  VerificationOutcome verifyCode(const std::string&, const std::string&) override {
    ++verifyCalls;
    if (verifyGate) verifyGate->pass();
    ++verifyReturns;
    // Without a scripted outcome the code is accepted.
    return verifyOutcome.value_or(testing_support::ok());
  }
};

class EmailVerificationTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // The scope's waits run on the virtual clock, so countdowns and holds move only when a test
  // advances it.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  // Declared after the clock and the scope because make() uses both.
  std::unique_ptr<ScriptedVerifier> verifier = make();

  std::unique_ptr<ScriptedVerifier> make() {
    auto v = std::make_unique<ScriptedVerifier>(scope);
    v->clock = clock;
    return v;
  }
  void TearDown() override {
    // The verifier goes first, while the scope its tasks run in is still there.
    verifier.reset();
    scope.job()->cancelAndJoin();
  }

  EmailOtpState state() const { return verifier->uiState().value(); }
  template <class Pred>
  EmailOtpState awaitState(Pred pred) {
    return platform::withTimeout(10s, [&] { return verifier->uiState().waitUntil(pred); });
  }
  std::int64_t nowMillis() const { return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now()).count(); }
  // Moves the countdown by one second. The timer must be pending before the clock advances, or the
  // second would pass with nobody waiting for it. The closing wait lets the worker write the new
  // value, so that the next tick starts from the right number.
  void tick() {
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    auto before = state().resendSeconds;
    clock->advanceBy(1s);
    awaitState([&](const EmailOtpState& s) { return s.resendSeconds == before - 1; });
  }
  void countDownTo(int seconds) {
    while (state().resendSeconds > seconds) tick();
  }
};

TEST_F(EmailVerificationTest, TypedCodesKeepSixDigitsAndAShortCodeIsRefusedWithoutACall) {
  verifier->startVerification(kEmail);
  verifier->setCode("12a-3 4567");
  // The letters, dash and space are dropped, which leaves 1234567; the seventh digit is cut off.
  EXPECT_EQ(state().code, "123456");

  verifier->setCode("12345");
  verifier->verify();
  EXPECT_EQ(state().errorMessage, "Enter the 6-digit code from your email.");
  EXPECT_FALSE(state().isVerifying);
  EXPECT_EQ(verifier->verifyCalls.load(), 0);

  // Off the code step every action does nothing.
  verifier->active = false;
  verifier->setCode("654321");
  // The field keeps the code typed while the step was active.
  EXPECT_EQ(state().code, "12345");
}

TEST_F(EmailVerificationTest, ResendWaitsForTheCountdownThenRestartsItWithABanner) {
  verifier->startVerification(kEmail);
  EXPECT_EQ(state().resendSeconds, 60);
  countDownTo(30);
  // With 30 seconds left the call is ignored: nothing is sent and no busy state shows.
  verifier->resend();
  EXPECT_FALSE(state().isResending);
  EXPECT_EQ(verifier->resendCalls.load(), 0);

  countDownTo(0);
  verifier->resend();
  auto sent = awaitState([](const EmailOtpState& s) { return !s.isResending && s.showResendSuccess; });
  EXPECT_EQ(verifier->resendCalls.load(), 1);
  EXPECT_EQ(sent.resendSeconds, 60);

  // The banner's and the countdown's waits, then 3 s of virtual time.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  // One millisecond short of the banner's 3 s, so it must still be up; the next millisecond takes
  // it down.
  clock->advanceBy(2999ms);
  EXPECT_TRUE(state().showResendSuccess);
  clock->advanceBy(1ms);
  awaitState([](const EmailOtpState& s) { return !s.showResendSuccess; });
}

TEST_F(EmailVerificationTest, AFailureShowsItsOwnSentenceElseTheFallback) {
  struct Case {
    std::optional<std::string> message;
    std::string shown;
  };
  for (const auto& c : std::vector<Case>{
           {"That code is invalid or has expired. Request a new code and try again.",
            "That code is invalid or has expired. Request a new code and try again."},
           {std::nullopt, "That code couldn't be verified."},
       }) {
    verifier->verifyOutcome = testing_support::failed(c.message);
    verifier->startVerification(kEmail);
    verifier->setCode("123456");
    verifier->verify();
    // Waits for the error as well as the end of the test, because isVerifying is also false before
    // the test begins.
    auto s = awaitState([](const EmailOtpState& s) { return !s.isVerifying && s.errorMessage; });
    EXPECT_EQ(s.errorMessage, c.shown);
    EXPECT_FALSE(s.isVerified);
  }
}

TEST_F(EmailVerificationTest, TheNextStepWaitsForTheConfirmationAtMostOneAndAHalfSeconds) {
  for (bool confirmed : {true, false}) {
    verifier = make();
    verifier->startVerification(kEmail);
    countDownTo(0);  // no countdown wait left: the only timer is the hold's
    verifier->setCode("123456");
    verifier->verify();
    awaitState([](const EmailOtpState& s) { return s.isVerified; });
    // The hold's timer must be pending before the start time is read, since the elapsed times
    // below count from it.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    auto start = nowMillis();
    if (confirmed) {
      clock->advanceBy(200ms);
      EXPECT_EQ(verifier->completions.load(), 0);
      verifier->confirmationShown();
      // isVerified comes when the code is accepted, but isVerifying drops only after the
      // completion has run, so completedAtMillis can be read once both hold.
      awaitState([](const EmailOtpState& s) { return s.isVerified && !s.isVerifying; });
      // The confirmation ends the hold at 200 ms, without waiting for the full 1500.
      EXPECT_EQ(verifier->completedAtMillis.load() - start, 200);
    } else {
      clock->advanceBy(1499ms);
      EXPECT_EQ(verifier->completions.load(), 0);
      clock->advanceBy(1ms);
      awaitState([](const EmailOtpState& s) { return s.isVerified && !s.isVerifying; });
      EXPECT_EQ(verifier->completedAtMillis.load() - start, 1500);
      EXPECT_FALSE(state().errorMessage);  // the hold running out is no failure
    }
  }
}

TEST_F(EmailVerificationTest, AResetDuringATestDropsItsLateResult) {
  verifier->verifyGate = std::make_shared<Gate>();
  verifier->verifyOutcome = testing_support::failed("late");
  verifier->startVerification(kEmail);
  verifier->setCode("123456");
  verifier->verify();
  // Makes sure the worker is inside verifyCode, so the reset really falls during the test and not
  // before it.
  ASSERT_TRUE(verifier->verifyGate->awaitWaiter());
  verifier->reset();
  EXPECT_EQ(state(), EmailOtpState{});

  // A handle of its own on the state, because the verifier is destroyed before the last look.
  auto stream = verifier->uiState();
  verifier->verifyGate->open();
  verifier.reset();  // waits for the test to return and its job to end
  // The failure scripted as "late" came back after the reset and must not appear.
  EXPECT_EQ(stream.value(), EmailOtpState{});
}

}  // namespace
}  // namespace vorla::sharedviewmodel::email_verification_test
