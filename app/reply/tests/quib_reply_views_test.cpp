// A reply's content on screen (offscreen): the segments with their receipt chips and text, the
// trailer of the message the mascot works on (the live row or the writing spot with the reply's
// anchor), the chips' details sheet and focus, the live row's caption and elapsed time on a
// virtual clock, and the icon stacks (five at most and the "+" count of the rest).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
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
#include "app/reply/tests/reply_view_testing.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::reply::quib_reply_views_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::shownItems;
using platform::uitest::waitUntil;
namespace cb = model::content_block;
using model::QuibAction;

// The call matters here, not the value: as the initialiser of a namespace-scope constant it runs
// before main, and so before a fixture or view of this binary exists.
const bool kPrivateSettings = testing::usePrivateSettings("vorla-reply-tests");

// A finished web search whose receipt has sources behind it. The titles are left empty, so what a
// chip says about these sources has to come from the addresses and their number.
model::ContentBlock search(std::string id, std::vector<std::string> urls) {
  cb::ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = "web_search";
  use.status = model::ToolUseStatus::COMPLETED;
  model::ToolPresentation presentation;
  presentation.type = "sources";
  // The list is optional and has to be created before the loop writes through it. Called with no
  // urls, the block carries a list that is present but empty, which is not the same as having
  // none.
  presentation.sources.emplace();
  for (auto& url : urls) presentation.sources->push_back({"", std::move(url)});
  use.presentation = std::move(presentation);
  return use;
}

// Sets no presentation, unlike search(). The details test relies on that: this receipt gets a chip
// but has nothing to open.
model::ContentBlock weather(std::string id) {
  cb::ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = "get_weather";
  use.status = model::ToolUseStatus::COMPLETED;
  return use;
}

// The tests drive this scene by setting root properties by name, so renaming blocks or reduce here
// silently breaks the C++ side. The messageID "m1" decides which activities count as this
// message's own. Motion is reduced by default, so a test that needs a fade or the shimmer has to
// set reduce to false after loading.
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
  // Runs before a test loads the scene, so the keys, the text scale and the clock are in place
  // when the first QML item is created. The scale is pinned to 1.0 because the tests compare sizes
  // in fixed numbers, such as the 56 by 44 writing spot.
  void SetUp() override {
    registerChatQuibKeys();
    MacTextSize::shared().setScale(1.0);
    setReplyTimerClockForProcess(clock);
  }
  // The activity default and the timer clock belong to the process, not to this fixture. Left in
  // place, the activity of one test would show up in the next one's view.
  void TearDown() override {
    platform::EnvironmentValues::setDefault(chatQuibActivityKey(), QVariant());
    setReplyTimerClockForProcess(nullptr);
  }

  // Publishes the activity as the environment's default instead of handing it to the view, so it
  // works before load() as well as after. Passing std::nullopt means that nobody is working. The
  // turns of the main loop let the bindings settle before the caller looks at the items.
  void respond(std::optional<ChatQuibActivity> activity) {
    platform::EnvironmentValues::setDefault(chatQuibActivityKey(), activityValue(activity));
    platform::uitest::nextMainTurns();
  }
  // Returns null after recording the failure, because ADD_FAILURE does not stop the test; callers
  // assert on the result before they go on. The blocks are set after the scene exists, the same
  // way a running reply gets them. Fetch items again after another load(), since the scene is
  // built anew.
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
  // Searches from the window's content item, above the harness root, so that items placed beside
  // the root, as popups are, can be found too.
  QQuickItem* overlayItem(const char* name) const { return findItem(view.window()->contentItem(), name); }
  std::vector<QQuickItem*> shown(const char* name) const { return shownItems(view.window()->contentItem(), name); }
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

  // Declared before the view and therefore destroyed after it, so the fixture's hold on the clock
  // outlasts the items that count on it.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  QmlView view;
};

// Calls that leave out the id share the step "a1"; pass another id to begin a new step. The
// "Working" text is not what the live row shows: for SEARCH the tests expect the caption
// "Searching", which follows from the action.
ChatQuibActivity activityOf(const char* message, QuibAction action, const char* id = "a1") {
  return ChatQuibActivity{message, id, action, "Working", std::nullopt, false};
}

