/*
 * Exercises the chooser and the default open action without any user interface. Two records tell
 * the routes apart: passedOn holds what the chooser handed to the surrounding action, and the
 * recording opener holds what a pick or the default action sent to the desktop. An address that
 * should be held back must appear in neither.
 */
#include "app/links/maps_chooser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorla::app::maps_chooser_test {
namespace {

class RecordingOpener : public platform::IUrlOpener {
 public:
  bool open(std::string_view url) override {
    opened.emplace_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

// The chooser is declared last because its initializer uses the opener and its lambda writes to
// passedOn, so both must exist first.
struct ChooserFixture : ::testing::Test {
  std::shared_ptr<RecordingOpener> desktop = std::make_shared<RecordingOpener>();
  std::vector<std::string> passedOn;
  MapsChooser chooser{[this](std::string_view url) {
                        passedOn.emplace_back(url);
                        return true;
                      },
                      desktop};
};

TEST_F(ChooserFixture, MapsAddressShowsTheChoiceAndAPickOpensIt) {
  EXPECT_TRUE(chooser.openURL("https://maps.apple.com/?q=Pier%2039&ll=37.8,-122.4"));
  ASSERT_TRUE(chooser.choice());
  EXPECT_EQ(chooser.choice()->query, "Pier 39");
  // Showing the choice opens nothing yet; only a pick does.
  EXPECT_TRUE(desktop->opened.empty());
  chooser.pick(MapsApp::google);
  EXPECT_FALSE(chooser.choice());
  EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://www.google.com/maps/search/?api=1&query=37.8,-122.4"});

  // The action object takes the same path as a direct openURL call, so it sets a new choice for
  // the next pick.
  chooser.action()("https://maps.apple.com/?q=Pier%2039&ll=37.8,-122.4");
  chooser.pick(MapsApp::apple);
  // Apple's address keeps both the name and the coordinate, unlike the Google one above.
  EXPECT_EQ(desktop->opened.back(), "https://maps.apple.com/?q=Pier%2039&ll=37.8,-122.4");

  chooser.openURL("https://maps.apple.com/?q=Cafe");
  chooser.dismiss();
  EXPECT_FALSE(chooser.choice());
  chooser.pick(MapsApp::apple);  // no dialog: nothing opens
  // Still the two earlier picks: neither the dismissed place nor the pick after it added anything.
  EXPECT_EQ(desktop->opened.size(), 2u);
  EXPECT_TRUE(passedOn.empty());
}

TEST_F(ChooserFixture, OtherAddressesPassToTheSurroundingAction) {
  const std::vector<std::string> others{"http://maps.apple.com/?q=x", "https://maps.example.com/?q=x",
                                        "https://maps.apple.com/?q=", "tel:+1555", "mailto:a@b.c",
                                        "https://www.example.org"};
  for (const std::string& url : others) EXPECT_TRUE(chooser.openURL(url));
  // Passed on unchanged and in order, including maps addresses that lack https or a query value.
  EXPECT_EQ(passedOn, others);
  EXPECT_FALSE(chooser.choice());
  EXPECT_TRUE(desktop->opened.empty());
}

TEST(OpenUrlActionTest, OnlySafeSchemesOpen) {
  auto desktop = std::make_shared<RecordingOpener>();
  OpenUrlAction action = safeOpenUrlAction(desktop);
  // The last entry has no colon and therefore no scheme, which is refused like an unlisted one.
  for (const char* url : {"file:///x.desktop", "javascript:alert(1)", "smb://host/share", "x-app:do", "nothing"}) {
    EXPECT_TRUE(action(url)) << url;
  }
  EXPECT_TRUE(desktop->opened.empty());
  for (const char* url : {"https://a.org", "HTTP://a.org", "mailto:a@b.c", "tel:+1555"}) action(url);
  // Four entries means "HTTP" was accepted as well, as the scheme is compared in lower case.
  EXPECT_EQ(desktop->opened.size(), 4u);
}

TEST(OpenUrlActionTest, TheAnswerOfASafeAddressIsTheDesktopsAndAnIgnoredOneStaysHandled) {
  struct RefusingOpener final : platform::IUrlOpener {
    bool open(std::string_view) override { return false; }
  };
  OpenUrlAction refused = safeOpenUrlAction(std::make_shared<RefusingOpener>());
  EXPECT_FALSE(refused("https://a.org"));
  // Without an opener an allowed address is reported as not opened, rather than crashing.
  EXPECT_FALSE(safeOpenUrlAction(nullptr)("https://a.org"));
  // Handled even though this opener refuses everything, because the scheme check answers before
  // the opener is asked.
  EXPECT_TRUE(refused("file:///x.desktop"));
  EXPECT_TRUE(safeOpenUrlAction(std::make_shared<RecordingOpener>())("https://a.org"));
}

}  // namespace
}  // namespace vorla::app::maps_chooser_test
