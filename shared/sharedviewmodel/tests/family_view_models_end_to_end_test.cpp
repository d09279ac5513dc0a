// The family view models on the local stand-ins, each member's device with the real sign-in,
// procedure client and family repository: a held member asks for access, the other member sees
// the request and declines it, the held member's card follows, and leaving takes the member
// out of the family "family_status" reports.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"
#include "shared/sharedviewmodel/tests/stand_in_device.hpp"
#include "testing/backend/account_functions.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/family_setup/family_members_stand_in.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::sharedviewmodel::family_view_models_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using testing_support::becomes;

const std::string kFamily = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";
const std::string kBeaDevice = "11111111-2222-4333-8444-555555555555";

using testing_support::crypto;
using Device = testing_support::StandInDevice;

class FamilyViewModelsEndToEndThreads : public ::testing::Test {
 protected:
  FamilyViewModelsEndToEndThreads() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-family-vms-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    ada = std::make_unique<Device>(backend, root / "ada", "ada@example.test");
    bea = std::make_unique<Device>(backend, root / "bea", "bea@example.test");
    // One family, Bea's access held, Bea's device reading its space.
    const localservices::ListStandIn::Family family{kFamily, "2026-01-01T00:00:00Z", {ada->accountId, bea->accountId},
                                                    {bea->accountId}};
    lists.family(ada->accountId, family);
    lists.family(bea->accountId, family);
    spaces.reader(bea->accountId, {kBeaDevice, "personal-bea", kFamily});
  }
  ~FamilyViewModelsEndToEndThreads() override {
    requests.reset();
    held.reset();
    ada.reset();
    bea.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  localservices::LocalBackend backend;
  localservices::LocalAccountFunctions functions{backend};
  localservices::ListStandIn lists{backend, crypto()};
  localservices::SpaceRecordStandIn spaces{backend};
  localservices::FamilyMembersStandIn members{backend, lists, &spaces, &functions};
  std::filesystem::path root;
  std::unique_ptr<Device> ada;
  std::unique_ptr<Device> bea;
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<HeldFamilyAccessSharedViewModel> held;
  std::unique_ptr<FamilyAccessRequestSharedViewModel> requests;
};

TEST_F(FamilyViewModelsEndToEndThreads, ADeclinedRequestAndALeaveOverTheStandIns) {
  using Card = HeldFamilyCard;
  held = std::make_unique<HeldFamilyAccessSharedViewModel>(bea->family, bea->auth,
                                                           std::make_shared<lumar::NoOpAnalyticsService>(), scope);
  const auto card = [&](std::optional<Card> want) {
    return becomes<HeldFamilyAccessUiState>(
        held->uiState(), [&](const HeldFamilyAccessUiState& s) { return s.card == want && !s.isWorking; });
  };
  held->refresh();
  ASSERT_TRUE(card(Card::ASK_AGAIN));
  held->askAgain();
  ASSERT_TRUE(card(Card::PENDING));
  const std::string requestId = *held->uiState().value().requestId;

  auto owner = std::make_shared<testing_support::GatedDeviceOwner>();
  owner->decision = model::device_owner::NoDeviceLock{};
  requests = std::make_unique<FamilyAccessRequestSharedViewModel>(
      ada->family, ada->auth, owner, std::make_shared<lumar::NoOpAnalyticsService>(), scope);
  // The repository reads the pending requests, as its follower of access-request events does;
  // the view model's list follows its state.
  ada->family->pendingRequests(ada->accountId);
  ASSERT_TRUE(becomes<FamilyAccessRequestsUiState>(requests->uiState(), [](const FamilyAccessRequestsUiState& s) {
    return s.requests.size() == 1;
  }));
  const auto listed = requests->uiState().value().requests[0];
  EXPECT_EQ(listed.id, requestId);
  EXPECT_EQ(listed.accountId, bea->accountId);
  ASSERT_EQ(listed.devices.size(), 1u);
  EXPECT_EQ(listed.devices[0].keyId, kBeaDevice);

  ASSERT_TRUE(requests->select(requestId));
  requests->decline();
  ASSERT_TRUE(becomes<FamilyAccessRequestsUiState>(requests->uiState(), [](const FamilyAccessRequestsUiState& s) {
    return s.decided == FamilyAccessDecision::DECLINED && s.requests.empty();
  }));
  EXPECT_EQ(requests->uiState().value().errorMessage, std::nullopt);

  // The held member's next status read shows the decline (the access-request event that the
  // account refresh follows makes the cached status stale); leaving ends the hold.
  bea->family->invalidate(bea->accountId);
  held->refresh();
  ASSERT_TRUE(card(Card::DECLINED));
  held->leaveFamily();
  ASSERT_TRUE(becomes<HeldFamilyAccessUiState>(held->uiState(), [](const HeldFamilyAccessUiState& s) {
    return s.leftFamily && !s.card;
  }));
  const auto family = lists.familyOf(ada->accountId);
  ASSERT_TRUE(family);
  EXPECT_EQ(family->members, std::vector<std::string>{ada->accountId});
  EXPECT_EQ(spaces.readerOf(bea->accountId)->familyId, std::nullopt);
}

