// The connectors screen's view model over the real shared view model on a scripted repository,
// found through the process container: the state at construction, the failure filter and the
// change rule of the open connector, the wording tables, and the checks before an authorization
// address reaches the browser.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connectors/connectors_view_model.hpp"
#include "app/connectors/tests/connectors_stand_in.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::connectors_view_model_ui_test {
namespace {

using connectors::ConnectorAction;
using connectors::ConnectorsError;
using connectors::ConnectorsState;
using platform::uitest::waitUntil;

// Answers as told; every address it is handed is kept.
class RecordingOpener final : public platform::IUrlOpener {
 public:
  bool answer = true;
  std::vector<std::string> opened;
  bool open(std::string_view url) override {
    opened.emplace_back(url);
    return answer;
  }
};

class ConnectorsViewModelTest : public ::testing::Test {
 protected:
  ConnectorsViewModelTest() { stand.useInProcessContainer(); }

  // Opens `id` through the shared view model and waits for the mirror.
  void openConnector(ConnectorsViewModel& viewModel, const std::string& id) {
    stand.shared->open(id);
    ASSERT_TRUE(waitUntil([&] { return viewModel.selectedId() == id; })) << id;
  }

  testing_support::ConnectorsStandIn stand;
};

TEST_F(ConnectorsViewModelTest, StartsFromTheSharedStateWithNothingElseMirrored) {
  stand.repo->edit([](ConnectorsState& s) {
    s.query = "cal";
    s.error = ConnectorsError::OFFLINE;
  });
  model::VorlaSettings settings;
  settings.webToolsEnabled = true;
  stand.settings->snapshot.set(settings);
  ASSERT_TRUE(waitUntil([&] { return !stand.shared->builtins().value().empty(); }));
  stand.shared->open("gmail");

  ConnectorsViewModel viewModel;
  EXPECT_EQ(viewModel.shared(), stand.shared);
  EXPECT_EQ(viewModel.uiState(), stand.repo->published.value());
  EXPECT_EQ(viewModel.uiStateForQml().value("query").toString(), "cal");
  EXPECT_TRUE(viewModel.builtins().empty());
  EXPECT_FALSE(viewModel.selectedId());
  EXPECT_FALSE(viewModel.actionFailure());
  EXPECT_EQ(viewModel.errorMessage(), "You’re offline. Reconnect and try again.");

  // Until the screen starts them nothing follows; then each stream fills its field.
  stand.repo->edit([](ConnectorsState& s) { s.query = "mail"; });
  platform::uitest::nextMainTurns();
  EXPECT_EQ(viewModel.uiState().query, "cal");
  viewModel.observe();
  viewModel.observeSelection();
  viewModel.observeBuiltins();
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().query == "mail"; }));
  ASSERT_TRUE(waitUntil([&] { return viewModel.selectedId() == "gmail" && viewModel.builtins().size() == 2; }));
  EXPECT_TRUE(viewModel.builtins()[0].enabled);

  // Ended with the screen: the fields keep their last values.
  viewModel.endObservations();
  stand.repo->edit([](ConnectorsState& s) {
    s.query = "notes";
    s.error.reset();
  });
  platform::uitest::nextMainTurns();
  EXPECT_EQ(viewModel.uiState().query, "mail");
  EXPECT_EQ(viewModel.selectedId(), "gmail");
}

TEST_F(ConnectorsViewModelTest, NoErrorMessageWithoutAnError) {
  ConnectorsViewModel viewModel;
  EXPECT_FALSE(viewModel.errorMessage());
  EXPECT_TRUE(viewModel.errorMessageForQml().isNull());
}

