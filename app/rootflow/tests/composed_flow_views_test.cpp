// The composed flow view and the onboarding flow view on screen (offscreen). The composed view
// runs over a navigation state the test scripts, with a real login flow under its cancel
// confirmation, and once over a real root coordinator reached through a process container of
// the test's own: the story's "Get started" opens the sign-in over it, and backing out of the
// sign-in returns to the story.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "app/rootflow/composed_flow_view_model.hpp"
#include "app/family/tests/family_step_stand_in.hpp"
#include "app/rootflow/root_flow_screens.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/signin/login_flow_view_model.hpp"
#include "app/signin/pin_setup_view_model.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/root_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/services/vorla_settings_service.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"

namespace vorla::app::composed_flow_views_test {
namespace {

using flowcoordinator::FlowBackResult;
using flowcoordinator::FlowDestination;
using flowcoordinator::FlowNavigationState;
using flowcoordinator::FlowScreen;
using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::OnboardingFlowStep;
using flowcoordinator::PinSetupStep;
using flowcoordinator::RootStep;
using flowcoordinator::SettingsFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::FakeAccountSetupSharedViewModel;
using sharedviewmodel::FakePinSetupSharedViewModel;

// The text size is stored in the user's settings: these tests keep theirs in a folder of their own.
const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-rootflow-tests");

FlowDestination onboarding(OnboardingFlowStep step, std::string id) {
  return FlowDestination{std::move(id), FlowScreen::ONBOARDING, step, std::nullopt, std::nullopt};
}
FlowDestination settings(SettingsFlowStep step, std::string id) {
  return FlowDestination{std::move(id), FlowScreen::SETTINGS, std::nullopt, step, std::nullopt};
}
FlowDestination account(LoginFlowStep step, std::string id) {
  return FlowDestination{std::move(id), FlowScreen::ACCOUNT, std::nullopt, std::nullopt, step};
}
FlowNavigationState sheet(RootStep host, std::vector<FlowDestination> destinations, bool backBlocked = false) {
  FlowNavigationState state;
  state.host = host;
  state.isBackBlocked = backBlocked;
  state.isDismissalBlocked = !destinations.empty() && destinations.back().screen == FlowScreen::ACCOUNT;
  state.destinations = std::move(destinations);
  return state;
}

// The root coordinator as the view model sees it: a navigation state set by the test, and the
// requests it gets, answered with `answer`.
struct ScriptedRoot {
  ComposedFlowSource source() {
    return {navigation.asStateStream(),
            [this](const std::string& from) {
              backs.push_back(from);
              return answer;
            },
            [this](const std::string& from, const std::string& to) {
              pops.emplace_back(from, to);
              return answer;
            }};
  }
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  FlowBackResult answer = FlowBackResult::NAVIGATED;
  std::vector<std::string> backs;
  std::vector<std::pair<std::string, std::string>> pops;
};

QByteArray screen(const QByteArray& body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.RootFlow
import QtQuick.Controls
Item {
  id: root
  width: 560; height: 760
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
)") + body + "\n}\n";
}

constexpr const char* kComposed = R"(
  required property var navigation
  required property var account
  required property var accountPin
  property string host: "LOGIN_FLOW"
  ComposedFlowView {
    objectName: "composed"
    anchors.fill: parent
    host: root.host
    navigation: root.navigation
    account: root.account
    accountPin: root.accountPin
  }
)";

// The same view in a sheet, as the window shows it: a modal popup named after the page it shows.
constexpr const char* kComposedInASheet = R"(
  required property var navigation
  required property var account
  required property var accountPin
  property string host: "LOGIN_FLOW"
  // Seen by assistive technologies, as the window's background is: what has no accessible side
  // of its own in it is told of as this.
  Accessible.role: Accessible.Client
  Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 540; height: 740
    padding: 0
    closePolicy: Popup.NoAutoClose
    SheetAccessibleName { popup: sheet }
    contentItem: ComposedFlowView {
      objectName: "composed"
      host: root.host
      navigation: root.navigation
      account: root.account
      accountPin: root.accountPin
    }
  }
)";

class ComposedFlowViews : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    login->start(LoginFlowOrigin::ONBOARDING, "composed");
  }
  void load(const char* body = kComposed) {
    ASSERT_TRUE(view.loadText(screen(body), {{"navigation", QVariant::fromValue<QObject*>(&navigation)},
                                                  {"account", QVariant::fromValue<QObject*>(&accountVm)},
                                                  {"accountPin", QVariant::fromValue<QObject*>(&pinVm)}}))
        << view.errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view.window()));
  }
  // The sheet of `kComposedInASheet` opened, in `popup`.
  void openTheSheet(QObject*& popup) {
    popup = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
    ASSERT_NE(popup, nullptr);
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
  }
  void show(FlowNavigationState state) {
    root.navigation.set(std::move(state));
    ASSERT_TRUE(waitUntil([&] { return navigation.state() == root.navigation.value(); }));
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  bool shown(const char* name) {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  QQuickItem* backButton() { return item("composedFlowBackButton"); }
  // With VORLA_ROOTFLOW_SHOTS set to a folder, writes the window there, light and dark, for people
  // to look at.
  void shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("VORLA_ROOTFLOW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    for (const auto scheme : {platform::ColorScheme::Light, platform::ColorScheme::Dark}) {
      platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme, static_cast<int>(scheme));
      platform::uitest::waitUntil([] { return false; }, std::chrono::milliseconds(400));
      const QString path = folder + "/" + name + (scheme == platform::ColorScheme::Dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(platform::uitest::saveWindowPng(view.window(), path));
    }
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
  }
  bool alertShown() {
    QQuickItem* alert = findItem(view.window()->contentItem(), "errorAlertTitle");
    return alert && alert->isVisible();
  }
  // The destinations on screen, in the visual tree below the view.
  static int destinationsBelow(QQuickItem* parent) {
    int count = 0;
    for (QQuickItem* child : parent->childItems()) {
      if (child->objectName() == QStringLiteral("composedFlowDestination")) ++count;
      count += destinationsBelow(child);
    }
    return count;
  }
  int destinationCount() { return destinationsBelow(item("composed")); }

  ScriptedRoot root;
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<FakeAccountSetupSharedViewModel> accountSetup = std::make_shared<FakeAccountSetupSharedViewModel>(login);
  std::shared_ptr<FakePinSetupSharedViewModel> pinSetup = std::make_shared<FakePinSetupSharedViewModel>();
  ComposedFlowViewModel navigation{root.source()};
  LoginFlowViewModel accountVm{login, accountSetup};
  PinSetupViewModel pinVm{PinSetupHostKind::accountSetup, pinSetup, nullptr};
  QmlView view;
};

