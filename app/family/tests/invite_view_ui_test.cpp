// The invite view over the process's invitations shared view model and settings flow (a process
// container of the test's own, the invitations repository scripted): the loading frame until a
// flow opens, an address typed and created into the share screen, "Done" taking the settings
// flow back from its invite step and closing the shared flow; and the view going away closing
// the shared flow only once the settings flow has left its invite step.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "app/designkit/flow_chrome.hpp"
#include "app/settings/family_invitations_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"

namespace vorla::app::invite_view_ui_test {
namespace {

using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::FamilyInvitationsSharedViewModel;

constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  width: 520; height: 620
  Environment.theme: AppTheme.theme
  property bool shows: true
  Loader { anchors.fill: parent; active: parent.shows; sourceComponent: InviteView {} }
}
)";

class InviteViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    FocusAfterDelay::setClockForTesting(clock);
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<FamilyInvitationsSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<FamilyInvitationsSharedViewModel> { return shared; });
    module->single<SettingsFlowCoordinator>(
        [this](platform::Container&) -> std::shared_ptr<SettingsFlowCoordinator> { return settings; });
    platform::Container::startGlobal({module});
    repo->canEmailAnswer = false;
    repo->published.set(family::InvitationsState{"ada", "family-1", true, true, false, {}});
    shared->refresh();
    ASSERT_TRUE(waitUntil([&] { return shared->uiState().value().canInvite; }));
    ASSERT_TRUE(repo->ended("refresh"));
    settings->onCloudSyncSelected();
    ASSERT_TRUE(view.loadText(kHarness)) << view.errors().toStdString();
    ASSERT_TRUE(activate(view.window()));
  }
  void TearDown() override {
    view.root()->setProperty("shows", false);
    gone();
    shared->closeInvite();
    platform::Container::resetGlobalForTesting();
    FocusAfterDelay::setClockForTesting(nullptr);
  }
  void gone() {
    ASSERT_TRUE(waitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return findItem(view.root(), "inviteView") == nullptr;
    }));
  }
  QQuickItem* shown(const char* name) const {
    QQuickItem* found = findItem(view.root(), QString::fromLatin1(name));
    return found != nullptr && found->isVisible() ? found : nullptr;
  }
  // The family section's own view model opens the flow, as its "Add someone" does.
  void startFromTheSection() {
    section.startInvite();
    ASSERT_EQ(settings->state().value().currentStep, SettingsFlowStep::INVITE);
    ASSERT_TRUE(waitUntil([&] { return shown("inviteEmailScreen") != nullptr; }));
  }
  bool flowOpen() const { return shared->uiState().value().flow.has_value(); }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<sharedviewmodel::testing_support::FakeInvitationsRepo> repo =
      std::make_shared<sharedviewmodel::testing_support::FakeInvitationsRepo>();
  std::shared_ptr<FamilyInvitationsSharedViewModel> shared =
      std::make_shared<FamilyInvitationsSharedViewModel>(repo, [] { return std::optional<std::string>("ada"); }, scope);
  std::shared_ptr<SettingsFlowCoordinator> settings = std::make_shared<SettingsFlowCoordinator>();
  FamilyInvitationsViewModel section{FamilyInvitationsCalls::over(shared)};
  QmlView view;
};

TEST_F(InviteViewTest, TypedAndCreatedIntoTheShareScreenThenDoneFinishesTheStepAndClosesTheFlow) {
  ASSERT_NE(shown("inviteLoading"), nullptr);
  startFromTheSection();
  QQuickItem* field = findItem(view.root(), "emailTextInputField");
  clock->advanceBy(std::chrono::milliseconds(500));
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  for (const char c : std::string("bea@example.test")) QTest::keyClick(view.window(), c);
  ASSERT_TRUE(waitUntil([&] { return !shown("inviteCreateButton")->property("isLoading").toBool(); }));
  EXPECT_EQ(shown("inviteCreateButton")->property("title").toString(), "Create invite link");
  click(shown("inviteCreateButton"));
  ASSERT_TRUE(waitUntil([&] { return shown("inviteShareScreen") != nullptr; }));
  EXPECT_EQ(repo->count("create ada bea@example.test"), 1u);
  EXPECT_NE(shown("inviteShareTarget"), nullptr);

  click(shown("inviteDoneButton"));
  EXPECT_EQ(settings->state().value().currentStep, SettingsFlowStep::CLOUD_SYNC);
  EXPECT_FALSE(flowOpen());
  ASSERT_TRUE(waitUntil([&] { return shown("inviteLoading") != nullptr; }));
}

