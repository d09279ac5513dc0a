/*
 * Checks how DesktopAppearance derives a colour scheme and reduced motion from fake desktop
 * settings and the application palette, and how followDesktopAppearance carries both into QML
 * items. Each test changes a setting or the palette and reads the result straight away, with no
 * wait of its own. The palette and the environment defaults belong to the whole process, so the
 * fixture puts them back after each test.
 */
#include "platform/qt/quick/desktop_environment.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QSignalSpy>

#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/fake_desktop_settings.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::desktop_environment_test {
namespace {

class DesktopAppearanceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QGuiApplication::setPalette(QPalette());
    EnvironmentValues::setDefault(EnvironmentKey::ColorScheme, static_cast<int>(ColorScheme::Light));
    EnvironmentValues::setDefault(EnvironmentKey::ReduceMotion, false);
  }
  uitest::FakeDesktopSettings portal;
};

TEST_F(DesktopAppearanceTest, ThePortalsPreferenceWinsAndNoPreferenceFallsBackToThePalette) {
  QPalette darkPalette;
  darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
  QGuiApplication::setPalette(darkPalette);
  DesktopAppearance appearance(&portal);
  EXPECT_EQ(appearance.colorScheme(), ColorScheme::Dark);  // nothing from the portal yet
  QSignalSpy spy(&appearance, &DesktopAppearance::colorSchemeChanged);

  struct Case {
    QVariant preference;
    ColorScheme expected;
  };
  // The palette stays dark throughout, so Dark is also the answer when the portal gives no usable
  // preference: 0 means none, 7 is out of range and a string has the wrong type.
  for (const Case& c : {Case{2u, ColorScheme::Light}, Case{1u, ColorScheme::Dark}, Case{0u, ColorScheme::Dark},
                        Case{2u, ColorScheme::Light}, Case{7u, ColorScheme::Dark}, Case{QString("dark"), ColorScheme::Dark}}) {
    portal.set("org.freedesktop.appearance", "color-scheme", c.preference);
    EXPECT_EQ(appearance.colorScheme(), c.expected) << c.preference.toString().toStdString();
  }
  // Counted from the initial dark: 2 turns it light, 1 dark, 0 changes nothing, 2 turns it light,
  // 7 dark, and the string changes nothing. Only real changes are signalled.
  EXPECT_EQ(spy.count(), 4);  // light, dark, light, dark

  // Without a preference the palette is followed as it changes.
  QGuiApplication::setPalette(QPalette());
  // The last portal value was the unusable string, so the palette still decides here.
  EXPECT_EQ(appearance.colorScheme(), ColorScheme::Light);
}

TEST_F(DesktopAppearanceTest, AnimationsOffMeansReduceMotionAndNoSettingsMeansMotionOn) {
  // A null settings object is accepted: motion stays on and the scheme comes from the palette.
  DesktopAppearance withoutDesktop(nullptr);
  EXPECT_FALSE(withoutDesktop.reduceMotion());
  EXPECT_EQ(withoutDesktop.colorScheme(), ColorScheme::Light);

  portal.setAnimationsEnabled(false);  // before anyone watches: reported when watched
  DesktopAppearance appearance(&portal);
  EXPECT_TRUE(appearance.reduceMotion());
  portal.setAnimationsEnabled(true);
  EXPECT_FALSE(appearance.reduceMotion());
  // Converted to a boolean, this string would read as false and switch reduced motion on; the
  // expectation shows that it is ignored instead.
  portal.set("org.gnome.desktop.interface", "enable-animations", QString("false"));  // not a boolean
  EXPECT_FALSE(appearance.reduceMotion());
}

TEST_F(DesktopAppearanceTest, ThePortalTurningDarkRedrawsItemsThatHaveNoSchemeOfTheirOwn) {
  DesktopAppearance appearance(&portal);
  // Needed before the view reads anything: it links the appearance to the environment that the
  // items below resolve against.
  followDesktopAppearance(appearance);
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
Item {
  width: 20; height: 20
  Rectangle { objectName: "follows"; color: Environment.colorScheme === Environment.Dark ? "#2C2C2E" : "white"
              property bool still: Environment.reduceMotion }
  Rectangle { objectName: "fixed"; Environment.colorScheme: Environment.Light
              color: Environment.colorScheme === Environment.Dark ? "#2C2C2E" : "white" }
}
)")) << view.errors().toStdString();
  QQuickItem* follows = uitest::findItem(view.root(), "follows");
  EXPECT_EQ(follows->property("color").value<QColor>(), QColor("white"));
  portal.setColorSchemePreference(1);
  portal.setAnimationsEnabled(false);
  EXPECT_EQ(follows->property("color").value<QColor>(), QColor("#2C2C2E"));
  EXPECT_TRUE(follows->property("still").toBool());
  // This item has its own Light value, which shields it from the change that turned its sibling
  // dark.
  EXPECT_EQ(uitest::findItem(view.root(), "fixed")->property("color").value<QColor>(), QColor("white"));
}

}  // namespace
}  // namespace platform::desktop_environment_test
