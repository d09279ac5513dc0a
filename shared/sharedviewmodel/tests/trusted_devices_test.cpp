// The devices page over a scripted devices repository: one operation or refresh at a time, the
// generation guard, the toasts, the failure texts and the single-flight PIN and change loads.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include "shared/family/devices/trusted_devices.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/access_change_fakes.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::trusted_devices_test {
namespace {

using family::DevicesRefresh;
using family::DevicesSnapshot;
using testing_support::eventually;
using testing_support::FakeAuthRepo;
using testing_support::Gate;
using trusted_devices::Content;
using trusted_devices::Error;
using trusted_devices::Loading;

// The first id becomes the current device, so `ids` must not be empty. It is copied before the
// loop moves the strings out: {"this", "other"} gives two trusted devices with "this" as the
// current one.
DevicesSnapshot devicesOf(const std::string& account, std::vector<std::string> ids) {
  DevicesSnapshot snapshot;
  snapshot.accountId = account;
  snapshot.currentDeviceId = ids.front();
  for (auto& id : ids) {
    family::TrustedDevice device;
    device.deviceId = std::move(id);
    snapshot.trustedDevices.push_back(std::move(device));
  }
  return snapshot;
}

// A failure handed back as a value, not thrown: as `onReload` it stands for a removal that went
// through but whose list could not be read again.
DevicesRefresh failedRefresh() {
  return DevicesRefresh::failure(std::make_exception_ptr(std::runtime_error("offline")));
}

// Each call passes its gate (when set) and answers from its script.
class FakeDevicesRepo final : public family::IDevicesRepo {
 public:
  platform::MutableStateStream<std::optional<DevicesSnapshot>> published{std::nullopt};
  std::function<DevicesSnapshot()> onRefresh;
  std::function<DevicesRefresh()> onReload;  // what revoke and revokeOthers return
  // When set, the removal itself fails: `revoke` throws this and never gets to `onReload`.
  std::exception_ptr revokeFailure;
  std::int32_t signedOut = 0;

  // `call` must match the recorded text in full, device id included, as in "revoke other". A gate
  // stays until another replaces it, and once opened it lets later calls straight through.
  void gate(const std::string& call, std::shared_ptr<Gate> gate) {
    std::lock_guard lock(mutex_);
    gates_[call] = std::move(gate);
  }

  // Counts calls that have started, including any still held at a gate. The whole text is
  // compared, so "revoke" alone does not count "revoke other".
  int count(const std::string& call) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
  }

  platform::StateStream<std::optional<DevicesSnapshot>> snapshot() const override { return published.asStateStream(); }
  DevicesSnapshot refresh() override {
    enter("refresh");
    return onRefresh();
  }
  bool removeSelf(const std::string&) override { return false; }
  DevicesRefresh revoke(const DevicesSnapshot&, const std::string& deviceId) override {
    enter("revoke " + deviceId);
    if (revokeFailure) std::rethrow_exception(revokeFailure);
    return onReload();
  }
  std::pair<std::int32_t, DevicesRefresh> revokeOthers(const DevicesSnapshot&) override {
    enter("revokeOthers");
    return {signedOut, onReload()};
  }

 private:
  // Records the call before it waits, so that `count` already sees a call held at its gate. The
  // gate pointer is copied under the lock and waited on outside it: holding `mutex_` while waiting
  // would block `count`, `gate` and the other scripted calls.
  void enter(const std::string& call) {
    std::shared_ptr<Gate> gate;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      auto it = gates_.find(call);
      if (it != gates_.end()) gate = it->second;
    }
    if (gate) gate->pass();
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, std::shared_ptr<Gate>> gates_;
};

// Holds a view model signed in as "acc" over the scripted repository. The scripts are plain
// members without a lock, so change them only while no call can be reading them.
class TrustedDevicesThreads : public ::testing::Test {
 protected:
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::shared_ptr<FakeDevicesRepo> devices = std::make_shared<FakeDevicesRepo>();
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<testing_support::FakeNoticeLists> lists = std::make_shared<testing_support::FakeNoticeLists>();
  std::shared_ptr<AccessChangesSource> source = std::make_shared<AccessChangesSource>(
      lists, std::make_shared<testing_support::FakeOwnLabels>(), std::make_shared<testing_support::FakeMemberNames>(),
      [](const std::string&) {});
  std::mutex toastsMutex;
  std::vector<std::string> toasts;
  std::unique_ptr<TrustedDevicesSharedViewModel> vm;

