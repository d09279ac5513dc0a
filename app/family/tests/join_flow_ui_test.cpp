// The join flow on screen (offscreen) over a join view model on a scripted state: the preview
// without a name, its close control and "Not now" calling notNow; the join-instead screen's
// tick and "End my family and join" (disabled until ticked and while joining); the
// can't-be-used screen's close and "Close" calling close; "Continue" of already-a-member calling
// close only; the loading frame for a check.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QStringList>
#include <QTest>

#include <string>
#include <vector>

#include "app/family/tests/family_page_testing.hpp"
#include "app/settings/join_invitation_view_model.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::join_flow_ui_test {
namespace {

using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::JoinUiState;
namespace js = sharedviewmodel::join_state;

// The view model comes in as a required property, so the harness can't be created unless the map
// given to loadText holds an object under "join". The root passes it on to the flow view, which
// fills a fixed 520 by 620 area.
constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Family
Item {
  width: 520; height: 620
  Environment.theme: AppTheme.theme
  required property JoinInvitationViewModel join
  JoinInvitationFlowView { anchors.fill: parent; joinInvitation: parent.join }
}
)";

// Drives the view from one end and records at the other: show() puts a state in, clicking()
// presses an item and returns the calls that came out. Nothing links the two, so a recorded call
// never moves the screen on.
class JoinFlowTest : public ::testing::Test {
 protected:
  // The text scale lives on a shared object, so it is set before the view loads and no earlier
  // test's scale carries over. A fatal failure here keeps the test body from running.
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kHarness, {{"join", QVariant::fromValue<QObject*>(&viewModel)}}))
        << view.errors().toStdString();
    ASSERT_TRUE(activate(view.window()));
  }
  // Waits until the view model reports the state, then lets the main loop turn so that the items
  // have caught up before a test looks at them. The ASSERT leaves only this helper, not the
  // calling test.
  void show(const JoinUiState& next) {
    state.set(next);
    ASSERT_TRUE(waitUntil([&] { return viewModel.uiState() == next; }));
    platform::uitest::nextMainTurns();
  }
  // Null means either that no such item exists or that it, or a parent, is hidden. Tests can
  // therefore compare with nullptr to say "not on screen".
  QQuickItem* shown(const char* name) const {
    QQuickItem* found = findItem(view.root(), QString::fromLatin1(name));
    return found != nullptr && found->isVisible() ? found : nullptr;
  }
  // Clicks and returns the calls it made.
  std::vector<std::string> clicking(const char* name) {
    // Clearing first makes the result this click's calls alone. A missing target also gives an
    // empty list, but the expectation above the click has already failed the test by then.
    calls.clear();
    QQuickItem* target = shown(name);
    EXPECT_NE(target, nullptr) << name;
    if (target) click(target);
    platform::uitest::nextMainTurns();
    return calls;
  }

  // Order matters: the view model is built from the state and its callbacks write to the calls, so
  // both are declared before it. The view comes last and is destroyed first, while the model it
  // shows still exists.
  platform::MutableStateStream<JoinUiState> state{JoinUiState{js::Hidden{}}};
  std::vector<std::string> calls;
  JoinInvitationViewModel viewModel{JoinInvitationCalls{
      .states = state.asStateStream(),
      .join = [this] { calls.push_back("join"); },
      .notNow = [this] { calls.push_back("notNow"); },
      .close = [this] { calls.push_back("close"); },
      .setAcknowledged = [this](bool value) { calls.push_back(value ? "ack true" : "ack false"); }}};
  QmlView view;
};

