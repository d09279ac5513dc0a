/*
 * Drives an EmailOtpController through fake collaborators and checks the state it publishes. The
 * fixture's make() wires lambdas that record calls, wait on optional gates and throw optional
 * failures, so a test sets those fields first and then calls start(), verify() or resend().
 * Results come from jobs, so tests wait for a matching state with awaitState() and read state()
 * directly only where the answer is immediate. The countdown runs on a virtual clock that moves
 * only when a test advances it. One test leaves the fixture and lets a second thread reset the
 * controller while the first one starts and verifies.
 */
#include "shared/lumar/auth/email_otp_controller.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace lumar::email_otp_controller_test {
namespace {

using namespace std::chrono_literals;

const char* kEmail = "ada@example.test";

// A gate the fake operations wait on; open() lets them through.
struct Gate {
  // The stream keeps its value, so a release() that comes before await() still lets the waiter
  // through. Nothing sets it back to false: a second round needs a new Gate.
  platform::MutableStateStream<bool> open{false};
  void release() { open.set(true); }
  void await() const { open.waitUntil([](bool v) { return v; }); }
};

class EmailOtpControllerTest : public ::testing::Test {
 protected:
  // The countdown and the banner wait on this clock, so a 60 s cooldown costs no real minute.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Takes clock as an argument and so must stay declared after it: members are initialised in
  // declaration order.
  platform::Scope parent = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);

  // Guards verifyCalls and resendCalls, which the fakes append to from the controller's jobs while
  // the test thread reads them.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> verifyCalls;
  std::vector<std::string> resendCalls;
  std::atomic<int> completions{0};
  // What the fakes do: fail with this message when set, and wait on the gate when asked.
  std::optional<std::string> verifyFailure, resendFailure, completeFailure;
  // A null gate means no waiting. The fakes read these pointers without a lock, so set them before
  // the call that starts the job.
  std::shared_ptr<Gate> verifyGate, completeGate;
  // Read through the isActive lambda at each question, so a test can turn the owner inactive in
  // the middle of a check.
  std::atomic<bool> active{true};
  // The completion callback destroys the controller (which must be refused).
  std::atomic<bool> destroyOnCompletion{false};

  // Declared last, so it is destroyed before the fields its collaborators reach through the
  // captured this.
  std::unique_ptr<EmailOtpController> controller;

  void SetUp() override { make(); }
  void TearDown() override {
    // The controller goes first, while its parent scope still runs; the join then makes sure no
    // job outlives the fixture's fields.
    controller.reset();
    parent.job()->cancelAndJoin();
  }

  void make() {
    controller = std::make_unique<EmailOtpController>(EmailOtpController::Collaborators{
        .parent = parent,
        .verifyCode =
            [this](const std::string& email, const std::string& code) {
              {
                // Held for the append alone. Waiting at the gate happens outside the lock, so a
                // test can still read the calls while a check is parked there.
                std::lock_guard lock(mutex);
                verifyCalls.emplace_back(email, code);
              }
              // The call is already recorded here, so a check that is refused below still shows up
              // in verifyCalls.
              if (verifyGate) verifyGate->await();
              if (verifyFailure) throw platform::Error(*verifyFailure);
            },
        .resendCode =
            [this](const std::string& email) {
              {
                std::lock_guard lock(mutex);
                resendCalls.push_back(email);
              }
              if (resendFailure) throw platform::Error(*resendFailure);
            },
        .onCompleted =
            [this](const std::shared_ptr<const EmailOtpAttempt>& attempt) {
              EXPECT_EQ(attempt->email(), kEmail);
              if (completeGate) completeGate->await();
              // Counted before the failure is thrown, so a completion that throws counts as well.
              ++completions;
              if (destroyOnCompletion) controller.reset();
              if (completeFailure) throw platform::Error(*completeFailure);
            },
        .isActive = [this] { return active.load(); },
        .config = EmailOtpConfig(6, 60, 3000),
        .messages = EmailOtpMessages{"Enter the 6-digit code from your email."},
        .normalizeCode = EmailOtpController::NormalizeCode{},
        .isCodeValid = EmailOtpController::IsCodeValid{},
        .errorMessage = [](EmailOtpOperation operation, const std::exception_ptr&) -> std::optional<std::string> {
          // Names the operation and ignores the exception: a resend failing with "offline" shows
          // "failed: RESEND". Tests can thus tell which step reported the failure.
          return std::string("failed: ") + boost::describe::enum_to_string(operation, "?");
        }});
  }

