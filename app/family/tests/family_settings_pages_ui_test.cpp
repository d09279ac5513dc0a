// The family pages of Settings on screen, over the real members, departure and access request
// shared view models (a scripted family repository) and the real settings flow in a process
// container of the test's own; each page shown by the settings sheet's step table. The section
// forwards its actions and opens the remove and leave steps only when the shared view models
// agree; the request cards and step; the remove and leave confirmations with their change and
// disappear handlers; and the family host page over scripted states.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/components/row_option.hpp"
#include "app/family/tests/family_page_testing.hpp"
#include "app/family/family_settings_view_models.hpp"
#include "app/settings/cloud_sync_view_model.hpp"
#include "app/settings/security_pages.hpp"
#include "app/settings/trusted_devices_view_model.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_app_phase.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::app::family_settings_pages_ui_test {
namespace {

using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::FamilyAccessRequestSharedViewModel;
using sharedviewmodel::FamilyDepartureSharedViewModel;
using sharedviewmodel::FamilyMembersSharedViewModel;
using sharedviewmodel::RunnerSettingsUiState;
using sharedviewmodel::testing_support::FakeAuthRepo;
using sharedviewmodel::testing_support::FakeFamilyRepo;
using sharedviewmodel::testing_support::FakeProfileRepo;
using sharedviewmodel::testing_support::GatedDeviceOwner;

QByteArray harness(const QByteArray& content) { return testing_support::familyPageHarness(content); }
QByteArray step(const char* name) { return testing_support::settingsStep(name); }

// Every item under `root` (by the item tree) named `name`.
std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
  // Depth first in child order: a match is stored before the matches beneath it, and the search
  // goes on below a match, so nested items of one name are found too. `root` itself is not
  // compared with the name, and it must not be null since its children are read at once.
  std::vector<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) found.push_back(child);
    const auto below = itemsNamed(child, name);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}
// Counts the items a person could see. QQuickItem::isVisible() is the effective visibility, so a
// match under a hidden parent counts as hidden though it is still in the tree. A list that keeps a
// hidden divider per row is therefore counted by what shows, not by what exists.
int visibleCount(QQuickItem* root, const QString& name) {
  int count = 0;
  for (QQuickItem* item : itemsNamed(root, name)) count += item->isVisible() ? 1 : 0;
  return count;
}

// A family state that has been read, for the account "me" in "family-1". The same two ids are used
// by the sign-in in SetUp and by the published InvitationsState values, so members, requests and
// invitations all speak of one family. Pending requests stay at their default; publishRequests
// adds them.
family::FamilyState familyOf(std::vector<family::FamilyMember> members) {
  family::FamilyState state;
  state.accountId = "me";
  state.familyId = "family-1";
  state.statusRead = true;
  state.members = family::FamilyMembers{"family-1", std::move(members), true, true};
  return state;
}

// Requests differ by id alone. The account is "bea", whom publishRequests also lists as a member,
// and the one device is what a request card reads out: "Linux" and "Desk PC" become the subtitle
// "Linux · Desk PC".
family::PendingFamilyAccessRequest request(const std::string& id) {
  return family::PendingFamilyAccessRequest{
      .id = id, .accountId = "bea", .createdAt = "2026-01-05T15:45:00Z", .devices = {{"k", "Linux", "Desk PC"}}};
}

// Fixture for the family pages. The test drives the fakes and the shared view models kept here,
// while the QML view models on the page reach those same objects through the global container, so
// a change made on either side shows on the other. Steps are opened by moving `flow`, but the page
// has to be shown by hand with show(step(...)), as no sheet follows the flow here.
class FamilyPagesThreads : public ::testing::Test {
 protected:
  // Order matters: sign in, say the account is ready, wait for the members' load to end, and then
  // start the container. A fatal failure here makes googletest skip the test body but still run
  // TearDown, so TearDown has to cope with a view that never loaded.
  void SetUp() override {
    // The text size is a process-wide singleton, so a scale set by an earlier test in the same
    // binary would otherwise reach this one and change its layout.
    MacTextSize::shared().setScale(1.0);
    auth->signIn("me", "ada@example.test");
    // The account ready once signed in, as the application says it: the members' one load then
    // runs and ends before a test acts (a load that ran late, as the sign-in came, refused the
    // test's selection made meanwhile, as any action while the last one runs).
    ready.set(std::string("me"));
    // Both halves are needed. Before the load starts isLoading may be false as well, so the
    // repository's count shows that the load began and the flag that it ended.
    ASSERT_TRUE(waitUntil([&] { return family->count("members") > 0 && !members->uiState().value().isLoading; }))
        << "the members never loaded";
    // The container is global too. It is emptied before the fixture's own module starts, so no
    // registration from an earlier test stays beside these.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    // Each factory hands out the fixture's own shared pointer instead of making an object. The
    // factories capture `this`, so the container must be reset while the fixture lives, which
    // TearDown does.
    module->single<SettingsFlowCoordinator>(
        [this](platform::Container&) -> std::shared_ptr<SettingsFlowCoordinator> { return flow; });
    module->single<FamilyMembersSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyMembersSharedViewModel> { return members; });
    module->single<FamilyDepartureSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyDepartureSharedViewModel> { return departure; });
    module->single<FamilyAccessRequestSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyAccessRequestSharedViewModel> { return requests; });
    module->single<sharedviewmodel::FamilyInvitationsSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel> {
          return invitations;
        });
    platform::Container::startGlobal({module});
    // Puts the flow on CLOUD_SYNC, the step the family steps are opened from and finish to.
    // Several tests compare current() with it to show that a refused action moved nothing.
    flow->onCloudSyncSelected();
  }
  // Takes things down from the outside in: the page first, while its disappear handlers can still
  // reach the view models, then the container that shares them, then the fixture's own references,
  // and last the scope their work runs in.
  void TearDown() override {
    // There is no root when a test never loaded a page, as in tests that work on view models alone
    // or after a failed SetUp.
    if (view.root()) {
      // In the page text that SecurityPage loads, `shows` is the Loader's `active`, so false
      // destroys the page. On a root that declares no such property, setProperty only adds a
      // dynamic one and changes nothing on screen.
      view.root()->setProperty("shows", false);
      gone();
    }
    platform::Container::resetGlobalForTesting();
    invitations->closeInvite();
    invitations.reset();
    requests.reset();
    departure.reset();
    members.reset();
    // Cancels what is still running and waits for it to end. The streams and fakes are destroyed
    // after this, so no work started in the scope may outlive this line.
    scope.job()->cancelAndJoin();
  }

  void show(const QByteArray& content) { testing_support::showFamilyPage(view, content); }
  // Hides the page and waits until it is gone.
  void gone() { testing_support::hideFamilyPage(view); }
  // Null when no such item shows, which the tests rely on to assert absence. findItem differs: it
  // also finds items that are in the tree but hidden, and is used where a hidden control's own
  // state is examined.
  QQuickItem* shown(const char* name) const { return platform::uitest::shownItem(view.root(), QString::fromLatin1(name)); }
  // An item that is not shown reads as an empty string, so a comparison with the expected words
  // fails with a message rather than reading through a null pointer.
  QString textOf(const char* name) const {
    QQuickItem* found = shown(name);
    return found ? found->property("text").toString() : QString();
  }
  SettingsFlowStep current() const { return flow->currentState().currentStep; }
  // Me and an unnamed removable member.
  // A pending invite to `email`, and the family's invites published as `rows` and listed.
  static family::InvitationRow invitation(const char* id, const char* email) {
    // Open and shareable by default, and it takes a seat in the family's count. Tests that need
    // another state change the returned copy, as the one that sets EXPIRED does.
    return family::InvitationRow{.invitationId = id, .email = email, .state = family::InvitationRowState::INVITED,
                                 .expiresAt = "2026-03-05T12:00:00Z", .canShareAgain = true, .emailed = false};
  }
  void publishInvitations(std::vector<family::InvitationRow> rows) {
    // Taken before the rows are moved into the published state; read afterwards, the size of the
    // moved-from vector would say nothing about what was published.
    const std::size_t count = rows.size();
    invitationsRepo->published.set(family::InvitationsState{"me", "family-1", true, true, false, std::move(rows)});
    invitations->refresh();
    // Waits for the number of rows and not for their content. A publish that keeps the number,
    // such as i2 going from INVITED to EXPIRED with two rows before and after, passes at once, so
    // a caller that changes text must wait for that text itself. A failed ASSERT returns from this
    // helper alone, not from the test.
    ASSERT_TRUE(waitUntil([&] { return invitations->uiState().value().rows.size() == count; }));
  }
  void twoMembers() {
    // "x" carries no name, so the pages speak of "this family member" in their texts. In the view
    // model's rows "me" is at index 0 and "x" at index 1, which a test relies on when it reads
    // rows[1].
    family->published.set(familyOf({{"me", true, false}, {"x", false, false}}));
    ASSERT_TRUE(waitUntil([&] { return members->uiState().value().rows.size() == 2; }));
  }
  // The family state with these pending requests (which the repository's reload answers too).
  void publishRequests(std::vector<family::PendingFamilyAccessRequest> pending) {
    // Copied here first because the same vector is moved into the state below. This helper does
    // not wait: a caller waits until requests->uiState() shows the number it published before it
    // selects a request or shows a page.
    family->pending = pending;
    auto state = familyOf({{"me", true, false}, {"bea", false, true}});
    state.pendingRequests = std::move(pending);
    family->published.set(std::move(state));
  }
  // The menu entry of that title in the named row, or null if the row offers none. Tests call
  // trigger() on it to choose the entry without opening a menu, and compare with null to show that
  // an entry is not offered.
  RowOption* option(const char* row, const QString& title) const {
    return testing_support::rowOption(view, QString::fromLatin1(row), title);
  }

  // The members below are initialised in the order they are declared, and the view models take the
  // fakes, `flow`, `ready` and `scope` as arguments. A view model moved above any of these would
  // be built from a member not yet made.
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  std::shared_ptr<FakeProfileRepo> profile = std::make_shared<FakeProfileRepo>();
  std::shared_ptr<GatedDeviceOwner> owner = std::make_shared<GatedDeviceOwner>();
  std::shared_ptr<SettingsFlowCoordinator> flow = std::make_shared<SettingsFlowCoordinator>();
  // Empty until SetUp sets "me". The members view model gets it as accountReady, so its first load
  // waits for that moment and does not start while the fixture is still being built.
  platform::MutableStateStream<std::optional<std::string>> ready{std::nullopt};
  platform::Scope scope = platform::Scope::create();
  // One fake serves as both `family` and `members`, so a single published state and a single call
  // log cover reading the family and removing from it. `flow` is passed in as `settings`, the very
  // coordinator whose step the tests read.
  std::shared_ptr<FamilyMembersSharedViewModel> members =
      std::make_shared<FamilyMembersSharedViewModel>(FamilyMembersSharedViewModel::Collaborators{
          .family = family,
          .members = family,
          .authRepo = auth,
          .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
          .settings = flow,
          .scope = scope,
          .accountReady = ready.asFlow(),
          .membersChanged = [] {},
          .profile = profile->profile()});
  std::shared_ptr<FamilyDepartureSharedViewModel> departure = std::make_shared<FamilyDepartureSharedViewModel>(
      family, auth, std::make_shared<lumar::NoOpAnalyticsService>(), sharedviewmodel::NoFamilyDepartureLanding::shared(),
      flow, scope);
  // Unlike the members and departure view models, this one is not handed the settings flow. Tests
  // that open a request themselves therefore make two calls: select() here and
  // onFamilyAccessRequestSelected() on the flow.
  std::shared_ptr<FamilyAccessRequestSharedViewModel> requests = std::make_shared<FamilyAccessRequestSharedViewModel>(
      family, auth, owner, std::make_shared<lumar::NoOpAnalyticsService>(), scope);
  std::shared_ptr<sharedviewmodel::testing_support::FakeInvitationsRepo> invitationsRepo =
      std::make_shared<sharedviewmodel::testing_support::FakeInvitationsRepo>();
  // The account is a fixed "me", matching the account in each InvitationsState the tests publish.
  std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel> invitations =
      std::make_shared<sharedviewmodel::FamilyInvitationsSharedViewModel>(
          invitationsRepo, [] { return std::optional<std::string>("me"); }, scope);
  // Declared last, so it is destroyed first, before the streams and fakes the page's objects may
  // still refer to.
  QmlView view;
};

