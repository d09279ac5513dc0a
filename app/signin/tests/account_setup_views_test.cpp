// The account-setup screens and the preferred name on screen (offscreen), over fakes of the
// shared account setup and PIN setup and the real preferred-name view model over fake
// repositories, all reached through a process container of the test's own.
#include <gtest/gtest.h>

#include <cctype>

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/designkit/flow_chrome.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/signin/account_setup_view_model.hpp"
#include "app/signin/code_entry.hpp"
#include "app/signin/pin_setup_view_model.hpp"
#include "app/signin/preferred_name_view_model.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/values.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/qt/haptics.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::app::account_setup_views_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::PinSetupStep;
using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::AccountSetupUiState;
using sharedviewmodel::FakeAccountSetupSharedViewModel;
using sharedviewmodel::FakePinSetupSharedViewModel;
using sharedviewmodel::PinSetupUiState;
namespace account_setup = sharedviewmodel::account_setup;
namespace pin_entry = family::pin_entry;
namespace support = sharedviewmodel::testing_support;

// Stands in for the platform's haptic player and counts Success notifications. Other notification
// kinds, impacts and selection ticks are dropped, so a test can read the count before and after a
// step without other feedback disturbing the difference.
class CountingHaptics final : public platform::IHapticPlayer {
 public:
  void playNotification(platform::HapticNotification kind) override {
    if (kind == platform::HapticNotification::Success) ++successes;
  }
  void playImpact(platform::HapticImpactFlexibility, double) override {}
  void playSelection() override {}
  int successes = 0;
};

// Wraps a piece of QML in the root the tests share. The body lands inside the root object, so it
// can bind to root.model, a required property: the root cannot be created unless a model is passed
// in with the load. Writing phase from C++ drives Environment.scenePhase, which is how a test
// sends the screen to the background. Reduced motion is on.
QByteArray screen(const QByteArray& body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
Item {
  id: root
  width: 520; height: 800
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
  required property var model
  property int phase: Environment.Active
  Environment.scenePhase: root.phase
)") + body + "\n}\n";
}

// Owns the fakes and publishes them in the process container, where each factory returns the
// fixture's own object. A test therefore changes a state on the same instance that a screen
// resolves or a view model was built with, and reads its counters back from there.
class AccountSetupViews : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text size is shared by the whole process, so a scale set by another test is put back
    // before any screen loads.
    MacTextSize::shared().setScale(1.0);
    // The preferred-name view model already exists here, built as a member before SetUp runs, so
    // it meets the sign-in as a change in the repository and not as its starting state.
    auth->signIn("account-1", "ada@example.test");
    // The container is global too. It is emptied before the module below is started, so this
    // test's bindings do not meet those of an earlier one.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<LoginFlowCoordinator>([this](platform::Container&) { return login; });
    // The explicit return type turns the pointer to the fake into a pointer to the interface that
    // the container hands out. Without it the lambda would return a pointer to the fake's own
    // class.
    module->single<sharedviewmodel::AccountSetupSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> { return accountSetup; });
    module->single<sharedviewmodel::PinSetupSharedViewModel>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> { return pinSetup; });
    module->single<sharedviewmodel::SettingsPinHost>(
        [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::SettingsPinHost> { return settingsHost; });
    module->single<sharedviewmodel::PreferredNameSharedViewModel>([this](platform::Container&) { return preferredName; });
    platform::Container::startGlobal({module});
    platform::installHapticPlayer(haptics);
  }
  // Undoes the global state first: the player and the container, whose factories captured this
  // fixture. The preferred-name view model is then released and the job of its scope cancelled and
  // joined, while the repositories and coordinators it worked with are still alive, as members go
  // only after TearDown returns.
  void TearDown() override {
    platform::installHapticPlayer(nullptr);
    platform::Container::resetGlobalForTesting();
    preferredName.reset();
    scope.job()->cancelAndJoin();
  }
  // Loads the body with the given model and returns its root item. A failed load is recorded
  // together with the QML errors and gives null, so callers assert on the result before looking
  // anything up. The caller keeps ownership of the model and declares it before the view: locals
  // are destroyed in reverse order, so the view goes while its model still stands.
  QQuickItem* load(QmlView& view, const QByteArray& body, QObject* model) {
    if (!view.loadText(screen(body), {{"model", QVariant::fromValue(model)}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  // Reads a property as text from the item with the given object name. An absent item gives
  // "<missing>" instead of an empty string, so a failed comparison tells a missing item from one
  // whose text is empty.
  QString textOf(QObject* root, const char* name, const char* property = "title") {
    auto* item = findItem(root, name);
    return item ? item->property(property).toString() : QStringLiteral("<missing>");
  }
  // True when the item exists and is effectively visible, which in Qt Quick also needs its parents
  // to be visible. An item that was not created counts as not shown, so expecting false covers
  // both a hidden item and an absent one.
  bool shown(QObject* root, const char* name) {
    auto* item = findItem(root, name);
    return item && item->isVisible();
  }
  // Puts the login flow on the PIN entry step before publishing the entry, so that the step and
  // the state agree by the time the state arrives.
  void showEntry(account_setup::PinEntry entry) {
    login->moveTo(LoginFlowStep::PIN_ENTRY);
    accountSetup->state.set(AccountSetupUiState(std::move(entry)));
  }

  // The order of these members matters, since C++ initialises them as declared. The account-setup
  // fake takes the login coordinator, and the preferred-name view model copies both repositories,
  // both coordinators and the scope. Moving any of those below the member that uses it would hand
  // over an object not yet constructed.
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<FakeAccountSetupSharedViewModel> accountSetup = std::make_shared<FakeAccountSetupSharedViewModel>(login);
  std::shared_ptr<FakePinSetupSharedViewModel> pinSetup = std::make_shared<FakePinSetupSharedViewModel>();
  std::shared_ptr<sharedviewmodel::FakeSettingsPinHost> settingsHost = std::make_shared<sharedviewmodel::FakeSettingsPinHost>();
  std::shared_ptr<support::FakeAuthRepo> auth = std::make_shared<support::FakeAuthRepo>();
  std::shared_ptr<support::FakeProfileRepo> profile = std::make_shared<support::FakeProfileRepo>();
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings =
      std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
  std::shared_ptr<sharedviewmodel::PreferredNameSharedViewModel> preferredName =
      std::make_shared<sharedviewmodel::PreferredNameSharedViewModel>(
          sharedviewmodel::PreferredNameSharedViewModel::Collaborators{
              .authRepo = auth,
              .profileRepo = profile,
              .login = login,
              .settings = settings,
              .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
              .scope = scope});
  std::shared_ptr<CountingHaptics> haptics = std::make_shared<CountingHaptics>();
};

// Drives the digits through their signals, not through keys, so what is tested is how the entry
// screen reacts: it keeps a partial code, clears a complete one as it submits it, and shows a
// wrong answer in place.
TEST_F(AccountSetupViews, APinTypedIntoTheEntryIsClearedAndSubmittedOnceAndAWrongOneShakesOnce) {
  login->start(LoginFlowOrigin::ONBOARDING, "entry");
  showEntry([] {
    account_setup::PinEntry entry;
    entry.entry = pin_entry::Ready{25};
    return entry;
  }());
  AccountSetupViewModel model(LoginFlowStep::PIN_ENTRY, accountSetup, login);
  QmlView view;
  ASSERT_NE(load(view, "AccountSetupView { anchors.fill: parent; step: \"PIN_ENTRY\"; viewModel: root.model }", &model), nullptr);
  ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "pinEntryDigits") != nullptr; }));
  // These pointers are kept across the state changes below, which relies on the screen being
  // updated in place and not rebuilt. The later comparison with a fresh lookup checks exactly
  // that.
  auto* digits = findItem(view.root(), "pinEntryDigits");
  auto* entryScreen = findItem(view.root(), "pinEntryScreen");
  EXPECT_FALSE(shown(view.root(), "pinEntryStatus"));  // all attempts left
  QMetaObject::invokeMethod(digits, "codeEdited", Q_ARG(QString, QStringLiteral("13579")));
  EXPECT_EQ(entryScreen->property("code").toString(), QStringLiteral("13579"));
  // Nothing is waited for after this call: the clear and the submission both have to happen inside
  // the signal. The code is empty straight afterwards, and the fake holds 135790 once, not the
  // five digits edited before it.
  QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QStringLiteral("135790")));
  EXPECT_EQ(entryScreen->property("code").toString(), QString());
  EXPECT_EQ(accountSetup->submittedPins, std::vector<std::string>{"135790"});

  account_setup::PinEntry wrong;
  // One attempt left and no wait, which also picks the singular wording: "1 attempt left", where
  // 24 gives "24 attempts left".
  wrong.entry = pin_entry::Incorrect{1, std::nullopt};
  accountSetup->state.set(AccountSetupUiState(wrong));
  ASSERT_TRUE(waitUntil([&] {
    return findItem(view.root(), "pinEntryFeedback")->property("display").toString() == QStringLiteral("error");
  }));
  // The shake is a counter, so one wrong answer must raise it from 0 to 1 and no further.
  EXPECT_EQ(findItem(view.root(), "pinEntryShake")->property("shakes").toInt(), 1);
  EXPECT_EQ(findItem(view.root(), "codeEntryFeedbackError")->property("text").toString(),
            QStringLiteral("That PIN isn’t right. 1 attempt left."));
  // The same screen: a new state re-renders it.
  EXPECT_EQ(findItem(view.root(), "pinEntryScreen"), entryScreen);

  // No submission can run: the digits take nothing.
  wrong.isSubmitting = true;
  accountSetup->state.set(AccountSetupUiState(wrong));
  ASSERT_TRUE(waitUntil([&] { return digits->property("isDisabled").toBool(); }));

  // The background clears what was typed.
  QMetaObject::invokeMethod(digits, "codeEdited", Q_ARG(QString, QStringLiteral("12")));
  EXPECT_EQ(entryScreen->property("code").toString(), QStringLiteral("12"));
  // The property change runs through the binding to the environment at once, so the code can be
  // read on the next line without giving the event loop a turn.
  view.root()->setProperty("phase", static_cast<int>(platform::ScenePhase::Background));
  EXPECT_EQ(entryScreen->property("code").toString(), QString());
  // The half-typed 12 was dropped, not sent: the one submission is still the 135790 from the
  // start.
  EXPECT_EQ(accountSetup->submittedPins.size(), 1u);
}