// Both stacks sit in one scene and use the same names for their inner items, "stackIcon" and
// "stackOverflow". Lookups therefore have to start from one stack, not from the root.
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
  // Gives an empty string when the count is hidden, so "no count" can be compared like the other
  // expected texts.
  auto overflow = [](QQuickItem* stack) {
    auto* text = findItem(stack, "stackOverflow");
    return text->isVisible() ? text->property("text").toString() : QString();
  };
  struct Case {
    std::vector<const char*> urls;
    std::size_t icons;
    QString more;
  };
  // The count is the number of sources minus the icons shown, not the number of hosts left over.
  // Seven hosts give 5 icons and 7 - 5 = 2 more; three pages of a.org share one icon and give 3 -
  // 1 = 2. A leading www and letter case do not make another host. An entry that is no address
  // gets no icon but is still counted: 2 - 1 = 1.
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
    EXPECT_EQ(shownItems(sources, "stackIcon").size(), c.icons) << c.more.toStdString();
    EXPECT_EQ(overflow(sources), c.more);
  }

  QVariantList apps;
  // The six apps share a name and an icon and differ in their id, and five icons are still
  // expected. So apps are not merged by their looks the way sources are merged by host, and the
  // count is 6 - 5 = 1.
  for (int i = 0; i < 6; ++i) {
    apps.append(QVariantMap{{"id", QString::number(i)}, {"name", "App"}, {"iconName", "google-drive"},
                            {"logoUrl", QVariant()}, {"tools", QVariantList()}});
  }
  stacks->setProperty("connectors", apps);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(shownItems(connectors, "stackIcon").size(), 5u);
  EXPECT_EQ(overflow(connectors), "+1");
  // The icon name "google-drive" becomes the image "ic_google_drive": a prefix is added and the
  // hyphen turns into an underscore.
  EXPECT_EQ(findItem(connectors, "connectorBadge")->property("iconImage").toString(), "ic_google_drive");
  // Five apps are the edge case: they fill the stack exactly, so the count has to disappear and
  // not read "+0".
  apps.removeLast();
  stacks->setProperty("connectors", apps);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(overflow(connectors), "");
}

// An item without an accessibility interface reports NoRole, so checking that something is not a
// button also passes for an item that is not exposed at all.
QAccessible::Role roleOf(QQuickItem* item) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->role() : QAccessible::NoRole;
}

model::ContentBlock text(std::string body, bool streaming = false) { return cb::Text{std::move(body), streaming}; }

// Carries no presentation, so a chip made from it shows a title such as "Web search" where
// search() leads to favicons.
model::ContentBlock tool(std::string id, std::string name, model::ToolUseStatus status) {
  cb::ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = std::move(name);
  use.status = status;
  return use;
}

// Uses no fixture, so it has to install and remove the process-wide clock itself.
TEST(QuibElapsedTimeTest, ShowsWholeSecondsFromTwoAndRestartsWithEachStep) {
  const QuibReplyRules rules;
  struct Case {
    double seconds;
    const char* shown;
  };
  // Time is cut down to whole seconds, not rounded: 2.99 gives "2s". Below two seconds nothing is
  // shown, a negative time included, and minutes are not split off, so 61.5 gives "61s".
  for (const Case& c : std::vector<Case>{{0, ""}, {1.9, ""}, {2.0, "2s"}, {2.99, "2s"}, {61.5, "61s"}, {-3, ""}}) {
    EXPECT_EQ(rules.elapsedText(c.seconds), c.shown) << c.seconds;
  }

  auto clock = std::make_shared<platform::VirtualClock>();
  // The clock has to be in place before the counter is created, and the inner block destroys the
  // counter before the clock is taken away again.
  setReplyTimerClockForProcess(clock);
  {
    QuibElapsedTime elapsed;
    elapsed.setStepID("a");
    // Moving the clock is not enough, because a tick reaches the counter through the main loop;
    // without the turns the text would still be the old one. The steps add up: 1900 + 100 ms
    // reaches 2 seconds, and another 59500 ms makes 61.5, shown as "61s".
    auto at = [&](std::chrono::milliseconds by) {
      clock->advanceBy(by);
      platform::uitest::nextMainTurns();
      return elapsed.text();
    };
    EXPECT_EQ(at(1900ms), "");
    EXPECT_EQ(at(100ms), "2s");
    EXPECT_EQ(at(59500ms), "61s");
    // A different step clears the text at once, without a tick or a turn of the loop. Counting
    // restarts from this moment, so 1999 ms shows nothing and one more millisecond gives "2s".
    elapsed.setStepID("b");
    EXPECT_EQ(elapsed.text(), "");
    EXPECT_EQ(at(1999ms), "");
    EXPECT_EQ(at(1ms), "2s");
    elapsed.setStepID("b");  // the same step: the time runs on
    EXPECT_EQ(at(1000ms), "3s");
  }
  // A tick already on its way to a destroyed counter does nothing.
  clock->advanceBy(5s);
  platform::uitest::nextMainTurns();
  setReplyTimerClockForProcess(nullptr);
}