TEST_F(ComposedFlowViews, TheTopOfTheHostsStackIsShownUnderTheControlItsPlaceCallsFor) {
  load();
  struct Case {
    const char* what;
    const char* host;
    FlowNavigationState state;
    const char* screenName;  // the screen shown, or null
    const char* step;        // its step
    const char* icon;        // the control's icon, or null for none
    const char* title;
  };
  const std::vector<Case> cases = {
      {"the sign-in alone", "LOGIN_FLOW", sheet(RootStep::LOGIN_FLOW, {account(LoginFlowStep::EMAIL_ENTRY, "e")}),
       "loginFlowView", "EMAIL_ENTRY", "ic_x", "Close sign in"},
      {"the sign-in alone in onboarding", "ONBOARDING_FLOW",
       sheet(RootStep::ONBOARDING_FLOW, {account(LoginFlowStep::EMAIL_ENTRY, "e")}), "loginFlowView", "EMAIL_ENTRY",
       "ic_x", "Close"},
      {"one onboarding step", "ONBOARDING_FLOW",
       sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l")}),
       "onboardingFlowView", "LEGAL_ACKNOWLEDGMENT", nullptr, nullptr},
      {"two onboarding steps", "ONBOARDING_FLOW",
       sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::WELCOME, "w"),
                                         onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l")}),
       "onboardingFlowView", "LEGAL_ACKNOWLEDGMENT", "ic_chevron_left", "Back"},
      {"the story on top", "ONBOARDING_FLOW",
       sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l"),
                                         onboarding(OnboardingFlowStep::WELCOME, "w")}),
       "onboardingFlowView", "WELCOME", nullptr, nullptr},
      {"settings", "SETTINGS_FLOW",
       sheet(RootStep::SETTINGS_FLOW, {settings(SettingsFlowStep::SETTINGS_MAIN, "s"),
                                       settings(SettingsFlowStep::EDIT_EMAIL, "t")}),
       "settingsFlowView", "EDIT_EMAIL", nullptr, nullptr},
      {"another host's stack", "ONBOARDING_FLOW", sheet(RootStep::LOGIN_FLOW, {account(LoginFlowStep::EMAIL_ENTRY, "e")}),
       nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.root()->setProperty("host", QString::fromLatin1(c.host));
    show(c.state);
    ASSERT_EQ(destinationCount(), c.screenName ? 1 : 0) << "only the top destination is on screen";
    for (const char* name : {"loginFlowView", "onboardingFlowView", "settingsFlowView"}) {
      EXPECT_EQ(item(name) != nullptr, c.screenName && std::string(name) == c.screenName) << name;
    }
    if (c.screenName) {
      EXPECT_EQ(item(c.screenName)->property("step").toString(), QString::fromLatin1(c.step));
    }
    EXPECT_EQ(shown("composedFlowBackButton"), c.icon != nullptr);
    if (c.icon) {
      EXPECT_EQ(backButton()->property("iconName").toString(), QString::fromLatin1(c.icon));
      EXPECT_EQ(backButton()->property("title").toString(), QString::fromLatin1(c.title));
    }
    EXPECT_EQ(item("composed")->property("isDismissalBlocked").toBool(), c.state.isDismissalBlocked);
  }
}

// The files the engine is asked for, in order.
class ReadFiles final : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& path, DataType type) override {
    if (type == QmlFile) files.push_back(path.toString());
    return path;
  }
  bool anyIn(const QStringList& parts) const {
    for (const QString& file : files) {
      for (const QString& part : parts) {
        if (file.contains(part)) return true;
      }
    }
    return false;
  }
  QStringList files;
};

TEST_F(ComposedFlowViews, TheStoryReadsNoLaterScreensFileAndEachIsReadWhenItFirstShows) {
  ReadFiles read;
  view.engine().addUrlInterceptor(&read);
  // Taken off on every way out, a failed assertion's too: the engine outlives the recorder.
  const auto taken = qScopeGuard([&] { view.engine().removeUrlInterceptor(&read); });
  load();
  view.root()->setProperty("host", QStringLiteral("ONBOARDING_FLOW"));
  show(sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::WELCOME, "w")}));
  ASSERT_NE(item("onboardingStoryView"), nullptr);
  const QStringList later = {QStringLiteral("/Vorla/Settings/"), QStringLiteral("/Vorla/SignIn/"),
                             QStringLiteral("/Vorla/Family/"), QStringLiteral("LegalAcknowledgmentView")};
  EXPECT_FALSE(read.anyIn(later)) << read.files.join(QLatin1Char(' ')).toStdString();

  const struct {
    const char* what;
    FlowNavigationState state;
    const char* screen;
    const char* file;
  } cases[] = {
      {"the terms", sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l")}),
       "legalAcknowledgmentView", "/Vorla/Onboarding/LegalAcknowledgmentView.qml"},
      {"the sign-in", sheet(RootStep::ONBOARDING_FLOW, {account(LoginFlowStep::EMAIL_ENTRY, "e")}), "loginFlowView",
       "/Vorla/SignIn/LoginFlowView.qml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.state);
    ASSERT_TRUE(waitUntil([&] { return item(c.screen) != nullptr; }));
    EXPECT_TRUE(read.anyIn({QString::fromLatin1(c.file)}));
  }
}

TEST_F(ComposedFlowViews, EachVisitIsAScreenOfItsOwnThatOtherChangesLeaveInPlace) {
  load();
  view.root()->setProperty("host", QStringLiteral("ONBOARDING_FLOW"));
  const auto welcome = onboarding(OnboardingFlowStep::WELCOME, "w");
  const auto legal = onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l");
  show(sheet(RootStep::ONBOARDING_FLOW, {welcome, legal}));
  QQuickItem* terms = item("legalAcknowledgmentView");
  ASSERT_NE(terms, nullptr);
  platform::uitest::click(item("legalAgreement"));
  ASSERT_TRUE(terms->property("legalAcknowledged").toBool());
  // Blocking back changes the control, not the screen.
  show(sheet(RootStep::ONBOARDING_FLOW, {welcome, legal}, true));
  EXPECT_EQ(item("legalAcknowledgmentView"), terms);
  EXPECT_TRUE(terms->property("legalAcknowledged").toBool());
  EXPECT_FALSE(backButton()->isEnabled());
  // Another visit of the same step is a new screen.
  show(sheet(RootStep::ONBOARDING_FLOW, {welcome, onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l2")}));
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* again = item("legalAcknowledgmentView");
    return again && !again->property("legalAcknowledged").toBool();
  }));
  EXPECT_EQ(destinationCount(), 1);
}

// Escape and the Back button are one action on every page of the onboarding, each one step back:
// on the story's pages to the page before (nothing on the first), on the terms to the story's
// page it was left on (its last, where "Get started" leads on).
struct OnboardingBackWay {
  const char* name;
  bool byKey;  // Escape, else a click on the Back button the page shows
};