// Six digits typed into the screen as keys, then the shared core's answers to a wrong PIN: with
// free attempts left (enabled again at once) and with a wait (enabled again when it ends). Each
// time the PIN goes out once, every layer of the digits is empty, and enabling again sends
// nothing; the next PIN typed is the next submission. A screen reader hears the error as it
// shows, and no focus move meanwhile: the keyboard stays in the digits' field throughout.
TEST_F(AccountSetupViews, TypedDigitsGoOutOnceAndEmptyThroughAWrongPinWithAndWithoutAWait) {
  // One row for each way the shared core can answer a wrong PIN. The states in answers are
  // published one after another, and the digits are checked for being empty after each of them.
  struct Case {
    const char* name;
    std::vector<account_setup::PinEntry> answers;  // after "Checking…", in order
  };
  // Builds an entry state. The countdown shown on the page is secondsRemaining, which is separate
  // from the value carried inside Incorrect: in the row with a wait that value stays the same
  // while the seconds go from 60 to 1, and the last state has neither.
  const auto entryOf = [](family::PinEntryState entry, std::optional<std::int64_t> seconds = std::nullopt) {
    account_setup::PinEntry page;
    page.entry = std::move(entry);
    page.secondsRemaining = seconds;
    return page;
  };
  const std::vector<Case> cases = {
      {"free attempts left", {entryOf(pin_entry::Incorrect{24, std::nullopt})}},
      {"a wait", {entryOf(pin_entry::Incorrect{20, 61'000}, 60), entryOf(pin_entry::Incorrect{20, 61'000}, 1),
                  entryOf(pin_entry::Incorrect{20, std::nullopt})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fakes outlive a row while the view model and the view do not, so the list of submissions
    // is emptied to let each row count from zero.
    accountSetup->submittedPins.clear();
    login->start(LoginFlowOrigin::ONBOARDING, c.name);
    showEntry(entryOf(pin_entry::Ready{25}));
    AccountSetupViewModel model(LoginFlowStep::PIN_ENTRY, accountSetup, login);
    QmlView view;
    ASSERT_NE(load(view, "AccountSetupView { anchors.fill: parent; step: \"PIN_ENTRY\"; viewModel: root.model }", &model),
              nullptr);
    ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "codeField") != nullptr; }));
    auto* digits = findItem(view.root(), "pinEntryDigits");
    auto* kit = findItem(view.root(), "pinKitInput");
    auto* field = findItem(view.root(), "codeField");
    auto* entryScreen = findItem(view.root(), "pinEntryScreen");
    // Looked up as a plain QObject below the digits; its running property is what settled() reads.
    auto* check = digits->findChild<QObject*>("pinCompletionCheck");
    ASSERT_NE(check, nullptr);
    // The field must have the keyboard before the focus counter is connected, or its first arrival
    // there would be counted as a move.
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    // The poster writes into a list that lives for this row, so it is taken out again before the
    // row ends.
    QStringList heard;
    MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
    int focusMoves = 0;
    const auto moves = QObject::connect(view.window(), &QQuickWindow::activeFocusItemChanged, [&] { ++focusMoves; });
    // The code is held in four places: the entry screen, the digits, the input inside them and the
    // text field at the bottom. Digits left in any one of them could come back when the field is
    // enabled again, so all four have to be empty together.
    const auto empty = [&] {
      return entryScreen->property("code").toString().isEmpty() && digits->property("code").toString().isEmpty() &&
             kit->property("code").toString().isEmpty() && field->property("text").toString().isEmpty();
    };
    // Waited for before submissions are counted. While the completion check is still running, a
    // second submission could be on its way and the count would be read too early.
    const auto settled = [&] { return !check->property("running").toBool(); };
    // Sends the keys to the window, not to the field, so they arrive wherever the keyboard focus
    // really is. A focus that had wandered off would show up as digits missing from the code.
    const auto type = [&](const char* keys) {
      for (const char* key = keys; *key != 0; ++key) QTest::keyClick(view.window(), *key);
    };

    type("135790");
    ASSERT_TRUE(waitUntil([&] { return accountSetup->submittedPins.size() == 1u; }));
    EXPECT_TRUE(waitUntil(empty));
    // The test plays the shared core from here on. Checking together with isSubmitting is the
    // state of a submission under way, and it has to disable the digits before any answer comes.
    account_setup::PinEntry checking = entryOf(pin_entry::Checking{});
    checking.isSubmitting = true;
    accountSetup->state.set(AccountSetupUiState(checking));
    ASSERT_TRUE(waitUntil([&] { return digits->property("isDisabled").toBool(); }));
    for (const auto& answer : c.answers) {
      accountSetup->state.set(AccountSetupUiState(answer));
      // The expectation comes from the state's own rule, not from a column in the table: the
      // digits are disabled exactly while the answer says nothing can be submitted.
      const bool disabled = !answer.canSubmit();
      ASSERT_TRUE(waitUntil([&] { return digits->property("isDisabled").toBool() == disabled && settled(); }));
      EXPECT_TRUE(empty());
    }
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus() && settled(); }));
    // The count is taken after the digits are enabled again, the moment at which a leftover code
    // would have gone out a second time.
    EXPECT_EQ(accountSetup->submittedPins, std::vector<std::string>{"135790"});
    EXPECT_TRUE(empty());
    EXPECT_EQ(focusMoves, 0);
    // The view is declared before the counter and so is destroyed after it. Disconnecting keeps a
    // focus change during that teardown from writing to a variable that is gone.
    QObject::disconnect(moves);
    const QString shownError = findItem(view.root(), "codeEntryFeedbackError")->property("text").toString();
    EXPECT_FALSE(shownError.isEmpty());
    EXPECT_TRUE(heard.contains(shownError)) << heard.join(" | ").toStdString();
    // The full list of announcements is compared for the row with a single answer. For the row
    // with a wait, the check above asks only that the error shown is among what was heard.
    if (c.answers.size() == 1u) {
      EXPECT_EQ(heard, (QStringList{QStringLiteral("Checking…"), QStringLiteral("That PIN isn’t right. 24 attempts left.")}));
    }
    MacAnnouncements::setPosterForTesting(nullptr);

    // Five digits stay in the entry screen and send nothing. The sixth completes 246802, which
    // shows that the digits work normally after the error and that nothing of 135790 was left to
    // mix with them.
    type("24680");
    EXPECT_EQ(entryScreen->property("code").toString(), QStringLiteral("24680"));
    type("2");
    ASSERT_TRUE(waitUntil([&] { return accountSetup->submittedPins.size() == 2u; }));
    EXPECT_TRUE(waitUntil(empty));
    EXPECT_EQ(accountSetup->submittedPins, (std::vector<std::string>{"135790", "246802"}));
  }
}