TEST_F(JoinFlowTest, ThePreviewNamesAFamilyMemberAndItsCloseAndNotNowSayNotNow) {
  show(js::Preview{});
  QQuickItem* hero = shown("joinHero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->property("headline").toString(), QString::fromUtf8("Join your family member’s family?"));
  EXPECT_TRUE(hero->property("errorMessage").isNull());
  // Three clicks can follow a single show() because the recorded calls leave the preview up.
  EXPECT_EQ(clicking("heroBackButton"), std::vector<std::string>{"notNow"});
  EXPECT_EQ(clicking("joinTextButton"), std::vector<std::string>{"notNow"});
  EXPECT_EQ(clicking("joinProminentButton"), std::vector<std::string>{"join"});

  show(js::Preview{.joining = true, .error = sharedviewmodel::JoinUnavailable::ACCOUNT_UNVERIFIED});
  EXPECT_EQ(shown("joinHero")->property("errorMessage").toString(),
            QString::fromUtf8("Vorla can’t confirm your account right now. Try again in a moment."));
  EXPECT_TRUE(shown("joinTextButton")->property("isDisabled").toBool());
  EXPECT_TRUE(shown("joinProminentButton")->property("isLoading").toBool());
}

TEST_F(JoinFlowTest, EndingTheFamilyWaitsForTheTickAndLocksWhileJoining) {
  // The same Preview state gives another screen: endsFamily alone swaps the ordinary join button
  // for the one that ends the family.
  show(js::Preview{.endsFamily = true});
  ASSERT_NE(shown("joinInsteadScreen"), nullptr);
  EXPECT_EQ(shown("joinProminentButton"), nullptr);
  QQuickItem* end = shown("joinEndFamilyButton");
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(end->property("isDisabled").toBool());
  EXPECT_TRUE(end->property("isDestructive").toBool());
  // The property says disabled; this click proves that pressing it then really calls nothing.
  EXPECT_TRUE(clicking("joinEndFamilyButton").empty());
  // The tick is the state's: a click asks, and shows nothing until the state says so.
  EXPECT_EQ(clicking("joinAcknowledgment"), std::vector<std::string>{"ack true"});
  EXPECT_FALSE(shown("joinAcknowledgment")->property("isOn").toBool());

  show(js::Preview{.endsFamily = true, .acknowledged = true});
  // Looked up again after the state change, since an earlier pointer would dangle if the view had
  // rebuilt its items.
  end = shown("joinEndFamilyButton");
  EXPECT_FALSE(end->property("isDisabled").toBool());
  EXPECT_EQ(clicking("joinEndFamilyButton"), std::vector<std::string>{"join"});
  EXPECT_EQ(clicking("heroBackButton"), std::vector<std::string>{"notNow"});

  // The tick stays on here, so the button can only be disabled because of joining.
  show(js::Preview{.joining = true, .endsFamily = true, .acknowledged = true});
  end = shown("joinEndFamilyButton");
  EXPECT_TRUE(end->property("isDisabled").toBool());
  EXPECT_TRUE(end->property("isLoading").toBool());
  EXPECT_TRUE(shown("joinAcknowledgment")->property("isDisabled").toBool());
  EXPECT_TRUE(shown("joinTextButton")->property("isDisabled").toBool());
}

// The join's button pressed from the keys keeps the keyboard while joining, and when the join
// fails the keyboard is still on it and the error line, a text in the reader's tree, is told as it
// comes: on the preview and on the join-instead screen. (The keyboard left the button as it
// turned to work; the error line was in no tree and never heard.)
TEST_F(JoinFlowTest, TheJoinButtonKeepsTheKeyboardWhileJoiningAndTheFailureIsHeard) {
  struct Row {
    const char* name;
    const char* button;
    JoinUiState ready, joining, failed;
  };
  const auto unverified = sharedviewmodel::JoinUnavailable::ACCOUNT_UNVERIFIED;
  // Designated initializers must follow the member order of Preview: joining, error, endsFamily,
  // acknowledged.
  const Row rows[] = {
      {"the preview", "joinProminentButton", js::Preview{}, js::Preview{.joining = true},
       js::Preview{.error = unverified}},
      {"join instead", "joinEndFamilyButton", js::Preview{.endsFamily = true, .acknowledged = true},
       js::Preview{.joining = true, .endsFamily = true, .acknowledged = true},
       js::Preview{.error = unverified, .endsFamily = true, .acknowledged = true}},
  };
  const QString error = QString::fromUtf8("Vorla can’t confirm your account right now. Try again in a moment.");
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
  const auto focusName = [&] { return testing_support::focusName(view.window()); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.ready);
    QQuickItem* button = shown(row.button);
    ASSERT_NE(button, nullptr);
    // The named button wraps the control that takes the focus. The pointer is kept through all
    // three states on purpose: the keyboard must stay on this very item, not on a replacement.
    QQuickItem* control = findItem(button, "prominentButton");
    ASSERT_NE(control, nullptr);
    control->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasActiveFocus());
    // Created after the focus is placed, and anew for each row, so putting the focus there is not
    // among the moves checked below.
    platform::uitest::ScreenReader reader;
    heard.clear();
    calls.clear();
    QTest::keyClick(view.window(), Qt::Key_Space);
    EXPECT_EQ(calls, std::vector<std::string>{"join"});
    show(row.joining);
    EXPECT_TRUE(control->hasActiveFocus()) << "while joining the keyboard is on " << focusName();
    // The calls are not cleared before this second Space, so a repeated join would make the list
    // "join", "join" and fail.
    QTest::keyClick(view.window(), Qt::Key_Space);
    EXPECT_EQ(calls, std::vector<std::string>{"join"}) << "Space while joining joined again";
    show(row.failed);
    EXPECT_TRUE(control->hasActiveFocus()) << "failed, the keyboard is on " << focusName();
    // Joining the list checks the count as well as the text: an error told twice would read "error
    // | error", and one never told would be empty.
    EXPECT_EQ(heard.join(" | ").toStdString(), error.toStdString()) << "heard once, as it came";
    QQuickItem* line = shown("heroError");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(platform::uitest::shownToAReaderNow(line)) << "the error line is in no reader's tree";
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(line)) {
      EXPECT_EQ(platform::uitest::ScreenReader::spokenOf(face),
                (platform::uitest::Spoken{QAccessible::StaticText, error, QString()}));
    } else {
      ADD_FAILURE() << "the error line has no accessible side";
    }
    // No move at all passes, and so does a move to the button itself; a move to anything else
    // fails.
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      EXPECT_EQ(move.object.data(), control) << "a reader heard " << platform::uitest::describe(move);
    }
    // Takes the failed screen down, so the next row doesn't start from this row's error.
    show(js::Hidden{});
  }
  // The poster is shared and its lambda refers to this test's local list, so it must not outlive
  // the body.
  MacAnnouncements::setPosterForTesting({});
}