class OnboardingBackTest : public ComposedFlowViews, public ::testing::WithParamInterface<OnboardingBackWay> {};

TEST_P(OnboardingBackTest, EachPageGoesOneStepBack) {
  const OnboardingBackWay& way = GetParam();
  load(kComposedInASheet);
  view.root()->setProperty("host", QStringLiteral("ONBOARDING_FLOW"));
  QObject* popup = nullptr;
  openTheSheet(popup);
  if (HasFatalFailure()) return;
  const auto welcome = onboarding(OnboardingFlowStep::WELCOME, "w");
  const auto terms = onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l");
  // In the sheet, over the window's content.
  const auto inSheet = [&](const char* name) { return findItem(view.window()->contentItem(), QString::fromLatin1(name)); };
  const auto storyPage = [&]() -> int {
    QQuickItem* story = inSheet("onboardingStoryView");
    return story == nullptr ? -1 : story->property("page").toInt();
  };
  const auto back = [&](QQuickItem* control) {
    if (way.byKey)
      QTest::keyClick(view.window(), Qt::Key_Escape);
    else
      platform::uitest::click(control);
  };
  show(sheet(RootStep::ONBOARDING_FLOW, {welcome}));
  ASSERT_TRUE(waitUntil([&] { return storyPage() == 0; }));
  QQuickItem* story = inSheet("onboardingStoryView");
  QObject* state = story->property("story").value<QObject*>();
  for (int page = 1; page <= 4; ++page) QMetaObject::invokeMethod(state, "goForward");
  ASSERT_EQ(storyPage(), 4);
  // The story's pages, each back to the one before it.
  for (int page = 4; page >= 1; --page) {
    back(inSheet("storyBackButton"));
    EXPECT_TRUE(waitUntil([&] { return storyPage() == page - 1; })) << "from page " << page << " to " << storyPage();
  }
  // The first: nothing.
  back(inSheet("storyBackButton"));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(storyPage(), 0);
  EXPECT_TRUE(root.backs.empty());
  for (int page = 1; page <= 4; ++page) QMetaObject::invokeMethod(state, "goForward");
  ASSERT_EQ(storyPage(), 4);

  // The terms: back to the story where it was left.
  show(sheet(RootStep::ONBOARDING_FLOW, {welcome, terms}));
  ASSERT_TRUE(waitUntil([&] { return inSheet("legalAcknowledgmentView") != nullptr && inSheet("composedFlowBackButton") != nullptr && inSheet("composedFlowBackButton")->isVisible(); }));
  back(inSheet("composedFlowBackButton"));
  ASSERT_EQ(root.backs, std::vector<std::string>{"l"});
  show(sheet(RootStep::ONBOARDING_FLOW, {welcome}));
  EXPECT_TRUE(waitUntil([&] { return storyPage() == 4; })) << "the story came back on page " << storyPage();

  // Another visit of the story starts on its first page, and so does the first one once it has
  // left the stack.
  show(sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::WELCOME, "w2")}));
  EXPECT_TRUE(waitUntil([&] { return storyPage() == 0; })) << "a new story showed page " << storyPage();
  show(sheet(RootStep::ONBOARDING_FLOW, {welcome}));
  EXPECT_TRUE(waitUntil([&] { return storyPage() == 0; })) << "the story shown again showed page " << storyPage();
  QMetaObject::invokeMethod(popup, "close");
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
}

INSTANTIATE_TEST_SUITE_P(Ways, OnboardingBackTest,
                         ::testing::Values(OnboardingBackWay{"Escape", true}, OnboardingBackWay{"BackButton", false}),
                         [](const ::testing::TestParamInfo<OnboardingBackWay>& info) { return std::string(info.param.name); });

TEST_F(ComposedFlowViews, ASettingsPagesOwnBackPopsBelowItAndARefusedPopLeavesThePage) {
  load();
  view.root()->setProperty("host", QStringLiteral("SETTINGS_FLOW"));
  show(sheet(RootStep::SETTINGS_FLOW, {settings(SettingsFlowStep::SETTINGS_MAIN, "m"), settings(SettingsFlowStep::LEGAL, "l")}));
  QQuickItem* legal = item("legalView");
  ASSERT_NE(legal, nullptr);
  // The sheet draws no control of its own over a settings page.
  EXPECT_FALSE(shown("composedFlowBackRow"));
  // Refused (as while signing out): asked once, and the page stays where it is.
  root.answer = FlowBackResult::BLOCKED;
  QMetaObject::invokeMethod(findItem(legal, "scaffoldHeader"), "close");
  EXPECT_EQ(root.pops, (std::vector<std::pair<std::string, std::string>>{{"l", "m"}}));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(item("legalView"), legal);
  root.answer = FlowBackResult::NAVIGATED;
  QMetaObject::invokeMethod(findItem(legal, "scaffoldHeader"), "close");
  EXPECT_EQ(root.pops.size(), 2u);
}

// The first item at or below `item` that takes the keyboard by Tab.
QQuickItem* firstTabStop(QQuickItem* item) {
  if (item == nullptr || !item->isVisible() || !item->isEnabled()) return nullptr;
  if (item->activeFocusOnTab()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = firstTabStop(child)) return found;
  }
  return nullptr;
}

// Back on a settings page, made anew for its visit, the keyboard is on the row that opened the
// page above it (found again on the new page), not on what holds the page: the legal page's
// rows, the software notices pushed over it; reached by the keys, or clicked with the keyboard on
// another row (a click on a row that opens a page leaves the keyboard where it was, for the page
// to take: the row clicked is still where Back goes).
TEST_F(ComposedFlowViews, BackOnASettingsPageTheKeyboardIsOnTheRowThatOpenedThePageAbove) {
  load();
  view.root()->setProperty("host", QStringLiteral("SETTINGS_FLOW"));
  struct Way {
    const char* row;
    bool byClick;
  };
  for (const Way& way : {Way{"legalThirdPartyRow", false}, Way{"legalTermsRow", false}, Way{"legalThirdPartyRow", true}}) {
    const char* rowName = way.row;
    SCOPED_TRACE(std::string(rowName) + (way.byClick ? " clicked" : " by the keys"));
    show(sheet(RootStep::SETTINGS_FLOW, {settings(SettingsFlowStep::LEGAL, "l")}));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = item(rowName)) != nullptr && firstTabStop(row) != nullptr; }));
    QPointer<QQuickItem> control = firstTabStop(row);
    if (way.byClick) {
      QQuickItem* other = firstTabStop(item("legalPrivacyRow"));
      ASSERT_NE(other, nullptr);
      other->forceActiveFocus(Qt::TabFocusReason);
      platform::uitest::click(control);
      ASSERT_TRUE(other->hasActiveFocus()) << "the click took the keyboard";
    } else {
      control->forceActiveFocus(Qt::TabFocusReason);
      ASSERT_TRUE(control->hasActiveFocus());
    }
    show(sheet(RootStep::SETTINGS_FLOW,
               {settings(SettingsFlowStep::LEGAL, "l"), settings(SettingsFlowStep::THIRD_PARTY_SOFTWARE, "t")}));
    ASSERT_TRUE(waitUntil([&] { return item("legalView") == nullptr; }));
    show(sheet(RootStep::SETTINGS_FLOW, {settings(SettingsFlowStep::LEGAL, "l")}));
    QQuickItem* again = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (again = item(rowName)) != nullptr && again != row; })) << "the page was not made anew";
    const auto onTheRow = [&] {
      for (QQuickItem* at = view.window()->activeFocusItem(); at != nullptr; at = at->parentItem()) {
        if (at == again) return true;
      }
      return false;
    };
    EXPECT_TRUE(waitUntil(onTheRow)) << "the keyboard is on "
                                     << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->metaObject()->className() : "nothing")
                                     << " " << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->objectName().toStdString() : "");
  }
}

