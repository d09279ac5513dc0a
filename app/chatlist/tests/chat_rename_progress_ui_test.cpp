// One rename alert's Save, over what a person can do while the rename is on its way: wait for it,
// cancel the alert, or open it again; and the rename stored or refused (the service did not
// answer within its time limit), its end heard from the view model's thread.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/chatlist/chat_rename_progress.hpp"
#include "app/chatlist/chat_renames_saving.hpp"
#include "app/shell/mac_announcements.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::chat_rename_progress_test {
namespace {

namespace ui = platform::uitest;

std::optional<std::string> shownToast() {
  const auto notice = model::ToastManager::shared().toastState().value();
  if (!notice) return std::nullopt;
  return notice->content().message;
}

TEST(ChatRenameProgress, TheAlertSavesUntilTheRenameEndsAndARefusalShowsWhereThePersonIs) {
  const QString refused = QString::fromUtf8("Couldn\u2019t rename this chat. Try again.");
  enum class Meanwhile { waits, cancels, savesAgain };
  struct Row {
    const char* what;
    Meanwhile meanwhile;
    bool stored;
    bool closes;
    QString failure;
    std::optional<std::string> toast;
  };
  const Row rows[] = {
      {"stored while the alert waits", Meanwhile::waits, true, true, "", std::nullopt},
      {"refused while the alert waits", Meanwhile::waits, false, false, refused, std::nullopt},
      {"stored after Cancel", Meanwhile::cancels, true, false, "", std::nullopt},
      {"refused after Cancel", Meanwhile::cancels, false, false, "", refused.toStdString()},
      {"the first Save refused after a second one began", Meanwhile::savesAgain, false, false, "", refused.toStdString()},
  };
  QStringList spoken;
  MacAnnouncements::setPosterForTesting([&spoken](MacAnnouncementAlert& alert) { spoken << alert.text(); });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    spoken.clear();
    model::ToastManager::shared().dismissToast();
    ChatRenameProgress progress;
    int closes = 0;
    const auto done = progress.begin([&] { ++closes; });
    EXPECT_TRUE(progress.isSaving());
    if (row.meanwhile == Meanwhile::cancels) progress.reset();
    if (row.meanwhile == Meanwhile::savesAgain) {
      progress.reset();
      (void)progress.begin([&] { ++closes; });
    }
    QSignalSpy changes(&progress, &ChatRenameProgress::changed);
    std::thread([done, stored = row.stored] { done(stored); }).join();
    ui::nextMainTurns();
    EXPECT_EQ(progress.isSaving(), row.meanwhile == Meanwhile::savesAgain);
    EXPECT_EQ(closes, row.closes ? 1 : 0);
    EXPECT_EQ(progress.failure(), row.failure);
    EXPECT_EQ(shownToast(), row.toast);
    // A refusal the alert shows is said too (a toast speaks for itself).
    EXPECT_EQ(spoken, row.failure.isEmpty() ? QStringList{} : QStringList{row.failure});
    // Nothing told the alert of an end that was not its own.
    if (row.meanwhile != Meanwhile::waits) { EXPECT_EQ(changes.count(), 0); }
  }
  MacAnnouncements::setPosterForTesting({});
  model::ToastManager::shared().dismissToast();
}

TEST(ChatRenameProgress, AnotherTryAfterARefusalClearsItAndAnEndAfterTheAlertWentIsAToast) {
  model::ToastManager::shared().dismissToast();
  std::optional<ChatRenameProgress::Done> done;
  {
    ChatRenameProgress progress;
    progress.begin([] {})(false);
    ui::nextMainTurns();
    ASSERT_FALSE(progress.failure().isEmpty());
    done = progress.begin([] {});
    EXPECT_TRUE(progress.isSaving());
    EXPECT_TRUE(progress.failure().isEmpty());
  }
  // The alert's owner is gone (its window closed) before the refusal came.
  (*done)(false);
  ui::nextMainTurns();
  EXPECT_EQ(shownToast(), std::optional<std::string>("Couldn\u2019t rename this chat. Try again."));
  model::ToastManager::shared().dismissToast();
}