// What a reader is told of the PIN entry page as it changes, from the sixth digit typed on: the
// check once as it starts, the digits' field described with no count meanwhile (where "0 of 6
// digits entered" came just before, and then nothing while the page checked) nor after a wrong
// PIN's line, with a wait or not, until a digit is typed (a count told 10 ms after the line cut
// it off); the page without
// digits as it comes, and each time "Try again" ends on it, the same failure twice in a row told
// twice (where only the button's "Loading" came and went); a check answered within the turn it
// started in told only as what it came to; nothing while the window is closed, nor later.
TEST_F(AccountSetupViews, ThePinEntryTellsItsCheckAsItStartsAndEachFailureAfterTryAgain) {
  platform::ShownAccessibility::install();
  // Builds an entry state. The submitting flag marks a state in which the shared core is at work,
  // so the same page can be built both idle and busy.
  const auto entryOf = [](family::PinEntryState entry, bool submitting = false) {
    account_setup::PinEntry page;
    page.entry = std::move(entry);
    page.isSubmitting = submitting;
    return page;
  };
  const account_setup::PinEntry ready = entryOf(pin_entry::Ready{25});
  const account_setup::PinEntry checking = entryOf(pin_entry::Checking{}, true);
  const account_setup::PinEntry wrong = entryOf(pin_entry::Incorrect{24, std::nullopt});
  account_setup::PinEntry wrongWaiting = entryOf(pin_entry::Incorrect{24, 30'000});
  wrongWaiting.secondsRemaining = 30;
  // Differs from the state before it by one second, 30 to 29. It stands for a tick of the
  // countdown, which changes the page but must not repeat the error line to the reader.
  account_setup::PinEntry wrongWaitingLess = wrongWaiting;
  wrongWaitingLess.secondsRemaining = 29;
  const account_setup::PinEntry readyAgain = entryOf(pin_entry::Ready{24});
  const account_setup::PinEntry unreachable = entryOf(pin_entry::Unavailable{family::PinUnavailableReason::UNREACHABLE});
  // The same failure as unreachable, with only the submitting flag added. A retry that fails thus
  // ends on a state equal to the one it began with, so the second announcement cannot come from a
  // change in the failure itself.
  const account_setup::PinEntry retrying = entryOf(pin_entry::Unavailable{family::PinUnavailableReason::UNREACHABLE}, true);
  account_setup::PinEntry unlocking = entryOf(pin_entry::Recovering{}, true);
  unlocking.recoveryStage = family::PinRecoveryStage::UNLOCKING;
  // Both sentences are expected in one announcement. Had they been posted separately, the joined
  // list compared at the end would show a separator between them.
  const QString cantCheck =
      QStringLiteral("Your PIN can’t be checked right now. Can’t reach Vorla right now. Check your connection and try again.");
  const QString unlockingText = QStringLiteral("Unlocking your chats. This takes a few seconds.");

  // TYPE_PIN and TYPE_PIN_NOT_TAKEN press only the sixth digit, since the first five are typed
  // while the row is set up, before anything is recorded.
  enum class Act { TYPE_PIN, TYPE_PIN_NOT_TAKEN, TYPE_DIGIT, TRY_AGAIN, ANSWER, CLOSE_WINDOW, SHOW_WINDOW };
  struct Step {
    Act act;
    // TYPE_PIN and TRY_AGAIN: what the call publishes after its working state, in the call;
    // ANSWER: the states that come, each in a turn of its own.
    std::vector<account_setup::PinEntry> states;
  };
  // A script for one page: the state it opens with, the steps taken, and what must be heard and
  // described in exactly that order. An empty list means that nothing at all may be told.
  struct Row {
    const char* name;
    account_setup::PinEntry shown;
    std::vector<Step> steps;
    QStringList heard;
    // What the digits' field is described with as it changes, from the sixth digit on.
    QStringList described;
  };
  // In the first row, for example, the sixth digit empties the field's description and announces
  // the check. The wrong PIN then adds its line but no count, and the digit typed after it brings
  // "1 of 6 digits entered".
  const std::vector<Row> rows = {
      {"a PIN typed, then a wrong PIN, then a digit typed", ready,
       {{Act::TYPE_PIN, {}}, {Act::ANSWER, {wrong}}, {Act::TYPE_DIGIT, {}}},
       {QStringLiteral("Checking…"), QStringLiteral("That PIN isn’t right. 24 attempts left.")},
       {QStringLiteral("(none)"), QStringLiteral("1 of 6 digits entered")}},
      {"a wrong PIN with a wait, the wait over", ready,
       {{Act::TYPE_PIN, {}}, {Act::ANSWER, {wrongWaiting, wrongWaitingLess, readyAgain}}},
       {QStringLiteral("Checking…"), QStringLiteral("That PIN isn’t right. 24 attempts left.")},
       {QStringLiteral("(none)")}},
      {"a check that loses the connection", ready, {{Act::TYPE_PIN, {}}, {Act::ANSWER, {unreachable}}},
       {QStringLiteral("Checking…"), cantCheck}, {QStringLiteral("(none)")}},
      {"a check answered at once, then unlocking", ready, {{Act::TYPE_PIN, {unlocking}}}, {unlockingText},
       {QStringLiteral("(none)")}},
      {"a PIN the check does not take, then a digit typed", ready,
       {{Act::TYPE_PIN_NOT_TAKEN, {}}, {Act::TYPE_DIGIT, {}}}, {},
       {QStringLiteral("(none)"), QStringLiteral("1 of 6 digits entered")}},
      {"Try again failing twice", unreachable,
       {{Act::TRY_AGAIN, {}}, {Act::ANSWER, {unreachable}}, {Act::TRY_AGAIN, {}}, {Act::ANSWER, {unreachable}}},
       {cantCheck, cantCheck}, {}},
      {"Try again failing once the window is closed, then with it shown again", unreachable,
       {{Act::TRY_AGAIN, {}}, {Act::CLOSE_WINDOW, {}}, {Act::ANSWER, {unreachable}}, {Act::SHOW_WINDOW, {}},
        {Act::TRY_AGAIN, {}}, {Act::ANSWER, {unreachable}}},
       {cantCheck}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The scripts of the fake would otherwise carry over from the row before. The recorded
    // submissions are left to grow, which is why the steps below compare with a count taken just
    // before the key.
    accountSetup->onSubmit.clear();
    accountSetup->onRefresh.clear();
    login->start(LoginFlowOrigin::ONBOARDING, row.name);
    showEntry(row.shown);
    AccountSetupViewModel model(LoginFlowStep::PIN_ENTRY, accountSetup, login);
    QmlView view;
    ASSERT_NE(load(view, "AccountSetupView { anchors.fill: parent; step: \"PIN_ENTRY\"; viewModel: root.model }", &model),
              nullptr);
    ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "pinEntryScreen") != nullptr; }));
    auto* field = findItem(view.root(), "codeField");
    // Five digits go in before the recording starts, so their own counts stay out of the expected
    // lists. A page that cannot submit, such as the unreachable one, gets no digits, and there the
    // field may not exist.
    if (row.shown.canSubmit()) {
      ASSERT_TRUE(waitUntil([&] { return field != nullptr && field->hasActiveFocus(); }));
      for (const char key : {'1', '3', '5', '7', '9'}) QTest::keyClick(view.window(), key);
    }
    // Lets whatever the loading and the five keys still have to tell run out before the poster and
    // the reader start to record.
    nextMainTurns();
    QStringList heard;
    MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
    platform::uitest::ScreenReader reader;
    // Waits until the view model holds the given state, then gives the page further turns to
    // render and tell it. A timeout is recorded as a failure but leaves only this lambda, so the
    // remaining steps still run.
    const auto settleOn = [&](const account_setup::PinEntry& state) {
      ASSERT_TRUE(waitUntil([&] { return model.uiState() == AccountSetupUiState(state); }))
          << platform::toText(model.uiState());
      nextMainTurns();
    };
    for (const Step& step : row.steps) {
      switch (step.act) {
        case Act::TYPE_PIN: {
          // The fake publishes this list inside the submit call. With no further states the check
          // stays on the page until an ANSWER step. With unlocking added, both states arrive in
          // one turn, so "Checking…" is replaced before it can be told and only the unlocking line
          // is heard.
          accountSetup->onSubmit = {AccountSetupUiState(checking)};
          for (const auto& each : step.states) accountSetup->onSubmit.emplace_back(each);
          const std::size_t before = accountSetup->submittedPins.size();
          QTest::keyClick(view.window(), '0');
          ASSERT_TRUE(waitUntil([&] { return accountSetup->submittedPins.size() == before + 1; }));
          settleOn(step.states.empty() ? checking : step.states.back());
          break;
        }
        case Act::TYPE_PIN_NOT_TAKEN: {
          // With nothing to publish, the submission is recorded but the state stays Ready. There
          // is no new state to settle on, so the step just gives the page its turns.
          accountSetup->onSubmit.clear();
          const std::size_t before = accountSetup->submittedPins.size();
          QTest::keyClick(view.window(), '0');
          ASSERT_TRUE(waitUntil([&] { return accountSetup->submittedPins.size() == before + 1; }));
          nextMainTurns();
          break;
        }
        case Act::TYPE_DIGIT:
          // The code was emptied when the PIN went out, so this digit is the first of a new one
          // and the description must say 1 of 6.
          QTest::keyClick(view.window(), '4');
          nextMainTurns();
          break;
        case Act::TRY_AGAIN:
          // Pressing the button makes the page busy and no more; the failure comes later as an
          // ANSWER step. That leaves the page a busy phase of its own, whose end is what gets
          // announced.
          accountSetup->onRefresh = {AccountSetupUiState(retrying)};
          QMetaObject::invokeMethod(findItem(view.root(), "pinEntryTryAgain"), "action");
          settleOn(retrying);
          break;
        case Act::ANSWER:
          // Settling after each state makes the page render every one of them. Set back to back,
          // 30 and 29 seconds could fold into one update and the test would miss a repeated
          // announcement.
          for (const auto& each : step.states) {
            accountSetup->state.set(AccountSetupUiState(each));
            settleOn(each);
          }
          break;
        case Act::CLOSE_WINDOW:
          // The answer that follows arrives while the window is hidden. It must not be told then,
          // nor saved up for when the window comes back.
          view.window()->hide();
          break;
        case Act::SHOW_WINDOW:
          view.window()->show();
          // The next step must not start before the window is really on screen again, as an
          // announcement made earlier could be held back just as it was while hidden.
          ASSERT_TRUE(waitUntil([&] { return view.window()->isExposed(); }));
          break;
      }
    }
    // Joined into one string, so that order, number and wording are compared at once and a failure
    // prints both sequences.
    EXPECT_EQ(heard.join(" | ").toStdString(), row.heard.join(" | ").toStdString());
    QStringList described;
    for (const platform::uitest::Told& told : reader.told()) {
      // Only description changes of the digits' field count here. A description that was cleared
      // is written as "(none)", so that clearing it shows as an entry of its own and not as an
      // empty gap.
      if (told.type == QAccessible::DescriptionChanged && told.object == field) {
        described << (told.spoken.description.isEmpty() ? QStringLiteral("(none)") : told.spoken.description);
      }
    }
    EXPECT_EQ(described.join(" | ").toStdString(), row.described.join(" | ").toStdString());
    MacAnnouncements::setPosterForTesting(nullptr);
  }
}