// The sheet as the window shows it, with the window's keyboard-focus mark.
const std::string kComposedInAMarkedSheet = std::string(kComposedInASheet) + R"(
  MacKeyboardFocusTracker { objectName: "focusMark"; window: root.Window.window }
)";

// How a person goes back from the page above.
enum class BackBy {
  Click,       // a click on the page's Back
  Escape,      // Escape, the keyboard where the page left it
  TabToBack,   // Tab to the page's Back, then Return
};

struct BackWay {
  const char* name;
  BackBy by;
  const char* rowOpened;  // the row of the legal page that opened the page above
  bool rowClicked;        // the row opened it on a click (else from the keys)
};

void PrintTo(const BackWay& way, std::ostream* out) { *out << way.name; }

class BackToARowTest : public ComposedFlowViews, public ::testing::WithParamInterface<BackWay> {};

// Back from a settings page (the software notices over the legal page, by the sheet's Back of
// every page, MacBackButton) with a screen reader listening: the keyboard is on the row that opened
// the page, told once; the pointer's Back is never told (a click leaves the keyboard where it is)
// and leaves the row unringed, while back by the keys rings it, as after a Tab.
TEST_P(BackToARowTest, TheRowIsToldOnceAndRingedOnlyAfterKeys) {
  const BackWay& way = GetParam();
  platform::PopupPointerRule::install();
  load(kComposedInAMarkedSheet.c_str());
  platform::FocusChain::install(view.window());
  view.root()->setProperty("host", QStringLiteral("SETTINGS_FLOW"));
  QObject* popup = nullptr;
  openTheSheet(popup);
  if (HasFatalFailure()) return;
  // In the sheet, over the window's content.
  const auto inSheet = [&](const char* name) { return findItem(view.window()->contentItem(), QString::fromLatin1(name)); };
  QObject* mark = view.root()->findChild<QObject*>(QStringLiteral("focusMark"));
  ASSERT_NE(mark, nullptr);
  // The legal page, and another visit of it above (a page with rows of its own, as Settings' main
  // page under its legal page).
  const auto legal = settings(SettingsFlowStep::LEGAL, "l");
  const auto notices = settings(SettingsFlowStep::LEGAL, "l2");
  show(sheet(RootStep::SETTINGS_FLOW, {legal}));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (row = inSheet(way.rowOpened)) != nullptr && firstTabStop(row) != nullptr; }));
  QQuickItem* control = firstTabStop(row);
  QPointer<QQuickItem> first = inSheet("legalView");
  if (way.rowClicked) {
    // The keyboard on another row, as a click on a row that opens a page leaves it there.
    QQuickItem* other = firstTabStop(inSheet("legalPrivacyRow"));
    ASSERT_NE(other, nullptr);
    other->forceActiveFocus(Qt::TabFocusReason);
    platform::uitest::click(control);
    ASSERT_TRUE(other->hasActiveFocus()) << "the click on the row took the keyboard";
  } else {
    control->forceActiveFocus(Qt::TabFocusReason);
  }
  show(sheet(RootStep::SETTINGS_FLOW, {legal, notices}));
  QQuickItem* back = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return inSheet("legalView") != nullptr && inSheet("legalView") != first && (back = inSheet("modalHeaderBack")) != nullptr && back->isVisible();
  }));
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(100));
  // The keyboard on a control of the page other than its Back, as a person leaves it there.
  for (int tab = 0; tab < 12 && (back->hasActiveFocus() || !platform::FocusChain::isOnAControl(view.window()->activeFocusItem())); ++tab)
    QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_FALSE(back->hasActiveFocus());
  platform::uitest::ScreenReader reader;
  const std::size_t popsBefore = root.pops.size();
  switch (way.by) {
    case BackBy::Click:
      platform::uitest::click(back);
      EXPECT_FALSE(back->hasActiveFocus()) << "the click took the keyboard";
      break;
    case BackBy::Escape:
      QTest::keyClick(view.window(), Qt::Key_Escape);
      break;
    case BackBy::TabToBack:
      for (int tab = 0; tab < 12 && !back->hasActiveFocus(); ++tab) QTest::keyClick(view.window(), Qt::Key_Tab);
      ASSERT_TRUE(back->hasActiveFocus()) << "Tab does not reach Back";
      ASSERT_TRUE(waitUntil([&] { return mark->property("target").value<QQuickItem*>() == back; })) << "Back is not ringed";
      reader.clear();
      QTest::keyClick(view.window(), Qt::Key_Return);
      break;
  }
  ASSERT_EQ(root.pops.size(), popsBefore + 1) << "Back did not ask to go back";
  show(sheet(RootStep::SETTINGS_FLOW, {legal}));
  QQuickItem* again = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (again = inSheet(way.rowOpened)) != nullptr && again != row; }));
  QQuickItem* landed = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    landed = firstTabStop(inSheet(way.rowOpened));
    return landed != nullptr && landed->hasActiveFocus() && !reader.focusMoves().empty() &&
           reader.focusMoves().back().object == landed;
  })) << "the keyboard is not on the row, told: it is on "
      << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->objectName().toStdString() : "nothing")
      << ", " << reader.focusMoves().size() << " moves heard"
      << (reader.focusMoves().empty() ? std::string() : ", the last " + platform::uitest::describe(reader.focusMoves().back()));
  // Longer than a hand-off is held back: had another been told, it is heard by now.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
  std::vector<std::string> heard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) heard.push_back(platform::uitest::describe(move));
  EXPECT_EQ(reader.focusMoves().size(), 1u) << ::testing::PrintToString(heard);
  const bool ringed = mark->property("target").value<QQuickItem*>() == landed;
  EXPECT_EQ(ringed, way.by != BackBy::Click) << (ringed ? "ringed after a click" : "not ringed after keys");
  QMetaObject::invokeMethod(popup, "close");
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
}

