// The onboarding family step: its view model over a real shared family step (its state at
// construction, each delivered state, one call per action), and the step on screen (offscreen)
// over a stand-in view model that records its calls: the items each phase shows, one call per
// click, the paste button, the invitation sheet following `inviting`; and once over the process
// container's shared view model, made by the step itself.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "app/family/family_step_rules.hpp"
#include "app/designkit/keyboard_return.hpp"
#include "app/family/family_step_view_model.hpp"
#include "app/family/tests/family_page_testing.hpp"
#include "app/family/tests/family_step_stand_in.hpp"
#include "app/shell/mac_text_size.hpp"
#include "lumar-ui/lumar_kit.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::family_step_ui_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::FamilyStepPhase;
using sharedviewmodel::FamilyStepUiState;
using testing_support::FamilyStepStandIn;

bool becomes(const FamilyStepViewModel& viewModel, const std::function<bool(const FamilyStepUiState&)>& done) {
  return waitUntil([&] { return done(viewModel.uiState()); }, std::chrono::seconds(10));
}

TEST(FamilyStepViewModelThreads, MirrorsTheSharedStateAndForwardsEachActionOnce) {
  FamilyStepStandIn stand;
  ASSERT_TRUE(waitUntil([&] { return stand.shared->uiState().value().phase == FamilyStepPhase::CHOOSE; },
                        std::chrono::seconds(10)));
  FamilyStepViewModel viewModel(stand.shared);
  // Before any delivery: the current value, read at construction.
  EXPECT_EQ(viewModel.uiState(), stand.shared->uiState().value());
  EXPECT_EQ(viewModel.screen().value("headline").toString(), QString::fromUtf8("Who’s in your home?"));
  EXPECT_EQ(viewModel.shared(), stand.shared);

  const std::size_t refreshes = stand.hosts->count("refreshInBackground");
  viewModel.refresh();
  ASSERT_TRUE(stand.hosts->called("refreshInBackground", refreshes + 1));

  viewModel.perform("createFamily");
  EXPECT_EQ(stand.hosts->count("createFamily"), 1u);
  viewModel.perform("notAHandler");
  viewModel.perform("");
  EXPECT_EQ(stand.hosts->count("createFamily"), 1u);

  // A pasted link is previewed: the state moves on and the view model follows, one signal each.
  viewModel.pasteInviteUrl(QString::fromStdString(FamilyStepStandIn::linkText()));
  ASSERT_TRUE(becomes(viewModel, [](const auto& s) { return s.phase == FamilyStepPhase::INVITED; }));
  EXPECT_EQ(viewModel.screen().value("headline").toString(), QString::fromUtf8("Join Ada’s family?"));
  ASSERT_TRUE(stand.joinRepo->called("preview"));

  // In a family that may invite: the invitation flow opens and closes with the calls.
  stand.family->published.set(FamilyStepStandIn::familyState({{"me", true, false}, {"bea", false, false}}));
  stand.hosts->published.set(FamilyStepStandIn::hostState(true));
  family::InvitationsState invitations;
  invitations.accountId = "me";
  invitations.familyId = "family-1";
  invitations.visible = true;
  invitations.canInvite = true;
  stand.invitationsRepo->published.set(invitations);
  viewModel.perform("keepFamily");
  ASSERT_TRUE(becomes(viewModel, [](const auto& s) { return s.phase == FamilyStepPhase::IN_FAMILY && s.canInvite; }));
  viewModel.startInvite();
  ASSERT_TRUE(becomes(viewModel, [](const auto& s) { return s.inviting; }));
  EXPECT_TRUE(viewModel.property("inviting").toBool());
  viewModel.closeInvite();
  ASSERT_TRUE(becomes(viewModel, [](const auto& s) { return !s.inviting; }));
}

// The step over a stand-in view model: `screen` written by the test (FamilyStep.screen of a
// state), every call recorded by its name (and its argument).
constexpr const char* kStepHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  id: harness
  width: 640; height: 820
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
  property var state: ({ phase: "CHOOSE" })
  property var calls: []
  function record(call) { harness.calls = harness.calls.concat([call]) }
  QtObject {
    id: stand
    property var screen: FamilyStep.screen(harness.state)
    property bool inviting: harness.state.inviting === true
    function refresh() { harness.record("refresh") }
    function perform(handler) { harness.record(handler) }
    function setAcknowledged(value) { harness.record("setAcknowledged " + value) }
    function pasteInviteUrl(text) { harness.record("pasteInviteUrl " + text) }
    function startInvite() { harness.record("startInvite") }
    function closeInvite() { harness.record("closeInvite") }
  }
  FamilyStepView { objectName: "step"; anchors.fill: parent; viewModel: stand }
  MacKeyboardFocusMark { }
}
)";

class FamilyStepViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kStepHarness)) << view.errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view.window()));
  }
  void show(const QVariantMap& state) {
    view.root()->setProperty("state", state);
    platform::uitest::nextMainTurns();
  }
  QQuickItem* shown(const QString& name) const {
    QQuickItem* item = findItem(view.root(), name);
    return item != nullptr && item->isVisible() && item->width() > 0 && item->height() > 0 ? item : nullptr;
  }
  QString text(const QString& name) const {
    QQuickItem* item = shown(name);
    return item ? item->property("text").toString() : QString();
  }
  QStringList calls() const { return view.root()->property("calls").toStringList(); }
  void clearCalls() { view.root()->setProperty("calls", QStringList()); }
  QObject* sheet() const { return view.root()->findChild<QObject*>("familyInviteSheet"); }
  bool sheetUp() const { return sheet()->property("visible").toBool(); }

  QmlView view;
};

TEST_F(FamilyStepViewTest, EachPhaseShowsItsItemsAndAClickIsOneCall) {
  // Shown: refreshed once.
  ASSERT_TRUE(waitUntil([&] { return shown("heroHeadline") != nullptr; }));
  EXPECT_EQ(calls(), QStringList{"refresh"});
  EXPECT_EQ(text("heroHeadline"), QString::fromUtf8("Who’s in your home?"));
  ASSERT_NE(shown("familyStepScene"), nullptr);
  EXPECT_EQ(shown("familyStepScene")->property("name").toString(), "family_home");
  ASSERT_NE(shown("familyInviteLinkRow"), nullptr);
  EXPECT_EQ(text("familyInviteLinkTitle"), "Have an invite link?");
  QQuickItem* start = shown("familyAction_createFamily");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->property("title").toString(), "Start a family");
  clearCalls();
  platform::uitest::click(findItem(start, "prominentKitButton"));
  ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls(), QStringList{"createFamily"});

  // Creating: the button loads and the paste button takes no click.
  show({{"phase", "CREATING"}});
  ASSERT_NE(shown("familyAction_createFamily"), nullptr);
  EXPECT_TRUE(shown("familyAction_createFamily")->property("isLoading").toBool());
  ASSERT_NE(shown("familyPasteButton"), nullptr);
  EXPECT_TRUE(shown("familyPasteButton")->property("isDisabled").toBool());
  clearCalls();
  QGuiApplication::clipboard()->setText("https://vorla.example/join#v1.secret");
  platform::uitest::click(shown("familyPasteButton"));
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(calls().isEmpty());

  // In one's own family: the member card, "You" twice without a name, and "Add someone".
  show({{"phase", "IN_FAMILY"},
        {"canInvite", true},
        {"invited", QStringList{"cai@example.test"}},
        {"setup", QVariantMap{{"joined", "DONE"}, {"host", "FAILED"}}}});
  ASSERT_TRUE(waitUntil([&] { return shown("familyMemberCard") != nullptr; }));
  EXPECT_EQ(text("heroHeadline"), "Invite your family");
  EXPECT_EQ(shown("familyStepSetup"), nullptr);
  QQuickItem* self = shown("familyPerson_self");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(findItem(self, "familyPersonName")->property("text").toString(), "You");
  EXPECT_EQ(findItem(self, "familyPersonDetail")->property("text").toString(), "You");
  EXPECT_EQ(findItem(self, "familyPersonInitial")->property("text").toString(), "?");
  QQuickItem* invitee = shown("familyPerson_invited:cai@example.test");
  ASSERT_NE(invitee, nullptr);
  EXPECT_EQ(findItem(invitee, "familyPersonDetail")->property("text").toString(), "Invite sent");
  EXPECT_TRUE(findItem(invitee, "familyPersonPending")->isVisible());
  EXPECT_EQ(findItem(findItem(invitee, "familyPersonPending"), "chipLabel")->property("text").toString(), "Pending");
  EXPECT_EQ(findItem(invitee, "familyPersonName")->property("textFormat").toInt(), Qt::PlainText);
  QQuickItem* add = shown("familyPerson_add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(findItem(add, "familyPersonName")->property("text").toString(), "Add someone");
  EXPECT_TRUE(findItem(add, "addPersonAvatar")->isVisible());
  EXPECT_FALSE(findItem(self, "familyAddSomeoneButton")->isVisible());
  clearCalls();
  platform::uitest::click(self);
  platform::uitest::click(findItem(add, "familyAddSomeoneButton"));
  ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls(), QStringList{"startInvite"});
  QQuickItem* next = shown("familyAction_continueOnboarding");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->property("title").toString(), "Continue");

  // Joining, hosted and slow: the description and both buttons; "Check again" is one call.
  show({{"phase", "JOINING"}, {"joiningSlow", true}});
  ASSERT_TRUE(waitUntil([&] { return shown("familyStepSetup") != nullptr; }));
  EXPECT_EQ(text("heroDescription"),
            QString::fromUtf8("This is taking longer than usual. You can keep going and finish from the chat."));
  ASSERT_NE(shown("familyAction_continueOnboarding"), nullptr);
  QQuickItem* check = shown("familyAction_checkJoinAgain");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->property("title").toString(), "Check again");
  clearCalls();
  platform::uitest::click(findItem(check, "kitTextButton"));
  ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }));
  EXPECT_EQ(calls(), QStringList{"checkJoinAgain"});
  show({{"phase", "JOINING"}});
  EXPECT_EQ(shown("familyAction_continueOnboarding"), nullptr);
  EXPECT_EQ(shown("familyAction_checkJoinAgain"), nullptr);

  // Joining instead of one's own family: the tick reports its new value.
  show({{"phase", "INVITED"}, {"endsFamily", true}, {"createFailed", true}, {"inviteProblem", "UNAVAILABLE"}});
  ASSERT_TRUE(waitUntil([&] { return shown("familyJoinInstead") != nullptr; }));
  EXPECT_EQ(text("heroHeadline"), "Join this family instead?");
  EXPECT_TRUE(shown("joinEndFamilyButton")->property("isDisabled").toBool());
  clearCalls();
  platform::uitest::click(shown("joinAcknowledgment"));
  ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }));
  EXPECT_EQ(calls(), QStringList{"setAcknowledged true"});
}

