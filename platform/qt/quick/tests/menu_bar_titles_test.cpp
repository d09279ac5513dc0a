#include "platform/qt/quick/menu_bar_titles.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>

#include <optional>
#include <string>
#include <vector>

#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::menu_bar_titles_test {
namespace {

using uitest::findItem;

// A menu bar of Qt's own titles (the style's delegate, no Accessible of ours).
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
  width: 400; height: 200
  MenuBar {
    objectName: "bar"
    Menu { title: "File"; MenuItem { text: "New" } }
    Menu { title: "Edit"; MenuItem { text: "Copy" } }
  }
}
)";

struct Listening {
  const char* name;
  bool beforeTheBarIsMade;
};

class MenuBarTitlesTest : public ::testing::TestWithParam<Listening> {};

// Every bar's titles, with a reader listening from before the bar is made and from after: the bar
// holds its titles, each a menu item named by its text, one element; nothing but the bar is read
// as a menu bar (Qt read each title as a menu bar of its own).
TEST_P(MenuBarTitlesTest, EachTitleIsAMenuItemOfItsBar) {
  MenuBarTitles::install();
  std::optional<uitest::ScreenReader> reader;
  if (GetParam().beforeTheBarIsMade) reader.emplace();
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
  if (!reader) reader.emplace();
  QQuickItem* bar = findItem(view.root(), "bar");
  ASSERT_NE(bar, nullptr);
  QAccessibleInterface* barFace = QAccessible::queryAccessibleInterface(bar);
  ASSERT_NE(barFace, nullptr);
  EXPECT_EQ(barFace->role(), QAccessible::MenuBar);
  std::vector<std::string> titles;
  for (int i = 0; i < barFace->childCount(); ++i) {
    QAccessibleInterface* title = barFace->child(i);
    ASSERT_NE(title, nullptr);
    const std::string name = title->text(QAccessible::Name).toStdString();
    SCOPED_TRACE(name);
    EXPECT_EQ(title->role(), QAccessible::MenuItem);
    EXPECT_EQ(title->childCount(), 0);
    EXPECT_EQ(title->parent(), barFace);
    EXPECT_FALSE(title->state().invisible);
    titles.push_back(name);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit"}));
}

INSTANTIATE_TEST_SUITE_P(Readers, MenuBarTitlesTest,
                         ::testing::Values(Listening{"ListeningBeforeTheBarIsMade", true},
                                           Listening{"ListeningOnceItIsMade", false}),
                         [](const ::testing::TestParamInfo<Listening>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::menu_bar_titles_test