TEST_F(QuibReplyViews, TrailerFollowsTheActivityOfThisMessageOnly) {
  auto* content = load({});
  ASSERT_NE(content, nullptr);
  auto* blocks = contentView();
  // The anchor item is present in every state checked here; what changes is its anchorID, which is
  // empty unless this message is being written.
  auto anchorID = [&] { return findItem(blocks, "replyAnchor")->property("anchorID").toString(); };
  EXPECT_TRUE(waitUntil([&] { return blocks->implicitHeight() == 0; }));  // the stack lays out when polished
  EXPECT_TRUE(shown("quibLiveActivity").empty());

  // "m1" is the harness's messageID, so this activity belongs to the view; the same kind of call
  // with "m2" further down has to leave it untouched.
  respond(activityOf("m1", QuibAction::SEARCH));
  ASSERT_EQ(shown("quibLiveActivity").size(), 1u);
  EXPECT_TRUE(shown("quibReceiptChip").empty());
  EXPECT_EQ(shown("liveCaption").front()->property("text").toString(), "Searching");
  EXPECT_EQ(shown("liveLanding").front()->property("anchorID").toString(), "m1:live");
  EXPECT_TRUE(waitUntil([&] { return blocks->implicitHeight() > 72; }));
  EXPECT_EQ(anchorID(), "");

  // An activity of this very message that has neither a live row nor a writing spot, so the height
  // has to fall back to 0.
  respond(activityOf("m1", QuibAction::PREPARING));
  EXPECT_TRUE(shown("quibLiveActivity").empty());
  EXPECT_TRUE(shown("writingLanding").empty());
  EXPECT_TRUE(waitUntil([&] { return blocks->implicitHeight() == 0; }));  // the stack lays out when polished
  // Another message's activity, even writing, changes nothing here.
  respond(activityOf("m2", QuibAction::WRITING));
  EXPECT_TRUE(shown("writingLanding").empty());
  EXPECT_EQ(anchorID(), "");
  EXPECT_TRUE(waitUntil([&] { return blocks->implicitHeight() == 0; }));  // the stack lays out when polished

  respond(activityOf("m1", QuibAction::WRITING));
  ASSERT_EQ(shown("writingLanding").size(), 1u);
  // This pointer is kept while the blocks change below, so the test also relies on the writing
  // spot being moved and not built again when text arrives.
  auto* landing = shown("writingLanding").front();
  EXPECT_EQ(landing->width(), 56);
  EXPECT_EQ(landing->height(), 44);
  EXPECT_EQ(landing->property("anchorID").toString(), "m1:writing");
  EXPECT_TRUE(shown("quibLiveActivity").empty());
  EXPECT_EQ(anchorID(), "m1:reply");

  // The writing spot follows the text; the anchor covers the whole stack.
  root()->setProperty("blocks", blocksValue({text("Hello")}));
  platform::uitest::nextMainTurns();
  // With no blocks the spot sits at the top; y above 0 shows that "Hello" has pushed it down.
  // Waiting is needed because positions change when the layout is polished, not when the property
  // is set.
  EXPECT_TRUE(waitUntil([&] { return landing->y() > 0; }));
  EXPECT_EQ(findItem(blocks, "replyAnchor")->height(), blocks->implicitHeight());
  respond(std::nullopt);
  EXPECT_EQ(anchorID(), "");
  EXPECT_TRUE(shown("writingLanding").empty());
}