// The section with view models made in QML and given no arguments; they find the shared ones
// through the container, so SetUp must have started it before this is shown.
constexpr const char* kSection =
    "FamilySection { width: 600; members: FamilyMembersViewModel {} invitations: FamilyInvitationsViewModel {} }";

TEST_F(FamilyPagesThreads, TheSectionOpensTheRemoveStepOnlyForARemovableMemberAndTheDepartureStep) {
  twoMembers();
  show(kSection);
  ASSERT_NE(shown("familySectionHeader"), nullptr);
  // Two members and no invitations: 2 of the 5 places are taken.
  EXPECT_EQ(shown("familySectionHeader")->property("subtitle").toString(), "2 of 5 people");
  ASSERT_NE(shown("familyRow_member-x"), nullptr);
  ASSERT_NE(shown("familyMemberOptions"), nullptr);
  EXPECT_EQ(shown("familyMemberOptions")->property("accessibilityLabel").toString(), "Options for this family member");

  RowOption* remove = option("familyMember_x", "Remove from family");
  ASSERT_NE(remove, nullptr);
  // One trigger must do two things, checked separately below: the flow moves to the remove step
  // carrying the id "x", and the shared view model holds the selection that the step's page will
  // read.
  remove->trigger();
  EXPECT_EQ(current(), SettingsFlowStep::REMOVE_FAMILY_MEMBER);
  EXPECT_EQ(flow->currentState().familyMemberToRemove, std::optional<std::string>("x"));
  ASSERT_TRUE(members->uiState().value().selected.has_value());

  // The member is no longer removable: the shared view model refuses, the flow stays.
  flow->onRemoveFamilyMemberFinished();
  ASSERT_EQ(current(), SettingsFlowStep::CLOUD_SYNC);
  // Finishing the step on the flow leaves the shared view model to be closed apart. Clearing it
  // here lets the second attempt start with nothing selected, so the refusal that follows comes
  // from the family's state.
  members->closeRemoval();
  // The lambda is called on the spot to build a state equal to the first but for canRemove, so
  // that one flag is all that can turn the answer.
  family->published.set([] {
    auto state = familyOf({{"me", true, false}, {"x", false, false}});
    state.members.canRemove = false;
    return state;
  }());
  // The published state reaches the view model later. Without this wait removeMember could still
  // be judged by the state in which "x" was removable.
  ASSERT_TRUE(waitUntil([&] { return !members->uiState().value().rows[1].removable; }));
  // Called directly with the section's own members model, so the refusal is tested whatever the
  // row's menu offers at this point. False means refused, and the step must not have moved.
  EXPECT_FALSE(FamilyPages().removeMember(findItem(view.root(), "familySection")->property("members").value<QObject*>(), "x"));
  EXPECT_EQ(current(), SettingsFlowStep::CLOUD_SYNC);

  // "Leave family" prepares the departure, then opens the leave step.
  ASSERT_NE(shown("familyDepartureButton"), nullptr);
  EXPECT_EQ(shown("familyDepartureButton")->property("title").toString(), "Leave family");
  // The named row is a container; the part that takes the press is the "settingsRowButton" inside
  // it. The same pattern is used for the other settings rows in these tests.
  click(findItem(shown("familyDepartureButton"), "settingsRowButton"));
  EXPECT_EQ(current(), SettingsFlowStep::LEAVE_FAMILY);
  EXPECT_EQ(departure->uiState().value().departure, sharedviewmodel::FamilyDeparture::LEAVE);
}

TEST_F(FamilyPagesThreads, TheSheetShowsEachFamilyStepsPage) {
  // Step name beside the objectName of the page it must show. Nothing is selected in the shared
  // view models, so the loop proves only that each step picks its page; what the pages hold is
  // left to the tests further down.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"CLOUD_SYNC", "cloudSyncView"},
      {"INVITE", "inviteView"},
      {"RUNNER", "runnerSettingsView"},
      {"FAMILY_ACCESS_REQUEST", "familyAccessRequestView"},
      {"REMOVE_FAMILY_MEMBER", "removeFamilyMemberView"},
      {"LEAVE_FAMILY", "leaveFamilyView"},
  };
  for (const auto& [name, page] : table) {
    show(step(name));
    EXPECT_NE(shown(page), nullptr) << name;
    // Each page is taken away before the next one is shown, so a lookup cannot be answered by the
    // page of the step before.
    gone();
  }
  // Nothing selected: the loading frames.
  show(step("REMOVE_FAMILY_MEMBER"));
  EXPECT_NE(shown("removeFamilyMemberLoading"), nullptr);
  gone();
  show(step("FAMILY_ACCESS_REQUEST"));
  EXPECT_NE(shown("familyAccessRequestLoading"), nullptr);
}

TEST_F(FamilyPagesThreads, AFullFamilyOffersNoPlaceAndShareLinkMovesToTheInviteStepAtOnce) {
  // Four members and, below, one open invitation: 4 + 1 fills the 5 places. The invitation is what
  // makes the family full, which the last part of the test uses by letting it expire.
  family->published.set(familyOf({{"me", true, false}, {"b", false, false}, {"c", false, false}, {"d", false, false}}));
  ASSERT_TRUE(waitUntil([&] { return members->uiState().value().rows.size() == 4; }));
  const auto invited = [](family::InvitationRowState state) {
    return family::InvitationRow{.invitationId = "i1", .email = "dana@example.test", .state = state,
                                 .expiresAt = "2026-03-05T12:00:00Z", .canShareAgain = true, .emailed = false};
  };
  invitationsRepo->published.set(
      family::InvitationsState{"me", "family-1", true, true, false, {invited(family::InvitationRowState::INVITED)}});
  invitations->refresh();
  ASSERT_TRUE(waitUntil([&] { return invitations->uiState().value().rows.size() == 1; }));
  show(kSection);
  EXPECT_EQ(shown("familySectionHeader")->property("subtitle").toString(), "5 of 5 people");
  QQuickItem* add = shown("familyAddSomeone");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->property("subtitle").toString(),
            "Your family is full. Remove someone or cancel an invite to add another person.");
  // The row still shows when the family is full, but pressing it must do nothing: no step change
  // and no invite begun.
  click(findItem(add, "settingsRowButton"));
  EXPECT_EQ(current(), SettingsFlowStep::CLOUD_SYNC);
  // `flow` here is the optional invite in progress within the invitations' state, not the settings
  // flow coordinator of the fixture.
  EXPECT_FALSE(invitations->uiState().value().flow.has_value());

  // "Cancel invite" asks for the confirmation; "Share link" moves to the invite step before the link comes.
  option("invitationListRow_i1", "Cancel invite")->trigger();
  ASSERT_TRUE(waitUntil([&] { return invitations->uiState().value().confirmingCancel == std::optional<std::string>("i1"); }));
  option("invitationListRow_i1", "Share link")->trigger();
  // Checked without waiting: the step has to move in the same call as the press. The repository's
  // link call is then waited for, since it comes later.
  EXPECT_EQ(current(), SettingsFlowStep::INVITE);
  ASSERT_TRUE(waitUntil([&] { return invitationsRepo->count("shareLink me i1") == 1; }));
  // Two things were opened, the step and the invite itself, so both are closed. Otherwise the
  // second half would begin on INVITE and its final check would pass without a press.
  flow->onInviteFinished();
  invitations->closeInvite();
  ASSERT_EQ(current(), SettingsFlowStep::CLOUD_SYNC);

  // Expired, the invitation takes no seat: "Add someone" opens the invite step.
  invitationsRepo->published.set(
      family::InvitationsState{"me", "family-1", true, true, false, {invited(family::InvitationRowState::EXPIRED)}});
  // Waits for the text on screen, since the state travels from the repository to the view model
  // and then to the page. 4 members and an expired invitation give 4 of 5.
  ASSERT_TRUE(waitUntil([&] { return shown("familySectionHeader")->property("subtitle").toString() == "4 of 5 people"; }));
  EXPECT_EQ(option("invitationListRow_i1", "Cancel invite"), nullptr);
  click(findItem(shown("familyAddSomeone"), "settingsRowButton"));
  EXPECT_EQ(current(), SettingsFlowStep::INVITE);
}