// Takes one view through the kinds of entry page and checks which actions each offers, then opens
// further views for the error step. The entry view stays loaded throughout, so an action left over
// from the page before would be found here.
TEST_F(AccountSetupViews, EntryPagesOfferTheirActionsAndRecoveringShowsTheStepsAndTheScene) {
  login->start(LoginFlowOrigin::ONBOARDING, "pages");
  AccountSetupViewModel model(LoginFlowStep::PIN_ENTRY, accountSetup, login);
  QmlView view;
  ASSERT_NE(load(view, "AccountSetupView { anchors.fill: parent; step: \"PIN_ENTRY\"; viewModel: root.model }", &model), nullptr);
  // Publishes an entry with default fields around the given state and lets the page render it. The
  // waits after each call cover changes that take longer than those turns.
  auto state = [&](family::PinEntryState entry) {
    account_setup::PinEntry page;
    page.entry = std::move(entry);
    showEntry(page);
    nextMainTurns();
  };
  // The flag decides whether a locked PIN can be tried again: with true the page offers "Try
  // again", with false the button goes and starting over is what remains.
  state(pin_entry::Locked{true});
  ASSERT_TRUE(waitUntil([&] { return shown(view.root(), "pinEntryTryAgain"); }));
  EXPECT_EQ(textOf(view.root(), "accountSetupHero", "headline"), QStringLiteral("Your PIN is locked"));
  state(pin_entry::Locked{false});
  ASSERT_TRUE(waitUntil([&] { return !shown(view.root(), "pinEntryTryAgain"); }));
  EXPECT_TRUE(shown(view.root(), "pinEntryForgot"));
  EXPECT_EQ(textOf(view.root(), "pinEntryForgot"), QStringLiteral("Forgot your PIN? Start over"));

  // With no host, "Try again" is a text button next to "Start over", and the usual forgotten-PIN
  // action is gone, since starting over is already offered.
  state(pin_entry::Unavailable{family::PinUnavailableReason::NO_HOST});
  ASSERT_TRUE(waitUntil([&] { return shown(view.root(), "pinEntryStartOver"); }));
  EXPECT_TRUE(shown(view.root(), "pinEntryTryAgainText"));
  EXPECT_FALSE(shown(view.root(), "pinEntryForgot"));
  QMetaObject::invokeMethod(findItem(view.root(), "pinEntryStartOver"), "action");
  QMetaObject::invokeMethod(findItem(view.root(), "pinEntryTryAgainText"), "action");
  // Each action reaches its own counter once. A button wired to the other's handler would give 2
  // and 0.
  EXPECT_EQ(accountSetup->startOvers, 1);
  EXPECT_EQ(accountSetup->refreshes, 1);

  state(pin_entry::Unavailable{family::PinUnavailableReason::UNREACHABLE});
  ASSERT_TRUE(waitUntil([&] { return shown(view.root(), "pinEntryTryAgain"); }));
  EXPECT_FALSE(shown(view.root(), "pinEntryForgot"));
  EXPECT_FALSE(shown(view.root(), "pinEntryStartOver"));
  // Here trying again is the one way forward, so it is the page's default button.
  EXPECT_TRUE(findItem(view.root(), "pinEntryTryAgain")->property("isDefault").toBool());

  // No recovery stage is set, and the scene is still expected to show "unlocking": that is the
  // stage the page falls back on. The code column gives way to the list of four steps.
  state(pin_entry::Recovering{});
  ASSERT_TRUE(waitUntil([&] { return shown(view.root(), "pinEntryRecovering"); }));
  EXPECT_FALSE(shown(view.root(), "pinEntryCodeColumn"));
  EXPECT_EQ(textOf(view.root(), "pinEntryScene", "stage"), QStringLiteral("unlocking"));
  EXPECT_EQ(textOf(view.root(), "pinEntryScene", "name"), QStringLiteral("unlocking_chats"));
  EXPECT_EQ(findItem(view.root(), "pinEntrySteps")->property("steps").toList().size(), 4);

  // The message contains markup on purpose: the description must receive it character for
  // character. The state is published before the step moves, so the error view model is made with
  // its content already there.
  accountSetup->state.set(AccountSetupUiState(account_setup::Error{"<b>x</b>"}));
  login->moveTo(LoginFlowStep::ACCOUNT_SETUP_ERROR);
  AccountSetupViewModel errorModel(LoginFlowStep::ACCOUNT_SETUP_ERROR, accountSetup, login);
  QmlView errorView;
  ASSERT_NE(load(errorView, "AccountSetupView { anchors.fill: parent; step: \"ACCOUNT_SETUP_ERROR\"; viewModel: root.model }",
                 &errorModel), nullptr);
  ASSERT_TRUE(waitUntil([&] { return findItem(errorView.root(), "accountSetupErrorTryAgain") != nullptr; }));
  EXPECT_EQ(textOf(errorView.root(), "accountSetupHero", "headline"), QStringLiteral("Setup needs attention"));
  EXPECT_EQ(textOf(errorView.root(), "accountSetupHero", "description"), QStringLiteral("<b>x</b>"));
  QMetaObject::invokeMethod(findItem(errorView.root(), "accountSetupErrorTryAgain"), "action");
  // Trying again on the error page begins the setup anew, which is a different call from the
  // refresh counted on the entry pages.
  EXPECT_EQ(accountSetup->begins, 1);
}