// Bea's Settings stand on a page of the family when Ada removes her ("list_member_clear"): her
// device's status read, which her account refresh runs on the membership change the stand-in
// announces, names no family (what her home's "Set up" follows), and the page closes with it,
// back to the Family page or, the departure page, out of Settings.
TEST_F(FamilyViewModelsEndToEndThreads, ARemovedMembersFamilyPageClosesWhicheverWasOpen) {
  using flowcoordinator::SettingsFlowCoordinator;
  using flowcoordinator::SettingsFlowState;
  using Step = flowcoordinator::SettingsFlowStep;
  struct Case {
    const char* name;
    std::function<void(SettingsFlowCoordinator&)> open;
    Step opened;
    Step after;
  };
  const Case cases[] = {
      {"the invite page", [](SettingsFlowCoordinator& f) { f.onInviteSelected(); }, Step::INVITE, Step::CLOUD_SYNC},
      {"removing Ada", [this](SettingsFlowCoordinator& f) { f.onRemoveFamilyMemberSelected(ada->accountId); },
       Step::REMOVE_FAMILY_MEMBER, Step::CLOUD_SYNC},
      {"an access request", [](SettingsFlowCoordinator& f) { f.onFamilyAccessRequestSelected("request-1"); },
       Step::FAMILY_ACCESS_REQUEST, Step::CLOUD_SYNC},
      {"leaving", [](SettingsFlowCoordinator& f) { f.onLeaveFamilySelected(); }, Step::LEAVE_FAMILY, Step::DISMISS},
  };
  auto flow = std::make_shared<SettingsFlowCoordinator>();
  auto profile = std::make_shared<testing_support::FakeProfileRepo>();
  platform::MutableStateStream<std::optional<std::string>> ready{std::optional<std::string>()};
  // Each row's members view model is made while Bea is in the family, as her Settings page was:
  // one made before would have last seen the row before's state without a family, which the
  // state her removal leaves equals.
  const auto membersViewModel = [&] {
    return std::make_unique<FamilyMembersSharedViewModel>(FamilyMembersSharedViewModel::Collaborators{
        .family = bea->family,
        .members = bea->family,
        .authRepo = bea->auth,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .settings = flow,
        .scope = scope,
        .accountReady = ready.asFlow(),
        .membersChanged = [] {},
        .profile = profile->profile()});
  };
  const localservices::ListStandIn::Family family{kFamily, "2026-01-01T00:00:00Z", {ada->accountId, bea->accountId}, {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists.family(ada->accountId, family);
    lists.family(bea->accountId, family);
    spaces.reader(bea->accountId, {kBeaDevice, "personal-bea", kFamily});
    bea->family->refresh(bea->accountId);
    ASSERT_EQ(bea->family->state().value().familyId, std::optional<std::string>(kFamily));
    flow->setCurrentState(SettingsFlowState{});
    flow->onCloudSyncSelected();
    const auto members = membersViewModel();
    c.open(*flow);
    ASSERT_EQ(flow->currentState().currentStep, c.opened);

    ada->rpc->call(ada->accountId, "list_member_clear",
                   platform::OrderedJson{{"p_family_id", kFamily}, {"p_account_id", bea->accountId},
                                         {"p_expected_revision", 1}});
    ASSERT_FALSE(lists.familyOf(bea->accountId)) << "Bea is out of the family";
    bea->family->refresh(bea->accountId);
    EXPECT_TRUE(becomes<SettingsFlowState>(flow->state(),
                                           [&](const SettingsFlowState& s) { return s.currentStep == c.after; }))
        << platform::toText(flow->currentState().currentStep);
    EXPECT_EQ(flow->currentState().familyMemberToRemove, std::nullopt);
    EXPECT_EQ(flow->currentState().familyAccessRequestId, std::nullopt);
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_view_models_end_to_end_test