// The step's buttons drawn as a row or a capsule ("Add someone" on the member card, "Paste" beside
// "Have an invite link?") are buttons: reached by Tab from the stop before them and left by Tab to
// their neighbour (and by Shift+Tab back), heard as a push button by their name, ringed, and
// pressed once by Space and once by Return.
TEST_F(FamilyStepViewTest, EachOfItsButtonsIsATabStopHeardAsAButtonAndSpaceOrReturnPressesIt) {
  struct Row {
    const char* name;
    QVariantMap state;
    const char* holder;     // the shown item that holds the button
    const char* button;     // the button in it, null for the holder itself
    const char* neighbour;  // the shown item whose stop is next to it
    bool neighbourAfter;    // the neighbour's stop follows it, else comes before it
    QString spoken;
    QString call;  // what a press reports (the clipboard holds `kLink`)
  };
  const QString kLink = QStringLiteral("https://vorla.example/join#v1.secret");
  const Row rows[] = {
      {"Add someone",
       {{"phase", "IN_FAMILY"}, {"canInvite", true}, {"setup", QVariantMap{{"joined", "DONE"}, {"host", "DONE"}}}},
       "familyPerson_add",
       "familyAddSomeoneButton",
       "familyAction_continueOnboarding",
       true,
       QStringLiteral("Add someone, A partner, a parent, a roommate"),
       QStringLiteral("startInvite")},
      {"Paste",
       {{"phase", "CHOOSE"}},
       "familyPasteButton",
       nullptr,
       "familyAction_createFamily",
       false,
       QStringLiteral("Paste"),
       QStringLiteral("pasteInviteUrl ") + kLink},
  };
  platform::FocusChain::install(view.window());
  QGuiApplication::clipboard()->setText(kLink);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.state);
    ASSERT_TRUE(waitUntil([&] { return shown(row.holder) != nullptr && shown(row.neighbour) != nullptr; }));
    QQuickItem* button = row.button != nullptr ? findItem(shown(row.holder), row.button) : shown(row.holder);
    ASSERT_NE(button, nullptr);
    const auto stopNames = [&] {
      std::string names;
      for (QQuickItem* stop : platform::FocusChain::stops(view.window())) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(stop);
        names += (face != nullptr ? face->text(QAccessible::Name).toStdString() : stop->objectName().toStdString()) +
                 "; ";
      }
      return names;
    };
    const std::vector<QQuickItem*> stops = platform::FocusChain::stops(view.window());
    const auto at = std::find(stops.begin(), stops.end(), button);
    ASSERT_NE(at, stops.end()) << "not a Tab stop; the stops: " << stopNames();
    QQuickItem* neighbour = shown(row.neighbour);
    QQuickItem* before = at == stops.begin() ? stops.back() : *(at - 1);
    QQuickItem* after = at + 1 == stops.end() ? stops.front() : *(at + 1);
    EXPECT_TRUE(neighbour->isAncestorOf(row.neighbourAfter ? after : before)) << "the stops: " << stopNames();

    // By Tab from the stop before it, on by Tab, then Shift+Tab back.
    before->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return button->hasActiveFocus(); })) << "Tab reached " << view.window()->activeFocusItem();
    QTest::keyClick(view.window(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return after->hasActiveFocus(); })) << "Tab reached " << view.window()->activeFocusItem();
    QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return button->hasActiveFocus(); }))
        << "Shift+Tab reached " << view.window()->activeFocusItem();
    QQuickItem* mark = findItem(view.root(), "keyboardFocusMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(waitUntil([&] { return mark->property("target").value<QQuickItem*>() == button; })) << "not ringed";

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), row.spoken);

    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
      SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
      clearCalls();
      QTest::keyClick(view.window(), key);
      ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }));
      platform::uitest::nextMainTurns();
      EXPECT_EQ(calls(), QStringList{row.call});
    }
  }
}