// Checks that the reset page does not run ahead of the shared state, and that the page without
// recovery leaves out the action that cannot work.
TEST_F(AccountSetupViews, ATickOnlyReportsItsValueAndNoRecoveryWithoutADeviceOffersOnlyTheTextButton) {
  login->start(LoginFlowOrigin::ONBOARDING, "reset");
  login->moveTo(LoginFlowStep::PERSONAL_RESET_CONFIRMATION);
  account_setup::PersonalResetConfirmation reset;
  reset.preview = {family::PersonalResetFamilyMode::NONE, true, false, false};
  accountSetup->state.set(AccountSetupUiState(reset));
  AccountSetupViewModel model(LoginFlowStep::PERSONAL_RESET_CONFIRMATION, accountSetup, login);
  QmlView view;
  ASSERT_NE(load(view, "AccountSetupView { anchors.fill: parent; step: \"PERSONAL_RESET_CONFIRMATION\"; viewModel: root.model }",
                 &model), nullptr);
  ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "personalResetAcknowledgment") != nullptr; }));
  auto* tick = findItem(view.root(), "personalResetAcknowledgment");
  // Reports the tick as a user's click would. The fake records the value without changing its
  // state, which lets the next lines see what the page does while the shared state has not yet
  // agreed.
  QMetaObject::invokeMethod(tick, "change", Q_ARG(bool, true));
  EXPECT_EQ(accountSetup->acknowledgements, std::vector<bool>{true});
  nextMainTurns();
  EXPECT_FALSE(tick->property("isOn").toBool());  // until the shared state says so
  // The button follows the shared state as well, so it stays disabled although the tick was
  // reported.
  EXPECT_TRUE(findItem(view.root(), "personalResetContinue")->property("isDisabled").toBool());

  accountSetup->state.set(AccountSetupUiState(account_setup::NoRecovery{false}));
  login->moveTo(LoginFlowStep::NO_RECOVERY);
  AccountSetupViewModel none(LoginFlowStep::NO_RECOVERY, accountSetup, login);
  QmlView noneView;
  ASSERT_NE(load(noneView, "AccountSetupView { anchors.fill: parent; step: \"NO_RECOVERY\"; viewModel: root.model }", &none),
            nullptr);
  ASSERT_TRUE(waitUntil([&] { return shown(noneView.root(), "noRecoveryStartOver"); }));
  EXPECT_FALSE(shown(noneView.root(), "noRecoveryTryAgain"));
}

// Walks one view through the whole PIN setup, with each PIN handed in as already complete. The
// fake takes the steps on from the user's actions, while the saving and done states are published
// by the test.
TEST_F(AccountSetupViews, ThePinSetupKeepsTheFirstPinConfirmsBothAndReportsTheSavedConfirmationOnce) {
  PinSetupUiState intro;
  intro.step = PinSetupStep::INTRO;
  intro.mode = flowcoordinator::PinSetupMode::NEW_ACCOUNT;
  pinSetup->state.set(intro);
  // Time on this clock moves only when the test advances it, so the 0.9 s delay can be checked to
  // the millisecond. It is installed before the view exists and removed after the inner scope has
  // destroyed the view and its model.
  auto clock = std::make_shared<platform::VirtualClock>();
  CodeEntryFeedbackState::setClockForTesting(clock);
  {
    PinSetupViewModel model(PinSetupHostKind::accountSetup, pinSetup, settingsHost);
    QmlView view;
    ASSERT_NE(load(view, "PinSetupView { anchors.fill: parent; viewModel: root.model }", &model), nullptr);
    EXPECT_EQ(textOf(view.root(), "pinSetupHero", "headline"), QStringLiteral("Create a PIN"));
    // Continue stays disabled until the acknowledgment is ticked, so the flow cannot leave the
    // intro without it.
    EXPECT_TRUE(findItem(view.root(), "pinSetupContinue")->property("isDisabled").toBool());
    QMetaObject::invokeMethod(findItem(view.root(), "pinSetupAcknowledgment"), "change", Q_ARG(bool, true));
    ASSERT_TRUE(waitUntil([&] { return !findItem(view.root(), "pinSetupContinue")->property("isDisabled").toBool(); }));
    QMetaObject::invokeMethod(findItem(view.root(), "pinSetupContinue"), "action");
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CREATE"); }));

    auto* digits = findItem(view.root(), "pinSetupDigits");
    // This PIN is refused on the spot: the error shows, the step stays at CREATE, and the PIN is
    // not kept as the first entry. The next PIN is therefore a new first choice, not a
    // confirmation of 111111.
    QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QStringLiteral("111111")));
    ASSERT_TRUE(waitUntil([&] {
      return findItem(view.root(), "pinSetupFeedback")->property("display").toString() == QStringLiteral("error");
    }));
    EXPECT_FALSE(model.entry().hasFirstEntry());
    QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QStringLiteral("135790")));
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CONFIRM"); }));
    EXPECT_EQ(textOf(view.root(), "pinSetupDigits", "label"), QStringLiteral("Retype PIN"));
    // Differs from the first PIN in its last digit. The page does not judge the match itself: both
    // PINs go to the shared view model as a pair, whose answer sends the flow back to CREATE with
    // the error.
    QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QStringLiteral("135791")));
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CREATE"); }));
    EXPECT_EQ(pinSetup->confirmations.back(), (std::pair<std::string, std::string>{"135790", "135791"}));
    EXPECT_EQ(findItem(view.root(), "codeEntryFeedbackError")->property("text").toString(),
              QStringLiteral("PINs didn’t match. Choose your PIN again."));

    // Saving: nothing takes input; "PIN saved" is reported once, 0.9 s after it shows.
    PinSetupUiState saving;
    saving.step = PinSetupStep::SAVING;
    saving.mode = flowcoordinator::PinSetupMode::NEW_ACCOUNT;
    saving.saveStage = family::PinSaveStage::SAVING;
    pinSetup->state.set(saving);
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("SAVING"); }));
    // The whole page is disabled, not just the digits, so no button can interrupt a save.
    EXPECT_FALSE(findItem(view.root(), "pinSetupPage")->isEnabled());
    saving.saved = true;
    pinSetup->state.set(saving);
    ASSERT_TRUE(waitUntil([&] { return textOf(view.root(), "pinSetupHero", "headline") == QStringLiteral("PIN saved"); }));
    // Just short of the delay: at 899 ms nothing may be reported, and the 1 ms that follows makes
    // 900 and brings the report. The 5 s after that show that it does not repeat.
    clock->advanceBy(899ms);
    nextMainTurns();
    EXPECT_EQ(pinSetup->savedShown, 0);
    clock->advanceBy(1ms);
    ASSERT_TRUE(waitUntil([&] { return pinSetup->savedShown == 1; }));
    clock->advanceBy(5s);
    nextMainTurns();
    EXPECT_EQ(pinSetup->savedShown, 1);

    // Each arrival at DONE plays the success haptic once.
    const int before = haptics->successes;  // the saved line played its own
    PinSetupUiState done;
    done.step = PinSetupStep::DONE;
    // The headline at DONE depends on the mode, so the state carries CHANGE here and the page says
    // "Your PIN is changed" instead of the text for a new account.
    done.mode = flowcoordinator::PinSetupMode::CHANGE;
    pinSetup->state.set(done);
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("DONE"); }));
    nextMainTurns();
    EXPECT_EQ(haptics->successes, before + 1);
    EXPECT_EQ(textOf(view.root(), "pinSetupHero", "headline"), QStringLiteral("Your PIN is changed"));
    QMetaObject::invokeMethod(findItem(view.root(), "pinSetupDone"), "action");
    EXPECT_EQ(pinSetup->doneAcknowledged, 1);
    // The background at CONFIRM drops the first PIN and steps back.
    PinSetupUiState create;
    create.step = PinSetupStep::CREATE;
    pinSetup->state.set(create);
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CREATE"); }));
    // The digits are looked up again, since the page has been through SAVING and DONE and the
    // earlier pointer may no longer be an item on it.
    QMetaObject::invokeMethod(findItem(view.root(), "pinSetupDigits"), "codeComplete", Q_ARG(QString, QStringLiteral("135790")));
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CONFIRM"); }));
    // Earlier steps may have gone back too, so the check is for one more than the count at this
    // moment.
    const int backs = pinSetup->backs;
    view.root()->setProperty("phase", static_cast<int>(platform::ScenePhase::Background));
    EXPECT_EQ(pinSetup->backs, backs + 1);
    EXPECT_FALSE(model.entry().hasFirstEntry());
  }
  CodeEntryFeedbackState::setClockForTesting(nullptr);
  // Account setup hands the settings host nothing.
  EXPECT_EQ(settingsHost->screensRemoved, 0);
}