INSTANTIATE_TEST_SUITE_P(Ways, BackToARowTest,
                         ::testing::Values(BackWay{"BackClickedRowClicked", BackBy::Click, "legalThirdPartyRow", true},
                                           BackWay{"BackClickedRowByKeys", BackBy::Click, "legalThirdPartyRow", false},
                                           BackWay{"EscapeRowClicked", BackBy::Escape, "legalThirdPartyRow", true},
                                           BackWay{"EscapeRowByKeys", BackBy::Escape, "legalThirdPartyRow", false},
                                           BackWay{"TabToBackRowClicked", BackBy::TabToBack, "legalThirdPartyRow", true}),
                         [](const ::testing::TestParamInfo<BackWay>& info) { return std::string(info.param.name); });

// Back to a page in a sheet, as a person goes back with the keyboard in the page above (Settings'
// legal page, made anew, under its software notices), with a screen reader listening: every focus
// move it hears lands on a named control (never the container that held the page above as it
// went), and the sheet is named after the page shown again when the focus lands.
TEST_F(ComposedFlowViews, BackToAPageInASheetIsHeardOnANamedControlWithinThePagesName) {
  // The stacks shown in turn, the keyboard on a control of each page before the next is shown.
  struct Row {
    const char* name;
    RootStep host;
    const char* hostName;
    std::vector<std::vector<FlowDestination>> stacks;
  };
  const auto texts = settings(SettingsFlowStep::LEGAL, "s");
  const auto notices = settings(SettingsFlowStep::THIRD_PARTY_SOFTWARE, "t");
  const std::vector<Row> rows = {
      {"back to Settings' legal page", RootStep::SETTINGS_FLOW, "SETTINGS_FLOW", {{texts}, {texts, notices}, {texts}}},
  };
  platform::PopupPointerRule::install();
  load(kComposedInASheet);
  platform::FocusChain::install(view.window());
  QObject* popup = nullptr;
  openTheSheet(popup);
  if (HasFatalFailure()) return;
  auto* sheetItem = popup->property("contentItem").value<QQuickItem*>()->parentItem();
  // In a page of the stack (not its back button, which stays).
  const auto inComposed = [&](QQuickItem* at) {
    for (; at != nullptr; at = at->parentItem()) {
      if (at->objectName() == QLatin1String("composedFlowDestination")) return true;
    }
    return false;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.root()->setProperty("host", QString::fromLatin1(row.hostName));
    QQuickItem* before = nullptr;
    for (std::size_t at = 0; at + 1 < row.stacks.size(); ++at) {
      show(sheet(row.host, row.stacks[at]));
      // The keyboard on a control of the page (not the back button), as a person's Tab leaves it.
      const auto onAControl = [&] {
        QQuickItem* focus = view.window()->activeFocusItem();
        return focus != nullptr && focus != before && inComposed(focus) && !platform::FocusLanding::isContainer(focus);
      };
      waitUntil(onAControl, std::chrono::seconds(1));
      for (int tab = 0; tab < 10 && !onAControl(); ++tab) QTest::keyClick(view.window(), Qt::Key_Tab);
      ASSERT_TRUE(onAControl()) << "Tab reaches no control of the page";
      before = view.window()->activeFocusItem();
    }
    platform::uitest::ScreenReader reader;
    show(sheet(row.host, row.stacks.back()));
    ASSERT_TRUE(waitUntil([&] {
      QQuickItem* focus = view.window()->activeFocusItem();
      return focus != nullptr && focus != before && !platform::FocusLanding::isContainer(focus) &&
             !reader.focusMoves().empty() && reader.focusMoves().back().object == focus;
    })) << "the keyboard rests on no control of the sheet: on "
        << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->metaObject()->className() : "nothing")
        << ", " << reader.focusMoves().size() << " moves heard"
        << (reader.focusMoves().empty() ? std::string() : ", the last " + platform::uitest::describe(reader.focusMoves().back()));
    // Longer than a container's focus is held back: had one been told of, it is heard by now.
    waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
    const QString pageName = QAccessible::queryAccessibleInterface(sheetItem)->text(QAccessible::Name);
    EXPECT_FALSE(pageName.isEmpty());
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      EXPECT_TRUE(platform::uitest::landsOnANamedControl(move)) << "heard " << platform::uitest::describe(move);
      ASSERT_FALSE(move.dialogs.empty()) << "heard in no dialog: " << platform::uitest::describe(move);
      EXPECT_EQ(move.dialogs.front().name, pageName) << "heard " << platform::uitest::describe(move);
    }
  }
  QMetaObject::invokeMethod(popup, "close");
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
}