// The step's page comes after a click on the page before: its first control is given the
// keyboard as the page comes (the window's first focus, no key yet, so no ring), and Return
// presses it as Space would, the key showing its ring.
TEST_F(FamilyStepViewTest, ThePagesFirstControlGivenTheKeyboardAfterAClickActsOnReturn) {
  struct Row {
    const char* name;
    QVariantMap state;
    QString call;  // what Return reports
  };
  const Row rows[] = {
      {"Start a family", {{"phase", "CHOOSE"}}, QStringLiteral("createFamily")},
      {"Join, invited", {{"phase", "INVITED"}, {"inviterName", "Alice"}}, QStringLiteral("joinInvite")},
  };
  platform::FocusChain::install(view.window());
  QQuickItem* mark = findItem(view.root(), "keyboardFocusMark");
  ASSERT_NE(mark, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.state);
    // The click that brought the page, on a blank part of the window.
    QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    platform::uitest::nextMainTurns();
    QQuickItem* first = platform::FocusChain::firstFocus(view.window());
    ASSERT_NE(first, nullptr) << "the page has no first control";
    first->forceActiveFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus(); }));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(mark->property("target").value<QQuickItem*>(), nullptr) << "ringed with no key pressed";
    clearCalls();
    QTest::keyClick(view.window(), Qt::Key_Return);
    platform::uitest::nextMainTurns();
    EXPECT_EQ(calls(), QStringList{row.call}) << testing_support::focusName(view.window());
    EXPECT_EQ(mark->property("target").value<QQuickItem*>(), first) << "Return did not ring the control";
  }
}