  // Returns the very state that matched. Assertions use this snapshot because a later read could
  // already see the next change. The timeout turns a state that never comes into a failure instead
  // of a hang.
  template <class Pred>
  EmailOtpState awaitState(Pred pred) {
    return platform::withTimeout(10s, [&] { return controller->state().waitUntil(pred); });
  }
  EmailOtpState state() const { return controller->state().value(); }

  // Lets the countdown take one step (its wait must be pending first).
  void tick() {
    // Advancing moves only waits that are already registered. If the second passed before the
    // countdown began its wait, the step would not come and the wait below would run into its
    // timeout.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    auto before = state().resendSeconds;
    clock->advanceBy(1s);
    // Blocks until the step is published, so a loop around tick() reads the new value: from 60,
    // one call returns at 59.
    awaitState([&](const EmailOtpState& s) { return s.resendSeconds == before - 1; });
  }

  void countDownToZero() {
    while (state().resendSeconds > 0) tick();
  }
};

TEST(EmailOtpConfigTest, RefusesBadSettings) {
  // Each row breaks one setting and keeps the other two valid: length 0, cooldown -1, banner -1.
  for (auto [length, cooldown, banner] : std::vector<std::tuple<int, int, long>>{{0, 60, 3000}, {6, -1, 3000}, {6, 60, -1}}) {
    try {
      EmailOtpConfig(length, cooldown, banner);
      ADD_FAILURE() << length << " " << cooldown << " " << banner;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Failed requirement.");
    }
  }
  // Zero is allowed for the cooldown and the banner, though not for the length. The threaded test
  // below depends on it.
  EXPECT_NO_THROW(EmailOtpConfig(6, 0, 0));
}

TEST(EmailOtpCodeTest, DefaultsKeepTheFirstDigitsOnly) {
  // The digits are 12345678; the cut at six leaves 123456.
  EXPECT_EQ(EmailOtpController::defaultNormalizeCode("12-3 4a5678", 6), "123456");
  // Arabic-Indic digits are dropped like letters. Only the ASCII 1 and 2 remain, and a short
  // result is not padded.
  EXPECT_EQ(EmailOtpController::defaultNormalizeCode("١٢٣ 12", 6), "12");
  EXPECT_TRUE(EmailOtpController::defaultIsCodeValid("123456", 6));
  EXPECT_FALSE(EmailOtpController::defaultIsCodeValid("12345", 6));
  EXPECT_FALSE(EmailOtpController::defaultIsCodeValid("12345a", 6));
}

TEST_F(EmailOtpControllerTest, ALinkedCodeIsNormalisedAndShowsManualEntry) {
  // Eight digits once the spaces are gone, cut to the configured six. A code passed to start()
  // also turns manual entry on.
  controller->start(kEmail, "12 34 56 78");
  auto s = state();
  EXPECT_EQ(s.email, kEmail);
  EXPECT_EQ(s.code, "123456");
  EXPECT_TRUE(s.showManualEntry);
  EXPECT_EQ(s.resendSeconds, 60);

  // A second start() replaces the whole entry: without a code, the old digits and the manual entry
  // flag both go.
  controller->start(kEmail);
  EXPECT_EQ(state().code, "");
  EXPECT_FALSE(state().showManualEntry);
  controller->setCode("98-7 6x5432");
  EXPECT_EQ(state().code, "987654");
}

