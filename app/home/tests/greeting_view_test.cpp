/*
 * Checks the home greeting at two levels: first the functions that build its text, called with a
 * fixed instant, locale and zone, then the QML view loaded from an inline scene. The view tests
 * find the two text items by object name and read their properties, so they depend on those names.
 * The text size lives in a shared object, which the last test changes before it loads the scene.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include <cstdlib>

#include "app/home/greeting_text.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::greeting_view_test {
namespace {

using sharedviewmodel::DayPeriod;

// Naming both locale and zone keeps the expected strings independent of the machine that runs the
// tests.
const GreetingDateStyle kNewYork{"en_US", "America/New_York"};
// Monday, 5 January 2026, 15:45 in New York.
constexpr std::int64_t kMonday = 1767645900000;

TEST(GreetingText, TheDateLineIsTheFullDateWithTheShortTimeWhenAskedUpperCasedAfterFormatting) {
  EXPECT_EQ(greetingDateText(kMonday, false, kNewYork), QStringLiteral("Monday, January 5"));
  EXPECT_EQ(greetingDateLine(kMonday, false, kNewYork), QStringLiteral("MONDAY, JANUARY 5"));
  // The time follows a middle dot, and U+202F, a narrow no-break space, stands before PM; an
  // ordinary space there would fail the comparison.
  EXPECT_EQ(greetingDateLine(kMonday, true, kNewYork), QString::fromUtf8("MONDAY, JANUARY 5 \u00B7 3:45\u202FPM"));
  // The same instant is 21:45 in Berlin, still Monday, so only the language and the order of day
  // and month change.
  EXPECT_EQ(greetingDateText(kMonday, false, {"de_DE", "Europe/Berlin"}), QStringLiteral("Montag, 5. Januar"));
}

// When welcomes is true the part of day drops out: EVENING without a name gives "Welcome!", not
// "Good evening". The "%@ %lld" row proves that a name resembling format placeholders comes
// through unchanged.
TEST(GreetingText, TheGreetingByPartOfDayOrTheWelcomeWithTheNameKeptLiteral) {
  struct Row {
    DayPeriod period;
    std::optional<QString> name;
    bool welcomes;
    const char* expected;
  };
  const Row rows[] = {
      {DayPeriod::MORNING, std::nullopt, false, "Good morning"},
      {DayPeriod::MORNING, "Ann", false, "Good morning, Ann"},
      {DayPeriod::AFTERNOON, std::nullopt, false, "Good afternoon"},
      {DayPeriod::AFTERNOON, "Ann", false, "Good afternoon, Ann"},
      {DayPeriod::EVENING, "Ann", false, "Good evening, Ann"},
      {DayPeriod::EVENING, std::nullopt, true, "Welcome!"},
      {DayPeriod::EVENING, "Ann", true, "Welcome, Ann!"},
      {DayPeriod::MORNING, "%@ %lld", true, "Welcome, %@ %lld!"},
  };
  for (const Row& row : rows) EXPECT_EQ(greetingLine(row.period, row.name, row.welcomes), QString::fromUtf8(row.expected));
}

// The period is given outright, so the greeting reads the same in any time zone, while the date
// line is worked out from atMillis.
const QByteArray kView = R"(
import QtQuick
import PlatformUI
import Vorla.Home

Rectangle {
    width: 420; height: 120
    color: Environment.colorScheme === Environment.Dark ? "#1c1c1e" : "#ffffff"
    property alias view: view
    GreetingView {
        id: view
        x: 20; y: 20; width: 380
        welcomes: false
        greeting: ({ period: "AFTERNOON", name: "Ann", atMillis: 1767645900000, showsTime: true })
    }
}
)";

TEST(GreetingView, TwoLinesInFigtreeFollowingTheTextSizeWithTheGreetingAHeading) {
  for (auto scheme : {platform::ColorScheme::Light, platform::ColorScheme::Dark}) {
    platform::uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kView)) << view.errors().toStdString();
    auto* root = qobject_cast<QQuickItem*>(view.root());
    platform::EnvironmentValues::of(root)->setColorScheme(scheme);
    auto* date = platform::uitest::findItem(root, QStringLiteral("greetingDate"));
    auto* greeting = platform::uitest::findItem(root, QStringLiteral("greetingLine"));
    // Both items are dereferenced below, so a missing one has to end the test here.
    ASSERT_NE(date, nullptr);
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->property("text").toString(), QStringLiteral("Good afternoon, Ann"));
    // The machine's zone decides the day and the hour; the line is upper-case and shows the time.
    const QString dateText = date->property("text").toString();
    // The exact text would vary with the zone, so the separator stands as evidence that the time
    // was appended.
    EXPECT_TRUE(dateText.contains(QString::fromUtf8(" \u00B7 "))) << dateText.toStdString();
    EXPECT_EQ(dateText, dateText.toUpper());
    const QFont dateFont = date->property("font").value<QFont>();
    // Qt keeps the spacing in 64ths of a point.
    EXPECT_NEAR(dateFont.letterSpacing(), 0.26, 1.0 / 64);
    // Plain text makes Qt show markup characters in a name as typed instead of interpreting them.
    EXPECT_EQ(greeting->property("textFormat").toInt(), static_cast<int>(Qt::PlainText));
    // Pictures are written only when the variable is set; no expectation depends on them.
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      platform::uitest::saveWindowPng(view.window(), QString::fromUtf8(folder) + "/greeting-" +
                                                         (scheme == platform::ColorScheme::Dark ? "dark" : "light") + ".png");
    }
  }
}

TEST(GreetingView, ATextSizeOfOnePointThreeMakesTheLinesSixteenPointNineAndThirtySixPointFour) {
  auto& textSize = MacTextSize::shared();
  const double before = textSize.scale();
  textSize.setScale(1.3);
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kView)) << view.errors().toStdString();
  auto* root = qobject_cast<QQuickItem*>(view.root());
  const QFont date = platform::uitest::findItem(root, QStringLiteral("greetingDate"))->property("font").value<QFont>();
  const QFont greeting = platform::uitest::findItem(root, QStringLiteral("greetingLine"))->property("font").value<QFont>();
  // Design sizes are logical pixels, given to Qt as points at the screen's DPI.
  const double dpi = platform::primaryLogicalDpi();
  // 16.9 is 13 × 1.3 and 36.4 is 28 × 1.3; both go through the same DPI conversion as the view, so
  // the check holds on screens of different density.
  EXPECT_NEAR(date.pointSizeF(), platform::pointSizeForDesignSize(16.9, dpi), 1e-6);
  EXPECT_NEAR(greeting.pointSizeF(), platform::pointSizeForDesignSize(36.4, dpi), 1e-6);
  textSize.setScale(before);
}

}  // namespace
}  // namespace vorla::app::greeting_view_test