// A pasted invite link turns the step into the join page once its preview has loaded: the
// keyboard, which was on "Paste", starts on the page's first control that takes the invitation
// (its join button, or the acknowledgment before "End my family and join"), never on the
// alternative that sets it aside, and Return acts on that. While the preview loads the page has no
// control; a preview that fails shows the choice again with the keyboard back on "Paste". (The
// rows were made anew and the keyboard went to the row at the place of the one it was on: the
// second, "Start my own family instead", which Return pressed.)
TEST_F(FamilyStepViewTest, APastedLinksJoinPageStartsTheKeyboardOnJoining) {
  // One state shown, where the keyboard then is (null: on no control) and what Return reports
  // (while the preview loads no key is pressed: the keyboard's way back to "Paste" is kept).
  struct Step {
    QVariantMap state;
    const char* lands;
    QString onReturn;  // empty: no key pressed
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;  // one after the other after the paste
  };
  const QString kLink = QStringLiteral("https://vorla.example/join#v1.secret");
  const Step loading{{{"phase", "CHECKING"}}, nullptr, QString()};
  const Step loaded{{{"phase", "INVITED"}, {"inviterName", "Alice"}}, "familyAction_joinInvite", "joinInvite"};
  const Step endsFamily{{{"phase", "INVITED"}, {"inviterName", "Alice"}, {"endsFamily", true}},
                        "joinAcknowledgment",
                        "setAcknowledged true"};
  const Step failed{{{"phase", "CHOOSE"}, {"inviteProblem", "INVALID_LINK"}}, "familyPasteButton", "pasteInviteUrl " + kLink};
  const Row rows[] = {
      {"loaded at once", {loaded}},
      {"loading, then loaded", {loading, loaded}},
      {"loading, failed, pasted again, loaded", {loading, failed, loading, loaded}},
      {"loaded at once, joining ends one's own family", {endsFamily}},
      {"loading, then loaded, joining ends one's own family", {loading, endsFamily}},
  };
  // The window's keyboard rules, as the application's window has them.
  platform::PopupPointerRule::install();
  platform::FocusChain::install(view.window());
  QGuiApplication::clipboard()->setText(kLink);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show({{"phase", "CHOOSE"}});
    ASSERT_TRUE(waitUntil([&] { return shown("familyPasteButton") != nullptr; }));
    // On "Paste" by Tab, keys in use.
    findItem(shown("familyAction_createFamily"), "prominentKitButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return shown("familyPasteButton")->hasActiveFocus(); }));
    const auto focusName = [&] { return testing_support::focusName(view.window()); };
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.state.value("phase").toString().toStdString());
      show(step.state);
      platform::uitest::nextMainTurns();
      if (step.lands == nullptr) {
        EXPECT_FALSE(platform::FocusChain::isOnAControl(view.window()->activeFocusItem())) << focusName();
      } else {
        ASSERT_TRUE(waitUntil([&] { return shown(step.lands) != nullptr; }));
        QQuickItem* target = shown(step.lands);
        EXPECT_TRUE(waitUntil([&] {
          QQuickItem* focus = view.window()->activeFocusItem();
          return focus != nullptr && (focus == target || target->isAncestorOf(focus));
        })) << "the keyboard is on " << focusName();
      }
      if (step.onReturn.isEmpty()) continue;
      platform::uitest::nextMainTurns();
      clearCalls();
      QTest::keyClick(view.window(), Qt::Key_Return);
      platform::uitest::nextMainTurns();
      EXPECT_EQ(calls(), QStringList{step.onReturn}) << focusName();
    }
  }
}

TEST_F(FamilyStepViewTest, ThePasteButtonHandsOverTheClipboardsTextAndIgnoresAnEmptyOne) {
  ASSERT_TRUE(waitUntil([&] { return shown("familyPasteButton") != nullptr; }));
  EXPECT_EQ(text("pasteButtonLabel"), "Paste");
  clearCalls();
  QGuiApplication::clipboard()->clear();
  platform::uitest::click(shown("familyPasteButton"));
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(calls().isEmpty());

  QGuiApplication::clipboard()->setText("https://vorla.example/join#v1.secret");
  platform::uitest::click(shown("familyPasteButton"));
  ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls(), QStringList{"pasteInviteUrl https://vorla.example/join#v1.secret"});
}

