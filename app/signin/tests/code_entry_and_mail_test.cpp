// The pieces under the digits (completion check, shake counter, feedback line) on a virtual
// clock, and the mail-app chooser over a fake workspace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/signin/code_entry.hpp"
#include "app/signin/email_client.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/settings/settings_store.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/workspace/workspace.hpp"

namespace vorla::app::code_entry_and_mail_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::nextMainTurns;

// Characters other than ASCII digits are dropped before counting, so "123a456" has seven
// characters but still yields "123456". The count must then be exactly six: "1234567" gives no pin
// rather than its first six digits. A disabled field gives none even for a full code.
TEST(CompletedPin, OnlySixAsciiDigitsWhileEnabled) {
  struct Case {
    std::string code;
    bool disabled;
    std::optional<std::string> pin;
  };
  const Case cases[] = {
      {"123a456", false, "123456"},
      {"12345", false, std::nullopt},
      {"1234567", false, std::nullopt},
      {"١٢٣٤٥٦", false, std::nullopt},  // Arabic-Indic digits are not ASCII
      {"123456", true, std::nullopt},
  };
  // The code is streamed into the failure message because the loop shares one expectation among
  // the cases.
  for (const auto& c : cases) EXPECT_EQ(completedPin(c.code, c.disabled), c.pin) << c.code;
}

TEST(ErrorShakeCounter, ShakesOnlyForANewPresentMessageAfterAppearing) {
  ErrorShakeCounter counter;
  // Setting the error before componentComplete() makes it part of the initial state, so the count
  // stays at 0.
  counter.setError(QStringLiteral("A"));  // there before it came on screen
  counter.componentComplete();
  EXPECT_EQ(counter.shakes(), 0);
  // Clearing the error makes the "A" that follows count as new, although the same text was there
  // at the start.
  counter.setError(QVariant());
  // Traced from no error: "A" appears (1), the same "A" again adds nothing (1), "B" replaces it
  // (2), and clearing adds nothing (2).
  const QVariant sequence[] = {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QVariant()};
  const int expected[] = {1, 1, 2, 2};
  for (int i = 0; i < 4; ++i) {
    counter.setError(sequence[i]);
    EXPECT_EQ(counter.shakes(), expected[i]) << i;
  }
}

// The clock is set through a static function, not on one object, so SetUp() installs it before a
// test body creates its line, and TearDown() takes it away again so that it does not carry over
// into later tests.
class FeedbackTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  void SetUp() override { CodeEntryFeedbackState::setClockForTesting(clock); }
  void TearDown() override { CodeEntryFeedbackState::setClockForTesting(nullptr); }
  // Moves virtual time first and then gives the main loop its turns, so that work queued there by
  // a due timer has run before the caller checks the result.
  void advance(std::chrono::milliseconds by) {
    clock->advanceBy(by);
    nextMainTurns();
  }
};

TEST_F(FeedbackTest, AnErrorOnAppearingPlaysItsHapticAndSuccessWinsOverIt) {
  CodeEntryFeedbackState line;
  line.setError(QStringLiteral("A"));
  line.componentComplete();
  EXPECT_EQ(line.errorHaptics(), 1);
  EXPECT_EQ(line.display(), QStringLiteral("error"));
  // The error is still set here; success takes precedence in display() without the error being
  // cleared first.
  line.setSucceeded(true);
  EXPECT_EQ(line.display(), QStringLiteral("success"));
  EXPECT_EQ(line.successHaptics(), 1);
}

TEST_F(FeedbackTest, ASuccessIsReportedOnceAfterNineTenthsUnlessItEndsFirst) {
  CodeEntryFeedbackState line;
  int shown = 0;
  QObject::connect(&line, &CodeEntryFeedbackState::successShown, [&] { ++shown; });
  line.componentComplete();
  line.setSucceeded(true);
  // 899 ms is just short of the 900 ms threshold, and the next 1 ms reaches it exactly, which pins
  // the limit from both sides.
  advance(899ms);
  EXPECT_EQ(shown, 0);
  advance(1ms);
  EXPECT_EQ(shown, 1);
  // The report is a one-shot: success staying true does not repeat it.
  advance(5s);
  EXPECT_EQ(shown, 1);

  // A success that ends at 0.5 s is never reported.
  line.setSucceeded(false);
  EXPECT_EQ(line.display(), QString());
  line.setSucceeded(true);
  advance(500ms);
  line.setSucceeded(false);
  // Time passes well beyond the 900 ms mark of the second success, so a timer left running would
  // raise the count to 2.
  advance(2s);
  EXPECT_EQ(shown, 1);
  // The haptic belongs to the start of a success, not to its report, so the success cut short at
  // 500 ms counts too.
  EXPECT_EQ(line.successHaptics(), 2);
}