// Each page a sheet shows in turn, as a person goes on through the onboarding and the settings, with
// a screen reader listening: what the reader is told of the page as it comes (its parts showing,
// their names and descriptions, the control the keyboard lands on) is told within the sheet's
// dialog named for that page. The sheet took the page's name only as the keyboard landed in it, so
// the page's parts were heard within the name of the page before (Settings' legal page within the
// story's "Chats for everyone, and just for you.", as the sign-in's "Enter your email" within the
// story's "Vorla."), and the story's first page within a nameless dialog.
TEST_F(ComposedFlowViews, EachPageASheetShowsIsHeardWithinItsOwnName) {
  platform::PopupPointerRule::install();
  load(kComposedInASheet);
  // As the window installs it: the rule of what a reader is told with it.
  platform::FocusChain::install(view.window());
  QObject* popup = nullptr;
  openTheSheet(popup);
  if (HasFatalFailure()) return;
  QQuickItem* sheetItem = popup->property("contentItem").value<QQuickItem*>()->parentItem();
  const auto sheetName = [&] { return QAccessible::queryAccessibleInterface(sheetItem)->text(QAccessible::Name); };
  const auto inTheSheet = [&](QObject* object) {
    for (auto* at = qobject_cast<QQuickItem*>(object); at != nullptr; at = at->parentItem()) {
      if (at == sheetItem) return true;
    }
    return false;
  };
  // The keyboard on a control of the sheet, and the reader told so.
  const auto landed = [&](const platform::uitest::ScreenReader& reader) {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && inTheSheet(focus) && !platform::FocusLanding::isContainer(focus) &&
           !reader.focusMoves().empty() && reader.focusMoves().back().object == focus;
  };
  const auto story = onboarding(OnboardingFlowStep::WELCOME, "w");
  const auto legal = settings(SettingsFlowStep::LEGAL, "s");
  const auto notices = settings(SettingsFlowStep::THIRD_PARTY_SOFTWARE, "t");
  const auto storyState = [&]() -> QObject* {
    QQuickItem* shown = findItem(view.window()->contentItem(), QStringLiteral("onboardingStoryView"));
    return shown != nullptr ? shown->property("story").value<QObject*>() : nullptr;
  };
  struct Step {
    const char* what;
    const char* host;
    // The stack shown; none: the story's next page, turned in place by its "Next".
    std::optional<std::vector<FlowDestination>> stack;
  };
  const std::vector<Step> steps = {
      {"the story", "ONBOARDING_FLOW", std::vector{story}},
      {"the story's next page", "ONBOARDING_FLOW", std::nullopt},
      {"the story's third page", "ONBOARDING_FLOW", std::nullopt},
      {"Settings' legal page", "SETTINGS_FLOW", std::vector{legal}},
      {"its software notices", "SETTINGS_FLOW", std::vector{legal, notices}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const QString before = sheetName();
    platform::uitest::ScreenReader reader;
    if (step.stack) {
      view.root()->setProperty("host", QString::fromLatin1(step.host));
      show(sheet(step.host == std::string("SETTINGS_FLOW") ? RootStep::SETTINGS_FLOW : RootStep::ONBOARDING_FLOW,
                 *step.stack));
    } else {
      // Return on the story's "Next", which has the keyboard.
      ASSERT_NE(storyState(), nullptr);
      QTest::keyClick(view.window(), Qt::Key_Return);
    }
    // (A page turned in place leaves the keyboard where it was.)
    ASSERT_TRUE(waitUntil([&] { return !sheetName().isEmpty() && sheetName() != before && (landed(reader) || !step.stack); },
                          std::chrono::seconds(5)))
        << "the sheet is named \"" << sheetName().toStdString() << "\" (before \"" << before.toStdString() << "\"), "
        << reader.focusMoves().size() << " moves heard";
    // Longer than a container's focus is held back: all the page tells as it comes is told by now.
    waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
    const QString name = sheetName();
    const std::string within = "\"" + name.toStdString() + "\"";
    for (const platform::uitest::Told& told : reader.told()) {
      const bool ofThePage = told.type == QAccessible::ObjectShow || told.type == QAccessible::NameChanged ||
                             told.type == QAccessible::DescriptionChanged || told.type == QAccessible::Focus;
      // The page's own, still shown (not the page before as it goes, nor the sheet itself).
      if (!ofThePage || !told.shown || told.object.isNull() || told.object == sheetItem || !inTheSheet(told.object) ||
          !platform::uitest::shownToAReaderNow(told.object))
        continue;
      EXPECT_TRUE(told.where.ends_with(within)) << "told " << platform::uitest::describe(told) << ", the page is " << within;
    }
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      ASSERT_FALSE(move.dialogs.empty()) << "heard in no dialog: " << platform::uitest::describe(move);
      EXPECT_EQ(move.dialogs.front().name, name) << "heard " << platform::uitest::describe(move);
    }
  }
  QMetaObject::invokeMethod(popup, "close");
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
}

TEST_F(ComposedFlowViews, BackIsShownButDisabledWhileTheSignInPinIsSavedOrTheCoordinatorBlocksIt) {
  load();
  const auto pin = account(LoginFlowStep::PIN_SETUP, "p");
  struct Case {
    FlowNavigationState state;
    PinSetupStep pinStep;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {sheet(RootStep::LOGIN_FLOW, {pin}), PinSetupStep::SAVING, false},
      {sheet(RootStep::LOGIN_FLOW, {pin}), PinSetupStep::CONFIRM, true},
      {sheet(RootStep::LOGIN_FLOW, {account(LoginFlowStep::EMAIL_ENTRY, "e")}), PinSetupStep::SAVING, true},
      {sheet(RootStep::LOGIN_FLOW, {account(LoginFlowStep::EMAIL_ENTRY, "e")}, true), PinSetupStep::CONFIRM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases.data());
    sharedviewmodel::PinSetupUiState pinState;
    pinState.step = c.pinStep;
    pinSetup->state.set(pinState);
    ASSERT_TRUE(waitUntil([&] { return pinVm.uiState().step == c.pinStep; }));
    show(c.state);
    ASSERT_TRUE(shown("composedFlowBackButton"));
    EXPECT_EQ(backButton()->isEnabled(), c.enabled);
    const std::size_t before = root.backs.size();
    platform::uitest::click(backButton());
    EXPECT_EQ(root.backs.size(), before + (c.enabled ? 1 : 0));
  }
}

TEST_F(ComposedFlowViews, ACancellationToConfirmAsksAndEachButtonDoesItsOwnPart) {
  load();
  login->moveTo(LoginFlowStep::PIN_ENTRY);
  const auto entry = account(LoginFlowStep::PIN_ENTRY, "entry");
  show(sheet(RootStep::LOGIN_FLOW, {entry}));
  QQuickItem* screenShown = item("composedFlowDestination");
  shoot("sign-in-sheet");

  // An answer that moves nothing asks nothing.
  platform::uitest::click(backButton());
  EXPECT_EQ(root.backs, std::vector<std::string>{"entry"});
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(alertShown());

  root.answer = FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION;
  platform::uitest::click(backButton());
  ASSERT_TRUE(waitUntil([&] { return alertShown(); }));
  QQuickItem* alert = view.window()->contentItem();
  EXPECT_EQ(findItem(alert, "errorAlertTitle")->property("text").toString(), QStringLiteral("Cancel sign in?"));
  EXPECT_EQ(findItem(alert, "errorAlertMessage")->property("text").toString(),
            QStringLiteral("You can sign in again at any time."));
  EXPECT_EQ(findItem(alert, "errorAlertButton0")->property("title").toString(), QStringLiteral("Cancel Sign In"));
  EXPECT_EQ(findItem(alert, "errorAlertButton0")->property("isDestructive").toBool(), true);
  EXPECT_EQ(findItem(alert, "errorAlertButton1")->property("title").toString(), QStringLiteral("Keep Signing In"));
  shoot("cancel-sign-in-alert");

  // Keep Signing In: the alert goes, the stack and the flow stay.
  QMetaObject::invokeMethod(findItem(alert, "errorAlertButton1"), "action");
  ASSERT_TRUE(waitUntil([&] { return !alertShown(); }));
  EXPECT_FALSE(accountVm.isShowingDismissConfirmation());
  EXPECT_EQ(item("composedFlowDestination"), screenShown);
  EXPECT_EQ(accountSetup->backOuts, 0);
  EXPECT_TRUE(root.pops.empty());
  EXPECT_EQ(root.backs.size(), 2u);

  // Cancel Sign In backs out of account setup, once.
  platform::uitest::click(backButton());
  ASSERT_TRUE(waitUntil([&] { return alertShown(); }));
  QMetaObject::invokeMethod(findItem(alert, "errorAlertButton0"), "action");
  ASSERT_TRUE(waitUntil([&] { return !alertShown(); }));
  EXPECT_EQ(accountSetup->backOuts, 1);
  EXPECT_FALSE(accountVm.isShowingDismissConfirmation());
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(alertShown());
}

