// The icon stacks of a reply's receipts on screen (offscreen): favicons one per host and app
// badges, five at most and the "+" count of the rest.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mascot/chat_quib_environment.hpp"
#include "app/mascot/chat_quib_overlay_state.hpp"
#include "app/reply/quib_reply_qml.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::reply {
namespace {

using namespace std::chrono_literals;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
namespace cb = model::content_block;
using model::QuibAction;

const bool kPrivateSettings = [] {
  char folder[] = "/tmp/vorla-reply-tests-XXXXXX";
  if (mkdtemp(folder) != nullptr) setenv("VORLA_CONFIG_HOME", folder, 1);
  return true;
}();

void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
  if (item == nullptr) return;
  if (item->objectName() == name && item->isVisible()) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, found);
}

std::vector<QQuickItem*> visibleItems(QQuickItem* root, const char* name) {
  std::vector<QQuickItem*> found;
  collect(root, QString::fromLatin1(name), found);
  return found;
}

model::ContentBlock search(std::string id, std::vector<std::string> urls) {
  cb::ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = "web_search";
  use.status = model::ToolUseStatus::COMPLETED;
  model::ToolPresentation presentation;
  presentation.type = "sources";
  presentation.sources.emplace();
  for (auto& url : urls) presentation.sources->push_back({"", std::move(url)});
  use.presentation = std::move(presentation);
  return use;
}

model::ContentBlock weather(std::string id) {
  cb::ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = "get_weather";
  use.status = model::ToolUseStatus::COMPLETED;
  return use;
}

constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Item {
  id: root
  width: 700; height: 600
  property var blocks: []
  property string messageID: "m1"
  property bool reduce: true
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: root.reduce
  ContentBlockView {
    objectName: "view"
    width: root.width
    blocks: root.blocks
    messageID: root.messageID
  }
}
)";

class QuibReplyViews : public ::testing::Test {
 protected:
  void SetUp() override {
    registerChatQuibKeys();
    MacTextSize::shared().setScale(1.0);
    setReplyTimerClockForProcess(clock);
  }
  void TearDown() override {
    platform::EnvironmentValues::setDefault(chatQuibActivityKey(), QVariant());
    setReplyTimerClockForProcess(nullptr);
  }

  void respond(std::optional<ChatQuibActivity> activity) {
    platform::EnvironmentValues::setDefault(chatQuibActivityKey(), activityValue(activity));
    platform::uitest::nextMainTurns();
  }
  QQuickItem* load(const std::vector<model::ContentBlock>& blocks) {
    if (!view.loadText(kHarness)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    root()->setProperty("blocks", blocksValue(blocks));
    platform::uitest::nextMainTurns();
    return root();
  }
  QQuickItem* root() const { return qobject_cast<QQuickItem*>(view.root()); }
  QQuickItem* contentView() const { return findItem(view.root(), "view"); }
  std::vector<QQuickItem*> shown(const char* name) const { return visibleItems(view.window()->contentItem(), name); }
  void snapshot(const char* name) {
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      for (auto [scheme, suffix] : {std::pair{0, "light"}, {1, "dark"}}) {
        platform::EnvironmentValues::of(root())->setColorScheme(static_cast<platform::ColorScheme>(scheme));
        platform::uitest::nextMainTurns();
        platform::uitest::saveWindowPng(view.window(), QString::fromUtf8(folder) + "/" + name + "-" + suffix + ".png");
      }
      platform::EnvironmentValues::of(root())->resetColorScheme();
    }
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  QmlView view;
};

ChatQuibActivity activityOf(const char* message, QuibAction action, const char* id = "a1") {
  return ChatQuibActivity{message, id, action, "Working", std::nullopt, false};
}

constexpr const char* kStacks = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Column {
  width: 400; height: 200
  Environment.theme: AppTheme.theme
  property var sources: []
  property var connectors: []
  SourceFaviconStack { objectName: "sources"; sources: parent.sources }
  ConnectorLogoStack { objectName: "connectors"; connectors: parent.connectors }
}
)";

QVariantList sourcesOf(std::vector<const char*> urls) {
  QVariantList list;
  for (const char* url : urls) list.append(QVariantMap{{"title", ""}, {"url", url}});
  return list;
}

TEST_F(QuibReplyViews, StacksShowFiveIconsAndCountTheRest) {
  ASSERT_TRUE(view.loadText(kStacks)) << view.errors().toStdString();
  auto* stacks = root();
  auto* sources = findItem(stacks, "sources");
  auto* connectors = findItem(stacks, "connectors");
  auto overflow = [](QQuickItem* stack) {
    auto* text = findItem(stack, "stackOverflow");
    return text->isVisible() ? text->property("text").toString() : QString();
  };
  struct Case {
    std::vector<const char*> urls;
    std::size_t icons;
    QString more;
  };
  const std::vector<Case> cases = {
      {{"https://a.org", "https://b.org", "https://c.org", "https://d.org", "https://e.org", "https://f.org",
        "https://g.org"},
       5, "+2"},
      {{"https://a.org/1", "https://a.org/2", "https://a.org/3"}, 1, "+2"},
      {{"https://WWW.Example.com/x", "https://example.com/y"}, 1, "+1"},
      {{"not a url", "https://a.org"}, 1, "+1"},
      {{}, 0, ""},
  };
  for (const auto& c : cases) {
    stacks->setProperty("sources", sourcesOf(c.urls));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(visibleItems(sources, "stackIcon").size(), c.icons) << c.more.toStdString();
    EXPECT_EQ(overflow(sources), c.more);
  }

  QVariantList apps;
  for (int i = 0; i < 6; ++i) {
    apps.append(QVariantMap{{"id", QString::number(i)}, {"name", "App"}, {"iconName", "google-drive"},
                            {"logoUrl", QVariant()}, {"tools", QVariantList()}});
  }
  stacks->setProperty("connectors", apps);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(visibleItems(connectors, "stackIcon").size(), 5u);
  EXPECT_EQ(overflow(connectors), "+1");
  EXPECT_EQ(findItem(connectors, "connectorBadge")->property("iconImage").toString(), "ic_google_drive");
  apps.removeLast();
  stacks->setProperty("connectors", apps);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(overflow(connectors), "");
}

}  // namespace
}  // namespace vorla::app::reply