TEST_F(JoinFlowTest, TheOtherScreensCloseAndAlreadyAMembersContinueOnlyCloses) {
  show(js::Unavailable{.reason = sharedviewmodel::JoinUnavailable::NO_LONGER_AVAILABLE});
  ASSERT_NE(shown("joinHero"), nullptr);
  EXPECT_EQ(shown("joinHero")->property("description").toString(), "This invite is no longer available.");
  EXPECT_EQ(shown("joinProminentButton"), nullptr);
  // The same back control said notNow on the preview; which call it makes depends on the state
  // shown.
  EXPECT_EQ(clicking("heroBackButton"), std::vector<std::string>{"close"});
  EXPECT_EQ(clicking("joinTextButton"), std::vector<std::string>{"close"});

  show(js::AlreadyMember{});
  EXPECT_EQ(shown("joinHero")->property("headline").toString(), QString::fromUtf8("You’re already in this family"));
  EXPECT_EQ(shown("joinTextButton"), nullptr);
  // The button that joins on the preview only closes here. Comparing the whole list also rules out
  // a join beside the close.
  EXPECT_EQ(clicking("joinProminentButton"), std::vector<std::string>{"close"});

  show(js::Checking{});
  EXPECT_EQ(shown("joinHero"), nullptr);
  ASSERT_NE(shown("joinLoading"), nullptr);
  // With no hero on screen while checking, the way out is the loading frame's own header control.
  EXPECT_EQ(clicking("modalHeaderBack"), std::vector<std::string>{"close"});
}

}  // namespace
}  // namespace vorla::app::join_flow_ui_test