TEST_F(EmailOtpControllerTest, TheCountdownRunsInSecondsAndResendWaitsForZero) {
  controller->start(kEmail);
  std::vector<int> seen{state().resendSeconds};
  while (state().resendSeconds > 0) {
    // Halfway through the cooldown a resend must be ignored; the empty resendCalls after the loop
    // confirms that the backend was not asked.
    if (seen.back() == 30) {
      controller->resend();
      EXPECT_FALSE(state().isResending);
    }
    tick();
    seen.push_back(state().resendSeconds);
  }
  // The starting value plus 60 ticks: seen[0] is 60 and seen[60] is 0, with no second skipped or
  // repeated.
  ASSERT_EQ(seen.size(), 61u);
  for (int i = 0; i <= 60; ++i) EXPECT_EQ(seen[i], 60 - i);
  {
    // The block releases the mutex before the next resend(), whose fake needs it to record the
    // call.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(resendCalls.empty());
  }

  // A partial code, there to show that a successful resend clears it.
  controller->setCode("123");
  controller->resend();
  auto after = awaitState([](const EmailOtpState& s) { return !s.isResending && s.showResendSuccess; });
  EXPECT_EQ(after.code, "");
  EXPECT_EQ(after.resendSeconds, 60);
  EXPECT_FALSE(after.showManualEntry);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(resendCalls, std::vector<std::string>{kEmail});
  }
  // The banner goes after 3 s while the new countdown runs.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  clock->advanceBy(3s);
  auto dismissed = awaitState([](const EmailOtpState& s) { return !s.showResendSuccess; });
  // Three seconds allow at most three steps, 60 - 3 = 57. It is a lower bound because the test
  // waits for the banner, not for the countdown to catch up.
  EXPECT_GE(dismissed.resendSeconds, 57);
}

TEST_F(EmailOtpControllerTest, AFailedResendShowsItsMessage) {
  resendFailure = "offline";
  controller->start(kEmail);
  // Above zero the resend would be ignored and the failure never reached.
  countDownToZero();
  controller->resend();
  auto s = awaitState([](const EmailOtpState& s) { return !s.isResending && s.errorMessage; });
  EXPECT_EQ(s.errorMessage, "failed: RESEND");
  // A failed resend starts no new cooldown, so the user can ask again at once.
  EXPECT_EQ(s.resendSeconds, 0);
}

TEST_F(EmailOtpControllerTest, AnIncompleteCodeIsRefusedWithoutACall) {
  controller->start(kEmail);
  // Five of six digits. verify() refuses before any job starts, so the state can be read straight
  // away, and the text comes from the messages, not from the errorMessage callback.
  controller->setCode("12345");
  controller->verify();
  EXPECT_EQ(state().errorMessage, "Enter the 6-digit code from your email.");
  EXPECT_FALSE(state().isVerifying);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(verifyCalls.empty());
}

TEST_F(EmailOtpControllerTest, ARefusedCodeStaysWithTheVerifyMessage) {
  verifyFailure = "Token has expired";
  controller->start(kEmail);
  controller->setCode("123456");
  controller->verify();
  auto s = awaitState([](const EmailOtpState& s) { return !s.isVerifying && s.errorMessage; });
  EXPECT_EQ(s.errorMessage, "failed: VERIFY");
  EXPECT_EQ(s.code, "123456");
  EXPECT_FALSE(s.isVerified);
  EXPECT_EQ(s.attempt, nullptr);
  // The user may edit and try again.
  controller->setCode("654321");
  EXPECT_EQ(state().code, "654321");
  // Editing the code clears the old message, and it does not send a check by itself: verifyCalls
  // keeps its single entry.
  EXPECT_EQ(state().errorMessage, std::nullopt);
  std::lock_guard lock(mutex);
  EXPECT_EQ(verifyCalls, (std::vector<std::pair<std::string, std::string>>{{kEmail, "123456"}}));
}