TEST_F(ComposedFlowViews, RequestsReachTheCoordinatorOnlyWithADestinationAndPopsOnlyForAShorterPath) {
  // Nothing on the stack: at the root, the coordinator never asked.
  EXPECT_EQ(navigation.requestBack(), FlowBackResult::AT_ROOT);
  EXPECT_EQ(navigation.requestPop("x"), FlowBackResult::AT_ROOT);
  EXPECT_TRUE(root.backs.empty());
  EXPECT_TRUE(root.pops.empty());

  ComposedFlowStack stack;
  stack.setNavigation(&navigation);
  stack.setHost(QStringLiteral("ONBOARDING_FLOW"));
  // Another host's stack: the control's back does nothing, while the view model's own request
  // reads every destination.
  root.navigation.set(sheet(RootStep::LOGIN_FLOW, {account(LoginFlowStep::EMAIL_ENTRY, "e")}));
  ASSERT_TRUE(waitUntil([&] { return !navigation.state().destinations.empty(); }));
  stack.goBack(&accountVm);
  EXPECT_TRUE(root.backs.empty());
  EXPECT_EQ(navigation.requestBack(), FlowBackResult::NAVIGATED);
  EXPECT_EQ(root.backs, std::vector<std::string>{"e"});

  root.navigation.set(sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::WELCOME, "a"),
                                                        onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "b"),
                                                        account(LoginFlowStep::EMAIL_ENTRY, "c")}));
  ASSERT_TRUE(waitUntil([&] { return navigation.state().destinations.size() == 3; }));
  EXPECT_EQ(stack.path(), (QStringList{"b", "c"}));
  stack.writePath({"b", "c"}, &accountVm);
  EXPECT_TRUE(root.pops.empty());
  stack.writePath({"b"}, &accountVm);
  stack.writePath({}, &accountVm);
  EXPECT_EQ(root.pops, (std::vector<std::pair<std::string, std::string>>{{"c", "b"}, {"c", "a"}}));
  EXPECT_FALSE(accountVm.isShowingDismissConfirmation());
  // A pop the coordinator wants confirmed asks the sign-in flow.
  root.answer = FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION;
  stack.writePath({}, &accountVm);
  EXPECT_TRUE(accountVm.isShowingDismissConfirmation());
  EXPECT_EQ(stack.path(), (QStringList{"b", "c"})) << "the path shown stays the coordinator's";
}

// ---- Over a real root coordinator ---------------------------------------------------------

class ComposedFlowOverTheRootThreads : public ::testing::Test {
 protected:
  ComposedFlowOverTheRootThreads() {
    MacTextSize::shared().setScale(1.0);
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-rootflow-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    settingsRepo = std::make_shared<services::SettingsRepo>(
        std::make_shared<services::VorlaSettingsService>(platform::SettingsStore::openFile(dir_ / "suite.json")));
    settingsRepo->setCurrentLegalVersions({"privacy-v3", "terms-v3"});
    onboardingFlow = std::make_shared<flowcoordinator::OnboardingFlowCoordinator>(
        settingsRepo, [] { return std::int64_t{1}; }, analytics, legal, [] { return false; }, scope);
    flowcoordinator::RootCoordinator::Collaborators k;
    k.settingsRepo = settingsRepo;
    k.onboardingFlowCoordinator = onboardingFlow;
    k.settingsFlowCoordinator = std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
    k.loginFlowCoordinator = login;
    k.deepLinkCoordinator = std::make_shared<flowcoordinator::DeepLinkCoordinator>(auth, connectors, scope);
    k.authRepo = auth;
    k.legalUpdateFlowCoordinator =
        std::make_shared<flowcoordinator::LegalUpdateFlowCoordinator>(settingsRepo, [] { return std::int64_t{1}; });
    k.appUpdateFlowCoordinator = std::make_shared<flowcoordinator::AppUpdateFlowCoordinator>();
    k.scope = scope;
    rootCoordinator = std::make_shared<flowcoordinator::RootCoordinator>(std::move(k));

    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<flowcoordinator::RootCoordinator>([this](platform::Container&) { return rootCoordinator; });
    module->single<LoginFlowCoordinator>([this](platform::Container&) { return login; });
    module->single<sharedviewmodel::AccountSetupSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> { return accountSetup; });
    module->single<sharedviewmodel::PinSetupSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> { return pinSetup; });
    platform::Container::startGlobal({module});
  }
  ~ComposedFlowOverTheRootThreads() override {
    // The screens and the view models they made go first.
    view.reset();
    platform::Container::resetGlobalForTesting();
    rootCoordinator.reset();
    scope.cancel();
    scope.join();
    std::filesystem::remove_all(dir_);
  }
  QQuickItem* item(const char* name) { return findItem(view->root(), name); }
  bool shown(const char* name) {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  bool alertShown() {
    QQuickItem* alert = findItem(view->window()->contentItem(), "errorAlertTitle");
    return alert && alert->isVisible();
  }
  // Whether the screen named `screenName` is on screen at `step`.
  bool showing(const char* screenName, const char* step) {
    QQuickItem* found = item(screenName);
    return found && found->property("step").toString() == QString::fromLatin1(step);
  }

  std::filesystem::path dir_;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<services::SettingsRepo> settingsRepo;
  std::shared_ptr<flowcoordinator::testing::RecordingAnalytics> analytics =
      std::make_shared<flowcoordinator::testing::RecordingAnalytics>();
  std::shared_ptr<flowcoordinator::testing::ScriptedLegalRepo> legal =
      std::make_shared<flowcoordinator::testing::ScriptedLegalRepo>();
  std::shared_ptr<flowcoordinator::testing::ScriptedAuthState> auth =
      std::make_shared<flowcoordinator::testing::ScriptedAuthState>();
  std::shared_ptr<flowcoordinator::testing::RecordingConnectorsRepo> connectors =
      std::make_shared<flowcoordinator::testing::RecordingConnectorsRepo>();
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboardingFlow;
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<FakeAccountSetupSharedViewModel> accountSetup = std::make_shared<FakeAccountSetupSharedViewModel>(login);
  std::shared_ptr<FakePinSetupSharedViewModel> pinSetup = std::make_shared<FakePinSetupSharedViewModel>();
  std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator;
  std::unique_ptr<QmlView> view = std::make_unique<QmlView>();
};

