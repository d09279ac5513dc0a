// One rename alert's Save, over what a person can do while the rename is on its way: wait for it,
// cancel the alert, or open it again; and the rename stored or refused (the service did not
// answer within its time limit), its end heard from the view model's thread.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>
#include <thread>

#include "app/chatlist/chat_rename_progress.hpp"
#include "app/shell/mac_announcements.hpp"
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

TEST(ChatRenameProgress, ANameOfWhiteSpaceOnlyIsBlank) {
  EXPECT_TRUE(ChatRenameProgress::isBlank(""));
  EXPECT_TRUE(ChatRenameProgress::isBlank(QString::fromUtf8(" \t\u00a0\u2003\n")));
  EXPECT_FALSE(ChatRenameProgress::isBlank(QString::fromUtf8(" a ")));
}

}  // namespace
}  // namespace vorla::app::chat_rename_progress_test