// What the PIN setup says in place, the keyboard staying in the digits, is heard as it shows:
// the page asking again, an error, "PIN saved"; each once.
TEST_F(AccountSetupViews, WhatThePinSetupShowsInPlaceIsAnnouncedOnce) {
  // The steps mirror those of the walk through the whole setup, but what is compared is the list
  // of announcements, emptied before each action so that every line belongs to the action just
  // taken.
  PinSetupUiState intro;
  intro.step = PinSetupStep::INTRO;
  intro.mode = flowcoordinator::PinSetupMode::NEW_ACCOUNT;
  pinSetup->state.set(intro);
  auto clock = std::make_shared<platform::VirtualClock>();
  CodeEntryFeedbackState::setClockForTesting(clock);
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
  {
    PinSetupViewModel model(PinSetupHostKind::accountSetup, pinSetup, settingsHost);
    QmlView view;
    ASSERT_NE(load(view, "PinSetupView { anchors.fill: parent; viewModel: root.model }", &model), nullptr);
    QMetaObject::invokeMethod(findItem(view.root(), "pinSetupAcknowledgment"), "change", Q_ARG(bool, true));
    ASSERT_TRUE(waitUntil([&] { return !findItem(view.root(), "pinSetupContinue")->property("isDisabled").toBool(); }));
    QMetaObject::invokeMethod(findItem(view.root(), "pinSetupContinue"), "action");
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CREATE"); }));
    // Lets anything that the arrival at CREATE has to say come out first, so that clearing the
    // list leaves it empty for the steps under test.
    nextMainTurns();
    heard.clear();

    auto* digits = findItem(view.root(), "pinSetupDigits");
    QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QStringLiteral("135790")));
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CONFIRM"); }));
    nextMainTurns();
    EXPECT_EQ(heard.join(" | ").toStdString(), "Retype your PIN. Enter the same six digits again.");
    heard.clear();
    QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QStringLiteral("135791")));
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CREATE"); }));
    nextMainTurns();
    EXPECT_EQ(heard.join(" | ").toStdString(), "PINs didn’t match. Choose your PIN again.");
    heard.clear();

    PinSetupUiState saving;
    saving.step = PinSetupStep::SAVING;
    saving.mode = flowcoordinator::PinSetupMode::NEW_ACCOUNT;
    saving.saveStage = family::PinSaveStage::SAVING;
    pinSetup->state.set(saving);
    ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("SAVING"); }));
    nextMainTurns();
    // The start of the save must be silent: "PIN saved" is the one line this part of the flow may
    // tell.
    EXPECT_TRUE(heard.isEmpty()) << heard.join(" | ").toStdString();
    saving.saved = true;
    pinSetup->state.set(saving);
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    // Goes well past the 0.9 s after which the saved line is reported, so a second announcement
    // caused by that report would be in the list by now.
    clock->advanceBy(2s);
    nextMainTurns();
    EXPECT_EQ(heard.join(" | ").toStdString(), "PIN saved");
  }
  // The view is gone by this point, so nothing more can be posted, and the poster is removed
  // before the list it writes to goes out of scope.
  MacAnnouncements::setPosterForTesting(nullptr);
  CodeEntryFeedbackState::setClockForTesting(nullptr);
}

// Uses real key events, where the walk through the whole setup hands complete PINs to the digits.
// That brings in the text field itself, whose content has to be cleared between the two rounds of
// typing.
TEST_F(AccountSetupViews, APinTypedKeyByKeyLeavesEmptyBoxesForItsConfirmationWhichTheSameDigitsPass) {
  PinSetupUiState create;
  create.step = PinSetupStep::CREATE;
  create.mode = flowcoordinator::PinSetupMode::NEW_ACCOUNT;
  pinSetup->state.set(create);
  PinSetupViewModel model(PinSetupHostKind::accountSetup, pinSetup, settingsHost);
  QmlView view;
  ASSERT_NE(load(view, "PinSetupView { anchors.fill: parent; viewModel: root.model }", &model), nullptr);
  // Key events need a window with an active focus item, so the window is activated and the field
  // waited for before the first key.
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  auto* field = findItem(view.root(), "codeField");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  const auto type = [&] {
    for (const char digit : std::string("135790")) QTest::keyClick(view.window(), digit);
  };
  type();
  ASSERT_TRUE(waitUntil([&] { return model.step() == QStringLiteral("CONFIRM"); }));
  // The sixth key completed the PIN inside the digits' own change: the clear must still land.
  ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }))
      << field->property("text").toString().toStdString();
  // The same six keys again. Digits left over from the first round would make this one something
  // other than 135790, or keep it from completing at all.
  type();
  ASSERT_TRUE(waitUntil([&] { return !pinSetup->confirmations.empty(); }));
  EXPECT_EQ(pinSetup->confirmations.back(), (std::pair<std::string, std::string>{"135790", "135790"}));
}

// Takes the sign-up variant through a refused name and a slow save, then loads the settings
// variant to check what differs: the button's title, the navigation title and the missing skip.
TEST_F(AccountSetupViews, ThePreferredNameVariantsSavingTheAlertAndItsFocus) {
  login->start(LoginFlowOrigin::ONBOARDING, "name");
  // Brings the flow to the name step the way a sign-up does, through the code sent and verified.
  // The step is asserted because the screen's view model depends on the flow really being there.
  login->onOtpSent("ada@example.test");
  login->onOtpVerified(true);
  ASSERT_EQ(login->currentState().currentStep, LoginFlowStep::PREFERRED_NAME);
  {
    PreferredNameViewModel model(true, preferredName);
    QmlView view;
    ASSERT_NE(load(view, "PreferredNameView { anchors.fill: parent; viewModel: root.model }", &model), nullptr);
    EXPECT_EQ(textOf(view.root(), "preferredNameHero", "headline"), QStringLiteral("What should Vorla call you?"));
    EXPECT_EQ(textOf(view.root(), "preferredNameSave"), QStringLiteral("Continue"));
    EXPECT_TRUE(findItem(view.root(), "preferredNameSave")->property("isDefault").toBool());
    EXPECT_EQ(textOf(view.root(), "preferredNameSkip"), QStringLiteral("Skip for now"));
    auto* field = findItem(view.root(), "preferredNameField");
    // A name made of digits, chosen to be refused when it is saved.
    QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, QStringLiteral("12345")));
    ASSERT_TRUE(waitUntil([&] { return model.name() == QStringLiteral("12345"); }));
    // Return presses the default button: the name is refused with the shared view model's text.
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    QTest::keyClick(view.window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown(view.window(), "errorAlertMessage"); }));
    EXPECT_EQ(textOf(view.window(), "errorAlertTitle", "text"), QStringLiteral("Error"));
    // Compared with the view model's own message and not with fixed text, so this checks that the
    // alert passes the message on whatever its wording.
    EXPECT_EQ(textOf(view.window(), "errorAlertMessage", "text"), model.errorMessage().toString());
    QMetaObject::invokeMethod(findItem(view.window(), "errorAlertOK"), "action");
    // Pressing OK has to clear the error in the view model as well as close the alert. The
    // keyboard then goes back to the field, where the name can be corrected.
    ASSERT_TRUE(waitUntil([&] { return !model.errorMessage().isValid(); }));
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));

    // Saving: the button loads, the field and "Skip for now" are disabled.
    profile->saveGate = std::make_shared<support::Gate>();
    QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, QStringLiteral("Ada")));
    ASSERT_TRUE(waitUntil([&] { return model.name() == QStringLiteral("Ada"); }));
    model.save();
    ASSERT_TRUE(waitUntil([&] { return model.isSaving(); }));
    EXPECT_TRUE(findItem(view.root(), "preferredNameSave")->property("isLoading").toBool());
    EXPECT_TRUE(field->property("isDisabled").toBool());
    EXPECT_TRUE(findItem(view.root(), "preferredNameSkip")->property("isDisabled").toBool());
    // A view model made while the save runs shows it at once.
    PreferredNameViewModel rebuilt(true, preferredName);
    EXPECT_TRUE(rebuilt.isSaving());
    profile->saveGate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }, 20s));
  }

  PreferredNameViewModel settingsModel(false, preferredName);
  QmlView settingsView;
  ASSERT_NE(load(settingsView, "PreferredNameView { anchors.fill: parent; viewModel: root.model }", &settingsModel), nullptr);
  EXPECT_EQ(textOf(settingsView.root(), "preferredNameSave"), QStringLiteral("Update"));
  EXPECT_EQ(findItem(settingsView.root(), "preferredNameScaffold")->property("navigation").value<ModalFlowNavigation>().headerTitle(),
            QStringLiteral("Edit Preferred Name"));
  // In settings the skip button is not created at all, which is stronger than its being hidden.
  EXPECT_EQ(findItem(settingsView.root(), "preferredNameSkip"), nullptr);
}