// A segment is the run of tools and the text that follows them. "First" ends its own segment
// without tools, so both searches belong to the segment of "Second".
TEST_F(QuibReplyViews, SegmentsShowTheirChipsAboveTheirText) {
  auto* content = load({text("First"), search("t1", {"https://a.org"}), search("t2", {"https://a.org", "https://b.org"}),
                        text("Second", true)});
  ASSERT_NE(content, nullptr);
  auto segmentsShown = shown("segment");
  ASSERT_EQ(segmentsShown.size(), 2u);
  EXPECT_TRUE(shownItems(segmentsShown[0], "quibReceiptChip").empty());
  auto chips = shownItems(segmentsShown[1], "quibReceiptChip");
  ASSERT_EQ(chips.size(), 1u);
  // The two finished searches are folded into one receipt. Their addresses are a.org, then a.org
  // and b.org; the repeated one counts once, which makes 2 sources and not 3.
  EXPECT_EQ(chips[0]->property("title").toString(), "Searched 2 sources");
  auto texts = shown("segmentText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->property("text").toString(), "First");
  EXPECT_FALSE(texts[0]->property("isTypingPreview").toBool());
  EXPECT_EQ(texts[1]->property("text").toString(), "Second");
  EXPECT_TRUE(texts[1]->property("isTypingPreview").toBool());
  // Once the segments are laid out (the trail's flow layout places its chips a polish later).
  auto top = [&](QQuickItem* item) { return item->mapToItem(contentView(), QPointF()).y(); };
  // The tops are compared in the content view's coordinates, since chips and texts have different
  // parents and their own y values could not be set against each other.
  ASSERT_TRUE(waitUntil([&] { return top(texts[0]) < top(chips[0]) && top(chips[0]) < top(texts[1]); }))
      << top(texts[0]) << " " << top(chips[0]) << " " << top(texts[1]);
  // The chip of sources: their favicons, not the title.
  EXPECT_EQ(shownItems(chips[0], "sourceFaviconStack").size(), 1u);
  EXPECT_TRUE(shownItems(chips[0], "chipTitle").empty());

  // Streaming on: a finished search and a finished weather check close no segment; the running
  // tool has no chip.
  root()->setProperty("blocks", blocksValue({tool("t1", "web_search", model::ToolUseStatus::COMPLETED),
                                             tool("w1", "get_weather", model::ToolUseStatus::COMPLETED),
                                             tool("t3", "get_weather", model::ToolUseStatus::IN_PROGRESS)}));
  platform::uitest::nextMainTurns();
  // Fetched again, because the pointers taken before the blocks were replaced may belong to items
  // that are gone.
  chips = shown("quibReceiptChip");
  ASSERT_EQ(chips.size(), 2u);
  // The key strings together the id, the title, the failed flag and the id once more. When the
  // same search fails below, "false" becomes "true" while the rest stays, so the key alone tells
  // the two states apart.
  EXPECT_EQ(chips[0]->property("contentKey").toString(), "t1Web searchfalset1");
  EXPECT_EQ(chips[0]->property("accessibilityValue").toString(), "Completed");
  EXPECT_EQ(shownItems(chips[0], "chipTitle").front()->property("text").toString(), "Web search");
  EXPECT_EQ(chips[1]->property("receiptID").toString(), "w1");
  // Failed: the cross, and still the title.
  root()->setProperty("blocks", blocksValue({tool("t1", "web_search", model::ToolUseStatus::FAILED)}));
  platform::uitest::nextMainTurns();
  ASSERT_EQ(shown("quibReceiptChip").size(), 1u);
  auto* failed = shown("quibReceiptChip").front();
  EXPECT_EQ(failed->property("contentKey").toString(), "t1Web searchtruet1");
  EXPECT_EQ(failed->property("accessibilityValue").toString(), "Failed");
  EXPECT_EQ(failed->property("iconName").toString(), "ic_x");
  chips = shown("quibReceiptChip");
  for (auto* chip : chips) {
    // The limits hold for the chip item itself: at least 32 each way, and at most 260 wide,
    // however long the title.
    EXPECT_GE(chip->height(), 32);
    EXPECT_GE(chip->width(), 32);
    EXPECT_LE(chip->width(), 260);
  }
}

TEST_F(QuibReplyViews, OnlyAChipWithDetailsOpensAndClosingRefocusesIt) {
  auto* content = load({search("t1", {"https://a.org"}), weather("w1"), text("Done")});
  ASSERT_NE(content, nullptr);
  // An item can have active focus only in an active window, so without this the wait for focus at
  // the end would time out.
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  auto chips = shown("quibReceiptChip");
  ASSERT_EQ(chips.size(), 2u);
  // Climbs a fixed number of parents from chip to trail. The name check that follows makes a
  // change in the nesting fail here and not in a puzzling way further down.
  auto* trail = chips[1]->parentItem()->parentItem()->parentItem();
  ASSERT_EQ(trail->objectName(), "quibToolTrail");
  // Looked up as a QObject child, because a Qt Quick popup is not itself an item in the visual
  // tree.
  auto* popup = trail->findChild<QObject*>("receiptDetailsPopup");
  ASSERT_NE(popup, nullptr);

  // The weather receipt has nothing more to show: no button, no hint, clicks do nothing.
  auto* plain = chips[1];
  EXPECT_FALSE(plain->property("hasDetails").toBool());
  EXPECT_EQ(plain->property("accessibilityHint").toString(), "");
  EXPECT_NE(roleOf(plain), QAccessible::Button);
  click(plain);
  platform::uitest::nextMainTurns();
  // Nothing selected may be reported as an invalid value or as a null one; both are accepted.
  EXPECT_FALSE(trail->property("selectedReceipt").isValid() && !trail->property("selectedReceipt").isNull());
  EXPECT_EQ(overlayItem("quibReceiptDetails"), nullptr);

  auto* opening = chips[0];
  EXPECT_EQ(opening->property("accessibilityHint").toString(), "Opens details");
  EXPECT_EQ(roleOf(opening), QAccessible::Button);
  // The click lands even a little above the 32-high capsule: its hit area is 44 high.
  const QPointF above = opening->mapToScene(QPointF(opening->width() / 2, -4));
  // Sent to a point of the window, because y = -4 lies outside the chip's own bounds. With the
  // extra 12 of height shared evenly, the hit area reaches 6 above the capsule, so 4 is still
  // inside.
  QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, above.toPoint());
  ASSERT_TRUE(waitUntil([&] { return overlayItem("quibReceiptDetails") != nullptr; }));
  EXPECT_EQ(overlayItem("receiptDetailsTitle")->property("text").toString(), "Searched 1 source");
  EXPECT_EQ(trail->property("openedReceiptId").toString(), "t1");
  QMetaObject::invokeMethod(overlayItem("quibReceiptDetails"), "close");
  // Wait for the popup to be gone first: focus returns to the chip as a result of closing, so it
  // cannot be expected straight after the call.
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
  ASSERT_TRUE(waitUntil([&] { return opening->hasActiveFocus(); }));
  EXPECT_EQ(trail->property("focusedReceiptId").toString(), "t1");
  // Stays "t1" after closing, so this property names the receipt opened last and does not tell
  // whether the sheet is open.
  EXPECT_EQ(trail->property("openedReceiptId").toString(), "t1");
}