// The family's lists keep each row that stays as their state comes anew (an invite sent, a row's
// text changed): "Add someone" holding the keyboard keeps it, on the very same control, as the
// rows before it change, on the Family page and on the onboarding's member card. (Each row was
// made anew, and the keyboard fell to the page, which the sheet gave to "Back".)
TEST_F(FamilyPagesThreads, ARowThatStaysKeepsTheKeyboardAsTheListsStateComesAnew) {
  twoMembers();
  publishInvitations({invitation("i1", "dana@example.test")});
  // Both lists stand in one window, so the keyboard can be moved between them without loading a
  // second page. The section takes its rows from the shared view models; the card takes the `rows`
  // property that the test sets by hand.
  show(R"(Column {
    width: 600
    FamilySection { width: 600; members: FamilyMembersViewModel {} invitations: FamilyInvitationsViewModel {} }
    FamilyMemberCard { objectName: "card"; width: 600 }
  })");
  QQuickItem* card = shown("card");
  ASSERT_NE(card, nullptr);
  // Builds the card's whole list: "self", one "invited:" row per address, then "add". An item on
  // the card is named "familyPerson_" followed by its key, so the key is what ties a row of the
  // new list to the same row of the old one. "add" keeps its key while its index shifts.
  const auto cardRows = [](QStringList invited) {
    QVariantList rows{QVariantMap{{"key", "self"}, {"initial", "A"}, {"name", "Ada"}, {"detail", "You"}}};
    for (const QString& address : invited) {
      rows.push_back(QVariantMap{{"key", "invited:" + address}, {"name", address}, {"detail", "Invite sent"},
                                 {"isPending", true}});
    }
    rows.push_back(QVariantMap{{"key", "add"}, {"name", "Add someone"}, {"detail", "A partner, a parent, a roommate"}});
    return rows;
  };
  card->setProperty("rows", cardRows({"cai@example.test"}));

  // The cases run in order on one page and build on each other: the second expires the invite i2
  // that the first sent, and the fourth rewrites the list that the third left. Reordering them
  // would take away what a later case starts from.
  struct Row {
    const char* name;
    std::function<QQuickItem*()> control;  // the "Add someone" control
    std::function<void()> change;          // the list's state anew, its rows before "Add someone" changed
    std::function<bool()> changed;         // the change shows
  };
  QString waiting;  // the invite's text before it expired
  // Gives null when the holder is not shown or has no such child, so it can be polled while a list
  // is still being laid out.
  const auto shownIn = [&](const char* holder, const char* name) -> QQuickItem* {
    QQuickItem* in = shown(holder);
    return in != nullptr ? findItem(in, name) : nullptr;
  };
  const Row rows[] = {
      {"the Family page, an invite sent", [&] { return shownIn("familyAddSomeone", "settingsRowButton"); },
       [&] { publishInvitations({invitation("i1", "dana@example.test"), invitation("i2", "eli@example.test")}); },
       [&] { return shown("familyRow_invitation-i2") != nullptr; }},
      {"the Family page, a row's text changed", [&] { return shownIn("familyAddSomeone", "settingsRowButton"); },
       [&] {
         // Read before the new state is published, as this is the text the change is measured
         // against. The check asks for any different text, so it does not depend on the wording
         // for an expired invite.
         waiting = shownIn("familyRow_invitation-i2", "settingsRowSubtitle")->property("text").toString();
         auto expired = invitation("i2", "eli@example.test");
         expired.state = family::InvitationRowState::EXPIRED;
         publishInvitations({invitation("i1", "dana@example.test"), expired});
       },
       [&] {
         QQuickItem* subtitle = shownIn("familyRow_invitation-i2", "settingsRowSubtitle");
         return subtitle != nullptr && subtitle->property("text").toString() != waiting;
       }},
      {"the member card, an invite sent", [&] { return shownIn("familyPerson_add", "familyAddSomeoneButton"); },
       [&] { card->setProperty("rows", cardRows({"cai@example.test", "dee@example.test"})); },
       [&] { return shown("familyPerson_invited:dee@example.test") != nullptr; }},
      {"the member card, a row's text changed", [&] { return shownIn("familyPerson_add", "familyAddSomeoneButton"); },
       [&] {
         QVariantList rows = cardRows({"cai@example.test", "dee@example.test"});
         QVariantMap first = rows[1].toMap();
         first["detail"] = QStringLiteral("Joined");
         rows[1] = first;
         card->setProperty("rows", rows);
       },
       [&] {
         QQuickItem* row = shown("familyPerson_invited:cai@example.test");
         QQuickItem* detail = row != nullptr ? findItem(row, "familyPersonDetail") : nullptr;
         return detail != nullptr && detail->property("text").toString() == QStringLiteral("Joined");
       }},
  };
  const auto focusName = [&] { return testing_support::focusName(view.window()); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A QPointer turns null when the item is destroyed, so a rebuilt row is noticed here instead
    // of being read through a dangling pointer.
    QPointer<QQuickItem> control;
    // The lambda assigns as it tests: `control` takes the newest answer on each poll, and the wait
    // ends once the item exists and is enabled, as a disabled item would not hold the keyboard.
    ASSERT_TRUE(waitUntil([&] { return (control = row.control()) != nullptr && control->isEnabled(); }));
    control->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasActiveFocus());
    row.change();
    ASSERT_TRUE(waitUntil(row.changed)) << "the change does not show";
    // Lets queued work run, such as deferred deletions and focus changes, so that a control about
    // to be destroyed is already gone when it is judged.
    platform::uitest::nextMainTurns();
    if (control.isNull()) {
      // Recorded without leaving the test, so the remaining cases still run and report. The
      // `continue` is needed because the checks below would use the null pointer.
      ADD_FAILURE() << "\"Add someone\" was made anew, the keyboard on " << focusName();
      continue;
    }
    // The old control may still be alive while a new one stands in its place, so a live pointer
    // proves too little. The control found by name now must be the same object as before.
    EXPECT_EQ(row.control(), control.data()) << "\"Add someone\" was made anew";
    EXPECT_TRUE(control->hasActiveFocus()) << "the keyboard is on " << focusName();
  }
}

// A row that leaves the Family page while the keyboard is on it (an invite cancelled, a member
// removed) hands the keyboard to the row that takes its place: the next row, "Add someone" after
// the last. (The row's control was torn down and the keyboard fell to the page, which the sheet
// gave to "Back".)
TEST_F(FamilyPagesThreads, TheKeyboardOnARowThatGoesMovesToTheRowInItsPlace) {
  platform::PopupPointerRule::install();
  // Each case starts from a family published anew and a page shown anew, so unlike the cases of
  // the previous test these do not depend on one another.
  struct Row {
    const char* name;
    std::vector<const char*> members;      // the family's members but "me" (owner)
    std::vector<const char*> invitations;  // the open invitations' ids
    const char* holder;                    // the row whose control holds the keyboard
    std::function<void()> removal;         // the row goes
    const char* expected;                  // the row the keyboard moves to
  };
  const auto leaves = [&](std::vector<const char*> ids) {
    // `ids` is copied into the returned function because it is a parameter of the outer lambda and
    // is gone when the removal runs. The fixture is reached by reference and outlives both.
    return [&, ids] {
      std::vector<family::InvitationRow> rows;
      for (const char* id : ids) rows.push_back(invitation(id, "someone@example.test"));
      publishInvitations(std::move(rows));
    };
  };
  const Row rows[] = {
      {"an invite cancelled, another after it", {}, {"i1", "i2"}, "familyRow_invitation-i1", leaves({"i2"}),
       "familyRow_invitation-i2"},
      {"the last invite cancelled", {}, {"i1", "i2"}, "familyRow_invitation-i2", leaves({"i1"}),
       "familyRow_add-someone"},
      {"a member removed, an invite after it", {"x"}, {"i1"}, "familyRow_member-x",
       [&] { family->published.set(familyOf({{"me", true, false}})); }, "familyRow_invitation-i1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // "me" is in each case, so the counts waited for are 1 with no other member and 2 with "x".
    std::vector<family::FamilyMember> people{{"me", true, false}};
    for (const char* id : row.members) people.push_back({id, false, false});
    const std::size_t count = people.size();
    family->published.set(familyOf(people));
    ASSERT_TRUE(waitUntil([&] { return members->uiState().value().rows.size() == count; }));
    std::vector<family::InvitationRow> open;
    for (const char* id : row.invitations) open.push_back(invitation(id, "someone@example.test"));
    publishInvitations(std::move(open));
    show(R"(FamilySection { width: 600; members: FamilyMembersViewModel {} invitations: FamilyInvitationsViewModel {} })");
    QQuickItem* holder = nullptr;
    // `holder` is good only until the removal. After it, the test looks the row up by name and
    // never touches this pointer again, as the row may have been destroyed.
    ASSERT_TRUE(waitUntil([&] { return (holder = shown(row.holder)) != nullptr; }));
    // The window's tab stops in order. Taking the first stop that lies in the row finds its
    // control without naming it, so the cases can cover member rows and invitation rows alike.
    const std::vector<QQuickItem*> stops = platform::FocusChain::stops(view.window());
    // Climbs the visual parents from `item`. An item counts as within itself, so a row that is its
    // own tab stop would match as well.
    const auto within = [](QQuickItem* item, const QQuickItem* row) {
      for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (at == row) return true;
      }
      return false;
    };
    const auto control = std::find_if(stops.begin(), stops.end(), [&](QQuickItem* stop) { return within(stop, holder); });
    ASSERT_NE(control, stops.end()) << "no control in " << row.holder;
    (*control)->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE((*control)->hasActiveFocus());
    row.removal();
    ASSERT_TRUE(waitUntil([&] { return shown(row.holder) == nullptr; })) << "the row stays";
    // The hand-over of the keyboard may come a turn after the row is gone, so queued work runs
    // before the focus is read.
    platform::uitest::nextMainTurns();
    QQuickItem* focus = view.window()->activeFocusItem();
    QQuickItem* expected = shown(row.expected);
    ASSERT_NE(expected, nullptr);
    // Three conditions: something holds the keyboard, it lies in the expected row, and it is a
    // real tab stop. The last rules out focus resting on a plain container inside the row, where a
    // key press would do nothing.
    EXPECT_TRUE(focus != nullptr && within(focus, expected) && focus->activeFocusOnTab())
        << "the keyboard is on " << (focus ? focus->metaObject()->className() : "nothing") << "("
        << (focus ? focus->objectName().toStdString() : "") << "), not on a control of " << row.expected;
    gone();
  }
}