// The page in a sheet, as the window shows it, with the window's keyboard-focus mark.
constexpr const char* kNameInASheet = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
Item {
  id: root
  width: 560; height: 800
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
  required property var model
  Accessible.role: Accessible.Client
  MacKeyboardFocusTracker { objectName: "focusMark"; window: root.Window.window }
  Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 540; height: 760
    padding: 0
    closePolicy: Popup.NoAutoClose
    contentItem: PreferredNameView { viewModel: root.model }
  }
}
)";

// The parameter is true for the sign-up step and false for the settings page, the same meaning as
// the first argument of the preferred-name view model.
class PreferredNameReturnTest : public AccountSetupViews, public ::testing::WithParamInterface<bool> {};

// Return in the name's field saves, the network slow to answer, a screen reader listening (the
// sign-up's step and Settings' page, each in its sheet): the field is disabled as the save runs and
// the keyboard goes to the button at work ("Continue", "Update"), told once and ringed as it came
// by keys, not to the sheet's Back (nor to the step's panel); what was typed stays.
TEST_P(PreferredNameReturnTest, TheKeyboardGoesToTheButtonAtWorkRingedAndToldOnce) {
  const bool isSignup = GetParam();
  if (isSignup) {
    login->start(LoginFlowOrigin::ONBOARDING, "name");
    login->onOtpSent("ada@example.test");
    login->onOtpVerified(true);
  } else {
    settings->onEditPreferredNameSelected();
  }
  platform::PopupPointerRule::install();
  PreferredNameViewModel model(isSignup, preferredName);
  QmlView view;
  if (!view.loadText(kNameInASheet, {{"model", QVariant::fromValue<QObject*>(&model)}})) FAIL() << view.errors().toStdString();
  // Installed before the sheet opens, so that the focus moves of the opening itself already go
  // through the chain.
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QObject* popup = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
  ASSERT_NE(popup, nullptr);
  // The sheet starts closed and is opened only now, with the window active, so that it takes the
  // keyboard as it would in use.
  QMetaObject::invokeMethod(popup, "open");
  QObject* mark = view.root()->findChild<QObject*>(QStringLiteral("focusMark"));
  ASSERT_NE(mark, nullptr);
  QQuickItem* field = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // Searched from the window's content item and not from the loaded root, because an open
    // popup's content is moved into the window's overlay and no longer sits below the root.
    field = findItem(view.window()->contentItem(), "preferredNameField");
    // Having some focus item is not enough, as the popup itself may hold the focus first. The item
    // must accept text input, or the keys that follow would be lost.
    return field != nullptr && field->property("isDisabled").isValid() && view.window()->activeFocusItem() != nullptr &&
           (view.window()->activeFocusItem()->flags() & QQuickItem::ItemAcceptsInputMethod) != 0;
  })) << "the field did not take the keyboard: " << (field != nullptr) << " on "
        << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->metaObject()->className() : "nothing");
  for (const char* key : {"A", "d", "a"}) QTest::keyClick(view.window(), *key);
  ASSERT_TRUE(waitUntil([&] { return model.name() == QStringLiteral("Ada"); }));
  QQuickItem* save = findItem(view.window()->contentItem(), "preferredNameSave");
  ASSERT_NE(save, nullptr);
  // Closed before Return is pressed, so that the save is still running during the checks below.
  // The reader starts after the typing, so that the moves it records are those caused by Return.
  profile->saveGate = std::make_shared<support::Gate>();
  platform::uitest::ScreenReader reader;
  QTest::keyClick(view.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return model.isSaving(); }));
  // The focus item may be an inner part of the button, so the walk goes up through its parents
  // until it meets the button or runs out of items.
  const auto onSave = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    for (QQuickItem* at = focus; at != nullptr; at = at->parentItem()) {
      if (at == save) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil(onSave)) << "the keyboard is on "
                                 << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->objectName().toStdString() : "nothing");
  // Longer than a hand-off is held back: had another place been told, it is heard by now.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + 300ms);
  // Checked again after the delay: the save must still be running and the keyboard still on the
  // button, or the single focus move counted next would prove little.
  EXPECT_TRUE(model.isSaving());
  EXPECT_TRUE(onSave());
  std::vector<std::string> heard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) heard.push_back(platform::uitest::describe(move));
  // One move in total. Two would mean that the reader was also told of a stop on the way, such as
  // the sheet's Back button.
  ASSERT_EQ(reader.focusMoves().size(), 1u) << ::testing::PrintToString(heard);
  EXPECT_EQ(reader.focusMoves().front().object, view.window()->activeFocusItem()) << heard.front();
  EXPECT_EQ(mark->property("target").value<QQuickItem*>(), view.window()->activeFocusItem()) << "not ringed";
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Ada"));
  profile->saveGate->open();
  ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }, 20s));
}

INSTANTIATE_TEST_SUITE_P(Variants, PreferredNameReturnTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "SignUp" : "Settings"); });

// The settings page on its way out keeps its name: as its step is left (Escape, Back, the name
// saved) the shared view model lets the visit go and blanks its state, which the field showed
// while the page still stood, heard by a reader as the name deleted.
TEST_F(AccountSetupViews, ThePreferredNamePageKeepsItsNameAsItsStepIsLeft) {
  // Sets the flow on the edit step first, as the visit that is let go later begins with it.
  settings->onEditPreferredNameSelected();
  ASSERT_EQ(settings->currentState().currentStep, flowcoordinator::SettingsFlowStep::EDIT_PREFERRED_NAME);
  PreferredNameViewModel model(false, preferredName);
  QmlView view;
  ASSERT_NE(load(view, "PreferredNameView { anchors.fill: parent; viewModel: root.model }", &model), nullptr);
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  auto* field = findItem(view.root(), "preferredNameField");
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  // The field is read back until it shows the name, which confirms that the text went through the
  // view model before the visit is ended.
  QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, QStringLiteral("Robin")));
  ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("Robin"); }));

  platform::uitest::ScreenReader reader;
  settings->onEditPreferredNameCompleted();
  // The blanked shared state is waited for before the field is checked. Read earlier, the field
  // would still show the name simply because nothing had happened yet.
  ASSERT_TRUE(waitUntil([&] { return !preferredName->uiState().value().isPresented; })) << "the visit was never let go";
  platform::uitest::nextMainTurns();
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Robin")) << "the field was emptied on its way out";
  // Any text change heard in this span is a failure, including one where the name is removed and
  // put back, which the comparison of the final text alone would miss.
  for (const platform::uitest::TextHeard& heard : reader.textChanges())
    ADD_FAILURE() << "a reader heard " << platform::uitest::describe(heard);
}

