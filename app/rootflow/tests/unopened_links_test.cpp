// Every place that hands an outside link to the desktop, over a desktop that opens it and one
// that does not (no browser): an opened link is the desktop's and shows nothing; a link that did
// not open is told with the toast "Couldn’t open the link." (a screen reader hears it), except
// where the screen has an error of its own for it, which it shows instead of the toast.
#include <gtest/gtest.h>

#include <QObject>
#include <QQuickItem>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/agents/agent_setup_policy.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/onboarding/legal_acknowledgment.hpp"
#include "app/rootflow/app_update.hpp"
#include "app/rootflow/legal_update.hpp"
#include "app/settings/settings_flow_screens.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::unopened_links_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;

const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-rootflow-tests");

constexpr const char* kUnopened = "Couldn’t open the link.";

std::string currentToast() {
  const auto notice = model::ToastManager::shared().toastState().value();
  return notice ? notice->content().message + "|" + notice->content().icon : std::string();
}

struct Caller {
  const char* name;
  // Runs the caller's link from `from`; its answer where it has one (else true).
  std::function<bool(QObject* from)> open;
  std::string address;
  // The screen shows an error of its own instead of the toast (on a false answer).
  bool callerTells = false;
  // Whether that error shows, where the caller keeps it.
  std::function<bool()> ownError = nullptr;
};

class UnopenedLinks : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    desktop->accepts = GetParam();
    installLinkOpening(desktop);
    AgentSetupPolicy::setUrlOpenerForProcess(desktop);
    model::ToastManager::shared().dismissToast();
  }
  void TearDown() override {
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant());
    AgentSetupPolicy::setUrlOpenerForProcess(nullptr);
    SettingsFlowScreens::setWorkspaceForTesting(nullptr);
    model::ToastManager::shared().dismissToast();
  }

  std::shared_ptr<platform::uitest::RecordingUrlOpener> desktop = std::make_shared<platform::uitest::RecordingUrlOpener>();
};

TEST_P(UnopenedLinks, EachCallerOpensThroughTheDesktopAndTellsALinkThatDidNotOpen) {
  const bool opens = GetParam();
  auto mail = std::make_shared<platform::FakeWorkspace>();
  mail->handlers.emplace("mailto", platform::WorkspaceApplication{"mail.desktop", "Mail"});
  SettingsFlowScreens::setWorkspaceForTesting(mail);
  const std::string supportMail = "mailto:help@example.org";
  const std::string agentPage = "https://agents.example.org/steps";
  const std::string kTerms = flowcoordinator::OnboardingLegalConfig::TERMS_URL;
  const std::string kPrivacy = flowcoordinator::OnboardingLegalConfig::PRIVACY_POLICY_URL;

  SettingsFlowScreens settings;
  LegalAcknowledgment onboarding([] {});
  LegalUpdateDocuments legalUpdate;
  AgentSetupPolicy agentSetup;
  AppUpdateState appUpdate;
  const std::vector<Caller> callers = {
      {"settings legal: Privacy Policy", [&](QObject* from) { settings.openLegalDocument("privacy", from); return opens; },
       kPrivacy},
      {"settings legal: Terms of Service", [&](QObject* from) { settings.openLegalDocument("terms", from); return opens; },
       kTerms},
      {"onboarding: Privacy Policy", [&](QObject* from) { onboarding.openPrivacyPolicy(from); return opens; }, kPrivacy},
      {"onboarding: Terms of Service", [&](QObject* from) { onboarding.openTerms(from); return opens; }, kTerms},
      {"legal update: Privacy Policy", [&](QObject* from) { return legalUpdate.openPrivacyPolicy(from); }, kPrivacy},
      {"legal update: Terms of Service", [&](QObject* from) { return legalUpdate.openTerms(from); }, kTerms},
      {"agent setup: the steps in the browser",
       [&](QObject*) { return agentSetup.leave(QString::fromStdString(agentPage)); }, agentPage},
      // The settings page shows its "no mail app" alert on a false answer.
      {"settings help: Contact support",
       [&](QObject* from) { return settings.openSupportMail(QString::fromStdString(supportMail), from); }, supportMail,
       true},
      {"forced update: the web site", [&](QObject* from) { appUpdate.update(from); return !appUpdate.openFailed(); },
       productWebSiteAddress()->toStdString(), true, [&] { return appUpdate.openFailed(); }},
  };

  QObject from;
  for (const Caller& caller : callers) {
    SCOPED_TRACE(caller.name);
    desktop->opened.clear();
    model::ToastManager::shared().dismissToast();
    const bool answered = caller.open(&from);
    // Every caller reaches the desktop with its address, whether or not the desktop opens it.
    ASSERT_EQ(desktop->opened.size(), 1u);
    EXPECT_EQ(desktop->opened.front(), caller.address);
    EXPECT_EQ(answered, opens);
    if (opens || caller.callerTells) {
      EXPECT_EQ(currentToast(), "");
      if (caller.ownError) EXPECT_EQ(caller.ownError(), !opens);
    } else {
      EXPECT_EQ(currentToast(), std::string(kUnopened) + "|alert_circle");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Desktop, UnopenedLinks, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Opens" : "HasNoBrowser"; });

// An address that is not one to hand to the desktop (a local file from rendered text) is left
// alone without a word, and a link inside a maps chooser that did not open is told all the same.
TEST(UnopenedLinksAround, AnUnsafeAddressIsIgnoredSilentlyAndAChooserPassesTheFailureOn) {
  auto desktop = std::make_shared<platform::uitest::RecordingUrlOpener>();
  desktop->accepts = false;
  installLinkOpening(desktop);
  model::ToastManager::shared().dismissToast();
  QObject from;
  EXPECT_TRUE(openUrlIn(&from, "file:///tmp/x.desktop"));
  EXPECT_TRUE(desktop->opened.empty());
  EXPECT_EQ(currentToast(), "");

  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Links
Item {
  width: 420; height: 320
  MapsChooser {
    anchors.fill: parent
    Item { objectName: "inside" }
  }
}
)")) << view.errors().toStdString();
  openUrlIn(findItem(view.root(), "inside"), "https://example.org/a");
  EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://example.org/a"});
  EXPECT_EQ(currentToast(), std::string(kUnopened) + "|alert_circle");
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant());
  model::ToastManager::shared().dismissToast();
}

}  // namespace
}  // namespace vorla::app::unopened_links_test