TEST_F(QuibReplyViews, LiveRowCountsSecondsPerStepAndKeepsTheCaptionOfTheSameAction) {
  ASSERT_NE(load({}), nullptr);
  auto withDetail = activityOf("m1", QuibAction::SEARCH, "s1");
  withDetail.detail = "Looking at three sites";
  respond(withDetail);
  // The row and the caption are kept as pointers across the next activity on purpose, to show that
  // a new step of the same action updates them in place.
  auto* row = shown("quibLiveActivity").front();
  auto* caption = shown("liveCaption").front();
  auto elapsed = [&] {
    auto items = shown("liveElapsed");
    return items.empty() ? QString() : items.front()->property("text").toString();
  };
  // The spoken label joins caption and detail with a comma; once the detail is gone, the caption
  // stands alone with no comma left behind.
  EXPECT_EQ(row->property("accessibleLabel").toString(), "Searching, Looking at three sites");
  EXPECT_EQ(shown("liveDetail").front()->property("maximumLineCount").toInt(), 2);
  auto advance = [&](std::chrono::milliseconds by) {
    clock->advanceBy(by);
    platform::uitest::nextMainTurns();
  };
  advance(1900ms);
  EXPECT_EQ(elapsed(), "");
  advance(100ms);
  EXPECT_EQ(elapsed(), "2s");
  advance(59500ms);
  EXPECT_EQ(elapsed(), "61s");

  // A new step of the same action: the time starts again, the caption stays.
  respond(activityOf("m1", QuibAction::SEARCH, "s2"));
  EXPECT_EQ(elapsed(), "");
  // Compares the item, not its text: a caption rebuilt with the same word would fail here.
  EXPECT_EQ(shown("liveCaption").front(), caption);
  EXPECT_TRUE(shown("liveDetail").empty());
  EXPECT_EQ(row->property("accessibleLabel").toString(), "Searching");
  advance(2s);
  EXPECT_EQ(elapsed(), "2s");
  // A new action: a new caption.
  respond(activityOf("m1", QuibAction::WEATHER, "s3"));
  // One caption, so the old one is already gone and not still fading beside the new one. This
  // holds under the harness's reduced motion.
  ASSERT_EQ(shown("liveCaption").size(), 1u);
  // The expected caption is taken from the same rules the view uses, so a change of wording does
  // not break this test.
  EXPECT_EQ(shown("liveCaption").front()->property("text").toString(),
            QuibReplyRules().actionCaption(QString::fromUtf8(model::animationState(QuibAction::WEATHER))));
  EXPECT_EQ(elapsed(), "");
  // Reduce motion (the harness's): no shimmer.
  EXPECT_TRUE(shown("liveShimmer").empty());
}