TEST_F(EmailOtpControllerTest, AnAcceptedCodeShowsVerifyingThenVerified) {
  for (bool completionFails : {false, true}) {
    SCOPED_TRACE(completionFails);
    if (completionFails) completeFailure = "next step broke";
    // Holds onCompleted open so the state between acceptance and completion can be looked at. The
    // second round also shows that start() works on a controller that has already verified.
    completeGate = std::make_shared<Gate>();
    controller->start(kEmail, "123456");
    controller->verify();
    // isVerified is published before the completion callback returns, while isVerifying stays true
    // until it has finished.
    auto during = awaitState([](const EmailOtpState& s) { return s.isVerified; });
    EXPECT_TRUE(during.isVerifying);
    EXPECT_EQ(during.attempt, nullptr);
    EXPECT_EQ(during.errorMessage, std::nullopt);
    // Blocked while verified.
    controller->setCode("111111");
    controller->resend();
    EXPECT_EQ(state().code, "123456");

    completeGate->release();
    auto after = awaitState([](const EmailOtpState& s) { return !s.isVerifying; });
    EXPECT_TRUE(after.isVerified);
    // A completion that throws does not take the verification back; it only adds the COMPLETE
    // message.
    EXPECT_EQ(after.errorMessage, completionFails ? std::optional<std::string>("failed: COMPLETE") : std::nullopt);
  }
  EXPECT_EQ(completions.load(), 2);
}

TEST_F(EmailOtpControllerTest, ResetDuringACheckIgnoresItsOutcome) {
  verifyGate = std::make_shared<Gate>();
  platform::MutableStateStream<bool> entered{false};
  platform::MutableStateStream<bool> returned{false};
  // The backend accepts the code after the reset: its answer must change nothing.
  controller = nullptr;
  // Built anew because this backend must report when it was entered and when it returned. Its
  // lambdas hold references to locals, so the controller has to be gone before the test function
  // ends.
  controller = std::make_unique<EmailOtpController>(EmailOtpController::Collaborators{
      .parent = parent,
      .verifyCode =
          [&](const std::string&, const std::string&) {
            entered.set(true);
            // Keeps the wait going although the reset drops the check, so that the backend really
            // answers late.
            platform::withNonCancellable([&] { verifyGate->await(); });
            returned.set(true);
          },
      .resendCode = [](const std::string&) {},
      .onCompleted = [&](const std::shared_ptr<const EmailOtpAttempt>&) { ++completions; },
      .isActive = [] { return true; },
      .config = EmailOtpConfig(6, 60, 3000),
      .messages = EmailOtpMessages{"invalid"}});
  controller->start(kEmail, "123456");
  controller->verify();
  auto attempt = awaitState([](const EmailOtpState& s) { return s.attempt != nullptr; }).attempt;
  // Makes sure the reset lands in the middle of the check and not before it has begun.
  platform::withTimeout(10s, [&] { entered.waitUntil([](bool v) { return v; }); });
  controller->reset();
  EXPECT_EQ(state(), EmailOtpState{});
  // The attempt kept from before the reset is no longer the current one, so it cannot complete
  // anything.
  EXPECT_FALSE(controller->complete(attempt));
  verifyGate->release();
  platform::withTimeout(10s, [&] { returned.waitUntil([](bool v) { return v; }); });
  // Read completions only after this: once the job has been joined, no late callback can still
  // raise the count.
  controller = nullptr;  // joins the check
  EXPECT_EQ(completions.load(), 0);
}

TEST_F(EmailOtpControllerTest, AnInactiveOwnerGetsNoResults) {
  verifyFailure = "refused";
  verifyGate = std::make_shared<Gate>();
  controller->start(kEmail, "123456");
  controller->verify();
  awaitState([](const EmailOtpState& s) { return s.isVerifying; });
  // Switched while the check is parked at the gate, so the refusal arrives for an owner that is
  // already inactive. isVerifying is still cleared, but no message is shown.
  active = false;
  verifyGate->release();
  auto s = awaitState([](const EmailOtpState& s) { return !s.isVerifying; });
  EXPECT_EQ(s.errorMessage, std::nullopt);
  EXPECT_EQ(s.attempt, nullptr);
}