TEST_F(FamilyPagesThreads, TheRemoveStepFinishesOnAChangeToRemovedAndClosesOnlyOnceTheFlowMovedOn) {
  twoMembers();
  // The selection comes before the page: with nothing selected this step shows its loading frame
  // and not the content waited for below.
  ASSERT_TRUE(members->select("x"));
  flow->onRemoveFamilyMemberSelected("x");
  show(step("REMOVE_FAMILY_MEMBER"));
  ASSERT_TRUE(waitUntil([&] { return shown("removeFamilyMemberContent") != nullptr; }));
  EXPECT_EQ(textOf("heroHeadline"), "Remove this family member from the family?");
  EXPECT_EQ(shown("removeFamilyMemberAcknowledgment")->property("label").toString(),
            "I understand this family member will lose access to new shared chats");
  QQuickItem* button = shown("removeFamilyMemberButton");
  // The button stays disabled until the acknowledgment is ticked, which the click further down
  // does.
  EXPECT_TRUE(button->property("isDisabled").toBool());

  // A failure keeps the tick and shows its text.
  family->fail("removeMember", std::make_exception_ptr(std::runtime_error("boom")));
  click(shown("removeFamilyMemberAcknowledgment"));
  ASSERT_TRUE(waitUntil([&] { return !button->property("isDisabled").toBool(); }));
  click(button);
  ASSERT_TRUE(waitUntil([&] { return members->uiState().value().errorMessage.has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return shown("heroError") != nullptr; }));
  // Compared with the view model's own message and not with fixed words: what matters here is that
  // the page shows the text it was given.
  EXPECT_EQ(textOf("heroError"), QString::fromStdString(*members->uiState().value().errorMessage));
  EXPECT_TRUE(shown("removeFamilyMemberAcknowledgment")->property("isOn").toBool());
  EXPECT_EQ(current(), SettingsFlowStep::REMOVE_FAMILY_MEMBER);

  // Removed: the flow leaves the step; the page going away then closes the removal.
  family->failures.clear();
  // Pressed again without a new tick, which works only because the failure left the acknowledgment
  // on.
  click(button);
  ASSERT_TRUE(waitUntil([&] { return current() == SettingsFlowStep::CLOUD_SYNC; }));
  // The failed attempt is in the log as well: one call that threw and one that succeeded.
  EXPECT_EQ(family->count("removeMember me x"), 2u);
  // The removal is done but not yet closed: `removed` stays readable while the page is up, and the
  // selection goes only when the page does.
  EXPECT_TRUE(members->uiState().value().removed);

  // The page going away with the flow elsewhere closes the removal.
  gone();
  EXPECT_FALSE(members->uiState().value().selected.has_value());
}

TEST_F(FamilyPagesThreads, RemovedAsTheFirstValueCallsNothingAndGoingAwayAtTheStepKeepsTheSelection) {
  twoMembers();
  ASSERT_TRUE(members->select("x"));
  // The acknowledgment is set before remove(), as on the page, where the button is disabled
  // without it.
  members->setAcknowledged(true);
  members->remove();
  // The removal must be complete before the page exists. The page then finds `removed` already
  // true as its first value, sees no change to it, and so has no reason to finish the step.
  ASSERT_TRUE(waitUntil([&] { return members->uiState().value().removed; }));
  flow->onRemoveFamilyMemberSelected("x");
  show(step("REMOVE_FAMILY_MEMBER"));
  ASSERT_TRUE(waitUntil([&] { return shown("removeFamilyMemberContent") != nullptr; }));
  // Lets one round of events pass, so a handler that wrongly ran on the first value would have
  // moved the flow before the check.
  QTest::qWait(0);
  EXPECT_EQ(current(), SettingsFlowStep::REMOVE_FAMILY_MEMBER);
  gone();
  // The flow is still on the remove step, so the page going away is not the end of the removal.
  // The selection has to survive for the page to be shown again.
  EXPECT_TRUE(members->uiState().value().selected.has_value());
}

TEST_F(FamilyPagesThreads, TheLeaveStepByDepartureFinishesWhenDoneAndHidesBackWhileWorking) {
  family->published.set(familyOf({{"me", true, false}}));
  // The kind of departure is chosen here, before the page is shown. The page then takes its button
  // title and its icon from it: "End family" with ic_trash_2 now, "Leave family" with ic_log_out
  // at the end of the test.
  ASSERT_TRUE(departure->open(sharedviewmodel::FamilyDeparture::END));
  flow->onLeaveFamilySelected();
  show(step("LEAVE_FAMILY"));
  ASSERT_TRUE(waitUntil([&] { return shown("leaveFamilyContent") != nullptr; }));
  EXPECT_EQ(shown("leaveFamilyButton")->property("title").toString(), "End family");
  EXPECT_EQ(findItem(view.root(), "leaveFamilyHero")->property("iconName").toString(), "ic_trash_2");
  EXPECT_NE(shown("heroBackButton"), nullptr);

  // The gate holds the repository's "end" call open, so the working state lasts as long as the
  // test needs to look at it. Without it the call could finish before the first check.
  auto gate = std::make_shared<sharedviewmodel::testing_support::Gate>();
  family->gate("end", gate);
  click(shown("leaveFamilyAcknowledgment"));
  ASSERT_TRUE(waitUntil([&] { return !shown("leaveFamilyButton")->property("isDisabled").toBool(); }));
  // A reader is told of no button without a name as the back control goes and comes back.
  auto reader = std::make_unique<platform::uitest::ScreenReader>();
  click(shown("leaveFamilyButton"));
  ASSERT_TRUE(waitUntil([&] { return departure->uiState().value().isWorking; }));
  ASSERT_TRUE(waitUntil([&] { return shown("heroBackButton") == nullptr; }));
  EXPECT_TRUE(shown("leaveFamilyAcknowledgment")->property("isDisabled").toBool());
  // shown() has just returned null for this control. findItem still reaches it, as it is hidden
  // and not destroyed, and its enabled state can be checked apart from its visibility.
  QQuickItem* back = findItem(view.root(), "heroBackButton");
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->isEnabled()) << "no Back by the keys or the menu while it works";
  gate->open();
  // Done: the settings flow closes.
  ASSERT_TRUE(waitUntil([&] { return current() == SettingsFlowStep::DISMISS; }));
  EXPECT_EQ(family->count("end me"), 1u);
  for (const platform::uitest::Told& told : reader->told()) {
    // Only what was told with the role of a button is checked. An empty name there would be heard
    // as a button that says nothing of what it does.
    if (told.spoken.role != QAccessible::Button) continue;
    EXPECT_FALSE(told.spoken.name.isEmpty()) << "told " << platform::uitest::describe(told);
  }
  reader.reset();

  // The leave departure reads its own texts.
  gone();
  // The finished departure left the flow on DISMISS. The second departure starts from CLOUD_SYNC
  // again, as a person would.
  flow->onCloudSyncSelected();
  ASSERT_TRUE(departure->open(sharedviewmodel::FamilyDeparture::LEAVE));
  flow->onLeaveFamilySelected();
  show(step("LEAVE_FAMILY"));
  ASSERT_TRUE(waitUntil([&] { return shown("leaveFamilyContent") != nullptr; }));
  EXPECT_EQ(shown("leaveFamilyButton")->property("title").toString(), "Leave family");
  EXPECT_EQ(findItem(view.root(), "leaveFamilyHero")->property("iconName").toString(), "ic_log_out");
}

