/*
 * Loads a QML scene with one item inside a maps chooser and one outside it, then opens addresses
 * from each with openUrlIn. What the user would see is read from the dialog's items, and what
 * would leave the application is read from a recording opener. The opener is installed before the
 * scene loads and the environment's default is cleared after each test. Since the dialog opens and
 * closes over time, the tests wait for its state before they go on.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/links/quick/link_opening.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::maps_chooser_view_test {
namespace {

using platform::uitest::QmlView;

// Accepts every address, so a false answer in these tests cannot come from the desktop side.
class RecordingOpener : public platform::IUrlOpener {
 public:
  bool open(std::string_view url) override {
    opened.emplace_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

struct MapsChooserView : ::testing::Test {
  std::shared_ptr<RecordingOpener> desktop = std::make_shared<RecordingOpener>();
  QmlView view;

  void SetUp() override {
    installLinkOpening(desktop);
    ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Links
Item {
  width: 420; height: 320
  Item { objectName: "outside" }
  MapsChooser {
    objectName: "chooser"
    anchors.fill: parent
    Item { objectName: "inside" }
  }
}
)")) << view.errors().toStdString();
  }
  // Only the environment's reference is cleared; the handler itself lives until the next
  // installation replaces it.
  void TearDown() override { platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant()); }

  // The dialog's items sit in the window's overlay, outside the root item.
  QQuickItem* item(const char* name) { return platform::uitest::findItem(view.window(), QString::fromUtf8(name)); }
  QObject* dialog() { return view.root()->findChild<QObject*>("mapsChooserDialog"); }
  // A dialog that cannot be found counts as not shown, so the tests wait for it to appear before
  // relying on its absence.
  bool dialogShown() { return dialog() && dialog()->property("opened").toBool(); }
};

TEST_F(MapsChooserView, PlaceLinkInsideAsksAndGoogleOpensTheCoordinateSearch) {
  // The q value decodes to "Café <b>& Bar": %C3%A9 is the two-byte "é", and %26 is an ampersand
  // that does not split the query.
  ASSERT_TRUE(openUrlIn(item("inside"), "https://maps.apple.com/?q=Caf%C3%A9%20%3Cb%3E%26%20Bar&ll=37.8,-122.4"));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return dialogShown(); }));
  EXPECT_TRUE(desktop->opened.empty());
  // The title is the place as plain text, markup and all.
  QQuickItem* title = item("mapsChooserTitle");
  EXPECT_EQ(textOf(title), QString::fromUtf8("Café <b>& Bar"));
  EXPECT_EQ(title->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_EQ(textOf(item("mapsApp0")), "Apple Maps");
  EXPECT_EQ(textOf(item("mapsApp1")), "Google Maps");
  EXPECT_EQ(textOf(item("mapsChooserCancel")), "Cancel");
  // A picture is written only when the variable names a folder; the checks do not depend on it.
  if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
    platform::uitest::saveWindowPng(view.window(), QString::fromUtf8(folder) + "/maps_chooser.png");
  }

  platform::uitest::click(item("mapsApp1"));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !dialogShown(); }));
  // Google's address carries the coordinate in place of the name, so "Café" does not appear in it.
  EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://www.google.com/maps/search/?api=1&query=37.8,-122.4"});
}

TEST_F(MapsChooserView, CancelOpensNothingAndTheSameLinkAsksAgain) {
  const QString place = "https://maps.apple.com/?q=Pier%2039";
  ASSERT_TRUE(openUrlIn(item("inside"), place));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return dialogShown(); }));
  platform::uitest::click(item("mapsChooserCancel"));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !dialogShown(); }));
  EXPECT_TRUE(desktop->opened.empty());
  // Cancelling cleared the choice, so the same address starts a new one.
  ASSERT_TRUE(openUrlIn(item("inside"), place));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return dialogShown(); }));
  platform::uitest::click(item("mapsApp0"));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !dialogShown(); }));
  // The single entry comes from the second round. The place was decoded to "Pier 39" and encoded
  // again, which gives back the same address.
  EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://maps.apple.com/?q=Pier%2039"});
}

TEST_F(MapsChooserView, OtherLinksGoToTheSafeActionAround) {
  // Inside the chooser, through the surrounding default; outside it, the default itself.
  EXPECT_TRUE(openUrlIn(item("inside"), "https://example.org/a"));
  // Answered as handled although nothing opens, which is why this address is absent from the list
  // below.
  EXPECT_TRUE(openUrlIn(item("inside"), "file:///x.desktop"));
  EXPECT_TRUE(openUrlIn(item("outside"), "tel:+442079460958"));
  EXPECT_TRUE(openUrlIn(item("outside"), "file:///x.desktop"));
  // No chooser surrounds this item, so even a maps address goes straight to the desktop.
  EXPECT_TRUE(openUrlIn(item("outside"), "https://maps.apple.com/?q=Pier%2039"));
  EXPECT_EQ(desktop->opened, (std::vector<std::string>{"https://example.org/a", "tel:+442079460958",
                                                       "https://maps.apple.com/?q=Pier%2039"}));
  EXPECT_FALSE(dialogShown());
}

}  // namespace
}  // namespace vorla::app::maps_chooser_view_test