  // Signs in under the account that the scripted lists carry and fills the scripts before the view
  // model exists. By default a refresh answers with "this" and "other", and the reload after a
  // removal or sign-out with "this" alone.
  void SetUp() override {
    auth->signIn("acc", "a@b.c");
    devices->onRefresh = [] { return devicesOf("acc", {"this", "other"}); };
    devices->onReload = [] { return DevicesRefresh::success(devicesOf("acc", {"this"})); };
    vm = std::make_unique<TrustedDevicesSharedViewModel>(
        TrustedDevicesSharedViewModel::Collaborators{.devices = devices,
                                                     .authRepo = auth,
                                                     .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
                                                     .scope = scope,
                                                     // No `pins`: the PIN status is not shown here.
                                                     .accessChanges = source,
                                                     .toast = [this](const std::string& message) {
                                                       std::lock_guard lock(toastsMutex);
                                                       toasts.push_back(message);
                                                     }});
  }
  // The view model goes first, which joins its tasks, since the toast callback uses this fixture's
  // members. After `finalState` the pointer is already null and the reset does nothing.
  void TearDown() override {
    vm.reset();
    scope.job()->cancelAndJoin();
  }
  std::vector<std::string> shownToasts() {
    std::lock_guard lock(toastsMutex);
    return toasts;
  }
  TrustedDevicesUiState ui() const { return vm->uiState().value(); }
  TrustedDevicesUiState waitFor(const std::function<bool(const TrustedDevicesUiState&)>& done) {
    return vm->uiState().waitUntil(done);
  }
  // Refreshes and waits until the page shows exactly what the repository answers.
  // From a reset, so that no earlier task is still ending: a refresh then always starts.
  Content loaded(const DevicesSnapshot& expected = devicesOf("acc", {"this", "other"})) {
    // No removal, no sign-out and no error. `expected` has to equal what `onRefresh` answers, or
    // the wait below is never met.
    const Content content{expected, std::nullopt, false, std::nullopt};
    vm->reset();
    vm->refresh();
    waitFor([&](const auto& s) { return s == TrustedDevicesUiState(content); });
    return content;
  }
  // Starts a refresh that waits at `gate`: asked again while the task before it is ending.
  void gatedRefresh(const std::shared_ptr<Gate>& gate) {
    devices->gate("refresh", gate);
    const int before = devices->count("refresh");
    // One more recorded call than before proves that a new refresh got through, not an earlier
    // one. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(eventually([&] {
      vm->refresh();
      return devices->count("refresh") > before;
    }));
    ASSERT_TRUE(gate->awaitWaiter());
  }
  // The page once every task of the view model has ended (closing the view model joins them).
  TrustedDevicesUiState finalState() {
    // The stream is taken while the view model lives and can still be read after it is gone. Every
    // gate in use must be open by then, because a call stuck in one would keep the join from
    // ending.
    auto stream = vm->uiState();
    vm.reset();
    return stream.value();
  }
  // Loading and Error count as settled too, so a caller that needs the list must also check for
  // `Content`. `revoke` marks the page before it returns, so a wait started after it can't pass on
  // the earlier state.
  static bool settled(const TrustedDevicesUiState& s) {
    const auto* content = std::get_if<Content>(&s);
    return !content || (!content->revokingDeviceId && !content->isSigningOutOthers);
  }
};

// "this" is the current device and "nobody" is not in the list, so neither may reach the
// repository.
TEST_F(TrustedDevicesThreads, RevokeOfThisOrAnUnknownDeviceCallsNothing) {
  const Content shown = loaded();
  vm->revoke("this");
  vm->revoke("nobody");
  EXPECT_EQ(ui(), TrustedDevicesUiState(shown));
  EXPECT_EQ(devices->count("revoke this") + devices->count("revoke nobody"), 0);
}

TEST_F(TrustedDevicesThreads, SignOutTextsFollowTheCount) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, "No other devices were signed in"}, {1, "Signed out 1 other device"}, {3, "Signed out 3 other devices"}};
  for (const auto& [count, text] : cases) {
    // Brings "other" back, since the sign-out of the round before left only "this" on the page.
    loaded();
    devices->signedOut = count;
    vm->signOutOtherDevices();
    waitFor([](const auto& s) { return std::holds_alternative<Content>(s) && settled(s); });
    ASSERT_TRUE(eventually([&] { return !shownToasts().empty() && shownToasts().back() == text; })) << count;
  }
  // One toast for each sign-out: a duplicate would leave the last text right but the size wrong.
  EXPECT_EQ(shownToasts().size(), 3u);
}