TEST_F(EmailOtpControllerTest, ClosedControllersRefuseStartButStillReset) {
  EXPECT_THROW(controller->start("  "), std::invalid_argument);
  controller->start(kEmail, "123");
  controller->close();
  EXPECT_EQ(state(), EmailOtpState{});
  try {
    controller->start(kEmail);
    ADD_FAILURE() << "a closed controller started";
  } catch (const std::logic_error& e) {
    // std::invalid_argument is a std::logic_error too, so the text shows that the closed check was
    // the one that refused.
    EXPECT_STREQ(e.what(), "The OTP controller is closed");
  }
  // Closed comes before blank.
  EXPECT_THROW(controller->start(""), std::logic_error);
  controller->setCode("123456");
  controller->reset();
  EXPECT_EQ(state(), EmailOtpState{});
  // The email matches, but the controller never issued this attempt.
  EXPECT_FALSE(controller->complete(std::make_shared<const EmailOtpAttempt>(kEmail)));
}

TEST_F(EmailOtpControllerTest, AttemptsCompareByIdentityAndStatesPrintTheirFields) {
  auto a = std::make_shared<const EmailOtpAttempt>(kEmail);
  auto b = std::make_shared<const EmailOtpAttempt>(kEmail);
  EmailOtpState x, y;
  x.attempt = a;
  y.attempt = b;
  // Both attempts hold the same email; the states differ because the pointers do.
  EXPECT_NE(x, y);
  y.attempt = a;
  EXPECT_EQ(x, y);
  EXPECT_EQ(platform::toText(EmailOtpState{}),
            "EmailOtpState(email=, code=, isVerifying=false, isResending=false, isVerified=false, resendSeconds=0, "
            "errorMessage=null, showManualEntry=false, showResendSuccess=false, attempt=null)");
}

// Jobs finishing while other threads start, verify and reset: the sanitizer passes watch it.
TEST(EmailOtpControllerThreads, JobsRaceResetsSafely) {
  auto scope = platform::Scope::create();
  // Lives outside the block because the controller's jobs increment it until the controller is
  // destroyed.
  std::atomic<int> verified{0};
  {
    EmailOtpController controller(EmailOtpController::Collaborators{
        .parent = scope,
        .verifyCode = [](const std::string&, const std::string&) {},
        .resendCode = [](const std::string&) {},
        .onCompleted = [&](const std::shared_ptr<const EmailOtpAttempt>&) { ++verified; },
        .isActive = [] { return true; },
        .config = EmailOtpConfig(6, 0, 0),
        .messages = EmailOtpMessages{"invalid"}});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::atomic<bool> stop{false};
    std::thread resetter([&] {
      for (int i = 0; i < 2000 && !stop; ++i) controller.reset();
    });
    // Bounded by rounds and by time, so a slow instrumented run ends too.
    for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
      controller.start(kEmail, "123456");
      controller.verify();
      controller.resend();
      controller.setCode("654321");
    }
    stop = true;
    // The thread uses the controller by reference and must end before the block destroys it.
    resetter.join();
    auto s = controller.state().value();
    // A running check has an attempt, and an accepted one has isVerified set. Verifying with
    // neither would mean that a reset and a job had mixed their updates.
    EXPECT_FALSE(s.isVerifying && s.attempt == nullptr && !s.isVerified);
  }
  scope.job()->cancelAndJoin();
}

}  // namespace
}  // namespace lumar::email_otp_controller_test

namespace lumar::email_otp_controller_test {
namespace {

using EmailOtpControllerDeathTest = EmailOtpControllerTest;

// Its completion callback is one of its jobs: destroying the controller there would leave the
// job running in freed memory.
TEST_F(EmailOtpControllerDeathTest, DestroyingTheControllerFromItsOwnJobIsRefused) {
  // This style starts the test program afresh for the child process instead of going on from a
  // fork, which matters because the fixture may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        destroyOnCompletion = true;
        controller->start(kEmail, "123456");
        controller->verify();
        // Bounded: the process ends long before.
        std::promise<void> never;
        never.get_future().wait_for(10s);
      },
      "An EmailOtpController cannot be destroyed from one of its own jobs");
}

}  // namespace
}  // namespace lumar::email_otp_controller_test