// A rename whose alert was closed before it ended, its owner opening the alert again where it
// can: the chat's title reads the new name as saving until the end, whatever it is, and a reader
// hears "Saving…" as the alert closes; a refusal
// opens the alert again over the name as typed and says so there (its opening says it), or,
// where it cannot (the chat no longer shown there, the alert up for something else), a toast.
TEST(ChatRenameProgress, AClosedAlertsRenameShowsAsSavingAndARefusalOpensItAgainWhereItCan) {
  const QString refused = QString::fromUtf8("Couldn\u2019t rename this chat. Try again.");
  enum class There { reopens, cannot, alertUp };
  struct Row {
    const char* what;
    There there;
    bool stored;
    bool reopened;
    QString failure;
    std::optional<std::string> toast;
  };
  const Row rows[] = {
      {"stored", There::reopens, true, false, "", std::nullopt},
      {"refused, the alert opened again", There::reopens, false, true, refused, std::nullopt},
      {"refused, the chat no longer shown there", There::cannot, false, false, "", refused.toStdString()},
      {"refused while the alert is up for another chat", There::alertUp, false, false, "", refused.toStdString()},
  };
  QStringList spoken;
  MacAnnouncements::setPosterForTesting([&spoken](MacAnnouncementAlert& alert) { spoken << alert.text(); });
  auto& saving = ChatRenamesSaving::shared();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    spoken.clear();
    model::ToastManager::shared().dismissToast();
    ChatRenameProgress progress;
    progress.setShown(true);
    QStringList reopenedOver;
    const auto done = progress.begin([] {}, "c1", "  Lisbon ", [&](const QString& chatId, const QString& typed) {
      if (row.there == There::cannot) return false;
      reopenedOver << chatId + ":" + typed;
      progress.setShown(true);
      return true;
    });
    EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon"));
    progress.setShown(false);
    if (row.there == There::alertUp) progress.setShown(true);
    EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon")) << "closing the alert ended the saving";
    std::thread([done, stored = row.stored] { done(stored); }).join();
    ui::nextMainTurns();
    EXPECT_FALSE(saving.isSaving("c1")) << "still saving after the end";
    // Stored, the name stands until the list shows it.
    EXPECT_EQ(saving.nameOf("c1"), row.stored ? QStringLiteral("Lisbon") : QString());
    saving.listed("c1", "Lisbon");
    EXPECT_TRUE(saving.names().isEmpty());
    EXPECT_EQ(reopenedOver, row.reopened ? QStringList{"c1:  Lisbon "} : QStringList{});
    EXPECT_FALSE(progress.isSaving());
    EXPECT_EQ(progress.failure(), row.failure);
    EXPECT_EQ(shownToast(), row.toast);
    // Told as the alert closed on its way; a refusal is said by the alert as it opens, not beside it.
    EXPECT_EQ(spoken, QStringList{QString::fromUtf8("Saving\u2026")});
  }
  MacAnnouncements::setPosterForTesting({});
  model::ToastManager::shared().dismissToast();
}

TEST(ChatRenameProgress, AChatsLaterRenameKeepsItsNameAsSavingPastTheEarliersEnd) {
  auto& saving = ChatRenamesSaving::shared();
  ChatRenameProgress first;
  ChatRenameProgress second;
  const auto firstDone = first.begin([] {}, "c1", "Lisbon");
  const auto secondDone = second.begin([] {}, "c1", "Porto");
  EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Porto"));
  firstDone(true);
  ui::nextMainTurns();
  EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Porto"));
  secondDone(false);
  ui::nextMainTurns();
  EXPECT_EQ(saving.nameOf("c1"), QString());
  model::ToastManager::shared().dismissToast();
}