TEST_F(ComposedFlowOverTheRootThreads, TheStorysGetStartedOpensTheSignInOverItAndBackingOutReturnsToTheStory) {
  auth->signOut();
  flowcoordinator::testing::awaitValue(rootCoordinator->rootState(), [](const flowcoordinator::RootState& s) {
    return s.currentStep == RootStep::ONBOARDING_FLOW;
  });
  ASSERT_TRUE(view->loadText(screen(R"(
  ComposedFlowView { objectName: "composed"; anchors.fill: parent; host: "ONBOARDING_FLOW" }
)"))) << view->errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view->window()));
  ASSERT_TRUE(waitUntil([&] { return showing("onboardingFlowView", "WELCOME"); }));
  EXPECT_NE(item("onboardingStoryView"), nullptr);
  EXPECT_FALSE(shown("composedFlowBackButton"));
  EXPECT_TRUE(item("composed")->property("isDismissalBlocked").toBool());

  // Through the story to its last page, and "Get started".
  for (int i = 0; i < 4; ++i) QTest::keyClick(view->window(), Qt::Key_Return);
  ASSERT_EQ(item("storyNextButton")->property("title").toString(), QStringLiteral("Get started"));
  platform::uitest::click(findItem(item("storyNextButton"), "prominentKitButton"));
  ASSERT_TRUE(waitUntil([&] { return showing("loginFlowView", "EMAIL_ENTRY"); }, std::chrono::seconds(10)));
  EXPECT_EQ(item("onboardingStoryView"), nullptr) << "only the top is on screen";
  ASSERT_TRUE(shown("composedFlowBackButton"));
  EXPECT_EQ(item("composedFlowBackButton")->property("iconName").toString(), QStringLiteral("ic_chevron_left"));
  EXPECT_EQ(item("composedFlowBackButton")->property("title").toString(), QStringLiteral("Back"));

  // In account setup, back asks first; keeping on leaves the sign-in where it was.
  login->moveTo(LoginFlowStep::PIN_ENTRY);
  ASSERT_TRUE(waitUntil([&] { return showing("loginFlowView", "PIN_ENTRY"); }, std::chrono::seconds(10)));
  platform::uitest::click(item("composedFlowBackButton"));
  ASSERT_TRUE(waitUntil([&] { return alertShown(); }));
  QMetaObject::invokeMethod(findItem(view->window()->contentItem(), "errorAlertButton1"), "action");
  ASSERT_TRUE(waitUntil([&] { return !alertShown(); }));
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::PIN_ENTRY);
  EXPECT_EQ(accountSetup->backOuts, 0);

  // At the e-mail step back cancels the sign-in at once, and the story is back, alone.
  login->moveTo(LoginFlowStep::EMAIL_ENTRY);
  ASSERT_TRUE(waitUntil([&] { return showing("loginFlowView", "EMAIL_ENTRY"); }, std::chrono::seconds(10)));
  platform::uitest::click(item("composedFlowBackButton"));
  ASSERT_TRUE(waitUntil([&] { return showing("onboardingFlowView", "WELCOME"); }, std::chrono::seconds(10)));
  EXPECT_FALSE(shown("composedFlowBackButton"));
  EXPECT_FALSE(alertShown());
  EXPECT_EQ(rootCoordinator->rootState().value().currentStep, RootStep::ONBOARDING_FLOW);
}

// ---- The onboarding flow view (its family step runs the shared family step's tasks) --------

class OnboardingFlowViewThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    RootFlowScreens::setStartOnboardingAccountForTesting([this] { ++started; });
    // The family step makes its view model over the process's shared family step.
    family.useInProcessContainer();
    ASSERT_TRUE(view.loadText(screen(R"(
  OnboardingFlowView { objectName: "flow"; anchors.fill: parent; step: "LEGAL_ACKNOWLEDGMENT" }
)"))) << view.errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view.window()));
  }
  void TearDown() override {
    RootFlowScreens::setStartOnboardingAccountForTesting(nullptr);
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  void step(const char* step) { item("flow")->setProperty("step", QString::fromLatin1(step)); }

  int started = 0;
  testing_support::FamilyStepStandIn family;
  QmlView view;
};

TEST_F(OnboardingFlowViewThreads, EachStepShowsItsOwnScreenAndComingBackStartsItAnew) {
  QQuickItem* terms = item("legalAcknowledgmentView");
  ASSERT_NE(terms, nullptr);
  platform::uitest::click(item("legalAgreement"));
  platform::uitest::click(item("legalAge"));
  ASSERT_TRUE(terms->property("legalAcknowledged").toBool());
  ASSERT_TRUE(terms->property("adultConfirmed").toBool());

  step("FAMILY");
  ASSERT_TRUE(waitUntil([&] { return item("familyStepView") && !item("legalAcknowledgmentView"); }));
  step("LEGAL_ACKNOWLEDGMENT");
  ASSERT_TRUE(waitUntil([&] { return item("legalAcknowledgmentView") && !item("familyStepView"); }));
  EXPECT_FALSE(item("legalAcknowledgmentView")->property("legalAcknowledged").toBool());
  EXPECT_FALSE(item("legalAcknowledgmentView")->property("adultConfirmed").toBool());

  for (const char* nothing : {"DISMISS", "NOT_A_STEP"}) {
    step(nothing);
    ASSERT_TRUE(waitUntil([&] { return !item("legalAcknowledgmentView"); })) << nothing;
    EXPECT_EQ(item("onboardingFlowScreen")->property("item").value<QObject*>(), nullptr) << nothing;
  }
  EXPECT_EQ(started, 0);
  EXPECT_EQ(family.hosts->count("createFamily"), 0u);
}

TEST_F(OnboardingFlowViewThreads, GetStartedAndStartAFamilyEachCallOncePerActivation) {
  step("WELCOME");
  ASSERT_TRUE(waitUntil([&] { return item("onboardingStoryView") != nullptr; }));
  for (int i = 0; i < 4; ++i) QTest::keyClick(view.window(), Qt::Key_Return);
  ASSERT_EQ(item("storyNextButton")->property("title").toString(), QStringLiteral("Get started"));
  EXPECT_EQ(started, 0);
  platform::uitest::click(findItem(item("storyNextButton"), "prominentKitButton"));
  EXPECT_EQ(started, 1);
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(started, 2);

  // The family step over the process's shared family step: "Start a family" once per click.
  step("FAMILY");
  ASSERT_TRUE(waitUntil(
      [&] {
        QQuickItem* start = item("familyAction_createFamily");
        return start != nullptr && start->isVisible() && start->width() > 0;
      },
      std::chrono::seconds(10)));
  platform::uitest::click(findItem(item("familyAction_createFamily"), "prominentKitButton"));
  ASSERT_TRUE(family.hosts->called("createFamily"));
  EXPECT_EQ(started, 2);

  // Leaving: nothing shown, nothing called.
  step("DISMISS");
  ASSERT_TRUE(waitUntil([&] { return !item("familyStepView"); }));
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(started, 2);
  EXPECT_EQ(family.hosts->count("createFamily"), 1u);
}

}  // namespace
}  // namespace vorla::app::composed_flow_views_test