TEST_F(ConnectorsViewModelTest, ShowsFailuresOfTheOpenConnectorOnly) {
  ConnectorsViewModel viewModel;
  viewModel.observeSelection();
  viewModel.observeFailures();
  QSignalSpy shown(&viewModel, &ConnectorsViewModel::actionFailureChanged);

  // Dropped: nothing open, no connector, another connector; none of them shows later, also not
  // once its connector is opened. The failures of one stream arrive in order, so the one shown
  // for the open connector has come after them all. (The screen's writes are local: the shared
  // selection stays "slack" while the view model's is changed here.)
  openConnector(viewModel, "slack");
  viewModel.setSelectedId(std::nullopt);
  ASSERT_TRUE(stand.fail(ConnectorAction::CONNECT, "gmail", ConnectorsError::OFFLINE));
  ASSERT_TRUE(stand.fail(ConnectorAction::CONNECT, std::nullopt, ConnectorsError::OFFLINE));
  viewModel.setSelectedId("slack");
  ASSERT_TRUE(stand.fail(ConnectorAction::DISCONNECT, "gmail", ConnectorsError::UNAVAILABLE));
  ASSERT_TRUE(stand.fail(ConnectorAction::CONNECT, std::nullopt, ConnectorsError::UNAVAILABLE));
  ASSERT_TRUE(stand.fail(ConnectorAction::CONNECT, "slack", ConnectorsError::UNAVAILABLE));
  ASSERT_TRUE(waitUntil([&] { return viewModel.actionFailure().has_value(); }));
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(viewModel.actionFailure()->title, "Couldn’t connect");
  EXPECT_EQ(viewModel.actionFailure()->message, "Connectors couldn’t be updated. Please try again.");
  openConnector(viewModel, "gmail");
  EXPECT_FALSE(viewModel.actionFailure());
  ASSERT_TRUE(stand.fail(ConnectorAction::PROACTIVE, "gmail", ConnectorsError::AUTH_REQUIRED));
  ASSERT_TRUE(waitUntil([&] { return viewModel.actionFailure().has_value(); }));
  EXPECT_EQ(shown.count(), 3);
  EXPECT_EQ(viewModel.actionFailure()->title, "Couldn’t change Proactive");
  EXPECT_EQ(viewModel.actionFailure()->message, "Sign in again to manage connectors.");

  // A second one replaces the first.
  ASSERT_TRUE(stand.fail(ConnectorAction::CONNECT, "gmail", ConnectorsError::NOT_CONFIGURED));
  ASSERT_TRUE(waitUntil([&] { return viewModel.actionFailure()->title == "Couldn’t connect"; }));
  EXPECT_EQ(viewModel.actionFailureForQml().toMap().value("message").toString(), "Connectors are not available yet.");

  // The same id again keeps it; another one, or none, hides it.
  viewModel.setSelectedId("gmail");
  EXPECT_TRUE(viewModel.actionFailure());
  openConnector(viewModel, "slack");
  EXPECT_FALSE(viewModel.actionFailure());
  openConnector(viewModel, "gmail");
  ASSERT_TRUE(stand.fail(ConnectorAction::DISCONNECT, "gmail", ConnectorsError::OFFLINE));
  ASSERT_TRUE(waitUntil([&] { return viewModel.actionFailure().has_value(); }));
  stand.shared->back();
  ASSERT_TRUE(waitUntil([&] { return !viewModel.selectedId(); }));
  EXPECT_FALSE(viewModel.actionFailure());

  // A write from the screen runs the same rule and stays here.
  openConnector(viewModel, "gmail");
  ASSERT_TRUE(stand.fail(ConnectorAction::DISCONNECT, "gmail", ConnectorsError::OFFLINE));
  ASSERT_TRUE(waitUntil([&] { return viewModel.actionFailure().has_value(); }));
  viewModel.setSelectedIdFromQml(QStringLiteral("notion"));
  EXPECT_FALSE(viewModel.actionFailure());
  platform::uitest::nextMainTurns();
  EXPECT_EQ(stand.shared->selectedId().value(), "gmail");
  EXPECT_EQ(stand.repo->calls.count("loadDetail notion"), 0);
}

