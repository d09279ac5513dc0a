/*
 * Tests the sign-out that follows an inactive verdict for the open account: the account is
 * reloaded, and the sign-out happens only if the reload reports the removal and the account is
 * still open. Verdicts are set by hand, reload answers come from a queue, and every reload and
 * sign-out is logged with the virtual second at which it ran. The work runs on pool threads, so a
 * test waits for log lines and moves the clock only once a pause is pending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/account/status/inactive_device_sign_out.hpp"

namespace vorla::account::inactive_device_sign_out_test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Verdicts a test sets by hand; nothing else is used by the sign-out.
class SetVerdicts final : public IAccountStatusRepo {
 public:
  platform::StateStream<DeviceVerdicts> verdicts() const override { return state.asStateStream(); }
  void confirmActive(const std::string&, const ExpectedDevice&, std::chrono::nanoseconds) override {}
  void failed(const std::string&, const std::optional<std::string>&) override {}
  void forget(const std::string&) override {}
  void forgetAll() override {}
  platform::OrderedJson read(const std::string&) override { return {}; }
  void refreshIfStale(const std::string&) override {}
  void requireFresh(const std::string&, const ExpectedDevice&) override {}

  platform::MutableStateStream<DeviceVerdicts> state{DeviceVerdicts{}};
};

// What a scripted reload does: FAIL throws, KEPT returns false and REMOVED returns true.
// REMOVED_AND_SWITCH also returns true, but opens the account "other" first.
enum class Answer { FAIL, REMOVED, KEPT, REMOVED_AND_SWITCH };

class InactiveDeviceSignOutThreads : public ::testing::Test {
 protected:
  InactiveDeviceSignOutThreads() {
    signOut = std::make_unique<InactiveDeviceSignOut>(
        status, [this] { return open(); },
        [this](const std::string& account) {
          Answer answer;
          {
            // Held only to take the answer: open() and add() below lock the same mutex, which
            // cannot be locked twice by one thread.
            std::lock_guard lock(mutex);
            // An empty queue answers KEPT, so an unexpected reload ends without a retry but still
            // shows in the log.
            answer = answers.empty() ? Answer::KEPT : answers.front();
            if (!answers.empty()) answers.pop_front();
          }
          std::string line = "reload " + account + "@" + std::to_string(clock->now() / 1s) +
                             " open=" + open().value_or("none") + " verdict=" + describe(account);
          // The switch is made before the line shows, so a test that waits for the line sees it.
          if (answer == Answer::REMOVED_AND_SWITCH) setOpen("other");
          add(std::move(line));
          // Thrown after the line is written, so failed reloads are counted in the log too.
          if (answer == Answer::FAIL) throw std::runtime_error("setup offline");
          return answer == Answer::REMOVED || answer == Answer::REMOVED_AND_SWITCH;
        },
        [this] { add("signOut@" + std::to_string(clock->now() / 1s)); }, scope);
  }
  // The sign-out is ended first because its callbacks use the queue, the log and the clock of this
  // fixture.
  ~InactiveDeviceSignOutThreads() override {
    signOut.reset();
    scope.cancel();
  }

  std::optional<std::string> open() {
    std::lock_guard lock(mutex);
    return openAccount;
  }
  void setOpen(std::optional<std::string> account) {
    std::lock_guard lock(mutex);
    openAccount = std::move(account);
  }
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
    changed.notify_all();
  }
  bool awaitLines(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return lines.size() >= count; });
  }
  Lines log() {
    std::lock_guard lock(mutex);
    return lines;
  }
  // Shows the verdict in force at the moment of the reload: the reason if inactive, "active", or
  // "none" if the account has no entry.
  std::string describe(const std::string& account) {
    auto map = status->state.value();
    auto it = map.find(account);
    if (it == map.end()) return "none";
    if (const auto* inactive = std::get_if<device_verdict::Inactive>(&it->second.value)) return inactive->reason;
    return "active";
  }
  // Replaces this account's entry and leaves the verdicts of other accounts in the map, as the
  // tests with two accounts need.
  void setInactive(const std::string& account, const std::string& reason) {
    status->state.update([&](DeviceVerdicts map) {
      map.insert_or_assign(account, DeviceVerdict{device_verdict::Inactive{account, reason, mark()}});
      return map;
    });
  }
  void setActive(const std::string& account) {
    status->state.update([&](DeviceVerdicts map) {
      map.insert_or_assign(account, DeviceVerdict{device_verdict::Active{account, "s", {"k", "p", "ps"}, mark()}});
      return map;
    });
  }
  platform::TimeMark mark() const { return platform::TimeMark::markNow(clock); }
  void stopDuringPause(const std::function<void()>& change, const std::string& next);
  // Waits until the sign-out is in a pause, then lets it end.
  void pass(std::chrono::seconds pause) {
    // If the clock moved before the pause had begun, the pause would be counted from the later
    // time and the next reload would not come.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(pause);
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<SetVerdicts> status = std::make_shared<SetVerdicts>();
  std::mutex mutex;
  std::condition_variable changed;
  Lines lines;
  std::deque<Answer> answers;
  std::optional<std::string> openAccount = "acc";
  std::unique_ptr<InactiveDeviceSignOut> signOut;
};

// Failures are followed by pauses of 2 and 8 seconds, which puts the reloads at 0, 2 and 10. The
// third confirms the removal, so the sign-out follows within the same second and two lines arrive
// after the last pause.
TEST_F(InactiveDeviceSignOutThreads, FailedReloadsAreRetriedUntilTheRemovalIsConfirmed) {
  answers = {Answer::FAIL, Answer::FAIL, Answer::REMOVED};
  setInactive("acc", "device_unavailable");
  ASSERT_TRUE(awaitLines(1));
  pass(2s);
  ASSERT_TRUE(awaitLines(2));
  pass(8s);
  ASSERT_TRUE(awaitLines(4));
  EXPECT_EQ(log(), (Lines{"reload acc@0 open=acc verdict=device_unavailable", "reload acc@2 open=acc verdict=device_unavailable",
                          "reload acc@10 open=acc verdict=device_unavailable", "signOut@10"}));
}

// The pauses are 2, 8 and 30 seconds, so the reloads run at 0, 2, 10 and 40. After the fourth
// failure there is neither another retry nor a sign-out.
TEST_F(InactiveDeviceSignOutThreads, FourFailuresEndTheConfirmationSilently) {
  answers = {Answer::FAIL, Answer::FAIL, Answer::FAIL, Answer::FAIL, Answer::KEPT};
  setInactive("acc", "device_unavailable");
  ASSERT_TRUE(awaitLines(1));
  pass(2s);
  ASSERT_TRUE(awaitLines(2));
  pass(8s);
  ASSERT_TRUE(awaitLines(3));
  pass(30s);
  ASSERT_TRUE(awaitLines(4));
  // Only a new verdict starts again, and it is served after the old one ended.
  clock->advanceBy(1s);
  setInactive("acc", "device_not_trusted");
  ASSERT_TRUE(awaitLines(5));
  EXPECT_EQ(log(), (Lines{"reload acc@0 open=acc verdict=device_unavailable", "reload acc@2 open=acc verdict=device_unavailable",
                          "reload acc@10 open=acc verdict=device_unavailable", "reload acc@40 open=acc verdict=device_unavailable",
                          "reload acc@41 open=acc verdict=device_not_trusted"}));
}

// Changes something during the first pause, then sets an inactive verdict for the account open
// afterwards: its reload must come next, with no retry of the first verdict before it.
void InactiveDeviceSignOutThreads::stopDuringPause(const std::function<void()>& change, const std::string& next) {
  answers = {Answer::FAIL, Answer::KEPT};
  setInactive("acc", "device_unavailable");
  ASSERT_TRUE(awaitLines(1));
  // The change has to fall inside the pause, so the pause must have begun before it is made.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  change();
  // Goes to the end of the first pause: a retry that had survived the change would now run and
  // take the place of the expected second line.
  clock->advanceBy(2s);
  // With the account unchanged, a new verdict is needed to get a second line at all. After a
  // switch, the change has already set one for the account now open.
  if (open() == "acc") setInactive("acc", "revoked");
  ASSERT_TRUE(awaitLines(2));
  EXPECT_EQ(log(), (Lines{"reload acc@0 open=acc verdict=device_unavailable", next}));
}

// The account is opened before its verdict is set, since a verdict for an account that is not open
// starts nothing.
TEST_F(InactiveDeviceSignOutThreads, AnAccountSwitchDuringAPauseStopsTheConfirmation) {
  stopDuringPause([this] {
    setOpen("other");
    setInactive("other", "revoked");
  }, "reload other@2 open=other verdict=revoked");
}

// The active verdict ends the confirmation, although the same account stays open. The reload at
// second 2 belongs to the later "revoked" verdict, as its text shows.
TEST_F(InactiveDeviceSignOutThreads, AnActiveReReadDuringAPauseStopsTheConfirmation) {
  stopDuringPause([this] { setActive("acc"); }, "reload acc@2 open=acc verdict=revoked");
}

// The first reload answers KEPT, which ends the matter. The second confirms a removal, but by then
// "other" is open, so nobody is signed out. The last verdict, for "other", gives a later line to
// wait for, and a wrong sign-out would stand before it.
TEST_F(InactiveDeviceSignOutThreads, NoSignOutWhenNotRemovedOrNoLongerOpen) {
  // Not removed: no retry; another account's verdict (not open) triggers nothing.
  answers = {Answer::KEPT, Answer::REMOVED_AND_SWITCH, Answer::KEPT};
  setInactive("acc", "device_unavailable");
  ASSERT_TRUE(awaitLines(1));
  // Had this verdict caused a reload, it would have used up the queued REMOVED_AND_SWITCH answer
  // and left a line for "elsewhere".
  setInactive("elsewhere", "revoked");
  // Removed, but the open account changes between the reload and the sign-out check.
  setInactive("acc", "device_not_trusted");
  ASSERT_TRUE(awaitLines(2));
  setInactive("other", "revoked");
  ASSERT_TRUE(awaitLines(3));
  // The second line still says open=acc because its text is put together before the switch.
  EXPECT_EQ(log(), (Lines{"reload acc@0 open=acc verdict=device_unavailable",
                          "reload acc@0 open=acc verdict=device_not_trusted", "reload other@0 open=other verdict=revoked"}));
}

}  // namespace
}  // namespace vorla::account::inactive_device_sign_out_test