// Sent by keys alone in the settings sheet: the keyboard lands on "Done", the sent screen's
// default, and Return finishes. (The sheet's rule picked the screen's first control a turn after
// it was made, before its actions were laid out: "Done" stood under "Share link" then, counted as
// covered by it, and "Share link" took the keyboard; Return opened its menu.)
TEST_F(InviteViewTest, SentFromTheKeysInTheSheetTheKeyboardLandsOnDoneAndReturnFinishes) {
  platform::PopupPointerRule::install();
  repo->canEmailAnswer = true;
  repo->published.set(family::InvitationsState{"ada", "family-1", true, true, false, {}});
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  id: root
  width: 700; height: 800
  Environment.theme: AppTheme.theme
  property bool shows: true
  Popup {
    modal: true; visible: true; x: 40; y: 40; width: 560; height: 700; padding: 0
    contentItem: Item {
      Environment.theme: AppTheme.theme
      Loader { anchors.fill: parent; active: root.shows; sourceComponent: InviteView {} }
    }
  }
  MacKeyboardFocusMark { }
}
)")) << view.errors().toStdString();
  ASSERT_TRUE(activate(view.window()));
  startFromTheSection();
  QQuickItem* field = findItem(view.root(), "emailTextInputField");
  clock->advanceBy(std::chrono::milliseconds(500));
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  for (const char c : std::string("bea@example.test")) QTest::keyClick(view.window(), c);
  ASSERT_TRUE(waitUntil([&] { return shown("inviteCreateButton")->property("title").toString() == "Send invite"; }));
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(findItem(shown("inviteCreateButton"), "prominentButton")->hasActiveFocus());
  QTest::keyClick(view.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return shown("inviteSentScreen") != nullptr; }));
  platform::uitest::nextMainTurns();
  QQuickItem* done = shown("inviteDoneButton");
  ASSERT_NE(done, nullptr);
  QQuickItem* focus = view.window()->activeFocusItem();
  ASSERT_TRUE(focus != nullptr && done->isAncestorOf(focus))
      << "the keyboard is on " << (focus ? focus->objectName().toStdString() : "nothing") << " in "
      << (focus && focus->parentItem() ? focus->parentItem()->objectName().toStdString() : "");
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return settings->state().value().currentStep == SettingsFlowStep::CLOUD_SYNC; }));
  EXPECT_FALSE(flowOpen());
}

// The onboarding's invite sheet: "Done" ends the invitation and the sheet goes with it at once,
// though the family step's state still says it invites (its state comes a turn or more later),
// without a call of its own; the sheet is never named after the invite's loading frame on its way
// out, and a reader is told only the new invitation's row. (The sheet stayed up on the loading
// frame until the state caught up, and was renamed "Invite someone" as it closed.)
TEST_F(InviteViewTest, DoneInTheOnboardingSheetClosesItWithoutNamingItAfterTheLoadingFrame) {
  platform::PopupPointerRule::install();
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  id: harness
  width: 700; height: 820
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
  property bool shows: true
  property var calls: []
  property bool inviting: false
  QtObject {
    id: stand
    property var screen: FamilyStep.screen({ phase: "IN_FAMILY", canInvite: true })
    property bool inviting: harness.inviting
    function refresh() {}
    function perform(handler) {}
    function setAcknowledged(value) {}
    function pasteInviteUrl(text) {}
    function startInvite() {}
    function closeInvite() { harness.calls = harness.calls.concat(["closeInvite"]) }
  }
  FamilyStepView { anchors.fill: parent; viewModel: stand }
}
)")) << view.errors().toStdString();
  ASSERT_TRUE(activate(view.window()));
  QObject* sheet = view.root()->findChild<QObject*>("familyInviteSheet");
  ASSERT_NE(sheet, nullptr);
  view.root()->setProperty("inviting", true);
  ASSERT_TRUE(waitUntil([&] { return sheet->property("visible").toBool() && shown("inviteLoading") != nullptr; }));
  section.startInvite();
  ASSERT_TRUE(waitUntil([&] { return shown("inviteEmailScreen") != nullptr; }));
  QQuickItem* field = findItem(view.root(), "emailTextInputField");
  clock->advanceBy(std::chrono::milliseconds(500));
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  for (const char c : std::string("bea@example.test")) QTest::keyClick(view.window(), c);
  ASSERT_TRUE(waitUntil([&] { return !shown("inviteCreateButton")->property("isLoading").toBool(); }));
  click(shown("inviteCreateButton"));
  ASSERT_TRUE(waitUntil([&] { return shown("inviteShareScreen") != nullptr; }));
  platform::uitest::nextMainTurns();
  QQuickItem* popupItem = findItem(view.root(), "familyInviteSheetContent")->parentItem();
  const auto sheetName = [&] {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(popupItem);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
  };
  ASSERT_TRUE(waitUntil([&] { return sheetName() == "Send them your invite link"; })) << sheetName().toStdString();
  // The sheet's name at every turn of the event loop from now on.
  QStringList names{sheetName()};
  QTimer everyTurn;
  QObject::connect(&everyTurn, &QTimer::timeout, [&] {
    if (names.back() != sheetName()) names << sheetName();
  });
  everyTurn.start(0);

  click(shown("inviteDoneButton"));
  EXPECT_FALSE(flowOpen());
  // The family step's state still invites: the sheet has gone all the same.
  EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
  clock->advanceBy(std::chrono::seconds(2));
  platform::uitest::nextMainTurns();
  everyTurn.stop();
  EXPECT_EQ(names, QStringList{"Send them your invite link"});
  EXPECT_TRUE(view.root()->property("calls").toStringList().isEmpty());
  // The state catches up: nothing more.
  view.root()->setProperty("inviting", false);
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(sheet->property("visible").toBool());
  EXPECT_TRUE(view.root()->property("calls").toStringList().isEmpty());
}

TEST_F(InviteViewTest, GoingAwayClosesTheFlowOnlyOnceTheSettingsFlowLeftItsInviteStep) {
  startFromTheSection();
  view.root()->setProperty("shows", false);
  gone();
  EXPECT_TRUE(flowOpen());

  view.root()->setProperty("shows", true);
  ASSERT_TRUE(waitUntil([&] { return shown("inviteEmailScreen") != nullptr; }));
  settings->onInviteFinished();
  view.root()->setProperty("shows", false);
  gone();
  EXPECT_FALSE(flowOpen());
}

}  // namespace
}  // namespace vorla::app::invite_view_ui_test