// A confirmation's button pressed from the keys keeps the keyboard while the step works, drawn
// dimmed and taking no key (Space again, Escape), the step's "Back" out of the way meanwhile, and
// a reader hears no other place; when the work
// fails the keyboard is still on it and the hero's error line, in the tree as a text named by it,
// is told as it comes. (The button let the keyboard go as it turned to work: to the page, heard
// as a panel, or to "Back"; the error line was in no tree and no reader heard it; beside the
// step at work "Back" stayed shown and enabled, and Tab took the keyboard there.)
TEST_F(FamilyPagesThreads, AConfirmationsButtonKeepsTheKeyboardWhileItWorksAndItsFailureIsHeard) {
  // One row for each confirmation. The same run of steps is played on each: open, tick, press by
  // key, look at the step while it works, let it fail, look again. What differs between the pages
  // is put into the functions and names here.
  struct Row {
    const char* name;
    const char* step;
    std::function<void()> open;  // the step's state, ready to show
    const char* operation;       // the repository's call that waits, then fails
    const char* acknowledgment;
    const char* button;
    std::function<bool()> working;
    std::function<std::optional<std::string>()> error;
  };
  const auto departing = [&](sharedviewmodel::FamilyDeparture kind) {
    // `kind` is copied because the returned function runs long after the parameter has gone. An
    // ASSERT inside it ends this function only, so a failure shows up again in the waits of the
    // loop.
    return [&, kind] {
      family->published.set(familyOf({{"me", true, false}}));
      ASSERT_TRUE(departure->open(kind));
      flow->onLeaveFamilySelected();
    };
  };
  const auto departureWorking = [&] { return departure->uiState().value().isWorking; };
  const auto departureError = [&] { return departure->uiState().value().errorMessage; };
  const Row rows[] = {
      {"end family", "LEAVE_FAMILY", departing(sharedviewmodel::FamilyDeparture::END), "end",
       "leaveFamilyAcknowledgment", "leaveFamilyButton", departureWorking, departureError},
      {"leave family", "LEAVE_FAMILY", departing(sharedviewmodel::FamilyDeparture::LEAVE), "leave",
       "leaveFamilyAcknowledgment", "leaveFamilyButton", departureWorking, departureError},
      {"remove a member", "REMOVE_FAMILY_MEMBER",
       [&] {
         twoMembers();
         ASSERT_TRUE(members->select("x"));
         flow->onRemoveFamilyMemberSelected("x");
       },
       "removeMember", "removeFamilyMemberAcknowledgment", "removeFamilyMemberButton",
       [&] { return members->uiState().value().isRemoving; }, [&] { return members->uiState().value().errorMessage; }},
      {"approve a request", "FAMILY_ACCESS_REQUEST",
       [&] {
         publishRequests({request("r1")});
         ASSERT_TRUE(waitUntil([&] { return requests->uiState().value().requests.size() == 1; }));
         ASSERT_TRUE(requests->select("r1"));
         flow->onFamilyAccessRequestSelected("r1");
       },
       "approve", "familyAccessRequestAcknowledgment", "familyAccessRequestApprove",
       [&] { return requests->uiState().value().isWorking; }, [&] { return requests->uiState().value().errorMessage; }},
  };
  QStringList heard;
  // Puts a recorder in place of the announcement poster, so that what would be spoken is collected
  // as text. It holds a reference to the local `heard` and is taken off at the end of the test.
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
  const auto focusName = [&] { return testing_support::focusName(view.window()); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.open();
    show(step(row.step));
    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (button = shown(row.button)) != nullptr; }));
    auto gate = std::make_shared<sharedviewmodel::testing_support::Gate>();
    // Gate and failure are set on the same operation: the call waits while the working state is
    // examined, and throws once the gate opens.
    family->gate(row.operation, gate);
    family->fail(row.operation, std::make_exception_ptr(std::runtime_error("boom")));
    click(shown(row.acknowledgment));
    ASSERT_TRUE(waitUntil([&] { return !button->property("isDisabled").toBool(); }));
    // `button` is the outer item with isDisabled, isLoading and the action signal. The keyboard
    // rests on the inner "prominentButton", so focus and opacity are read from that one.
    QQuickItem* control = findItem(button, "prominentButton");
    ASSERT_NE(control, nullptr);
    control->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasActiveFocus());

    // Made after the keyboard was placed, so the moves it records are those caused by the press,
    // the work and the failure, and not the placing itself.
    auto reader = std::make_unique<platform::uitest::ScreenReader>();
    heard.clear();
    const SettingsFlowStep at = current();
    QTest::keyClick(view.window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil(row.working)) << "the step never went to work";
    // The view model goes to work before the page has drawn it. Waiting for isLoading as well
    // makes sure the checks below look at the page's working state.
    ASSERT_TRUE(waitUntil([&] { return button->property("isLoading").toBool(); }));
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(control->hasActiveFocus()) << "while it works the keyboard is on " << focusName();
    EXPECT_LT(control->opacity(), 1.0) << "drawn as at rest while it works";
    // The spy starts after the first press, so the count expected is 0 and not 1. The signal is
    // named by text because `button` is known here only as a QQuickItem, which declares no
    // action().
    QSignalSpy pressed(button, SIGNAL(action()));
    QTest::keyClick(view.window(), Qt::Key_Space);
    QTest::keyClick(view.window(), Qt::Key_Escape);
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(control->hasActiveFocus()) << "after Space and Escape the keyboard is on " << focusName();
    EXPECT_EQ(current(), at) << "Escape left the step at work";
    EXPECT_EQ(pressed.count(), 0) << "Space while it works pressed it again";
    // The step's "Back" is out of the way while it works: not shown, so Tab, Space and Escape
    // never reach it.
    QQuickItem* back = findItem(view.root(), "heroBackButton");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isVisible()) << "Back is shown while the step works";
    EXPECT_FALSE(back->isEnabled()) << "Back goes back while the step works";

    gate->open();
    // The error alone is not enough: the step must also have stopped working, as Back and the
    // button return to their usual state only then.
    ASSERT_TRUE(waitUntil([&] { return row.error().has_value() && !row.working(); }));
    const QString error = QString::fromStdString(*row.error());
    QQuickItem* line = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (line = shown("heroError")) != nullptr; }));
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(control->hasActiveFocus()) << "failed, the keyboard is on " << focusName();
    EXPECT_TRUE(back->isVisible() && back->isEnabled()) << "Back stays away once the work has failed";
    // Asks whether the error is among the announcements and not whether it is the only one, so
    // other spoken lines do not break the test.
    EXPECT_TRUE(heard.contains(error)) << "heard: " << heard.join(" | ").toStdString();
    EXPECT_TRUE(platform::uitest::shownToAReaderNow(line)) << "the error line is in no reader's tree";
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(line)) {
      EXPECT_EQ(platform::uitest::ScreenReader::spokenOf(face),
                (platform::uitest::Spoken{QAccessible::StaticText, error, QString()}));
    } else {
      ADD_FAILURE() << "the error line has no accessible side";
    }
    // Moves to the control itself are allowed, and so is no move at all. A move to any other
    // object means a reader was taken to another place while the step worked or failed.
    for (const platform::uitest::FocusMove& move : reader->focusMoves()) {
      EXPECT_EQ(move.object.data(), control) << "a reader heard " << platform::uitest::describe(move);
    }
    reader.reset();

    // Returns to a common start for the next row. Gates and failures are removed so that they do
    // not act on a later call, and all three view models are closed whichever of them this row
    // used.
    family->failures.clear();
    family->gates.clear();
    gone();
    flow->onCloudSyncSelected();
    departure->close();
    members->closeRemoval();
    requests->closeRequest();
  }
  MacAnnouncements::setPosterForTesting({});
}

TEST_F(FamilyPagesThreads, RequestCardsOpenTheStepWhoseButtonsFollowTheStateAndADecisionFinishesIt) {
  publishRequests({request("r1")});
  ASSERT_TRUE(waitUntil([&] { return requests->uiState().value().requests.size() == 1; }));
  show("FamilyAccessRequestCards { width: 600; viewModel: FamilyAccessRequestsViewModel {} }");
  ASSERT_NE(shown("familyAccessRequestHeader"), nullptr);
  QQuickItem* card = shown("familyAccessRequestCard_r1");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->property("subtitle").toString(), QString::fromUtf8("Linux · Desk PC"));
  // One card: no divider.
  EXPECT_EQ(visibleCount(findItem(view.root(), "familyAccessRequestList"), "settingsDivider"), 0);
  // The click both selects the request and moves the flow. The page shown next relies on the
  // selection: without one it would show its loading frame and not the content.
  click(card);
  EXPECT_EQ(current(), SettingsFlowStep::FAMILY_ACCESS_REQUEST);
  gone();

  show(step("FAMILY_ACCESS_REQUEST"));
  ASSERT_TRUE(waitUntil([&] { return shown("familyAccessRequestContent") != nullptr; }));
  QQuickItem* approve = shown("familyAccessRequestApprove");
  QQuickItem* decline = shown("familyAccessRequestDecline");
  EXPECT_TRUE(approve->property("isDisabled").toBool());
  // Declining needs no acknowledgment; the tick below is what enables "Approve". Ticking it first
  // also means that both buttons were enabled, so their being disabled later can come only from
  // the decision under way.
  EXPECT_FALSE(decline->property("isDisabled").toBool());
  click(shown("familyAccessRequestAcknowledgment"));
  ASSERT_TRUE(waitUntil([&] { return !approve->property("isDisabled").toBool(); }));

  // While the decision is sent both are disabled and "Approve" shows its spinner.
  auto gate = std::make_shared<sharedviewmodel::testing_support::Gate>();
  // Holds the "decline" call open, so the state in which a decision is being sent can be seen
  // before the flow leaves the step.
  family->gate("decline", gate);
  click(decline);
  ASSERT_TRUE(waitUntil([&] { return approve->property("isDisabled").toBool() && decline->property("isDisabled").toBool(); }));
  EXPECT_TRUE(approve->property("isLoading").toBool());
  gate->open();
  ASSERT_TRUE(waitUntil([&] { return current() == SettingsFlowStep::CLOUD_SYNC; }));
  EXPECT_EQ(family->count("decline me r1"), 1u);
  // Gone with the flow elsewhere: the request is closed.
  gone();
  EXPECT_FALSE(requests->uiState().value().selected.has_value());
}

TEST_F(FamilyPagesThreads, TheRequestStepGoingAwayWhileCurrentKeepsTheRequestAndThreeCardsHaveTwoDividers) {
  publishRequests({request("r1"), request("r2"), request("r3")});
  ASSERT_TRUE(waitUntil([&] { return requests->uiState().value().requests.size() == 3; }));
  show("FamilyAccessRequestCards { width: 600; viewModel: FamilyAccessRequestsViewModel {} }");
  // Dividers stand between cards, so n cards show n - 1 of them: 3 cards give 2 here, and the
  // single card of the test above gives 0.
  EXPECT_EQ(visibleCount(findItem(view.root(), "familyAccessRequestList"), "settingsDivider"), 2);
  click(shown("familyAccessRequestCard_r2"));
  ASSERT_EQ(current(), SettingsFlowStep::FAMILY_ACCESS_REQUEST);
  gone();
  show(step("FAMILY_ACCESS_REQUEST"));
  ASSERT_TRUE(waitUntil([&] { return shown("familyAccessRequestContent") != nullptr; }));
  gone();
  // The request kept is r2, the card that was clicked, and not the first in the list.
  EXPECT_EQ(requests->uiState().value().selected->id, "r2");

  // No requests: nothing at all, header included.
  requests->closeRequest();
  publishRequests({});
  ASSERT_TRUE(waitUntil([&] { return requests->uiState().value().requests.empty(); }));
  show("FamilyAccessRequestCards { width: 600; viewModel: FamilyAccessRequestsViewModel {} }");
  EXPECT_EQ(shown("familyAccessRequestCards"), nullptr);
  // The item is still in the tree but hidden, and its height of 0 means that a layout holding it
  // leaves no gap where the cards would be.
  EXPECT_EQ(findItem(view.root(), "familyAccessRequestCards")->implicitHeight(), 0);
}

