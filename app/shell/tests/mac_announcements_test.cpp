#include "app/shell/mac_announcements.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QStringList>

namespace vorla::app::mac_announcements_test {
namespace {

TEST(MacAnnouncementsTest, EachCallHandsItsTextOnTheAlertItemToThePosterOnce) {
  QStringList heard;
  MacAnnouncementAlert* item = nullptr;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) {
    item = &alert;
    heard.append(alert.text());
  });
  MacAnnouncements::announce(QStringLiteral("Vorla replied"));
  MacAnnouncements::announce(QStringLiteral("Your family’s own host."));
  MacAnnouncements::announce(QStringLiteral("Your family’s own host."));  // nothing is de-duplicated
  MacAnnouncements::setPosterForTesting(nullptr);

  EXPECT_EQ(heard, (QStringList{"Vorla replied", "Your family’s own host.", "Your family’s own host."}));
  EXPECT_EQ(item, &MacAnnouncements::alert());
  EXPECT_EQ(MacAnnouncements::alert().text(), QStringLiteral("Your family’s own host."));
  // Assistive technologies read it as a hidden alert carrying the last text.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&MacAnnouncements::alert());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Your family’s own host."));
  EXPECT_TRUE(accessible->state().invisible);
  // The platform's poster with no screen reader listening speaks nothing and fails nothing.
  MacAnnouncements::announce(QStringLiteral("Stopped"));
  EXPECT_EQ(heard.size(), 3);
}

}  // namespace
}  // namespace vorla::app::mac_announcements_test