TEST(ConnectorsWording, StatusesTitlesAndMessages) {
  const struct {
    const char* status;
    const char* text;
  } statuses[] = {
      {"active", "Connected"},
      {"pending", "Waiting for authorization"},
      {"expired", "Authorization expired"},
      {"disabled", "Connection disabled"},
      {"Active", "Reconnect required"},
      {"", "Reconnect required"},
      {"revoked", "Reconnect required"},
  };
  for (const auto& c : statuses) {
    EXPECT_EQ(connectorStatusText(c.status), QString::fromUtf8(c.text)) << c.status;
    EXPECT_EQ(ConnectorsViewModel::statusText(QString::fromUtf8(c.status)), QString::fromUtf8(c.text));
  }

  const struct {
    ConnectorAction action;
    const char* title;
  } titles[] = {
      {ConnectorAction::CONNECT, "Couldn’t connect"},
      {ConnectorAction::DISCONNECT, "Couldn’t disconnect"},
      {ConnectorAction::PROACTIVE, "Couldn’t change Proactive"},
  };
  for (const auto& c : titles) EXPECT_EQ(connectorsFailureTitle(c.action), QString::fromUtf8(c.title));

  const struct {
    ConnectorsError error;
    const char* message;
  } messages[] = {
      {ConnectorsError::UNAVAILABLE, "Connectors couldn’t be updated. Please try again."},
      {ConnectorsError::NOT_CONFIGURED, "Connectors are not available yet."},
      {ConnectorsError::AUTH_REQUIRED, "Sign in again to manage connectors."},
      {ConnectorsError::OFFLINE, "You’re offline. Reconnect and try again."},
  };
  for (const auto& c : messages) EXPECT_EQ(connectorsFailureMessage(c.error), QString::fromUtf8(c.message));
}

TEST_F(ConnectorsViewModelTest, OpensOnlyHttpsAddressesWithAHostAndNoUser) {
  auto opener = std::make_shared<RecordingOpener>();
  ConnectorsViewModel viewModel(stand.shared, opener);
  for (const char* refused : {"http://x.io/a", "x.io/a", "https:///a", "https://u:p@x.io/a", "https://u@x.io/a",
                              "https://@x.io/a", "HTTPS://x.io/a", "https://x.io/a b", ""}) {
    EXPECT_FALSE(viewModel.openAuthorization(QString::fromUtf8(refused))) << refused;
  }
  EXPECT_TRUE(opener->opened.empty());

  EXPECT_TRUE(viewModel.openAuthorization("https://x.io/a?grant=1"));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://x.io/a?grant=1"});
  opener->answer = false;
  EXPECT_FALSE(viewModel.openAuthorization("https://x.io/a"));
  EXPECT_EQ(opener->opened.size(), 2u);
}

TEST_F(ConnectorsViewModelTest, TheAuthorizationAddressAnnouncesOnlyItsChanges) {
  stand.repo->edit([](ConnectorsState& s) { s.authorization = model::dto::ConnectionAuthorization{"c1", "https://x.io/1"}; });
  ConnectorsViewModel viewModel;
  EXPECT_EQ(viewModel.authorizationUrl(), "https://x.io/1");
  QSignalSpy changes(&viewModel, &ConnectorsViewModel::authorizationUrlChanged);
  viewModel.observe();
  stand.repo->edit([](ConnectorsState& s) { s.busy = true; });
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().busy; }));
  EXPECT_EQ(changes.count(), 0);
  stand.repo->edit([](ConnectorsState& s) { s.authorization = model::dto::ConnectionAuthorization{"c1", "https://x.io/2"}; });
  ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
  EXPECT_EQ(viewModel.authorizationUrl(), "https://x.io/2");
  stand.repo->edit([](ConnectorsState& s) { s.authorization.reset(); });
  ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
  EXPECT_EQ(viewModel.authorizationUrl(), "");
}

}  // namespace
}  // namespace vorla::app::connectors_view_model_ui_test

namespace vorla::app::connectors_view_model_ui_test {
namespace {

TEST(ConnectorsViewModelWithoutSharedCore, ShowsTheEmptyStateAndIgnoresEveryCall) {
  platform::Container::resetGlobalForTesting();
  ConnectorsViewModel viewModel;
  EXPECT_EQ(viewModel.shared(), nullptr);
  EXPECT_EQ(viewModel.uiState(), connectors::ConnectorsState{});
  viewModel.observe();
  viewModel.observeFailures();
  viewModel.refresh();
  viewModel.search("cal");
  viewModel.dismiss();
  viewModel.refreshAction()();
  EXPECT_FALSE(viewModel.openAuthorization("http://x.io"));
  EXPECT_TRUE(viewModel.errorMessageForQml().isNull());
}

}  // namespace
}  // namespace vorla::app::connectors_view_model_ui_test
