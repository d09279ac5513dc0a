// The invite screens on screen (offscreen): the e-mail screen's create button by the typed
// address and `emails`, Return creating even when blank, the error line, the delayed focus;
// the share and sent screens' headline and the order of "Done" and "Share link", the share menu
// over the button only for a link that parses, "Done" raising `done`.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <memory>

#include "app/designkit/flow_chrome.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::invite_screens_ui_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  id: root
  width: 520; height: 620
  Environment.theme: AppTheme.theme
  property string screen: "email"
  property var state: ({kind: "enterEmail", emails: false, creating: false, checkingHost: false, error: null})
  property string email
  property var share: ({kind: "share", email: "a@b.c", link: "https://vorla.example/join#v1.k", emailStatus: "sent"})
  property var calls: []
  Loader {
    anchors.fill: parent
    active: root.screen === "email"
    sourceComponent: InviteEmailScreen {
      state: root.state
      email: root.email
      onEmailEdited: edited => root.email = edited
      onCreate: root.calls = root.calls.concat(["create"])
    }
  }
  Loader {
    anchors.fill: parent
    active: root.screen === "share"
    sourceComponent: InviteShareScreen {
      email: root.share.email
      link: root.share.link
      onDone: root.calls = root.calls.concat(["done"])
    }
  }
  Loader {
    anchors.fill: parent
    active: root.screen === "sent"
    sourceComponent: InviteSentScreen {
      share: root.share
      onDone: root.calls = root.calls.concat(["done"])
    }
  }
}
)";

class InviteScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    FocusAfterDelay::setClockForTesting(clock);
  }
  void TearDown() override { FocusAfterDelay::setClockForTesting(nullptr); }
  void load(const QVariantMap& initial) {
    ASSERT_TRUE(view.loadText(kHarness, initial)) << view.errors().toStdString();
    ASSERT_TRUE(activate(view.window()));
  }
  QQuickItem* item(const char* name) const { return findItem(view.root(), QString::fromLatin1(name)); }
  QQuickItem* shown(const char* name) const {
    QQuickItem* found = item(name);
    return found != nullptr && found->isVisible() ? found : nullptr;
  }
  QStringList calls() const { return view.root()->property("calls").toStringList(); }
  double sceneY(QQuickItem* i) const { return i->mapToScene(QPointF(0, 0)).y(); }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  QmlView view;
};

TEST_F(InviteScreensTest, TheCreateButtonFollowsTheTrimmedAddressAndEmails) {
  load({{"email", " \t "}});
  QQuickItem* button = item("inviteCreateButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("title").toString(), "Create invite link");
  EXPECT_TRUE(button->property("isDisabled").toBool());
  EXPECT_EQ(item("inviteExplanation")->property("text").toString(),
            "Vorla makes a private invite link for them. Only someone signed in with this email can use it.");
  EXPECT_EQ(shown("inviteError"), nullptr);

  view.root()->setProperty("email", "\n");
  EXPECT_FALSE(button->property("isDisabled").toBool());

  QVariantMap state = view.root()->property("state").toMap();
  state["emails"] = true;
  state["error"] = "familyFull";
  view.root()->setProperty("state", state);
  EXPECT_EQ(button->property("title").toString(), "Send invite");
  EXPECT_EQ(item("inviteExplanation")->property("text").toString(),
            QString::fromUtf8("Your family’s host emails them a private invite link. Only someone signed in with "
                              "this email can use it."));
  ASSERT_NE(shown("inviteError"), nullptr);
  EXPECT_EQ(item("inviteError")->property("text").toString(),
            "Your family is full. Remove someone or cancel an invite to add another person.");
  EXPECT_EQ(item("inviteError")->property("textFormat").toInt(), Qt::PlainText);
}

TEST_F(InviteScreensTest, TheFieldFocusesHalfASecondAfterShowingAndReturnCreatesEvenWhenBlank) {
  load({{"email", " "}});
  QQuickItem* field = item("emailTextInputField");
  ASSERT_NE(field, nullptr);
  clock->advanceBy(499ms);
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(field->hasActiveFocus());
  clock->advanceBy(1ms);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));

  QTest::keyClick(view.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return calls() == QStringList{"create"}; }));
  // The disabled button itself creates nothing.
  click(item("inviteCreateButton"));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls(), QStringList{"create"});
}

// A field a sheet gave the keyboard before the half second (as a sheet gives it its first
// control) keeps it: a reader hears it once, not again as the delay passes.
TEST_F(InviteScreensTest, AFieldGivenTheKeyboardBeforeTheDelayIsHeardOnce) {
  load({{"email", ""}});
  // The application's windows have their focus chain, which brings the landing rule.
  platform::FocusChain::install(view.window());
  QQuickItem* field = item("inviteEmailField");
  ASSERT_NE(field, nullptr);
  QQuickItem* input = findItem(field, "inputField");
  ASSERT_NE(input, nullptr);
  platform::uitest::ScreenReader reader;
  input->forceActiveFocus(Qt::PopupFocusReason);
  ASSERT_TRUE(input->hasActiveFocus());
  const auto heardOnTheField = [&] {
    int times = 0;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      if (move.object == input) ++times;
    }
    return times;
  };
  ASSERT_TRUE(waitUntil([&] { return heardOnTheField() == 1; }));
  clock->advanceBy(500ms);
  // Long enough for a container passed on the way to be told, had the keyboard moved.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + 200ms);
  EXPECT_TRUE(input->hasActiveFocus());
  std::string heard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) heard += platform::uitest::describe(move) + "; ";
  EXPECT_EQ(reader.focusMoves().size(), 1u) << heard;
  EXPECT_EQ(heardOnTheField(), 1) << heard;
}

