// The family pages of Settings on screen over every local stand-in, with the real members,
// departure, access request and invitation shared view models over each device's real family
// repository (signed recipient lists, procedures, names). Ada founded the family, Bea joined and
// her access is held: the section lists both by name, Bea's new device asks for access and Ada
// approves it from its card, Ada removes Bea, then ends the family, which "family_status" no
// longer reports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <filesystem>
#include <memory>
#include <string>

#include "app/components/row_option.hpp"
#include "app/family/tests/family_page_testing.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/stand_in_family_device.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::app::family_pages_end_to_end_ui_test {
namespace {

using encryption::ListKind;
using family::testing::AuthoredFamily;
using family::testing::StandInFamilyDevice;
using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::FamilyAccessRequestSharedViewModel;
using sharedviewmodel::FamilyDepartureSharedViewModel;
using sharedviewmodel::FamilyInvitationsSharedViewModel;
using sharedviewmodel::FamilyMembersSharedViewModel;
using sharedviewmodel::testing_support::FakeAuthRepo;
using sharedviewmodel::testing_support::FakeProfileRepo;
using sharedviewmodel::testing_support::GatedDeviceOwner;

constexpr const char* kFamily = "3f000000-0000-4000-8000-0000000000f4";
constexpr std::uint8_t kBeaNewDevice = 6;

QByteArray harness(const QByteArray& content) { return testing_support::familyPageHarness(content); }
QByteArray step(const char* name) { return testing_support::settingsStep(name); }
// The family and security page's family parts: the request cards above the section.
constexpr const char* kFamilyParts = R"(Column {
  width: 600; spacing: 16
  FamilyAccessRequestCards { width: parent.width; viewModel: FamilyAccessRequestsViewModel {} }
  FamilySection { width: parent.width; members: FamilyMembersViewModel {} invitations: FamilyInvitationsViewModel {} }
})";

// Whether a visible item under `root` shows `text` as its title or text.
bool showsText(QQuickItem* root, const QString& text) {
  // Searches depth first and compares whole strings. A hidden child is skipped with everything
  // below it, and the root's own text is not looked at. The text should not be empty, since an
  // item without these properties reads as an empty string.
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible()) continue;
    if (child->property("title").toString() == text || child->property("text").toString() == text) return true;
    if (showsText(child, text)) return true;
  }
  return false;
}