TEST_F(TrustedDevicesThreads, ARevokeDuringSignOutIsDroppedAndDuringARefreshWins) {
  loaded();
  auto signOutGate = std::make_shared<Gate>();
  devices->gate("revokeOthers", signOutGate);
  vm->signOutOtherDevices();
  ASSERT_TRUE(signOutGate->awaitWaiter());
  vm->revoke("other");
  EXPECT_TRUE(std::get<Content>(ui()).isSigningOutOthers);
  EXPECT_FALSE(std::get<Content>(ui()).revokingDeviceId.has_value());
  signOutGate->open();
  waitFor(settled);
  EXPECT_EQ(devices->count("revoke other"), 0);

  // A refresh that is overtaken by a removal never writes its late result.
  devices->onRefresh = [] { return devicesOf("acc", {"this", "other"}); };
  loaded();
  auto refreshGate = std::make_shared<Gate>();
  // "late" is in no other answer, so a write by the stale refresh would show in the final list.
  devices->onRefresh = [] { return devicesOf("acc", {"this", "other", "late"}); };
  gatedRefresh(refreshGate);
  auto revokeGate = std::make_shared<Gate>();
  devices->gate("revoke other", revokeGate);
  vm->revoke("other");
  EXPECT_EQ(std::get<Content>(ui()).revokingDeviceId, "other");
  revokeGate->open();
  EXPECT_EQ(std::get<Content>(waitFor(settled)).snapshot, devicesOf("acc", {"this"}));
  // Opened only after the removal has published its list. `finalState` then waits for the late
  // refresh to end, so the check covers the moment at which it could have written.
  refreshGate->open();
  EXPECT_EQ(finalState(), TrustedDevicesUiState(Content{devicesOf("acc", {"this"}), std::nullopt, false, std::nullopt}));
}

TEST_F(TrustedDevicesThreads, ARefreshKeepsTheListAndItsResultAfterAResetIsDropped) {
  loaded();
  auto gate = std::make_shared<Gate>();
  gatedRefresh(gate);
  EXPECT_TRUE(std::holds_alternative<Content>(ui()));  // the same account's list stays visible
  vm->reset();
  EXPECT_EQ(ui(), TrustedDevicesUiState(Loading{}));
  // The held refresh now answers with a valid list for the same account, so only the reset can be
  // the reason it is dropped.
  gate->open();
  EXPECT_EQ(finalState(), TrustedDevicesUiState(Loading{}));
}

TEST_F(TrustedDevicesThreads, AFailedRefreshShowsItsTextAndTheNextRefreshStartsFromLoading) {
  // The return type is spelled out because a lambda that only throws would otherwise return void
  // and not fit `onRefresh`.
  devices->onRefresh = []() -> DevicesSnapshot { throw family::AccountSetupNotFinishedException(); };
  vm->refresh();
  EXPECT_EQ(std::get<Error>(waitFor([](const auto& s) { return std::holds_alternative<Error>(s); })).message,
            "Trusted devices appear here once account setup is finished.");
  devices->onRefresh = []() -> DevicesSnapshot { throw std::runtime_error("offline"); };
  auto gate = std::make_shared<Gate>();
  // The page holds an error and no list to keep, so this refresh goes back to Loading, and the
  // gate keeps it there for the check.
  gatedRefresh(gate);
  EXPECT_EQ(ui(), TrustedDevicesUiState(Loading{}));
  gate->open();
  EXPECT_EQ(std::get<Error>(waitFor([](const auto& s) { return std::holds_alternative<Error>(s); })).message,
            "Trusted Devices couldn’t be loaded. Check your connection and try again.");
}

// The removal succeeds and only the reload fails, so the toast confirms it while the page keeps
// the old list, "other" included.
TEST_F(TrustedDevicesThreads, ARemovalWhoseReloadFailsKeepsTheListWithTheLoadText) {
  const Content shown = loaded();
  devices->onReload = failedRefresh;
  vm->revoke("other");
  const auto after = waitFor([](const auto& s) {
    const auto* content = std::get_if<Content>(&s);
    return content && content->errorMessage;
  });
  EXPECT_EQ(std::get<Content>(after).snapshot, shown.snapshot);
  EXPECT_EQ(std::get<Content>(after).errorMessage,
            "Trusted Devices couldn’t be loaded. Check your connection and try again.");
  EXPECT_EQ(shownToasts(), std::vector<std::string>{"Device removed"});
  vm->dismissError();
  EXPECT_EQ(ui(), TrustedDevicesUiState(shown));

  // A failed removal keeps the list with the removal's own text.
  devices->revokeFailure = std::make_exception_ptr(std::runtime_error("down"));
  loaded();  // the removal before may still be ending, and a second one would be dropped
  vm->revoke("other");
  EXPECT_EQ(std::get<Content>(waitFor([](const auto& s) { return std::get<Content>(s).errorMessage.has_value(); }))
                .errorMessage,
            "That device couldn’t be removed. Try again.");
}

