// The updater's pending update, its pill title and the one action: install a ready update,
// otherwise check; without an update framework nothing happens.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/shell/mac_updater.hpp"

namespace vorla::app {
namespace {

TEST(MacUpdater, PillTitles) {
  EXPECT_EQ(pillTitle(MacPendingUpdate::ready), QString::fromUtf8("Relaunch to update"));
  EXPECT_EQ(pillTitle(MacPendingUpdate::found), QString::fromUtf8("Update Vorla"));
}

TEST(MacUpdater, WithoutAFrameworkKnowsNoUpdateAndDoesNothing) {
  MacUpdater updater{nullptr};
  EXPECT_EQ(updater.pendingUpdate(), std::nullopt);
  EXPECT_EQ(updater.pendingUpdateName(), "none");
  EXPECT_EQ(updater.currentPillTitle(), "");
  EXPECT_FALSE(updater.canCheckForUpdates());
  updater.checkForUpdatesOrRelaunch();
  updater.setPendingUpdate(MacPendingUpdate::ready);
  updater.checkForUpdatesOrRelaunch();  // no install action held
}

TEST(MacUpdater, ReadyInstallsOtherwiseItChecks) {
  MacUpdater updater{nullptr};
  int installs = 0;
  int checks = 0;
  QSignalSpy changes(&updater, &MacUpdater::pendingUpdateChanged);
  updater.setInstallAction([&] { ++installs; });
  updater.setCheck([&] { ++checks; });
  EXPECT_TRUE(updater.canCheckForUpdates());

  updater.checkForUpdatesOrRelaunch();  // none
  updater.setPendingUpdate(MacPendingUpdate::found);
  EXPECT_EQ(updater.currentPillTitle(), "Update Vorla");
  updater.checkForUpdatesOrRelaunch();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(installs, 0);

  updater.setPendingUpdate(MacPendingUpdate::ready);
  updater.setPendingUpdate(MacPendingUpdate::ready);
  EXPECT_EQ(updater.pendingUpdateName(), "ready");
  updater.checkForUpdatesOrRelaunch();
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(changes.count(), 2);
}

}  // namespace
}  // namespace vorla::app
