#include "app/shell/mac_announcements.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/testing/ui_testing.hpp"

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
  // Assistive technologies read it as a notification carrying the last text.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&MacAnnouncements::alert());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Notification);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Your family’s own host."));
  // The platform's poster with no screen reader listening speaks nothing and fails nothing.
  MacAnnouncements::announce(QStringLiteral("Stopped"));
  EXPECT_EQ(heard.size(), 3);
}

// What the desktop's accessibility bridge is handed: the notification's new name, then the
// notification shown anew, once per announcement (the bridge drops alert events, so a screen
// reader heard nothing).
// A text an alert presents is left to the alert: announced a turn later only while no presenter
// holds it, which one stops doing by presenting another text, none, or by its end.
TEST(MacAnnouncementsTest, ATextAnAlertPresentsIsNotAnnouncedBesideIt) {
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard.append(alert.text()); });
  const QString failure = QStringLiteral("Message was not sent. Please try again.");
  const QString other = QStringLiteral("Your family’s host is busy. Try again in a moment.");
  auto window = std::make_unique<QObject>();
  auto panel = std::make_unique<QObject>();
  struct Step {
    const char* name;
    std::function<void()> before;
    QStringList said;
  };
  const std::vector<Step> steps = {
      {"presented by one", [&] { MacAnnouncements::setPresented(window.get(), failure); }, {}},
      {"by two, one presenting another", [&] {
         MacAnnouncements::setPresented(panel.get(), failure);
         MacAnnouncements::setPresented(window.get(), other);
       }, {}},
      {"the last presenter gone", [&] { panel.reset(); }, {failure}},
      {"presented anew, then none", [&] {
         MacAnnouncements::setPresented(window.get(), failure);
         MacAnnouncements::setPresented(window.get(), QString());
       }, {failure}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    heard.clear();
    step.before();
    MacAnnouncements::announceUnlessPresented(failure);
    EXPECT_TRUE(heard.isEmpty()) << "spoken at once";
    platform::uitest::nextMainTurns();
    EXPECT_EQ(heard, step.said);
  }
  // Presented just after the line asked, in the same turn: still the alert's alone.
  heard.clear();
  MacAnnouncements::announceUnlessPresented(failure);
  MacAnnouncements::setPresented(window.get(), failure);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(heard.isEmpty());
  window.reset();
  MacAnnouncements::setPosterForTesting(nullptr);
}

TEST(MacAnnouncementsTest, ThePlatformsPosterShowsTheNotificationAnewWithEachText) {
  std::vector<std::pair<QAccessible::Event, QString>> posted;
  std::vector<QAccessible::Role> roles;
  std::vector<QObject*> objects;
  platform::setAccessibleEventObserverForTesting([&](QAccessibleEvent& event) {
    QAccessibleInterface* face = event.accessibleInterface();
    posted.emplace_back(event.type(), face != nullptr ? face->text(QAccessible::Name) : QString());
    roles.push_back(face != nullptr ? face->role() : QAccessible::NoRole);
    objects.push_back(event.object());
  });
  MacAnnouncements::announce(QStringLiteral("Renamed"));
  MacAnnouncements::announce(QStringLiteral("Conversation deleted. Undo with Ctrl+Z."));
  platform::setAccessibleEventObserverForTesting(nullptr);
  // Read after both (as a screen reader reads them), each still says its own text.
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(objects[1])->text(QAccessible::Name), QStringLiteral("Renamed"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(objects[3])->text(QAccessible::Name),
            QStringLiteral("Conversation deleted. Undo with Ctrl+Z."));

  const std::vector<std::pair<QAccessible::Event, QString>> expected{
      {QAccessible::NameChanged, QStringLiteral("Renamed")},
      {QAccessible::ObjectShow, QStringLiteral("Renamed")},
      {QAccessible::NameChanged, QStringLiteral("Conversation deleted. Undo with Ctrl+Z.")},
      {QAccessible::ObjectShow, QStringLiteral("Conversation deleted. Undo with Ctrl+Z.")}};
  EXPECT_EQ(posted, expected);
  EXPECT_EQ(roles, std::vector<QAccessible::Role>(4, QAccessible::Notification));
}


// A text kept until heard, spoken while no screen reader listens yet (the bridge to the
// accessibility bus comes up a moment after the start), is spoken again once one starts
// listening, a main turn later, and once only; a later announcement or a withdrawal drops it, and
// a text not kept is never spoken again.
TEST(MacAnnouncementsTest, ATextKeptUntilHeardIsSpokenAgainOnceAScreenReaderListens) {
  ASSERT_FALSE(QAccessible::isActive()) << "no screen reader listens in this test";
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard.append(alert.text()); });
  const auto listening = [] {
    QAccessible::setActive(true);
    platform::uitest::nextMainTurns();
    QAccessible::setActive(false);
  };
  struct Row {
    const char* what;
    std::function<void()> before;
    QStringList expected;
  };
  const Row rows[] = {
      {"kept, then a reader listens",
       [] { MacAnnouncements::announce(QStringLiteral("Vorla. Private AI for your home."), true); },
       {"Vorla. Private AI for your home.", "Vorla. Private AI for your home."}},
      {"not kept", [] { MacAnnouncements::announce(QStringLiteral("Renamed")); }, {"Renamed"}},
      {"kept, then another announcement",
       [] {
         MacAnnouncements::announce(QStringLiteral("Life is a lot."), true);
         MacAnnouncements::announce(QStringLiteral("Copied"));
       },
       {"Life is a lot.", "Copied"}},
      {"kept, then withdrawn",
       [] {
         MacAnnouncements::announce(QStringLiteral("Life is a lot."), true);
         MacAnnouncements::withdrawUnheard();
       },
       {"Life is a lot."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    heard.clear();
    row.before();
    listening();
    listening();  // once only
    EXPECT_EQ(heard, row.expected);
  }
  MacAnnouncements::setPosterForTesting(nullptr);
}

}  // namespace
}  // namespace vorla::app::mac_announcements_test