// The family host page over scripted states.
class RunnerSettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    calls.states = states.asStateStream();
    calls.chain = chain.asStateStream();
    // Makes a function that only notes the name. Operations made this way leave the state alone,
    // so the page stays as it is until the test sets another state.
    const auto record = [this](const char* name) { return [this, name] { called.push_back(name); }; };
    calls.refreshAndWait = record("refreshAndWait");
    calls.refresh = record("refresh");
    calls.createFamily = record("createFamily");
    calls.connectHost = record("connectHost");
    calls.replaceHost = record("replaceHost");
    calls.approvePersonal = record("approvePersonal");
    // This one and keepPersonalAccess also change the state, since the dialog follows
    // confirmingRevoke. The name is recorded before the state is updated, so anything set off by
    // the new state comes later in the list.
    calls.requestRevokePersonal = [this] {
      called.push_back("requestRevokePersonal");
      states.update([](RunnerSettingsUiState s) {
        s.confirmingRevoke = true;
        return s;
      });
    };
    calls.keepPersonalAccess = [this] {
      called.push_back("keepPersonalAccess");
      states.update([](RunnerSettingsUiState s) {
        s.confirmingRevoke = false;
        return s;
      });
    };
    calls.confirmRevokePersonal = record("confirmRevokePersonal");
  }
  void show() {
    // Made here and not in SetUp, so the states a test sets first are what the page starts from.
    // `calls` must be complete by then, as it is what the view model is built with.
    viewModel = std::make_unique<RunnerSettingsViewModel>(calls);
    ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  width: 640; height: 900
  Environment.theme: AppTheme.theme
  required property RunnerSettingsViewModel host
  RunnerSettingsView { anchors.fill: parent; viewModel: host }
})",
                              {{"host", QVariant::fromValue(static_cast<QObject*>(viewModel.get()))}}))
        << view.errors().toStdString();
    // The window has to be active for key presses and focus to reach its items.
    ASSERT_TRUE(activate(view.window()));
  }
  QQuickItem* shown(const char* name) const { return platform::uitest::shownItem(view.root(), QString::fromLatin1(name)); }
  void set(RunnerSettingsUiState state) { states.set(std::move(state)); }

  platform::MutableStateStream<RunnerSettingsUiState> states{RunnerSettingsUiState{}};
  platform::MutableStateStream<runner::SecureChainState> chain{runner::SecureChainState{}};
  // Takes its streams from `states` and `chain`, which must therefore be declared above it.
  // `viewModel` and `view` come last, so the page is destroyed before the view model it is bound
  // to, and both before the streams.
  RunnerSettingsCalls calls{.states = states.asStateStream(), .chain = chain.asStateStream()};
  std::vector<std::string> called;
  std::unique_ptr<RunnerSettingsViewModel> viewModel;
  QmlView view;
};

TEST_F(RunnerSettingsPageTest, ThePageFollowsThePhaseAndItsButtonCallsItsOperation) {
  set({.phase = family::RunnerSettingsPhase::FAMILY_WAITING});
  show();
  ASSERT_NE(shown("runnerSettingsCard"), nullptr);
  EXPECT_EQ(shown("runnerSettingsAction"), nullptr);
  // While the family is waited for there is nothing to press: the card shows, its header has the
  // spinner, and there is no action button.
  EXPECT_TRUE(shown("runnerSettingsHeader")->property("isLoading").toBool());

  set({.phase = family::RunnerSettingsPhase::FAMILY_REQUIRED, .busy = true});
  ASSERT_TRUE(waitUntil([&] { return shown("runnerSettingsAction") != nullptr; }));
  // A busy state gives the button its spinner and disables it as well, so a second press cannot
  // start the operation again.
  EXPECT_TRUE(shown("runnerSettingsAction")->property("isLoading").toBool());
  EXPECT_TRUE(shown("runnerSettingsAction")->property("isDisabled").toBool());

  set({.phase = family::RunnerSettingsPhase::CONNECT_HOST});
  // The button was already there for the phase before, so the wait is for its title. A click made
  // earlier could still land on the button of the old phase.
  ASSERT_TRUE(waitUntil([&] { return shown("runnerSettingsAction")->property("title").toString() == "Connect"; }));
  click(shown("runnerSettingsAction"));
  // The whole list is compared and not just its last entry, so showing the page and passing
  // through the two phases before must have called none of the recorded operations.
  EXPECT_EQ(called, std::vector<std::string>{"connectHost"});

  // Unavailable with an error: one "Try again", no error text.
  set({.phase = family::RunnerSettingsPhase::UNAVAILABLE, .hasError = true, .errorMessage = std::string("x")});
  ASSERT_TRUE(waitUntil([&] { return shown("runnerSettingsTryAgain") != nullptr; }));
  EXPECT_EQ(shown("runnerSettingsError"), nullptr);
  EXPECT_EQ(shown("runnerSettingsCard"), nullptr);
  click(shown("runnerSettingsTryAgain"));
  EXPECT_EQ(called.back(), "refresh");
}

TEST_F(RunnerSettingsPageTest, AnEqualChainStatusStoresNothingAndTheReadyTitleFollowsTheChain) {
  set({.phase = family::RunnerSettingsPhase::READY});
  show();
  int changes = 0;
  // Connected after show(), so a change made while the page first took its state is not counted,
  // and 1 below means just the step to SECURE.
  QObject::connect(viewModel.get(), &RunnerSettingsViewModel::chainStatusChanged, [&] { ++changes; });
  EXPECT_TRUE(viewModel->isObserving());
  runner::SecureChainState secure;
  secure.host = runner::HostTrust::VERIFIED;
  secure.keysReady = true;
  // Checks the premise: a verified host with its keys ready gives SECURE. If that rule changed,
  // the test would stop here and not at a title that never comes.
  ASSERT_EQ(secure.status(), runner::SecureChainStatus::SECURE);
  chain.set(secure);
  ASSERT_TRUE(waitUntil([&] { return shown("runnerSettingsHeader")->property("title").toString() == "Connected"; }));
  EXPECT_EQ(changes, 1);
  // Another state of the same status.
  secure.checking = true;
  chain.set(secure);
  // There is nothing to wait for when no change is expected. Letting the queued deliveries run
  // gives a second signal the chance to come before the count is read again.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(changes, 1);
  EXPECT_NE(shown("runnerSettingsRevoke"), nullptr);
}

TEST_F(RunnerSettingsPageTest, EscapeOnTheRevokeDialogKeepsTheAccessAndRevokeAloneConfirms) {
  set({.phase = family::RunnerSettingsPhase::READY, .hasError = true});
  show();
  ASSERT_NE(shown("runnerSettingsError"), nullptr);
  ASSERT_NE(shown("runnerSettingsTryAgain"), nullptr);
  // The error and "Try again" lie below the revoke button.
  EXPECT_GT(shown("runnerSettingsError")->mapToScene({0, 0}).y(), shown("runnerSettingsRevoke")->mapToScene({0, 0}).y());

  click(shown("runnerSettingsRevoke"));
  // Read straight after the click: the view model turns its own flag at once and does not wait for
  // the state to come round through the stream.
  EXPECT_TRUE(viewModel->revokeConfirmationShown());
  // Looked up as a QObject because a popup is not an item of the page's visual tree. Its title and
  // buttons are then searched for from the window, where its content is shown.
  auto* alert = view.root()->findChild<QObject*>("runnerSettingsRevokeAlert");
  ASSERT_NE(alert, nullptr);
  // `opened` is true once the dialog has fully opened, so the Escape below goes to the dialog and
  // not to the page behind it.
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  EXPECT_EQ(findItem(view.window(), "errorAlertTitle")->property("text").toString(),
            QString::fromUtf8("Revoke your family host’s access to your chats?"));
  QTest::keyClick(view.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !viewModel->revokeConfirmationShown(); }));
  // Closing by Escape must reach the host as keepPersonalAccess, once, and confirmRevokePersonal
  // must not be in the list.
  EXPECT_EQ(called, (std::vector<std::string>{"requestRevokePersonal", "keepPersonalAccess"}));
  // The next state does not bring it back.
  set({.phase = family::RunnerSettingsPhase::READY});
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(viewModel->revokeConfirmationShown());

  // "Revoke access" alone confirms.
  click(shown("runnerSettingsRevoke"));
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  QQuickItem* revoke = findItem(view.window(), "errorAlertButton0");
  ASSERT_NE(revoke, nullptr);
  click(revoke);
  ASSERT_TRUE(waitUntil([&] { return called.back() == "confirmRevokePersonal"; }));
}


// States the bridge read before a click on "Revoke" (or an Escape) and hands over after it: the
// dialog stays as the click left it. The bridge's deliveries to the main thread wait in a queue
// the test drains, so a state is read, then the click comes, then the state arrives.
using RunnerSettingsPageThreads = RunnerSettingsPageTest;