// Of a rename stored, whichever reaches the window first, the service's answer or the chat list
// with the new title: every place reads the new name from Save on, never the old one, and once
// the list shows it, the chat's own title; a list that never does is not waited for past the hold.
TEST(ChatRenameProgress, AStoredNameStandsUntilTheListShowsItWhicheverComesFirst) {
  enum class Order { answerFirst, listFirst, staleListBetween, listNever, refused };
  struct Row {
    const char* what;
    Order order;
  };
  const Row rows[] = {
      {"the answer first, the list later", Order::answerFirst},
      {"the list first, the answer later", Order::listFirst},
      {"a list with the old title between the answer and the new one", Order::staleListBetween},
      {"a list that never shows it", Order::listNever},
      {"refused", Order::refused},
  };
  auto& saving = ChatRenamesSaving::shared();
  auto clock = std::make_shared<platform::VirtualClock>();
  saving.setClockForTesting(clock);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ChatRenameProgress progress;
    const auto done = progress.begin([] {}, "c1", "Lisbon");
    saving.listed("c1", "Trip");
    EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon"));
    EXPECT_TRUE(saving.isSaving("c1"));
    if (row.order == Order::listFirst) saving.listed("c1", "Lisbon");
    EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon")) << "a list during the saving dropped its name";
    done(row.order != Order::refused);
    ui::nextMainTurns();
    EXPECT_FALSE(saving.isSaving("c1"));
    switch (row.order) {
      case Order::answerFirst:
      case Order::staleListBetween:
        EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon")) << "the old title shows until the list catches up";
        if (row.order == Order::staleListBetween) {
          saving.listed("c1", "Trip");
          EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon")) << "a list not yet showing it dropped it";
        }
        saving.listed("c1", "Lisbon");
        break;
      case Order::listNever:
        EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon"));
        clock->advanceBy(ChatRenamesSaving::kStoredHold - std::chrono::milliseconds(1));
        ui::nextMainTurns();
        EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon")) << "dropped before the hold";
        clock->advanceBy(std::chrono::milliseconds(1));
        ui::nextMainTurns();
        break;
      case Order::listFirst:
      case Order::refused:
        break;
    }
    EXPECT_EQ(saving.nameOf("c1"), QString());
    EXPECT_TRUE(saving.names().isEmpty());
    EXPECT_TRUE(saving.saving().isEmpty());
    EXPECT_EQ(clock->pendingTimers(), 0u);
  }
  saving.setClockForTesting(nullptr);
  model::ToastManager::shared().dismissToast();
}

// A chat's screen (the card's, the quick chat's) whose own state shows the new name later than
// the list: the stored name stands until each screen showing the chat shows it too, so a heading
// never reads the old title on the way; a screen on another chat, or gone, holds nothing.
TEST(ChatRenameProgress, AStoredNameStandsUntilEveryScreenShowingTheChatShowsIt) {
  enum class Then { showsIt, showsAnotherChat, goes };
  struct Row {
    const char* what;
    Then then;
  };
  const Row rows[] = {
      {"the screen's state with the new name after the list's", Then::showsIt},
      {"the screen going on to another chat", Then::showsAnotherChat},
      {"the screen closed", Then::goes},
  };
  auto& saving = ChatRenamesSaving::shared();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto screen = std::make_unique<QObject>();
    QObject otherScreen;
    saving.shownByScreen(screen.get(), "c1", "Trip");
    saving.shownByScreen(&otherScreen, "c2", "Budget");
    ChatRenameProgress progress;
    const auto done = progress.begin([] {}, "c1", "Lisbon");
    done(true);
    ui::nextMainTurns();
    saving.listed("c1", "Lisbon");
    EXPECT_EQ(saving.nameOf("c1"), QStringLiteral("Lisbon")) << "dropped while a screen still shows the old title";
    switch (row.then) {
      case Then::showsIt:
        saving.shownByScreen(screen.get(), "c1", "Lisbon");
        break;
      case Then::showsAnotherChat:
        saving.shownByScreen(screen.get(), "c3", "Garden");
        break;
      case Then::goes:
        screen.reset();
        break;
    }
    EXPECT_EQ(saving.nameOf("c1"), QString());
    EXPECT_TRUE(saving.names().isEmpty());
    if (screen) saving.shownByScreen(screen.get(), "", "");
    saving.shownByScreen(&otherScreen, "", "");
  }
  model::ToastManager::shared().dismissToast();
}

TEST(ChatRenameProgress, ANameOfWhiteSpaceOnlyIsBlank) {
  EXPECT_TRUE(ChatRenameProgress::isBlank(""));
  EXPECT_TRUE(ChatRenameProgress::isBlank(QString::fromUtf8(" \t\u00a0\u2003\n")));
  EXPECT_FALSE(ChatRenameProgress::isBlank(QString::fromUtf8(" a ")));
}

}  // namespace
}  // namespace vorla::app::chat_rename_progress_test
