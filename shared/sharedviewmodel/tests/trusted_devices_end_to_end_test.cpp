// The devices page end to end on the stand-ins: a family account with two devices, its signed
// lists on the list stand-in and its devices on the device procedures' stand-in, read and
// changed through the real recipient-list and devices repositories. Signing out the other
// device from this one shows this device alone with one toast, and the next account refresh
// toasts nothing more about it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/devices/devices_repo.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/settings/access_change_text.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/access_change_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"
#include "testing/family_setup/devices_stand_in.hpp"

namespace vorla::sharedviewmodel::trusted_devices_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using family::testing::AuthoredAccount;
using family::testing::AuthoredFamily;
using trusted_devices::Content;

class TrustedDevicesEndToEndThreads : public family::testing::RepoFixture {
 protected:
  TrustedDevicesEndToEndThreads() {
    // Device A (this one) added device B; the family, founded by the account, references the
    // account at that head.
    me.addDevice(2);
    standIn.replace(encryption::ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    standIn.grant(accountId, encryption::ListKind::FAMILY, familyId);
    const AuthoredFamily family(crypto, familyId, me);
    keepFamily(family.versions);
    standIn.seed(encryption::ListKind::FAMILY, familyId, 1, family.versions);
    devicesStandIn.setDevices(accountId,
                              {{keyText(1), "active", true, "2026-12-18T09:00:00Z", "2026-01-01T00:00:00Z"},
                               {keyText(2), "active", true, "2026-12-17T09:00:00Z", "2026-02-01T00:00:00Z"}},
                              5);
    access->transition(
        model::account_access::SpaceReady{accountId, keyText(1), uuid(AuthoredAccount::personalSpaceId())});
    auth->signIn(accountId, "a@example.com");
    devices = std::make_shared<family::DevicesRepo>(family::DevicesRepo::Collaborators{
        .rpc = rpc,
        .devices = std::make_shared<family::testing::FakeDeviceAccess>(family::FamilyDeviceIdentity{
            accountId, uuid(AuthoredAccount::personalSpaceId()), keyText(1), platform::Bytes(32, 1)}),
        .crypto = crypto,
        .access = access,
        .auth = auth,
        .lists = repo,
        // No `labels`: no label verifies here.
        .revokeTokens = [](const std::set<std::string>&) {}});
    source = std::make_shared<AccessChangesSource>(repo, std::make_shared<testing_support::FakeOwnLabels>(),
                                                   std::make_shared<testing_support::FakeMemberNames>(), toast());
    vm = std::make_unique<TrustedDevicesSharedViewModel>(
        TrustedDevicesSharedViewModel::Collaborators{.devices = devices,
                                                     .authRepo = auth,
                                                     .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
                                                     .scope = scope,
                                                     // No `pins`: the PIN status is not shown here.
                                                     .accessChanges = source,
                                                     .toast = toast()});
  }
  ~TrustedDevicesEndToEndThreads() override {
    vm.reset();
    scope.job()->cancelAndJoin();
  }

  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  AccessChangesSource::ShowToast toast() {
    return [this](const std::string& message) {
      std::lock_guard lock(toastsMutex);
      toasts.push_back(message);
    };
  }
  std::vector<std::string> shownToasts() {
    std::lock_guard lock(toastsMutex);
    return toasts;
  }
  // The page's content once it shows the devices `ids` with no operation running.
  Content shows(const std::vector<std::string>& ids) {
    const auto shown = platform::withTimeoutOrNull(60s, [&] {
      return vm->uiState().waitUntil([&](const TrustedDevicesUiState& state) {
        const auto* content = std::get_if<Content>(&state);
        if (content == nullptr || content->isSigningOutOthers || content->revokingDeviceId) return false;
        std::vector<std::string> listed;
        for (const auto& device : content->snapshot.trustedDevices) listed.push_back(device.deviceId);
        return listed == ids;
      });
    });
    if (!shown) throw std::runtime_error("the page never showed them: " + platform::toText(vm->uiState().value()));
    return std::get<Content>(*shown);
  }

  localservices::DevicesStandIn devicesStandIn{backend, standIn};
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  std::shared_ptr<testing_support::FakeAuthRepo> auth = std::make_shared<testing_support::FakeAuthRepo>();
  std::shared_ptr<family::DevicesRepo> devices;
  std::shared_ptr<AccessChangesSource> source;
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::mutex toastsMutex;
  std::vector<std::string> toasts;
  std::unique_ptr<TrustedDevicesSharedViewModel> vm;
};

TEST_F(TrustedDevicesEndToEndThreads, SigningOutTheOtherDeviceShowsThisOneAloneWithOneToastAndNoNoticeAfter) {
  vm->refresh();
  shows({keyText(1), keyText(2)});
  // What earlier refreshes would have toasted already.
  source->showToasts(accountId);
  const std::size_t before = shownToasts().size();

  vm->signOutOtherDevices();
  const Content alone = shows({keyText(1)});
  EXPECT_EQ(alone.snapshot.currentDeviceId, keyText(1));
  EXPECT_EQ(alone.errorMessage, std::nullopt);
  EXPECT_EQ(devicesStandIn.devices(accountId)[1].state, "revoked");
  // Committed here: the removal, then the family's reference to the account's new head.
  EXPECT_EQ(listStore->latest(accountId, encryption::ListKind::ACCOUNT, own)->head.seq, 3u);
  EXPECT_EQ(storedFamily()->head.seq, 2u);
  std::vector<std::string> expected = shownToasts();
  expected.resize(before);
  expected.push_back("Signed out 1 other device");
  EXPECT_EQ(shownToasts(), expected);

  // The removal this device committed itself is no notice (its list writer records none; the
  // account chain sync records the removals it learns from the server): the next account
  // refresh toasts nothing more, and the page's history has no device change.
  source->showToasts(accountId);
  EXPECT_EQ(shownToasts(), expected);
  for (const AccessChangeItem& item : source->load(accountId).all()) {
    EXPECT_NE(item.kind, AccessChangeKind::DEVICE) << item.text;
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::trusted_devices_end_to_end_test