TEST_F(RunnerSettingsPageThreads, StatesFromBeforeTheRevokeClickOrItsEscapeLeaveTheDialogAsTheyLeftIt) {
  const auto deliveries = std::make_shared<platform::ManualDispatcher>();
  // Puts the former main dispatcher back when the test ends, also when an ASSERT returns early. It
  // reads the current one in its initialiser, so it has to be made before setMain is called below.
  struct Restore {
    std::shared_ptr<platform::MainDispatcher> main;
    ~Restore() { platform::Dispatchers::setMain(main); }
  } restore{platform::Dispatchers::main()};
  platform::Dispatchers::setMain(deliveries);
  set({.phase = family::RunnerSettingsPhase::READY});
  // No page is loaded here, so the test calls observe() itself. The view model is made after the
  // dispatcher was replaced, so that its deliveries go into the queue that the test drains.
  viewModel = std::make_unique<RunnerSettingsViewModel>(calls);
  viewModel->observe();
  // The current state first.
  ASSERT_TRUE(deliveries->awaitTask());
  deliveries->drain();
  bool flipped = false;
  QObject::connect(viewModel.get(), &RunnerSettingsViewModel::revokeConfirmationShownChanged, [&] { flipped = true; });

  // A state read, then the click, then the state arrives, then the click's.
  set({.phase = family::RunnerSettingsPhase::READY, .hasError = true});
  // Waits until the delivery is in the queue, without running it. This fixes the order under test:
  // the state has been read, but the view model has not got it yet.
  ASSERT_TRUE(deliveries->awaitTask());
  viewModel->requestRevoke();
  ASSERT_TRUE(viewModel->revokeConfirmationShown());
  // The click itself turned the flag, which set `flipped`. Cleared here, it reports only what the
  // queued deliveries do.
  flipped = false;
  // Runs the older state and then the one the click caused, ending when confirmingRevoke arrives.
  // The older state says false, and taking it at its word would close the dialog for a moment,
  // which `flipped` would catch.
  ASSERT_TRUE(deliveries->drainUntil([&] { return viewModel->uiState().confirmingRevoke; }));
  EXPECT_FALSE(flipped) << "a state from before the click closed the dialog";
  EXPECT_TRUE(viewModel->revokeConfirmationShown());

  // The same for an Escape (the dialog hides itself and keeps the access).
  set({.phase = family::RunnerSettingsPhase::READY, .confirmingRevoke = true});
  ASSERT_TRUE(deliveries->awaitTask());
  // The two calls a closing dialog makes, in its order: it hides itself, then asks to keep the
  // access. The queued state still says confirmingRevoke is true and must not open the dialog
  // again.
  viewModel->setRevokeConfirmationShown(false);
  viewModel->perform(QStringLiteral("keepPersonalAccess"));
  flipped = false;
  ASSERT_TRUE(deliveries->drainUntil([&] { return !viewModel->uiState().confirmingRevoke; }));
  EXPECT_FALSE(flipped) << "a state from before the Escape opened the dialog again";
  EXPECT_FALSE(viewModel->revokeConfirmationShown());
  EXPECT_EQ(called, (std::vector<std::string>{"requestRevokePersonal", "keepPersonalAccess"}));
  // Destroyed while the test's own queue is still the main dispatcher, before Restore puts the
  // former one back.
  viewModel.reset();
}

// The "Vodora & Devozovu" page over the family view models of the fixture and sync and trusted
// devices view models that follow the test's own streams; the page's calls recorded in order.
class SecurityPage : public FamilyPagesThreads {
 protected:
  // The base comes first, as the page needs its container and view models. The phase is set to
  // Active so that a test can leave that phase and return to it, and the recorder is in place
  // before a page can make its first call. The second argument of a call is dropped; only names
  // are compared.
  void SetUp() override {
    FamilyPagesThreads::SetUp();
    MacAppPhase::shared().setPhase(platform::ScenePhase::Active);
    SecurityPages::setCallsForTesting([this](const QString& name, const QString&) { calls.push_back(name.toStdString()); });
  }
  void TearDown() override {
    // The base hides the page first. `sync` and `devices` may go only after that, since the page
    // is bound to both. The recorder and the phase are process-wide and are put back for the tests
    // that follow.
    FamilyPagesThreads::TearDown();
    sync.reset();
    devices.reset();
    SecurityPages::setCallsForTesting(nullptr);
    MacAppPhase::shared().setPhase(platform::ScenePhase::Active);
  }
  void showPage() {
    sync = std::make_unique<CloudSyncViewModel>(syncState.asStateStream());
    devices = std::make_unique<TrustedDevicesViewModel>(TrustedDevicesStreams{
        .uiState = devicesState.asStateStream(),
        .pinStatus = pin.asStateStream(),
        .changes = changes.asStateStream(),
        .isAuthenticatingForPin = authenticating.asStateStream(),
        .dismissError = [] {}});
    // Two switches for two ways of going away: `shows` destroys the page through the Loader, while
    // `pageVisible` hides it and keeps it alive, as when another page is pushed above it.
    const QByteArray text = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Family
Item {
  id: harness
  width: 640; height: 1400
  Environment.theme: AppTheme.theme
  property CloudSyncViewModel syncModel
  property TrustedDevicesViewModel devicesModel
  property bool pageVisible: true
  property bool shows: true
  Loader {
    anchors.fill: parent
    active: harness.shows
    sourceComponent: Component {
      CloudSyncView { visible: harness.pageVisible; cloudSync: harness.syncModel; devices: harness.devicesModel }
    }
  }
}
)";
    ASSERT_TRUE(view.loadText(text, {{"syncModel", QVariant::fromValue<QObject*>(sync.get())},
                                     {"devicesModel", QVariant::fromValue<QObject*>(devices.get())}}))
        << view.errors().toStdString();
    ASSERT_TRUE(activate(view.window()));
  }
  QString titleOf(const char* row) const {
    return findItem(shown(row), "settingsRowTitle")->property("text").toString();
  }
  QString subtitleOf(const char* row) const {
    return findItem(shown(row), "settingsRowSubtitle")->property("text").toString();
  }
  // Null also when the dot exists but is hidden, so that a test can ask for "no dot" with a plain
  // comparison.
  QQuickItem* activityDot() const {
    QQuickItem* dot = findItem(shown("securityActivityRow"), "attentionDot");
    return dot && dot->isVisible() ? dot : nullptr;
  }
  // The security card's rows that show, top to bottom.
  std::vector<QString> securityRows() const {
    std::vector<QString> rows;
    // The rows are the siblings of the devices row, read in child order. The visible ones named
    // "security..." are kept, which leaves out dividers and other parts that lie between them.
    QQuickItem* card = findItem(view.root(), "securityCard");
    for (QQuickItem* child : findItem(card, "securityDevicesRow")->parentItem()->childItems()) {
      if (child->isVisible() && child->objectName().startsWith("security")) rows.push_back(child->objectName());
    }
    return rows;
  }
  using Calls = std::vector<std::string>;
  // What the page asks for when it appears, in this order. The last three are the family's own,
  // and they alone are asked for when the application turns active again.
  static Calls all() { return {"refreshDevices", "refreshPinStatus", "refreshRequests", "refreshInvitations", "refreshMembers"}; }

  // The first values are what the page shows when a test sets none. The two view models declared
  // further down follow these streams and are made by showPage, so a state set before that call is
  // the page's first state.
  platform::MutableStateStream<sharedviewmodel::CloudSyncUiState> syncState{sharedviewmodel::CloudSyncUiState{}};
  platform::MutableStateStream<sharedviewmodel::TrustedDevicesUiState> devicesState{sharedviewmodel::trusted_devices::Loading{}};
  platform::MutableStateStream<std::optional<family::PinSettingStatus>> pin{std::nullopt};
  platform::MutableStateStream<sharedviewmodel::AccessChanges> changes{sharedviewmodel::AccessChanges{}};
  platform::MutableStateStream<bool> authenticating{false};
  std::unique_ptr<CloudSyncViewModel> sync;
  std::unique_ptr<TrustedDevicesViewModel> devices;
  Calls calls;
};

TEST_F(SecurityPage, TheSecurityCardAndThePinCardFollowThePinStatus) {
  sharedviewmodel::trusted_devices::Content two;
  two.snapshot.currentDeviceId = "a";
  two.snapshot.trustedDevices = {family::TrustedDevice{.deviceId = "a"}, family::TrustedDevice{.deviceId = "b"}};
  devicesState.set(two);
  showPage();
  // No status yet: neither the card nor the PIN row; the card starts with "Devices".
  EXPECT_EQ(shown("pinAttentionCard"), nullptr);
  EXPECT_EQ(securityRows(), (std::vector<QString>{"securityDevicesRow", "securityActivityRow"}));
  EXPECT_EQ(subtitleOf("securityDevicesRow"), "2 trusted devices");
  EXPECT_EQ(subtitleOf("securityActivityRow"), "Who joined, devices added, PIN changes");
  EXPECT_EQ(activityDot(), nullptr);

  pin.set(family::PinSettingStatus{.state = family::PinSettingState::ON});
  ASSERT_TRUE(waitUntil([&] { return shown("securityPinRow") != nullptr; }));
  // The PIN row goes to the front of the card, above the devices, and does not follow the rows
  // already there.
  EXPECT_EQ(securityRows().front(), "securityPinRow");
  EXPECT_EQ(shown("securityPinAction")->property("text").toString(), "Change");
  EXPECT_EQ(shown("pinAttentionCard"), nullptr);

  pin.set(family::PinSettingStatus{.state = family::PinSettingState::LOCKED});
  ASSERT_TRUE(waitUntil([&] { return shown("pinAttentionCard") != nullptr; }));
  EXPECT_EQ(textOf("pinAttentionTitle"), "Your PIN is locked");
  // A locked PIN has to be set afresh, so the row's action reads "Set" where it read "Change"
  // while the PIN was on.
  EXPECT_EQ(shown("securityPinAction")->property("text").toString(), "Set");
  // A single unseen entry: the subtitle changes from its general text to the count, "1 new
  // change", and the dot appears.
  changes.set({.account = {{.id = "n", .text = "x", .unseen = true}}});
  ASSERT_TRUE(waitUntil([&] { return subtitleOf("securityActivityRow") == "1 new change"; }));
  EXPECT_NE(activityDot(), nullptr);

  // Asking the device owner: the spinner, a row that ignores clicks, the card's button loading.
  calls.clear();
  authenticating.set(true);
  ASSERT_TRUE(waitUntil([&] { return shown("securityPinSpinner") != nullptr; }));
  EXPECT_FALSE(shown("securityPinRow")->isEnabled());
  EXPECT_TRUE(shown("pinAttentionButton")->property("isLoading").toBool());
  click(findItem(shown("securityPinRow"), "settingsRowButton"));
  EXPECT_TRUE(calls.empty());
  authenticating.set(false);
  ASSERT_TRUE(waitUntil([&] { return shown("securityPinRow")->isEnabled(); }));
  click(findItem(shown("securityPinRow"), "settingsRowButton"));
  click(findItem(shown("securityDevicesRow"), "settingsRowButton"));
  click(findItem(shown("securityActivityRow"), "settingsRowButton"));
  EXPECT_EQ(calls, (Calls{"changePin", "openDevices", "openActivity"}));
}