// Holds two devices over one set of local services. The page and its shared view models belong to
// Ada, while Bea acts only through her own repository and direct calls. The page's view models get
// the shared ones from the global container, so a test can drive the page and read the same
// objects the page shows.
class FamilyPagesEndToEndThreads : public ::testing::Test {
 protected:
  FamilyPagesEndToEndThreads() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string. Each
    // run gets a directory of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-family-pages-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    // Comes before the devices are seeded, because they are handed this crypto box.
    crypto->initialize();
    services = std::make_unique<localservices::LocalServices>(
        localservices::LocalServicesOptions{.stateDirectory = root / "services"});
    // The devices share the services but keep separate directories and different seed numbers, so
    // neither reads the other's local state.
    ada = StandInFamilyDevice::seeded(*services, crypto, root / "ada", "ada@example.test", 1);
    bea = StandInFamilyDevice::seeded(*services, crypto, root / "bea", "bea@example.test", 5);
  }

  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    // The lists, grants and names are in the services before either device connects its clients or
    // builds a repository, so both start from a family that already exists.
    founded();
    ada->connectClients(*services);
    adaFamily = ada->familyRepo(scope);
    // ada->invitations is handed to the invitations view model further down, after this call has
    // given it the repository.
    ada->inviteWith(adaFamily);
    bea->connectClients(*services);
    beaFamily = bea->familyRepo(scope);

    // Only Ada signs in here, so the view models that use this auth repository act for her.
    auth->signIn(ada->accountId, "ada@example.test");
    // The same repository fills both the family and the members role, so the rows and the removal
    // work on one state.
    members = std::make_shared<FamilyMembersSharedViewModel>(FamilyMembersSharedViewModel::Collaborators{
        .family = adaFamily,
        .members = adaFamily,
        .authRepo = auth,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .settings = flow,
        .scope = scope,
        .accountReady = ready.asFlow(),
        .membersChanged = [] {},
        .profile = profile->profile()});
    departure = std::make_shared<FamilyDepartureSharedViewModel>(adaFamily, auth, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                                 sharedviewmodel::NoFamilyDepartureLanding::shared(), flow, scope);
    // The device owner is scripted to report a device without a lock, which is the answer the
    // approval in the test meets.
    owner->decision = model::device_owner::NoDeviceLock{};
    requests = std::make_shared<FamilyAccessRequestSharedViewModel>(adaFamily, auth, owner,
                                                                    std::make_shared<lumar::NoOpAnalyticsService>(), scope);
    // The account id is copied into the lambda, so the view model does not reach back into the
    // device object for it.
    invitations = std::make_shared<FamilyInvitationsSharedViewModel>(
        ada->invitations, [id = ada->accountId] { return std::optional<std::string>(id); }, scope);

    // Clears what an earlier test in the same process may have registered. The QML view models are
    // created without arguments, so the container has to be started before a page is shown.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    // The factories return the fixture's own instances. Were they to build new ones, the page
    // would follow other objects than those the test waits on.
    module->single<SettingsFlowCoordinator>(
        [this](platform::Container&) -> std::shared_ptr<SettingsFlowCoordinator> { return flow; });
    module->single<FamilyMembersSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyMembersSharedViewModel> { return members; });
    module->single<FamilyDepartureSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyDepartureSharedViewModel> { return departure; });
    module->single<FamilyAccessRequestSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyAccessRequestSharedViewModel> { return requests; });
    module->single<FamilyInvitationsSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyInvitationsSharedViewModel> { return invitations; });
    platform::Container::startGlobal({module});
    // Starts from the cloud sync step, the one the test expects to be back at after the approval
    // and after the removal.
    flow->onCloudSyncSelected();
  }
  void TearDown() override {
    // The page goes first, while the container and the shared view models behind it still exist.
    // Without a loaded page there is no root to hide, so a setup that stopped early skips this.
    if (view.root()) gone();
    platform::Container::resetGlobalForTesting();
    invitations.reset();
    requests.reset();
    departure.reset();
    members.reset();
    // Stops the work started in the scope and waits for it to end. The repositories are released
    // only after that, so no running task loses its repository halfway.
    scope.job()->cancelAndJoin();
    adaFamily.reset();
    beaFamily.reset();
  }
  ~FamilyPagesEndToEndThreads() override {
    // The services keep their state under the root directory, so they end before it is deleted.
    // The error code overload keeps a failed deletion from throwing out of the destructor.
    services.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // Ada founded the family and Bea joined by her invitation; then Bea started her account again
  // on a new device (its list's second incarnation), so her access is held until a member
  // accepts that incarnation. Each reads the other's account list, and the names are stored.
  void founded() {
    const encryption::ListBytes familyId(model::uuidToBytes(kFamily));
    // The family is written against Bea's first account list. Her second one is made only
    // afterwards, and that order is what leaves the family naming an incarnation she has since
    // replaced.
    AuthoredFamily family(crypto, familyId, ada->list);
    family.memberAdd(ada->list, bea->list);
    auto& lists = services->lists();
    // Seeded after memberAdd, so the published versions already include Bea.
    lists.seed(ListKind::FAMILY, familyId, 1, family.versions);
    // Same account id, incarnation 2 and a new device. Seeding it under the same number makes it
    // the account's current list at the service.
    const family::testing::AuthoredAccount again(crypto, bea->list.id, 2, kBeaNewDevice, 0xe6);
    lists.seed(ListKind::ACCOUNT, bea->list.id, 2, again.versions);
    // Each pass gives one device the family list and the other's account list: for Ada the
    // conditional picks Bea's, for Bea it picks Ada's. Both are told the same family, with two
    // members and Bea as the one held.
    for (auto* device : {ada.get(), bea.get()}) {
      lists.grant(device->accountId, ListKind::FAMILY, familyId);
      lists.grant(device->accountId, ListKind::ACCOUNT, (device == ada.get() ? bea : ada)->list.id);
      lists.family(device->accountId, localservices::ListStandIn::Family{kFamily, "2026-01-01T00:00:00Z",
                                                                          {ada->accountId, bea->accountId}, {bea->accountId}});
      // The device also keeps the family list itself, so it starts with a copy of its own and not
      // only the service's.
      device->keep(ListKind::FAMILY, familyId, family.versions);
    }
    // Ada is registered with her original key id. Bea's is derived from her new device instead,
    // since the one in bea->identity belongs to the device she replaced.
    services->spaces().reader(ada->accountId, {ada->identity.keyId, ada->identity.personalSpaceId, kFamily});
    services->spaces().reader(
        bea->accountId, {model::uuidFromBytes(family::testing::AuthoredAccount::keyId(kBeaNewDevice).view()),
                         bea->identity.personalSpaceId, kFamily});
    services->spaces().spaceStatus(kFamily, {true, 1, 1, platform::OrderedJson::array()});
    // The names the member rows are expected to show; the test looks for exactly these two texts.
    services->accountFunctions().setStoredName(ada->accountId, "Ada");
    services->accountFunctions().setStoredName(bea->accountId, "Bea");
  }

  // An ASSERT that fails in the helper ends only the helper, as GoogleTest does in any called
  // function. The test body goes on, and its next wait then fails too.
  void show(const QByteArray& content) { testing_support::showFamilyPage(view, content); }
  // Hides the page and waits until it is gone.
  void gone() { testing_support::hideFamilyPage(view); }
  QQuickItem* shown(const QString& name) const { return platform::uitest::shownItem(view.root(), name); }
  // Gives an empty string while the item is not shown, so it can be polled inside waitUntil before
  // the page has finished loading.
  QString subtitleOf(const char* name) const {
    QQuickItem* found = shown(name);
    return found ? found->property("subtitle").toString() : QString();
  }
  RowOption* option(const QString& row, const QString& title) const {
    return testing_support::rowOption(view, row, title);
  }
  // Read from the coordinator and not from the screen, so it holds even while no page is loaded.
  SettingsFlowStep current() const { return flow->currentState().currentStep; }
  // Ticks the page's acknowledgment, then presses its button once it is enabled.
  void confirm(const char* acknowledgment, const char* button) {
    // The items are looked up again at every use, because the page may still be building or may
    // replace them between two polls. Pressing the button before it is enabled would do nothing,
    // so the second wait checks that the tick has reached the page.
    ASSERT_TRUE(waitUntil([&] { return shown(acknowledgment) != nullptr; }));
    click(shown(acknowledgment));
    ASSERT_TRUE(waitUntil([&] { return shown(button) && !shown(button)->property("isDisabled").toBool(); }));
    click(shown(button));
  }
  // Asks the service directly as that device's account, past the repositories and view models. A
  // null answer means the account has no family.
  platform::OrderedJson familyStatus(const StandInFamilyDevice& device) {
    return device.rpc->call(device.accountId, "family_status", platform::OrderedJson::object());
  }

  // Members are destroyed in reverse order, so the view, declared last, goes first. TearDown and
  // the destructor already release the parts whose order matters more.
  std::filesystem::path root;
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::unique_ptr<localservices::LocalServices> services;
  std::unique_ptr<StandInFamilyDevice> ada;
  std::unique_ptr<StandInFamilyDevice> bea;
  // One scope carries the background work of both repositories and the four shared view models, so
  // a single cancel in TearDown ends it all.
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<family::FamilyRepo> adaFamily;
  std::shared_ptr<family::FamilyRepo> beaFamily;

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeProfileRepo> profile = std::make_shared<FakeProfileRepo>();
  std::shared_ptr<GatedDeviceOwner> owner = std::make_shared<GatedDeviceOwner>();
  std::shared_ptr<SettingsFlowCoordinator> flow = std::make_shared<SettingsFlowCoordinator>();
  // Starts without an account. The test sets it itself, which decides when the members view model
  // sees the account as ready.
  platform::MutableStateStream<std::optional<std::string>> ready{std::optional<std::string>()};
  std::shared_ptr<FamilyMembersSharedViewModel> members;
  std::shared_ptr<FamilyDepartureSharedViewModel> departure;
  std::shared_ptr<FamilyAccessRequestSharedViewModel> requests;
  std::shared_ptr<FamilyInvitationsSharedViewModel> invitations;
  QmlView view;
};

