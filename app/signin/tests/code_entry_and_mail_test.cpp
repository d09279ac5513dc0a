// The pieces under the digits (completion check, shake counter, feedback line) on a virtual
// clock, and the mail-app chooser over a fake workspace.
#include <gtest/gtest.h>

#include <chrono>

#include "app/signin/code_entry.hpp"
#include "app/signin/email_client.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/workspace/workspace.hpp"

namespace vorla::app {
namespace {

using namespace std::chrono_literals;
using platform::uitest::nextMainTurns;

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
  for (const auto& c : cases) EXPECT_EQ(completedPin(c.code, c.disabled), c.pin) << c.code;
}

TEST(ErrorShakeCounter, ShakesOnlyForANewPresentMessageAfterAppearing) {
  ErrorShakeCounter counter;
  counter.setError(QStringLiteral("A"));  // there before it came on screen
  counter.componentComplete();
  EXPECT_EQ(counter.shakes(), 0);
  counter.setError(QVariant());
  const QVariant sequence[] = {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QVariant()};
  const int expected[] = {1, 1, 2, 2};
  for (int i = 0; i < 4; ++i) {
    counter.setError(sequence[i]);
    EXPECT_EQ(counter.shakes(), expected[i]) << i;
  }
}

class FeedbackTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  void SetUp() override { CodeEntryFeedbackState::setClockForTesting(clock); }
  void TearDown() override { CodeEntryFeedbackState::setClockForTesting(nullptr); }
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
  advance(899ms);
  EXPECT_EQ(shown, 0);
  advance(1ms);
  EXPECT_EQ(shown, 1);
  advance(5s);
  EXPECT_EQ(shown, 1);

  // A success that ends at 0.5 s is never reported.
  line.setSucceeded(false);
  EXPECT_EQ(line.display(), QString());
  line.setSucceeded(true);
  advance(500ms);
  line.setSucceeded(false);
  advance(2s);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(line.successHaptics(), 2);
}

TEST(MailChooser, WithoutAHandlerTheWebChoiceOpensAtOnce) {
  auto workspace = std::make_shared<platform::FakeWorkspace>();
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
  button.press();
  EXPECT_TRUE(button.isChoosingClient());
  const auto clients = button.clients();
  ASSERT_EQ(clients.size(), 2);
  EXPECT_EQ(clients[0].toMap()["label"].toString(), QStringLiteral("mail.google.com"));
  EXPECT_EQ(clients[1].toMap()["label"].toString(), QStringLiteral("Default mail app"));
  EXPECT_TRUE(workspace->opened.empty());
  button.open(QStringLiteral("defaultMail"));
  EXPECT_FALSE(button.isChoosingClient());
  EXPECT_EQ(workspace->launched, std::vector<std::string>{"org.example.Mail.desktop"});
  EXPECT_TRUE(workspace->opened.empty());
}

TEST(MailChooser, AFailureShowsTheAlertAndLeavesTheButtonUsable) {
  auto workspace = std::make_shared<platform::FakeWorkspace>();  // nothing opens https
  OpenEmailButtonModel button(workspace, GmailWebSettings{"https://mail.example.test", "mail.example.test"});
  button.press();
  EXPECT_TRUE(button.showLaunchError());
  EXPECT_FALSE(button.isOpening());
  button.setShowLaunchError(false);
  workspace->handlers["https"] = {"b.desktop", "B"};
  button.press();
  EXPECT_FALSE(button.showLaunchError());
  EXPECT_EQ(workspace->opened, std::vector<std::string>{"https://mail.example.test"});
}

}  // namespace
}  // namespace vorla::app