TEST_F(InviteScreensTest, AScreenGoneBeforeTheDelayTakesNoFocus) {
  load({});
  EXPECT_EQ(clock->pendingTimers(), 1u);
  view.root()->setProperty("screen", "share");
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return item("emailTextInputField") == nullptr;
  }));
  EXPECT_EQ(clock->pendingTimers(), 0u);
}

TEST_F(InviteScreensTest, SentPutsDoneFirstAndNotSentPutsShareLinkFirst) {
  load({{"screen", "sent"}});
  QQuickItem* hero = item("inviteHero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->property("headline").toString(), "Invite sent to a@b.c");
  EXPECT_EQ(hero->property("iconName").toString(), "ic_mail_check");
  QQuickItem* done = item("inviteDoneButton");
  QQuickItem* shareLink = item("inviteShareLinkButton");
  ASSERT_TRUE(done && shareLink);
  EXPECT_LT(sceneY(done), sceneY(shareLink));
  EXPECT_TRUE(done->property("isDefault").toBool());
  click(done);
  ASSERT_TRUE(waitUntil([&] { return calls() == QStringList{"done"}; }));

  QVariantMap share = view.root()->property("share").toMap();
  share["emailStatus"] = "notSent";
  view.root()->setProperty("share", share);
  EXPECT_EQ(hero->property("headline").toString(), QString::fromUtf8("Couldn’t email your invite"));
  done = item("inviteDoneButton");
  shareLink = item("inviteShareLinkButton");
  EXPECT_LT(sceneY(shareLink), sceneY(done));
  EXPECT_EQ(shareLink->property("icon").toString(), "ic_share");
}

TEST_F(InviteScreensTest, TheShareMenuLiesOverTheButtonOnlyForALinkThatParses) {
  load({{"screen", "share"}});
  QQuickItem* hero = item("inviteHero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->property("headline").toString(), "Send them your invite link");
  QQuickItem* target = shown("inviteShareTarget");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->property("accessibleName").toString(), "Share link");
  QQuickItem* button = item("inviteShareLinkButton");
  // Centred on the visible (capped) button.
  EXPECT_EQ(target->width(), std::min(320.0, button->width()));
  EXPECT_NEAR(target->mapToScene(QPointF(target->width() / 2, 0)).x(),
              button->mapToScene(QPointF(button->width() / 2, 0)).x(), 0.5);

  QVariantMap share = view.root()->property("share").toMap();
  share["link"] = "https://exa mple.test/join";
  view.root()->setProperty("share", share);
  EXPECT_EQ(shown("inviteShareTarget"), nullptr);
  // Inert: a click does nothing at all.
  click(button);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(calls().isEmpty());
  click(item("inviteDoneButton"));
  ASSERT_TRUE(waitUntil([&] { return calls() == QStringList{"done"}; }));
}

// Tab reaches "Share link" once, on the share screen (first action) and on the sent one
// (second): the button under the share menu is no stop. Every stop is named. A link that does
// not parse leaves that button disabled, out of the loop too. On every page of the invite the
// loop reads top to bottom, "Back" first, from where the keyboard rests on no control (Tab) and
// backwards from there (Shift+Tab); the page's first focus is never "Back". (The hero pages had
// their top row last: from the page, Tab reached "Done" before "Back", and Shift+Tab "Back".)
TEST_F(InviteScreensTest, ShareLinkIsOneNamedStopOfTheTabLoop) {
  struct Row {
    const char* screen;
    const char* link;
    QStringList stops;
  };
  const std::vector<Row> rows{
      {"share", "https://vorla.example/join#v1.k", {"Back", "Share link", "Done"}},
      {"sent", "https://vorla.example/join#v1.k", {"Back", "Done", "Share link"}},
      {"share", "https://exa mple.test/join", {"Back", "Done"}},
  };
  const auto nameOf = [](QQuickItem* stop) {
    QAccessibleInterface* face = stop != nullptr ? QAccessible::queryAccessibleInterface(stop) : nullptr;
    return stop == nullptr ? QStringLiteral("<nothing>")
                           : face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<none>");
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.screen) + " " + row.link);
    QmlView fresh;
    QVariantMap share{{"kind", "share"}, {"email", "a@b.c"}, {"link", row.link}, {"emailStatus", "sent"}};
    ASSERT_TRUE(fresh.loadText(kHarness, {{"screen", row.screen}, {"share", share}, {"email", "a@b.c"}}))
        << fresh.errors().toStdString();
    platform::FocusChain::install(fresh.window());
    ASSERT_TRUE(activate(fresh.window()));
    platform::uitest::nextMainTurns();
    QStringList names;
    for (QQuickItem* stop : platform::FocusChain::stops(fresh.window())) names << nameOf(stop);
    EXPECT_EQ(names, row.stops);
    EXPECT_NE(nameOf(platform::FocusChain::firstFocus(fresh.window())), "Back");
    // From the page, on no control: Tab to the top, Shift+Tab to the bottom.
    for (const bool forward : {true, false}) {
      fresh.window()->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
      QTest::keyClick(fresh.window(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
      EXPECT_EQ(nameOf(fresh.window()->activeFocusItem()), forward ? row.stops.front() : row.stops.back())
          << (forward ? "Tab" : "Shift+Tab");
    }
  }
}

// The screens in a sheet (a modal popup), as Settings shows them, each made in place of the one
// before.
constexpr const char* kInASheet = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  id: root
  width: 560; height: 720
  Environment.theme: AppTheme.theme
  property string screen: "email"
  property var state: ({kind: "enterEmail", emails: true, creating: false, checkingHost: false, error: null})
  property var share: ({kind: "share", email: "lee@example.test", link: "https://vorla.example/join#v1.k", emailStatus: "sent"})
  Popup {
    id: sheet
    objectName: "sheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    width: 540; height: 680
    padding: 0
    closePolicy: Popup.NoAutoClose
    contentItem: Item {
      Loader {
        anchors.fill: parent
        sourceComponent: root.screen === "email" ? emailScreen : sentScreen
      }
    }
  }
  Component {
    id: emailScreen
    InviteEmailScreen { state: root.state; email: "lee@example.test" }
  }
  Component {
    id: sentScreen
    InviteSentScreen { share: root.share }
  }
}
)";

