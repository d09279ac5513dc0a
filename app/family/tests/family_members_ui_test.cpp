// The family members' view model over the shared one (scripted family repository): its state at
// construction, each delivered state in QML's shape (rows in order, the selected row, the
// departure), and each action one call of the shared view model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/family/family_members_view_model.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::app::family_members_ui_test {
namespace {

using family::FamilyMember;
using platform::uitest::waitUntil;
using sharedviewmodel::FamilyMembersSharedViewModel;
using sharedviewmodel::testing_support::FakeAuthRepo;
using sharedviewmodel::testing_support::FakeFamilyRepo;
using sharedviewmodel::testing_support::FakeProfileRepo;

family::FamilyState familyOf(std::vector<FamilyMember> members, std::vector<std::pair<std::string, std::string>> names) {
  family::FamilyState state;
  state.accountId = "me";
  state.familyId = "family-1";
  state.statusRead = true;
  state.members = family::FamilyMembers{"family-1", std::move(members), true, true};
  for (auto& [id, name] : names) state.names.put(id, name);
  return state;
}

class FamilyMembersViewModelTest : public ::testing::Test {
 protected:
  FamilyMembersViewModelTest() { auth->signIn("me", "ada@example.test"); }
  ~FamilyMembersViewModelTest() override { shared.reset(); }

  QVariantList rowsOf(const FamilyMembersViewModel& viewModel) {
    return viewModel.property("uiState").toMap().value("rows").toList();
  }

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  std::shared_ptr<FakeProfileRepo> profile = std::make_shared<FakeProfileRepo>();
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings =
      std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
  platform::MutableStateStream<std::optional<std::string>> ready{std::nullopt};
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FamilyMembersSharedViewModel> shared =
      std::make_shared<FamilyMembersSharedViewModel>(FamilyMembersSharedViewModel::Collaborators{
          .family = family,
          .members = family,
          .authRepo = auth,
          .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
          .settings = settings,
          .scope = scope,
          .accountReady = ready.asFlow(),
          .membersChanged = [] {},
          .profile = profile->profile()});
};

TEST_F(FamilyMembersViewModelTest, StartsFromTheSharedStateThenFollowsItInQmlsShape) {
  family->published.set(familyOf({{"me", true, false}, {"bea", false, false}}, {{"bea", "Bea"}}));
  ASSERT_TRUE(waitUntil([&] { return shared->uiState().value().rows.size() == 2; }));

  FamilyMembersViewModel viewModel(shared);
  // Before any delivery: the current value, read at construction.
  EXPECT_EQ(viewModel.uiState(), shared->uiState().value());
  EXPECT_EQ(viewModel.shared(), shared);
  QVariantList rows = rowsOf(viewModel);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toMap().value("accountId").toString(), "me");
  EXPECT_TRUE(rows[0].toMap().value("isSelf").toBool());
  EXPECT_TRUE(rows[0].toMap().value("name").isNull());
  EXPECT_EQ(rows[1].toMap().value("name").toString(), "Bea");
  EXPECT_TRUE(rows[1].toMap().value("removable").toBool());
  const QVariantMap state = viewModel.uiStateForQml();
  EXPECT_EQ(state.value("departure").toString(), "leave");
  EXPECT_TRUE(state.value("selected").isNull());
  EXPECT_TRUE(state.value("visible").toBool());
  EXPECT_FALSE(state.value("canRemove").toBool());

  // Picking a member, then ticking the acknowledgement: both reach the mirror in turn.
  EXPECT_TRUE(viewModel.select("bea"));
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().selected.has_value(); }));
  EXPECT_EQ(viewModel.uiStateForQml().value("selected").toMap().value("accountId").toString(), "bea");
  viewModel.setAcknowledged(true);
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().acknowledged; }));
  EXPECT_TRUE(viewModel.uiStateForQml().value("canRemove").toBool());
  viewModel.closeRemoval();
  ASSERT_TRUE(waitUntil([&] { return !viewModel.uiState().selected; }));

  family->published.set(familyOf({{"me", true, false}}, {}));
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().rows.size() == 1; }));
  EXPECT_EQ(viewModel.uiStateForQml().value("departure").toString(), "end");
}

TEST_F(FamilyMembersViewModelTest, TwoViewModelsMirrorTheOneSharedState) {
  FamilyMembersViewModel first(shared);
  FamilyMembersViewModel second(shared);
  family->published.set(familyOf({{"me", true, false}, {"cai", false, true}}, {{"cai", "Cai"}}));
  ASSERT_TRUE(waitUntil([&] { return first.uiState().rows.size() == 2 && second.uiState().rows.size() == 2; }));
  EXPECT_EQ(first.uiState(), second.uiState());
  EXPECT_TRUE(rowsOf(second)[1].toMap().value("pending").toBool());
}

// refresh() reloads the members once the account is ready.
TEST_F(FamilyMembersViewModelTest, RefreshReloadsTheMembers) {
  FamilyMembersViewModel viewModel(shared);
  ready.set("me");
  family->published.set(familyOf({{"me", true, false}}, {}));
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().rows.size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return family->count("members") > 0; }));
  // One load at a time: the readiness's own load has to end first (a refresh while it runs is
  // refused). It showed loading before it asked for the members, and shows loaded as it ends.
  ASSERT_TRUE(waitUntil([&] { return !shared->uiState().value().isLoading; }));
  const auto before = family->count("members");
  viewModel.refresh();
  ASSERT_TRUE(waitUntil([&] { return family->count("members") > before; }));
  EXPECT_EQ(family->recorded().back(), "members me");
}

}  // namespace
}  // namespace vorla::app::family_members_ui_test
