// The host card's rules: the family's own phases that are not the host's (no fix, a forced
// refresh for keys on their way), the phases without a card, and QML's face of them.
#include <gtest/gtest.h>

#include "app/composer/bar/host_card_rules.hpp"

namespace vorla::app {
namespace {

using family::RunnerSettingsPhase;

TEST(HostCardContent, TheFamilysOwnPhasesAndThePhasesWithoutACard) {
  const auto waiting = hostCardContent(RunnerSettingsPhase::FAMILY_WAITING, false, true, false);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->title, "Getting access to your family\u2019s chats");
  EXPECT_EQ(waiting->message, "Your family\u2019s keys are on their way to this device. This can take a minute.");
  EXPECT_FALSE(waiting->actionTitle);
  EXPECT_EQ(waiting->secondaryTitle, "Check again");
  EXPECT_TRUE(waiting->isWorking && waiting->showsProgress);

  const auto held = hostCardContent(RunnerSettingsPhase::FAMILY_HELD, true, true, true);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->title, "Waiting for your family to let you back in");
  EXPECT_FALSE(held->actionTitle || held->secondaryTitle);

  for (auto phase : {RunnerSettingsPhase::LOADING, RunnerSettingsPhase::UNAVAILABLE, RunnerSettingsPhase::READY}) {
    EXPECT_FALSE(hostCardContent(phase, false, false, false));
  }
  HostCardRules rules;
  EXPECT_TRUE(rules.content(QVariant(), false, false, false).isEmpty());
  EXPECT_TRUE(rules.content(QString("NOT_A_PHASE"), false, false, false).isEmpty());
  EXPECT_EQ(rules.content(QString("CONNECT_HOST"), false, false, true).value("message").toString(),
            QString::fromUtf8("That didn’t finish. Try again."));
}

}  // namespace
}  // namespace vorla::app