TEST_F(FamilyStepViewTest, TheInvitationSheetFollowsInvitingAndOnlyTheUsersDismissalCloses) {
  ASSERT_NE(sheet(), nullptr);
  EXPECT_FALSE(sheetUp());
  show({{"phase", "IN_FAMILY"}, {"canInvite", true}, {"inviting", true}});
  ASSERT_TRUE(waitUntil([&] { return sheetUp() && findItem(view.root(), "inviteView") != nullptr; }));
  QQuickItem* content = findItem(view.root(), "familyInviteSheetContent");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->width(), 560);
  EXPECT_EQ(content->height(), 680);

  // The user closes it (Escape) while the state still invites: one closeInvite.
  clearCalls();
  QTest::keyClick(view.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !sheetUp(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls(), QStringList{"closeInvite"});

  // The screens' "Back" (the environment's "dismiss") is the user's closing too.
  show({{"phase", "IN_FAMILY"}, {"canInvite", true}});
  show({{"phase", "IN_FAMILY"}, {"canInvite", true}, {"inviting", true}});
  ASSERT_TRUE(waitUntil([&] { return sheetUp() && findItem(view.root(), "inviteView") != nullptr; }));
  clearCalls();
  const QVariant presenter = platform::EnvironmentValues::resolve(findItem(view.root(), "inviteView"),
                                                                   lumar::ui::dismissEnvironmentKey());
  ASSERT_NE(presenter.value<QObject*>(), nullptr);
  QMetaObject::invokeMethod(presenter.value<QObject*>(), "dismiss");
  ASSERT_TRUE(waitUntil([&] { return !sheetUp(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls(), QStringList{"closeInvite"});

  // A new state that stops inviting closes it without a call.
  show({{"phase", "IN_FAMILY"}, {"canInvite", true}});
  show({{"phase", "IN_FAMILY"}, {"canInvite", true}, {"inviting", true}});
  ASSERT_TRUE(waitUntil([&] { return sheetUp(); }));
  clearCalls();
  show({{"phase", "IN_FAMILY"}, {"canInvite", true}});
  ASSERT_TRUE(waitUntil([&] { return !sheetUp(); }));
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(calls().isEmpty());
}

// An invitation's row on the member card is a Tab stop heard by its name. The invite's "Done"
// (which leads the keyboard to the row it made) closes the sheet with the keyboard on the new
// invitation's row; a lead to a row the card does not show moves nothing, and is taken up.
TEST_F(FamilyStepViewTest, TheInvitesDoneLandsTheKeyboardOnTheNewInvitationsRow) {
  struct Row {
    const char* name;
    const char* ledTo;
    bool lands;  // on the row led to, else the keyboard stays where the sheet left it
  };
  const Row rows[] = {
      {"Done, the new invitation shown", "invitationTo_dana@example.test", true},
      {"Done, led to a row not shown", "invitationTo_zed@example.test", false},
  };
  platform::FocusChain::install(view.window());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PageFocusReturn::leadBackTo(QString());
    QVariantMap state{{"phase", "IN_FAMILY"}, {"canInvite", true}, {"invited", QStringList{"bo@example.test"}}};
    show(state);
    // Each row holds a button of that name; the add row's alone is shown.
    const auto addButton = [&] {
      QQuickItem* person = shown(QStringLiteral("familyPerson_add"));
      return person != nullptr ? findItem(person, QStringLiteral("familyAddSomeoneButton")) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return addButton() != nullptr; }));
    addButton()->forceActiveFocus(Qt::TabFocusReason);
    state["inviting"] = true;
    show(state);
    ASSERT_TRUE(waitUntil([&] { return sheetUp() && findItem(view.root(), "inviteView") != nullptr; }));
    state["invited"] = QStringList{"bo@example.test", "dana@example.test"};
    show(state);
    PageFocusReturn::leadBackTo(QString::fromUtf8(row.ledTo));
    state.remove("inviting");
    show(state);
    ASSERT_TRUE(waitUntil([&] { return !sheetUp(); }));
    QQuickItem* invitation = shown(QStringLiteral("invitationTo_dana@example.test"));
    ASSERT_NE(invitation, nullptr);
    if (row.lands) {
      EXPECT_TRUE(waitUntil([&] { return invitation->hasActiveFocus(); }))
          << "the keyboard is on "
          << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->objectName().toStdString() : "nothing");
      // The row is a stop of the keys' loop, heard by its name.
      const std::vector<QQuickItem*> stops = platform::FocusChain::stops(view.window());
      EXPECT_NE(std::find(stops.begin(), stops.end(), invitation), stops.end());
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(invitation);
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->text(QAccessible::Name), "dana@example.test, Invite sent, Pending");
    }
    platform::uitest::nextMainTurns();
    EXPECT_EQ(invitation->hasActiveFocus(), row.lands);
    EXPECT_TRUE(PageFocusReturn::leadingBackTo().isEmpty());
  }
}

TEST(FamilyStepViewThreads, MakesItsOwnViewModelOverTheProcesssSharedOne) {
  FamilyStepStandIn stand;
  stand.useInProcessContainer();
  MacTextSize::shared().setScale(1.0);
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  width: 640; height: 820
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
  FamilyStepView { objectName: "step"; anchors.fill: parent }
}
)")) << view.errors().toStdString();
  QQuickItem* step = findItem(view.root(), "step");
  auto* made = qobject_cast<FamilyStepViewModel*>(step->property("viewModel").value<QObject*>());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->shared(), stand.shared);
  ASSERT_TRUE(waitUntil(
      [&] {
        QQuickItem* headline = findItem(view.root(), "heroHeadline");
        return headline && headline->property("text").toString() == QString::fromUtf8("Who’s in your home?");
      },
      std::chrono::seconds(10)));
  QQuickItem* start = findItem(view.root(), "familyAction_createFamily");
  ASSERT_TRUE(waitUntil([&] { return start->width() > 0; }));
  platform::uitest::click(findItem(start, "prominentKitButton"));
  ASSERT_TRUE(stand.hosts->called("createFamily"));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(stand.hosts->count("createFamily"), 1u);
}

}  // namespace
}  // namespace vorla::app::family_step_ui_test
