// The sync state as the screens see it: the shared view model's current state at construction,
// then each delivered state, in QML's form too; two view models show the same state.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "app/settings/cloud_sync_view_model.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::app::cloud_sync_view_model_test {
namespace {

using platform::uitest::waitUntil;
using sharedviewmodel::CloudSyncSharedViewModel;

// Builds a real shared view model over fake or in-memory collaborators, so a test drives it by
// changing `network`, `auth` and `access` and then waits for the result.
class CloudSyncViewModelTest : public ::testing::Test {
 protected:
  // Releases the fixture's hold on the shared view model before the other members are destroyed,
  // wherever `shared` stands among them.
  ~CloudSyncViewModelTest() override { shared.reset(); }

  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  std::shared_ptr<sharedviewmodel::testing_support::FakeAuthRepo> auth =
      std::make_shared<sharedviewmodel::testing_support::FakeAuthRepo>();
  // Must start offline: the test's first wait expects the offline state.
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(false, false);
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<CloudSyncSharedViewModel> shared =
      std::make_shared<CloudSyncSharedViewModel>(CloudSyncSharedViewModel::Collaborators{
          .accessController = access,
          .authRepo = auth,
          .loginFlowCoordinator = std::make_shared<flowcoordinator::LoginFlowCoordinator>(),
          .resumeSetup = [](auto) {},
          .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
          .scope = scope,
          .network = network});
};

TEST_F(CloudSyncViewModelTest, StartsFromTheSharedStateThenFollowsEveryChange) {
  // The shared state has to settle before the view model is made. Otherwise the check right after
  // construction could not tell a value read then from one delivered later.
  ASSERT_TRUE(waitUntil([&] { return shared->uiState().value() == CloudSyncSharedViewModel::offlineState(); }));
  CloudSyncViewModel sidebar(shared);
  // Before any delivery: read at construction.
  EXPECT_EQ(sidebar.uiState(), CloudSyncSharedViewModel::offlineState());
  EXPECT_TRUE(sidebar.uiStateForQml().value("isOffline").toBool());
  EXPECT_EQ(sidebar.sharedViewModel(), shared);

  // Made over the same shared view model while still offline, so both must move to the checking
  // state through their own deliveries.
  CloudSyncViewModel drawer(shared);
  network->update(true);
  ASSERT_TRUE(waitUntil([&] { return sidebar.uiState() == CloudSyncSharedViewModel::checkingState(); }));
  ASSERT_TRUE(waitUntil([&] { return drawer.uiState() == sidebar.uiState(); }));

  // The order matters: the account signs in, gets a ready space under the same id "me", and only
  // then loses access, which is what raises the attention flag.
  auth->signIn("me", "ada@example.test");
  access->transition(model::account_access::SpaceReady{"me", "device-1", "space-1"});
  access->revoke();
  ASSERT_TRUE(waitUntil([&] { return sidebar.requiresAttention(); }));
  // Reading by property name goes through the meta-object system, the way QML does, and so also
  // covers the property declaration.
  const QVariantMap qml = sidebar.property("uiState").toMap();
  EXPECT_TRUE(qml.value("requiresAttention").toBool());
  // An absent title counts as empty text on both sides of the comparison.
  EXPECT_EQ(qml.value("issueTitle").toString().toStdString(), sidebar.uiState().issueTitle.value_or(""));
  EXPECT_TRUE(sidebar.property("requiresAttention").toBool());
  // Waited for separately, because the sidebar having the state doesn't prove that the drawer has
  // received it.
  ASSERT_TRUE(waitUntil([&] { return drawer.requiresAttention(); }));
}

}  // namespace
}  // namespace vorla::app::cloud_sync_view_model_test