// Keys typed fast, in one turn: each state the shared view model sends still on its way when the
// next key lands is an older name than the field's. The field keeps what was typed, told once per
// key, in the sign-up step and in Settings.
TEST_F(AccountSetupViews, ThePreferredNameFieldKeepsWhatIsTypedFast) {
  // Both variants run in one test on the same repositories and shared view model, each with a view
  // and view model of its own.
  for (const bool isSignup : {true, false}) {
    SCOPED_TRACE(isSignup ? "sign-up" : "settings");
    if (isSignup) {
      login->start(LoginFlowOrigin::ONBOARDING, "fast");
      login->onOtpSent("ada@example.test");
      login->onOtpVerified(true);
      ASSERT_EQ(login->currentState().currentStep, LoginFlowStep::PREFERRED_NAME);
    } else {
      settings->onEditPreferredNameSelected();
    }
    PreferredNameViewModel model(isSignup, preferredName);
    QmlView view;
    ASSERT_NE(load(view, "PreferredNameView { anchors.fill: parent; viewModel: root.model }", &model), nullptr);
    // The application's windows have their focus chain, which brings what a reader is told.
    platform::FocusChain::install(view.window());
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    auto* field = findItem(view.root(), "preferredNameField");
    ASSERT_NE(field, nullptr);
    // Starts from an empty field whatever name this round found, so that the five keys alone make
    // up the text and the changes heard.
    QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, QString()));
    ASSERT_TRUE(waitUntil([&] { return preferredName->uiState().value().name.empty(); }));
    nextMainTurns();
    ASSERT_EQ(field->property("text").toString(), QString());
    field->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));

    platform::uitest::ScreenReader reader;
    // Sent in one turn (QTest's keys run the event loop after each).
    for (const char key : std::string_view("Robin")) {
      // Turns a letter into its Qt key code, as these follow the alphabet from Key_A: 'o' becomes
      // 'O', 14 places after 'A', hence Key_O. The event's text keeps the original case. The cast
      // is needed because toupper takes unsigned char values.
      const int code = Qt::Key_A + (std::toupper(static_cast<unsigned char>(key)) - 'A');
      QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(QChar(key)));
      // Delivered directly to the window, without a turn of the event loop between the keys, so
      // that updates queued by one key are still waiting when the next arrives.
      QCoreApplication::sendEvent(view.window(), &press);
      QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(QChar(key)));
      QCoreApplication::sendEvent(view.window(), &release);
    }
    // The inner input is read, not just the field around it, since this is where the typed
    // characters actually stand.
    auto* typed = findItem(field, "inputField");
    ASSERT_NE(typed, nullptr);
    ASSERT_EQ(typed->property("text").toString(), QStringLiteral("Robin"));
    // In the very turn of the keys, before the states they sent reach the page.
    EXPECT_EQ(model.name(), QStringLiteral("Robin")) << "the page reads a state older than the keys";
    // Once the shared state has caught up and the page has had its turns, the older names have all
    // come past. The same checks then show that none of them was written back.
    ASSERT_TRUE(waitUntil([&] { return preferredName->uiState().value().name == "Robin"; }));
    nextMainTurns();
    EXPECT_EQ(typed->property("text").toString(), QStringLiteral("Robin"));
    EXPECT_EQ(model.name(), QStringLiteral("Robin"));
    QString told;
    for (const platform::uitest::TextHeard& heard : reader.textChanges()) {
      // Each change must add one character and remove none. Rewriting the field with an older name
      // would be heard as a removal, and setting the whole name at once as an insertion of five.
      if (!heard.removed.isEmpty() || heard.inserted.size() != 1) ADD_FAILURE() << "a reader heard " << platform::uitest::describe(heard);
      told += heard.inserted;
    }
    EXPECT_EQ(told, QStringLiteral("Robin"));
  }
}

// Loads the alert by itself. The plain QObject passed as the model only satisfies the root's
// required property, as the alert takes its texts from literals.
TEST_F(AccountSetupViews, TheAlertShowsItsTextVerbatimUnderItsTitle) {
  QObject none;
  QmlView view;
  ASSERT_NE(load(view, "ErrorAlert { text: \"<b>x</b>\"; title: \"Error\" }", &none), nullptr);
  ASSERT_TRUE(waitUntil([&] { return shown(view.window(), "errorAlertMessage"); }));
  EXPECT_EQ(textOf(view.window(), "errorAlertTitle", "text"), QStringLiteral("Error"));
  auto* message = findItem(view.window(), "errorAlertMessage");
  EXPECT_EQ(message->property("text").toString(), QStringLiteral("<b>x</b>"));
  EXPECT_EQ(message->property("textFormat").toInt(), 0 /* Text.PlainText */);
}

TEST_F(AccountSetupViews, TheAccountSetupPageScalesItsFontsWithTheTextSize) {
  // Set before the page is loaded, so the fonts are checked as they are first made, not after a
  // change.
  MacTextSize::shared().setScale(1.3);
  QObject none;
  QmlView view;
  ASSERT_NE(load(view, "AccountSetupPage { objectName: \"page\"; anchors.fill: parent; headline: \"H\"; description: \"D\" }",
                 &none), nullptr);
  auto* page = findItem(view.root(), "page");
  // Converts points to pixels, with 72 points to the inch, so that the expected sizes do not
  // depend on the display. At a scale of 1.3 a headline of 32 gives 41.6 and a description of 15.5
  // gives 20.15.
  const auto drawn = [](const QFont& font) { return font.pointSizeF() * platform::primaryLogicalDpi() / 72; };
  EXPECT_NEAR(drawn(page->property("headlineFont").value<QFont>()), 41.6, 1e-9);
  EXPECT_NEAR(drawn(page->property("descriptionFont").value<QFont>()), 20.15, 1e-9);
  MacTextSize::shared().setScale(1.0);
}

// The flow view gets only a step, and the model passed to the root is an empty object, so the view
// models on the screens have to come from what the fixture put in the container.
TEST_F(AccountSetupViews, TheLoginFlowViewMakesTheNameAndSetupScreensThroughTheAccessor) {
  login->start(LoginFlowOrigin::ONBOARDING, "flow");
  QObject none;
  QmlView view;
  ASSERT_NE(load(view, "LoginFlowView { objectName: \"flow\"; anchors.fill: parent; step: \"PREFERRED_NAME\" }", &none),
            nullptr);
  ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "preferredNameView") != nullptr; }));
  // At the PIN setup step the setup view shows the PIN setup screen, hosted for account setup.
  login->moveTo(LoginFlowStep::PIN_SETUP);
  // The coordinator and the state are both in place before the flow view is told of the new step,
  // so the view model made for that step finds the PIN setup waiting.
  accountSetup->state.set(AccountSetupUiState(account_setup::PinSetupHost{flowcoordinator::PinSetupMode::NEW_ACCOUNT}));
  findItem(view.root(), "flow")->setProperty("step", QStringLiteral("PIN_SETUP"));
  ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "pinSetupView") != nullptr; }));
  auto* setup = findItem(view.root(), "accountSetupView");
  // Kept for comparison with the view model after the next step. Both hosting levels are checked
  // here: the setup view has a model of its own, and the PIN screen inside it has another that
  // knows it is hosted by account setup.
  auto* first = setup->property("viewModel").value<QObject*>();
  EXPECT_NE(first, nullptr);
  auto* pin = qobject_cast<PinSetupViewModel*>(findItem(view.root(), "pinSetupView")->property("viewModel").value<QObject*>());
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->host(), PinSetupHostKind::accountSetup);
  // A new step gets a view model of its own.
  login->moveTo(LoginFlowStep::PIN_ENTRY);
  findItem(view.root(), "flow")->setProperty("step", QStringLiteral("PIN_ENTRY"));
  // The setup view item stays the same while its view model is replaced, so the pointer to the
  // item is still good and only the property is read again.
  ASSERT_TRUE(waitUntil([&] { return setup->property("viewModel").value<QObject*>() != first; }));
}

}  // namespace
}  // namespace vorla::app::account_setup_views_test