// "Invite sent to …" made in place of the address screen, as the invite is sent: the keyboard,
// and what a reader hears, land on "Done", its first and default button, whatever had the
// keyboard on the address screen (its field, or its button disabled while the invite is made).
// The sheet's rule chose the screen's first stop before the screen was laid out (its actions'
// column lays out at the next frame): "Share link" then lay over "Done", which was no stop.
TEST_F(InviteScreensTest, TheSentScreenMadeInPlaceGivesDoneTheKeyboard) {
  struct Row {
    const char* name;
    const char* control;  // what has the keyboard on the address screen
    bool disabledWhileItWorks;
  };
  for (const Row& row : {Row{"FromTheField", "inputField", false}, Row{"FromSendInvite", "inviteCreateButton", true}}) {
    SCOPED_TRACE(row.name);
    platform::PopupPointerRule::install();
    QmlView sheetView;
    ASSERT_TRUE(sheetView.loadText(kInASheet, {})) << sheetView.errors().toStdString();
    ASSERT_TRUE(activate(sheetView.window()));
    platform::FocusChain::install(sheetView.window());
    auto* sheet = sheetView.root()->findChild<QObject*>(QStringLiteral("sheet"));
    ASSERT_NE(sheet, nullptr);
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    auto* content = sheet->property("contentItem").value<QQuickItem*>();
    QQuickItem* control = findItem(content, QString::fromLatin1(row.control));
    ASSERT_NE(control, nullptr);
    if (QQuickItem* stop = findItem(control, QStringLiteral("prominentKitButton"))) control = stop;
    control->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return control->hasActiveFocus(); }));
    // A key, as the person typed the address (the sheet's rules follow a window from its first input).
    QTest::keyClick(sheetView.window(), Qt::Key_Shift);
    platform::uitest::ScreenReader reader;
    if (row.disabledWhileItWorks) {
      QVariantMap state = sheetView.root()->property("state").toMap();
      state["creating"] = true;
      sheetView.root()->setProperty("state", state);
      platform::uitest::nextMainTurns();
    }
    sheetView.root()->setProperty("screen", "sent");
    QQuickItem* done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = findItem(content, QStringLiteral("inviteDoneButton"))) != nullptr; }));
    const auto heard = [&] {
      std::string out;
      for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += platform::uitest::describe(move) + "; ";
      return out;
    };
    const auto onDone = [&] {
      QQuickItem* focus = sheetView.window()->activeFocusItem();
      return focus != nullptr && done->isAncestorOf(focus);
    };
    EXPECT_TRUE(waitUntil([&] {
      return onDone() && !reader.focusMoves().empty() && reader.focusMoves().back().object == sheetView.window()->activeFocusItem();
    })) << "heard " << heard();
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      EXPECT_NE(move.focused.name, QStringLiteral("Share link")) << "heard " << heard();
    }
  }
}

// "Invite sent to …" is heard as the screen shows, with what it says next.
TEST_F(InviteScreensTest, TheSentScreenIsHeardAsItShows) {
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
  load({{"screen", "sent"}});
  EXPECT_EQ(heard, QStringList{"Invite sent to a@b.c. They open the link while signed in with that email. It works for 7 days."});
  MacAnnouncements::setPosterForTesting(nullptr);
}

}  // namespace
}  // namespace vorla::app::invite_screens_ui_test