// The story runs as one test, since each part needs the state the previous one left: Bea can be
// removed as a readable member, and Ada can end the family only once she is alone. Every change of
// step is checked on the coordinator, then the page is hidden and the next one loaded by hand,
// because the family parts on their own do not follow the flow.
TEST_F(FamilyPagesEndToEndThreads, BothMembersListedAHeldDeviceApprovedTheOtherRemovedAndTheFamilyEnded) {
  const QString beaRow = QString::fromStdString("familyMember_" + bea->accountId);

  // The account is ready: the section lists both members by name.
  adaFamily->refresh(ada->accountId);
  // Readiness is published before the refresh, which loads the members for a ready account.
  ready.set(ada->accountId);
  members->refresh();
  // Waits on the shared view model first, so a failure here points to loading and a failure below
  // points to the page.
  ASSERT_TRUE(waitUntil([&] { return members->uiState().value().rows.size() == 2; }));
  show(kFamilyParts);
  ASSERT_TRUE(waitUntil([&] { return subtitleOf("familySectionHeader") == "2 of 5 people"; }));
  // This pointer is good only until gone() destroys the page; later checks look the list up again.
  QQuickItem* list = shown("familyMemberList");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(waitUntil([&] { return showsText(list, "Ada") && showsText(list, "Bea"); }));
  EXPECT_EQ(shown("familyAccessRequestCards"), nullptr) << "no request yet";

  // Bea's held device asks for access; Ada's card for it opens the request step, where she
  // approves it.
  const std::string requestId = beaFamily->askAgain(bea->accountId).id;
  // Bea's request was made through her own repository, so Ada's is asked for the pending ones
  // before the card is awaited.
  adaFamily->pendingRequests(ada->accountId);
  const QString card = QString::fromStdString("familyAccessRequestCard_" + requestId);
  ASSERT_TRUE(waitUntil([&] { return shown(card) != nullptr; }));
  click(shown(card));
  // Checked without waiting: the click moves the coordinator at once, and only the work behind a
  // confirmation needs a wait.
  ASSERT_EQ(current(), SettingsFlowStep::FAMILY_ACCESS_REQUEST);
  gone();
  show(step("FAMILY_ACCESS_REQUEST"));
  confirm("familyAccessRequestAcknowledgment", "familyAccessRequestApprove");
  // If the step is never reached, the view model's own error message is printed with the failure.
  ASSERT_TRUE(waitUntil([&] { return current() == SettingsFlowStep::CLOUD_SYNC; }))
      << requests->uiState().value().errorMessage.value_or("");
  EXPECT_EQ(requests->uiState().value().decided, sharedviewmodel::FamilyAccessDecision::APPROVED);
  gone();
  // founded() put Bea on hold, so an empty list here shows that the approval reached the service.
  // The status below then checks the same from Bea's side, through her repository.
  EXPECT_TRUE(services->lists().familyOf(ada->accountId)->held.empty()) << "Bea's hold is lifted";
  const family::FamilyAccessStatus beaStatus = beaFamily->status(bea->accountId);
  EXPECT_EQ(beaStatus.familyId, std::optional<std::string>(kFamily));
  EXPECT_FALSE(beaStatus.held) << "Bea's device reads the family again";
  show(kFamilyParts);
  // The wait must come before the check for hidden cards, which could otherwise run while the old
  // request is still listed.
  ASSERT_TRUE(waitUntil([&] { return requests->uiState().value().requests.empty(); }));
  EXPECT_EQ(shown("familyAccessRequestCards"), nullptr) << "the cards are empty";

  // Removing Bea ends at the section with Ada alone.
  RowOption* remove = option(beaRow, "Remove from family");
  ASSERT_NE(remove, nullptr);
  // Triggers the option object directly, so the row's menu does not have to be opened.
  remove->trigger();
  ASSERT_EQ(current(), SettingsFlowStep::REMOVE_FAMILY_MEMBER);
  gone();
  show(step("REMOVE_FAMILY_MEMBER"));
  confirm("removeFamilyMemberAcknowledgment", "removeFamilyMemberButton");
  ASSERT_TRUE(waitUntil([&] { return current() == SettingsFlowStep::CLOUD_SYNC; }))
      << members->uiState().value().errorMessage.value_or("");
  gone();
  show(kFamilyParts);
  // The count falls from "2 of 5 people" to "1 of 5 people", the sign that the reloaded section
  // has the new list.
  ASSERT_TRUE(waitUntil([&] { return subtitleOf("familySectionHeader") == "1 of 5 people"; }));
  EXPECT_EQ(findItem(view.root(), beaRow), nullptr);
  EXPECT_TRUE(showsText(shown("familyMemberList"), "Ada"));
  // Compares the service's record as well as the page, so a row that merely vanished from the
  // screen would not pass.
  EXPECT_EQ(services->lists().familyOf(ada->accountId)->members, std::vector<std::string>{ada->accountId});
  EXPECT_TRUE(familyStatus(*bea).is_null()) << "Bea is out of the family";

  // Alone, Ada ends the family: "family_status" reports none.
  EXPECT_EQ(familyStatus(*ada)["family_id"], kFamily);
  ASSERT_TRUE(waitUntil([&] { return shown("familyDepartureButton") != nullptr; }));
  // The title depends on the member count: a lone member ends the family, while with others in it
  // the departure is to leave.
  EXPECT_EQ(shown("familyDepartureButton")->property("title").toString(), "End family");
  click(findItem(shown("familyDepartureButton"), "settingsRowButton"));
  ASSERT_EQ(current(), SettingsFlowStep::LEAVE_FAMILY);
  gone();
  show(step("LEAVE_FAMILY"));
  confirm("leaveFamilyAcknowledgment", "leaveFamilyButton");
  // Ending the family closes the settings flow, unlike the approval and the removal, which go back
  // to the cloud sync step.
  ASSERT_TRUE(waitUntil([&] { return current() == SettingsFlowStep::DISMISS; }))
      << departure->uiState().value().errorMessage.value_or("");
  EXPECT_TRUE(familyStatus(*ada).is_null());
}

}  // namespace
}  // namespace vorla::app::family_pages_end_to_end_ui_test