TEST_F(FeedbackTest, HidingTheLineForgetsItsSuccessAndShowingItAgainIsANewAppearance) {
  CodeEntryFeedbackState line;
  int shown = 0;
  QObject::connect(&line, &CodeEntryFeedbackState::successShown, [&] { ++shown; });
  line.setPresented(false);
  line.setError(QStringLiteral("A"));
  line.componentComplete();
  EXPECT_EQ(line.errorHaptics(), 0);  // made hidden: nothing has appeared yet
  line.setPresented(true);
  EXPECT_EQ(line.errorHaptics(), 1);
  line.setSucceeded(true);
  advance(500ms);
  line.setPresented(false);  // gone before the 0.9 s: never reported
  // Hiding drops the shown success at once, even though setSucceeded(false) was never called.
  EXPECT_FALSE(line.showsSuccess());
  advance(2s);
  EXPECT_EQ(shown, 0);
  line.setPresented(true);  // back with the success still true: a new period
  EXPECT_EQ(line.successHaptics(), 2);
  advance(900ms);
  EXPECT_EQ(shown, 1);
}

TEST(MailChooser, TheWebAddressAndLabelAreSettingsWithOurDefaults) {
  // The process id keeps test processes running at the same time out of each other's directory;
  // the removal below clears leftovers from an earlier run with the same id.
  const auto dir = std::filesystem::temp_directory_path() / ("gmail-web-settings-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto store = platform::SettingsStore::openFile(dir / "suite.json");
  EXPECT_EQ(GmailWebSettings::load(*store), (GmailWebSettings{"https://mail.google.com", "mail.google.com"}));
  store->putString("gmail_web_address", "https://mail.example.test/u/0");
  // Each key falls back on its own: the stored address is used while the label, having the wrong
  // type, keeps its default.
  store->putInt("gmail_web_label", 3);  // not a text: the default label stays
  EXPECT_EQ(GmailWebSettings::load(*store), (GmailWebSettings{"https://mail.example.test/u/0", "mail.google.com"}));
  std::filesystem::remove_all(dir);
}

TEST(MailChooser, WithoutAHandlerTheWebChoiceOpensAtOnce) {
  auto workspace = std::make_shared<platform::FakeWorkspace>();
  // Handlers are keyed by URL scheme. The web choice needs one for https, while a mailto handler
  // is what would add a second choice.
  workspace->handlers["https"] = {"org.example.Browser.desktop", "Browser"};
  OpenEmailButtonModel button(workspace, GmailWebSettings{});
  button.refresh();
  ASSERT_EQ(button.clientList().size(), 1u);
  button.press();
  EXPECT_FALSE(button.isChoosingClient());
  EXPECT_EQ(workspace->opened, std::vector<std::string>{"https://mail.google.com"});
  EXPECT_FALSE(button.showLaunchError());
  EXPECT_FALSE(button.isOpening());
}

TEST(MailChooser, AHandlerAddsTheDefaultAppWhichIsLaunchedWithoutAnAddress) {
  auto workspace = std::make_shared<platform::FakeWorkspace>();
  workspace->handlers["https"] = {"org.example.Browser.desktop", "Browser"};
  workspace->handlers["mailto"] = {"org.example.Mail.desktop", "Mail"};
  OpenEmailButtonModel button(workspace, GmailWebSettings{});
  // With two choices a press only opens the chooser; nothing is opened or launched until one of
  // them is picked.
  button.press();
  EXPECT_TRUE(button.isChoosingClient());
  const auto& clients = button.clients();
  ASSERT_EQ(clients.size(), 2);
  const auto* web = clients[0];
  auto* mail = clients[1];
  EXPECT_EQ(web->label(), QStringLiteral("mail.google.com"));
  EXPECT_EQ(mail->label(), QStringLiteral("Default mail app"));
  EXPECT_TRUE(workspace->opened.empty());
  mail->open();
  EXPECT_FALSE(button.isChoosingClient());
  // The app is started by its desktop id, and the empty opened list shows that no mailto address
  // was passed along.
  EXPECT_EQ(workspace->launched, std::vector<std::string>{"org.example.Mail.desktop"});
  EXPECT_TRUE(workspace->opened.empty());
}

TEST(MailChooser, AFailureShowsTheAlertAndLeavesTheButtonUsable) {
  auto workspace = std::make_shared<platform::FakeWorkspace>();  // nothing opens https
  OpenEmailButtonModel button(workspace, GmailWebSettings{"https://mail.example.test", "mail.example.test"});
  button.press();
  EXPECT_TRUE(button.showLaunchError());
  // The opening state has to end on failure as well, as the second press below must be able to
  // start a new attempt.
  EXPECT_FALSE(button.isOpening());
  button.setShowLaunchError(false);
  // The handler is added after the button was built and already failed once, so the next press
  // must try the workspace afresh.
  workspace->handlers["https"] = {"b.desktop", "B"};
  button.press();
  EXPECT_FALSE(button.showLaunchError());
  EXPECT_EQ(workspace->opened, std::vector<std::string>{"https://mail.example.test"});
}

}  // namespace
}  // namespace vorla::app::code_entry_and_mail_test