// A reply the mascot waits on below its row, then the turn ends: the reply's text comes and the
// activity ends, in either order, with the live row fading out or, under reduce motion, leaving
// at once. Then no live row is left and, two seconds on, no time counts.
TEST_F(QuibReplyViews, TheLiveRowLeavesWhenTheActivityEndsWhicheverComesFirstOfTheEndAndTheReply) {
  struct Case {
    const char* what;
    bool reduceMotion;
    bool replyFirst;
  };
  for (const Case& c : {Case{"the reply, then the end, fading", false, true},
                        Case{"the end, then the reply, fading", false, false},
                        Case{"the reply, then the end, reduce motion", true, true},
                        Case{"the end, then the reply, reduce motion", true, false}}) {
    SCOPED_TRACE(c.what);
    // The activity outlives a scene, so it is cleared before each load; otherwise a new view could
    // start with a row already shown.
    respond(std::nullopt);
    ASSERT_NE(load({}), nullptr);
    // Set after loading, because a fresh scene starts with reduced motion, and before the
    // activity, so that the row both arrives and leaves under the chosen setting.
    root()->setProperty("reduce", c.reduceMotion);
    respond(ChatQuibActivity{"m1", "waiting", QuibAction::THINKING, "Thinking", std::nullopt, true});
    ASSERT_EQ(shown("quibLiveActivity").size(), 1u);

    const auto reply = [&] {
      root()->setProperty("blocks", blocksValue({text("Hello from the local runner.")}));
      platform::uitest::nextMainTurns();
    };
    if (c.replyFirst) reply();
    respond(std::nullopt);
    if (!c.replyFirst) reply();

    // Waiting serves both kinds of case: with reduced motion the row may be gone at the first
    // look, with fading it takes some time.
    EXPECT_TRUE(waitUntil([&] { return shown("quibLiveActivity").empty(); })) << "the live row stays";
    // Goes past the two seconds from which a time is shown. A counter left running would read at
    // least "2s" by now and be caught below.
    clock->advanceBy(2500ms);
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(shown("quibLiveActivity").empty());
    for (QQuickItem* counting : shown("liveElapsed")) {
      ADD_FAILURE() << "a time counts: " << counting->property("text").toString().toStdString();
    }
    EXPECT_EQ(shown("segmentText").size(), 1u);
  }
}

TEST_F(QuibReplyViews, ShimmerSweepsFromBeforeTheTextToPastIt) {
  ASSERT_NE(load({}), nullptr);
  // Needed because the harness starts with reduced motion, under which the live row has no
  // shimmer.
  root()->setProperty("reduce", false);
  respond(activityOf("m1", QuibAction::THINKING));
  ASSERT_TRUE(waitUntil([&] { return shown("liveShimmer").size() == 1; }));  // after the row fades in
  auto* shimmer = shown("liveShimmer").front();
  // Both start outside the range a phase can take, so the first sample replaces them.
  double lowest = 10, highest = -10;
  // The condition also does the sampling: each poll updates the extremes. Seeing 0.3 and then 1.2
  // is not enough, as the phase equals the highest; a next sample of -0.6 lies below it and shows
  // that the sweep has begun again. A change to the polling therefore changes what is measured.
  ASSERT_TRUE(waitUntil([&] {
    const double phase = shimmer->property("phase").toDouble();
    lowest = std::min(lowest, phase);
    highest = std::max(highest, phase);
    return highest > 1.0 && lowest < 0.5 && phase < highest;  // swept and started again
  }, 5s));
  EXPECT_GE(lowest, -1.0);
  EXPECT_LE(highest, 1.5);
}

}  // namespace
}  // namespace vorla::app::reply::quib_reply_views_test