TEST_F(SecurityPage, ItRefreshesOnAppearingOnTheSceneTurningActiveAndWhenSyncedOrHostedTurnsTrue) {
  // Synced from the start: the first drawing refreshes once, for appearing.
  auto synced = sharedviewmodel::CloudSyncUiState{};
  synced.isCurrent = true;
  syncState.set(synced);
  showPage();
  // Exactly five names. Had the page also taken being synced from the start as a turn to true, the
  // list would hold ten.
  EXPECT_EQ(calls, all());

  // Back from a page pushed above it.
  calls.clear();
  view.root()->setProperty("pageVisible", false);
  // Hiding calls nothing; it is the return that refreshes.
  EXPECT_TRUE(calls.empty());
  view.root()->setProperty("pageVisible", true);
  EXPECT_EQ(calls, all());

  // The application turning active again: the family's three only.
  calls.clear();
  MacAppPhase::shared().setPhase(platform::ScenePhase::Inactive);
  EXPECT_TRUE(calls.empty());
  MacAppPhase::shared().setPhase(platform::ScenePhase::Active);
  EXPECT_EQ(calls, (Calls{"refreshRequests", "refreshInvitations", "refreshMembers"}));

  // Synced or hosted: nothing when it turns false, all five when it turns true again.
  calls.clear();
  // Neither current nor hosted, so the condition turns false. It must do so here, as a later turn
  // to true could not be seen otherwise.
  syncState.set(sharedviewmodel::CloudSyncUiState{.title = "Checking", .isSyncing = true});
  // Waits until the page's view model has the false state. Were the hosted state set right away,
  // the state between might be passed over and there would be no turn to refresh on.
  ASSERT_TRUE(waitUntil([&] { return sync->uiState().isSyncing; }));
  EXPECT_TRUE(calls.empty());
  auto hosted = sharedviewmodel::CloudSyncUiState{};
  hosted.showsRunnerSettings = true;
  syncState.set(hosted);
  ASSERT_TRUE(waitUntil([&] { return calls.size() == 5; }));
  EXPECT_EQ(calls, all());
  // Current as well as hosted: still true, no refresh.
  hosted.isCurrent = true;
  syncState.set(hosted);
  ASSERT_TRUE(waitUntil([&] { return sync->uiState().isCurrent; }));
  // Gives a wrong sixth call time to come, as no change in the list can be waited for.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls.size(), 5u);
}

// The page (300 high) shorter than its rows: Shift+Tab from Back goes round to its last row (the page
// scrolled to its end), Tab comes round to Back again, and the page shows from its top under its
// header, as a person sees it: the status header whole below the header bar (it stayed under it).
TEST_F(SecurityPage, TheLoopComingRoundToBackShowsThePageFromItsTop) {
  showPage();
  platform::FocusChain::install(view.window());
  // Shortened after loading, from 1400 to 300, so that the rows no longer fit and the page has to
  // scroll to reach the last one.
  view.root()->setProperty("height", 300);
  QQuickItem* back = findItem(view.root(), "modalHeaderBack");
  QQuickItem* form = findItem(view.root(), "cloudSyncForm");
  QQuickItem* headerBar = findItem(view.root(), "scaffoldHeaderBar");
  QQuickItem* status = findItem(view.root(), "syncStatusHeader");
  ASSERT_TRUE(back && form && headerBar && status);
  ASSERT_TRUE(waitUntil([&] { return form->height() <= 300; })) << "the page did not take the shorter height";
  back->forceActiveFocus(Qt::TabFocusReason);
  // The resting position of a scrolled view with a top margin is minus that margin: with a margin
  // of 60, contentY is -60 at the top and not 0.
  const qreal top = -form->property("topMargin").toReal();
  // Shift+Tab reaches Qt as Key_Backtab with the Shift modifier, so a plain Key_Tab with Shift
  // would not be the same key press.
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return view.window()->activeFocusItem() != back; }));
  // Shows that the page really left its top, by more than 100. Without this the final check could
  // pass on a page that never scrolled.
  ASSERT_TRUE(waitUntil([&] { return form->property("contentY").toReal() > top + 100; }))
      << "the last row did not scroll the page: " << form->property("contentHeight").toReal() << " in " << form->height();
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return view.window()->activeFocusItem() == back; })) << "Tab did not come round to Back";
  platform::uitest::nextMainTurns();
  // `shown` and `header` are rectangles in scene coordinates, so items with different parents can
  // be compared. The name hides the fixture's shown() for the rest of this test.
  const QRectF shown = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
  const QRectF header = headerBar->mapRectToScene(QRectF(0, 0, headerBar->width(), headerBar->height()));
  EXPECT_GE(shown.top(), header.bottom()) << "the status header lies under the header bar, at " << shown.top();
  // The lower edge has to fit as well, so the header is seen whole and not cut off at the bottom
  // of the short page.
  EXPECT_LE(shown.bottom(), form->mapRectToScene(QRectF(0, 0, form->width(), form->height())).bottom());
}

TEST_F(SecurityPage, TheStatusHeaderShowsTheStateAndItsActionRunsThePrimaryAction) {
  auto attention = sharedviewmodel::CloudSyncUiState{};
  attention.title = "Your chats are locked";
  attention.summary = "Restore access";
  attention.requiresAttention = true;
  attention.primaryActionLabel = "Restore";
  syncState.set(attention);
  showPage();
  // The page refreshed as it appeared; those calls are dropped so that the list ends up holding
  // just the action's own.
  calls.clear();
  auto* status = shown("syncStatusHeaderStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->property("iconName").toString(), "ic_cloud_alert");
  EXPECT_EQ(status->property("title").toString(), "Your chats are locked");
  // A state that requires attention shows its action as the prominent button, and the plain text
  // form of the same action must then be absent.
  ASSERT_NE(shown("syncStatusProminentAction"), nullptr);
  EXPECT_EQ(shown("syncStatusTextAction"), nullptr);
  // Invokes `action` on the first child of the named item, so the check is about what the action
  // calls and not about where the button lies.
  QMetaObject::invokeMethod(shown("syncStatusProminentAction")->childItems().value(0), "action");
  EXPECT_EQ(calls, (Calls{"performPrimaryAction"}));
}


TEST_F(SecurityPage, TheCancelInviteAlertRunsItsButtonBeforeItsClosingKeepsTheInvite) {
  const family::InvitationRow invited{.invitationId = "i1", .email = "dana@example.test",
                                      .state = family::InvitationRowState::INVITED,
                                      .expiresAt = "2026-03-05T12:00:00Z", .canShareAgain = true, .emailed = false};
  invitationsRepo->published.set(family::InvitationsState{"me", "family-1", true, true, false, {invited}});
  invitations->refresh();
  ASSERT_TRUE(waitUntil([&] { return invitations->uiState().value().rows.size() == 1; }));
  showPage();
  QObject* alert = view.root()->findChild<QObject*>("cancelInviteAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_FALSE(alert->property("opened").toBool());
  // Null until the alert has fully opened, so the wait below cannot press a button while the alert
  // is still coming up.
  const auto openButton = [&](int index) -> QQuickItem* {
    if (!alert->property("opened").toBool()) return nullptr;
    return findItem(alert->property("contentItem").value<QQuickItem*>(), QString("errorAlertButton%1").arg(index));
  };

  // "Cancel invite": its call first, then the closing's keepInvite, which finds the request gone.
  for (int button : {0, 1}) {
    calls.clear();
    invitations->requestCancel("i1");
    QQuickItem* pressed = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pressed = openButton(button)) != nullptr; })) << button;
    EXPECT_EQ(findItem(view.window()->contentItem(), "errorAlertTitle")->property("text").toString(), "Cancel this invite?");
    // It names the address whose invite it cancels.
    EXPECT_EQ(findItem(view.window()->contentItem(), "errorAlertMessage")->property("text").toString(),
              QString::fromUtf8("The invite to dana@example.test stops working, and its link can’t be used to join."));
    // Made once the alert is open, so its own first showing is not counted and any count above 0
    // means it came back.
    QSignalSpy shown(alert, SIGNAL(aboutToShow()));
    QMetaObject::invokeMethod(pressed, "action");
    ASSERT_TRUE(waitUntil([&] { return !invitations->uiState().value().confirmingCancel.has_value(); })) << button;
    // Closed with the page's request gone: the alert's own text has followed the page's state (it
    // comes through a queue), so the next request opens it afresh; meanwhile it never showed again.
    ASSERT_TRUE(waitUntil([&] { return !alert->property("hasText").toBool() && !alert->property("visible").toBool(); }))
        << button;
    EXPECT_EQ(shown.count(), 0) << "the alert showed again after its button " << button;
    // One entry each time. After "Cancel invite" the closing finds no request left to keep, so
    // keepInvite must not be listed behind confirmCancel.
    EXPECT_EQ(calls, (Calls{button == 0 ? "confirmCancel" : "keepInvite"})) << button;
  }
}

}  // namespace
}  // namespace vorla::app::family_settings_pages_ui_test