// The removal itself succeeds and answers with a valid list. The account is gone before the gate
// opens, so the page must drop that list and show the error.
TEST_F(TrustedDevicesThreads, SignedOutMidOperationAsksToSignInAgain) {
  loaded();
  auto gate = std::make_shared<Gate>();
  devices->gate("revoke other", gate);
  vm->revoke("other");
  ASSERT_TRUE(gate->awaitWaiter());
  auth->authState.set(account::auth_state::Unauthenticated{});
  gate->open();
  EXPECT_EQ(std::get<Error>(waitFor([](const auto& s) { return std::holds_alternative<Error>(s); })).message,
            "Sign in again to manage your devices.");
}

TEST_F(TrustedDevicesThreads, ChangesLoadOncePerAccountAndAreMarkedSeenAfterPublishing) {
  lists->stored = {testing_support::accessNotice("n1", family::NoticeChange::DEVICE_ADD, 5, "acc")};
  auto gate = std::make_shared<Gate>();
  // Forwards to the fixture's fake but holds `notices` at a gate, so the first load is still
  // running when the second is asked for.
  struct GatedLists final : family::IRecipientListRepo {
    std::shared_ptr<testing_support::FakeNoticeLists> inner;
    std::shared_ptr<Gate> gate;
    void markNoticesSeen(const std::string& a) override { inner->markNoticesSeen(a); }
    std::vector<family::RecipientNotice> notices(const std::string& a) override {
      gate->pass();
      return inner->notices(a);
    }
    std::pair<std::vector<family::RecipientNotice>, std::int32_t> takeNoticeToasts(const std::string& a) override {
      return inner->takeNoticeToasts(a);
    }
  };
  auto gated = std::make_shared<GatedLists>();
  gated->inner = lists;
  gated->gate = gate;
  auto gatedSource = std::make_shared<AccessChangesSource>(
      gated, std::make_shared<testing_support::FakeOwnLabels>(), std::make_shared<testing_support::FakeMemberNames>(),
      [](const std::string&) {});
  vm.reset();
  vm = std::make_unique<TrustedDevicesSharedViewModel>(
      TrustedDevicesSharedViewModel::Collaborators{.devices = devices,
                                                   .authRepo = auth,
                                                   .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
                                                   .scope = scope,
                                                   // No `pins`: the PIN status is not shown here.
                                                   .accessChanges = gatedSource,
                                                   .toast = [](const std::string&) {}});
  vm->refreshAccessChanges();
  ASSERT_TRUE(gate->awaitWaiter());
  // Dropped, since a load is already running: the record below has a single "notices acc".
  vm->refreshAccessChanges();
  gate->open();
  const auto changes = vm->changes().waitUntil([](const AccessChanges& c) { return !c.account.empty(); });
  // The published entry keeps its unseen mark, because the repository is told that the notices
  // were seen only after the list is out.
  EXPECT_TRUE(changes.account[0].unseen);
  ASSERT_TRUE(eventually([&] { return lists->recorded().size() == 2; }));
  EXPECT_EQ(lists->recorded(), (std::vector<std::string>{"notices acc", "markNoticesSeen acc"}));
}

TEST_F(TrustedDevicesThreads, RacingOperationsRefreshesAndResetsNeverLetAStaleTaskWrite) {
  // Keeps "other" in every reload. With the default answer it would be gone after a removal or
  // sign-out, and later removals would call nothing.
  devices->onReload = [] { return DevicesRefresh::success(devicesOf("acc", {"this", "other"})); };
  loaded();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 40; ++i) {
        // Each thread starts one step further on: at i = 0 the four call refresh, revoke, sign-out
        // and reset, at i = 1 revoke, sign-out, reset and refresh. That makes 160 calls, 40 of
        // each kind.
        switch ((t + i) % 4) {
          case 0: vm->refresh(); break;
          case 1: vm->revoke("other"); break;
          case 2: vm->signOutOtherDevices(); break;
          default: vm->reset(); break;
        }
      }
    });
  }
  // All threads end first, so the reset below really is the last call.
  for (auto& thread : threads) thread.join();
  // The last word is a reset: whatever was still running must leave Loading on the page.
  vm->reset();
  EXPECT_EQ(finalState(), TrustedDevicesUiState(Loading{}));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::trusted_devices_test
