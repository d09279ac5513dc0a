// The message list on screen (offscreen): its centred column, rows made only around what is in
// view, text selection by dragging without scrolling, the scroll-to-bottom button at the bottom
// centre, the runway's room, and older history asked for again only after a page that added
// rows (or once the top is in view).

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/chat/chat_message_list_controller.hpp"
#include "app/chat/chat_message_list_rows.hpp"
#include "app/chat/message_row_model.hpp"
#include "app/mascot/chat_quib_environment.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::chat::chat_message_list_ui_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-chat-list-tests");

constexpr const char* kListHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
Item {
  id: root
  width: 1000; height: 600
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: root.reduce
  required property MessageRowModel rows
  property bool reduce: true
  property int loads: 0
  property bool more: false
  property bool loading: false
  property var anchor: null
  property bool responding: false
  property var target: null
  property int consumed: 0
  ChatLatestReplyFooter { id: footer }
  ChatMessageList {
    objectName: "list"
    anchors.fill: parent
    rowModel: root.rows
    footerRegistry: footer
    hasMoreHistory: root.more
    isLoadingMore: root.loading
    responseAnchorMessageId: root.anchor
    isResponding: root.responding
    targetMessageId: root.target
    loadMoreAction: () => root.loads = root.loads + 1
    targetConsumedAction: () => { root.consumed = root.consumed + 1; root.target = null }
  }
}
)";

model::ChatMessage message(int i, bool own) {
  model::ChatMessage m;
  m.id = "m" + std::to_string(i);
  m.senderName = own ? "You" : "Vorla";
  m.isCurrentUser = own;
  m.text = own ? "Question number " + std::to_string(i) : "Answer number " + std::to_string(i);
  return m;
}

std::vector<model::ChatMessage> conversation(int count) {
  std::vector<model::ChatMessage> messages;
  for (int i = 0; i < count; ++i) messages.push_back(message(i, i % 2 == 0));
  return messages;
}

class ChatMessageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerChatQuibKeys();
    MacTextSize::shared().setScale(1.0);
    ChatMessageListController::setTaskClockForProcess(clock);
  }
  void TearDown() override { ChatMessageListController::setTaskClockForProcess(nullptr); }

  // Advances the lists' clock a millisecond at a time, letting the main loop run what wakes.
  void advance(std::chrono::milliseconds by) {
    for (auto step = by.count(); step > 0; --step) {
      clock->advanceBy(std::chrono::milliseconds(1));
      QCoreApplication::processEvents();
    }
    platform::uitest::nextMainTurns();
  }

  bool show(int count) {
    setMessages(conversation(count));
    if (!view.loadText(kListHarness, {{"rows", QVariant::fromValue(&rows)}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return false;
    }
    platform::uitest::nextMainTurns();
    return true;
  }
  void setMessages(const std::vector<model::ChatMessage>& messages) {
    updateChatMessageListRows(rows, messages, {}, {});
  }
  QQuickItem* root() const { return qobject_cast<QQuickItem*>(view.root()); }
  QQuickItem* listView() const { return findItem(view.root(), "messageList"); }
  ChatMessageListController* controller() const {
    return findItem(view.root(), "list")->findChild<ChatMessageListController*>();
  }
  std::vector<QQuickItem*> delegates() const {
    std::vector<QQuickItem*> found;
    auto* content = listView()->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* child : content->childItems()) {
      if (child->objectName().startsWith("messageRow_") && child->isVisible()) found.push_back(child);
    }
    return found;
  }
  double offset() const { return platform::scrollGeometryOf(listView())->offsetY; }
  // The rows made are in the messages' order, one row spacing apart: no row twice, no hole.
  ::testing::AssertionResult rowsInOrder() const {
    QQuickItem* previous = nullptr;
    const int count = listView()->property("count").toInt();
    for (int index = 0; index < count; ++index) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(listView(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
      if (row != nullptr && previous != nullptr && std::abs(previous->y() + previous->height() + 16 - row->y()) > 0.5) {
        return ::testing::AssertionFailure() << "row " << index << " at " << row->y() << ", the row before ends at "
                                             << previous->y() + previous->height();
      }
      previous = row;
    }
    return ::testing::AssertionSuccess();
  }
  bool atNewestEnd() const {
    const auto g = platform::scrollGeometryOf(listView());
    return chatEdgeState(*g, 0).isAtBottom;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  MessageRowModel rows;
  QmlView view;
};

// With the statistics on, the newest settled reply's action bar carries the statistics button,
// with or without figures: without, it opens the explanation; with, the table. Off, no button.
TEST_F(ChatMessageListTest, TheNewestReplyCarriesTheStatisticsButtonWhileTheyAreOn) {
  ASSERT_TRUE(show(4));
  const auto messages = conversation(4);
  const auto statsOn = [&](std::optional<std::string> label) {
    ChatMessageListRowInputs inputs;
    inputs.showsInferenceStats = true;
    inputs.inferenceStatsLabel = std::move(label);
    updateChatMessageListRows(rows, messages, inputs, {});
    platform::uitest::nextMainTurns();
  };
  const auto button = [&](const char* row) {
    QQuickItem* entry = findItem(view.root(), QString::fromLatin1("messageRow_") + QLatin1String(row));
    return entry == nullptr ? nullptr : platform::uitest::shownItem(entry, QStringLiteral("inferenceStatsButton"));
  };
  const auto open = [&](const char* shownName) {
    QQuickItem* stats = button("m3");
    if (stats == nullptr) return false;
    platform::uitest::click(findItem(stats, "inferenceStatsArea"));
    const bool opened = waitUntil(
        [&] { return platform::uitest::shownItem(view.window()->contentItem(), QString::fromLatin1(shownName)) != nullptr; });
    stats->setProperty("isShowingStats", false);
    platform::uitest::nextMainTurns();
    return opened;
  };
  EXPECT_EQ(button("m3"), nullptr) << "off: no button";

  // No figures (a reply that reported none).
  statsOn(std::nullopt);
  ASSERT_NE(button("m3"), nullptr);
  EXPECT_EQ(button("m1"), nullptr) << "only the newest reply";
  EXPECT_TRUE(open("inferenceStatsEmpty"));

  statsOn("Hosted \u00B7 Total 2.4 s \u00B7 38 tok/s");
  EXPECT_TRUE(open("statsSourceChip"));

  updateChatMessageListRows(rows, messages, {}, {});
  platform::uitest::nextMainTurns();
  EXPECT_EQ(button("m3"), nullptr);
}

// A measured context window puts the ring on the newest settled reply's action bar; its detail's
// Compact runs the list's compact action.
TEST_F(ChatMessageListTest, TheNewestReplyCarriesTheContextRingAndItsCompactAction) {
  ASSERT_TRUE(show(4));
  int compacts = 0;
  rows.setCompact([&] { ++compacts; });
  ChatMessageListRowInputs inputs;
  inputs.contextUsage.usedTokens = 2000;
  inputs.contextUsage.maxTokens = 8000;
  inputs.canCompact = true;
  updateChatMessageListRows(rows, conversation(4), inputs, {});
  platform::uitest::nextMainTurns();
  const auto ring = [&](const char* row) {
    QQuickItem* entry = findItem(view.root(), QString::fromLatin1("messageRow_") + QLatin1String(row));
    return entry == nullptr ? nullptr : platform::uitest::shownItem(entry, QStringLiteral("contextRingButton"));
  };
  QQuickItem* button = ring("m3");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(ring("m1"), nullptr);
  platform::uitest::click(findItem(button, "contextRingArea"));
  QQuickItem* compact = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return (compact = platform::uitest::shownItem(view.window()->contentItem(), QStringLiteral("compactButton"))) != nullptr;
  }));
  EXPECT_TRUE(QMetaObject::invokeMethod(compact, "action"));
  EXPECT_EQ(compacts, 1);
}

TEST_F(ChatMessageListTest, TheColumnIsCentredAndAtMost800Wide) {
  ASSERT_TRUE(show(4));
  auto* row = findItem(delegates().front(), "messageRow");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->width(), 768);
  EXPECT_EQ(row->mapToItem(root(), QPointF(0, 0)).x(), 116);
  root()->setWidth(600);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(row->width(), 568);
  EXPECT_EQ(row->mapToItem(root(), QPointF(0, 0)).x(), 16);
}

TEST_F(ChatMessageListTest, TwoThousandMessagesOpenAtTheNewestEndWithOnlyTheRowsAroundTheView) {
  ASSERT_TRUE(show(2000));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  const auto made = delegates();
  double shortest = 1e9;
  for (auto* item : made) shortest = std::min(shortest, item->height());
  const double reach = listView()->height() + 2 * listView()->property("cacheBuffer").toDouble();
  EXPECT_LE(static_cast<double>(made.size()), reach / (shortest + 16) + 2);
  const auto named = [&](const char* name) {
    return std::any_of(made.begin(), made.end(), [&](QQuickItem* item) { return item->objectName() == name; });
  };
  EXPECT_TRUE(named("messageRow_m1999"));
  EXPECT_FALSE(named("messageRow_m0"));
  EXPECT_FALSE(controller()->isScrollToBottomButtonVisible());
  // The rows' frames are those of the rows made.
  EXPECT_EQ(controller()->scrollState().rowFrames().size(), made.size());
}

TEST_F(ChatMessageListTest, DraggingOverABubbleSelectsItsTextWithoutScrolling) {
  ASSERT_TRUE(show(60));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  QQuickItem* text = findItem(findItem(view.root(), "messageRow_m58"), "mentionTextContent");
  ASSERT_NE(text, nullptr);
  // Where the text stands on screen (the offset itself moves as the rows above are made, the
  // content standing still).
  const double textY = text->mapToScene(QPointF(0, 0)).y();
  const QPoint from = text->mapToScene(QPointF(2, text->height() / 2)).toPoint();
  const QPoint to = text->mapToScene(QPointF(text->width() - 2, text->height() / 2)).toPoint() + QPoint(0, 40);
  QTest::mousePress(view.window(), Qt::LeftButton, {}, from);
  for (int step = 1; step <= 10; ++step) QTest::mouseMove(view.window(), from + (to - from) * step / 10);
  QTest::mouseRelease(view.window(), Qt::LeftButton, {}, to);
  EXPECT_FALSE(text->property("selectedText").toString().isEmpty());
  EXPECT_EQ(text->mapToScene(QPointF(0, 0)).y(), textY);
  // The wheel scrolls: the row comes 300 points down.
  const double rowY = text->mapToScene(QPointF(0, 0)).y();
  controller()->scrollByWheel(300);
  platform::uitest::nextMainTurns();
  EXPECT_GT(text->mapToScene(QPointF(0, 0)).y(), rowY + 250);
}

// Wheeled up through a long conversation whose rows are far from the list's height estimate, the
// list comes to rest each time the wheel stops, the rows in view standing still: the rows above
// are made as the view reaches them, not all at once at rest (those rows' heights come a layout
// later and moved the rows in view; asked for again as that moved the view, they kept the list
// making and dropping rows without end, at full processor and a growing memory, the top of the
// conversation never reached).
TEST_F(ChatMessageListTest, WheeledUpThroughRowsOfEveryHeightTheListComesToRest) {
  std::vector<model::ChatMessage> messages = conversation(40);
  for (std::size_t i = 0; i < messages.size(); i += 3) {
    for (int line = 0; line < 12; ++line) messages[i].text += "\nAnd one more line of this long message.";
  }
  setMessages(messages);
  ASSERT_TRUE(view.loadText(kListHarness, {{"rows", QVariant::fromValue(&rows)}})) << view.errors().toStdString();
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  QSignalSpy fills(listView(), SIGNAL(cacheBufferChanged()));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    for (int step = 0; step < 8; ++step) {
      controller()->scrollByWheel(120);
      platform::uitest::nextMainTurns();
    }
    // The wheel's quiet time (a real timer of the list's), then the rest.
    QTest::qWait(300);
    fills.clear();
    QQuickItem* shown = nullptr;
    const double middle = listView()->mapToScene(QPointF(0, listView()->height() / 2)).y();
    double nearest = 1e9;
    for (QQuickItem* candidate : delegates()) {
      const double distance = std::abs(candidate->mapToScene(QPointF(0, candidate->height() / 2)).y() - middle);
      if (distance < nearest) std::tie(nearest, shown) = std::make_tuple(distance, candidate);
    }
    ASSERT_NE(shown, nullptr);
    const QPointer<QQuickItem> row(shown);
    const double restsAt = shown->mapToScene(QPointF(0, 0)).y();
    const auto moved = [&] { return row.isNull() || std::abs(row->mapToScene(QPointF(0, 0)).y() - restsAt) > 0.5; };
    EXPECT_FALSE(waitUntil([&] { return fills.count() > 0 || moved(); }, std::chrono::milliseconds(400)))
        << fills.count() << " fills at rest; the row in view "
        << (row.isNull() ? std::string("dropped") : "at " + std::to_string(row->mapToScene(QPointF(0, 0)).y()))
        << ", it rested at " << restsAt;
  }
  // Up to the top.
  for (int step = 0; step < 200 && findItem(view.root(), "messageRow_m0") == nullptr; ++step) {
    controller()->scrollByWheel(120);
    platform::uitest::nextMainTurns();
  }
  EXPECT_NE(findItem(view.root(), "messageRow_m0"), nullptr) << "the first message never came";
}

TEST_F(ChatMessageListTest, PagingUpShowsTheButtonAtTheBottomCentreAndItJumpsBack) {
  ASSERT_TRUE(show(60));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  auto* button = findItem(view.root(), "scrollToBottomButton");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isVisible());
  ASSERT_TRUE(controller()->handleKey(static_cast<int>(ChatScrollKey::pageUp)));
  ASSERT_TRUE(controller()->handleKey(static_cast<int>(ChatScrollKey::pageUp)));
  ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->opacity() == 1; }));
  const QPointF centre = button->mapToItem(root(), QPointF(button->width() / 2, button->height()));
  EXPECT_EQ(centre.x(), 500);
  EXPECT_EQ(centre.y(), 600 - 12);
  EXPECT_EQ(button->property("text").toString(), QStringLiteral("Scroll to bottom"));
  platform::uitest::click(button);
  // The eased scroll, and its second at 0.35 s.
  ASSERT_TRUE(waitUntil([&] { return !button->isVisible() && !listView()->property("moving").toBool(); }));
  advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  EXPECT_FALSE(button->isVisible());
  EXPECT_TRUE(waitUntil([&] { return static_cast<bool>(rowsInOrder()); })) << rowsInOrder();
}

// A click on "Scroll to bottom" leaves the keyboard where it was: the button goes once the view
// is at its end, and the keyboard, taken by the click, went with it to nothing a reader can name.
TEST_F(ChatMessageListTest, AClickOnScrollToBottomLeavesTheKeyboardWhereItWas) {
  ASSERT_TRUE(show(60));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  auto* button = findItem(view.root(), "scrollToBottomButton");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(controller()->handleKey(static_cast<int>(ChatScrollKey::pageUp)));
  ASSERT_TRUE(controller()->handleKey(static_cast<int>(ChatScrollKey::pageUp)));
  ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->opacity() == 1; }));
  root()->forceActiveFocus();
  ASSERT_EQ(view.window()->activeFocusItem(), root());
  platform::uitest::click(button);
  EXPECT_EQ(view.window()->activeFocusItem(), root()) << "the click took the keyboard";
  ASSERT_TRUE(waitUntil([&] { return !button->isVisible() && !listView()->property("moving").toBool(); }));
  advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  EXPECT_EQ(view.window()->activeFocusItem(), root()) << "the keyboard left with the button";
}

// As older messages load and as a reply starts, a reader is told only of objects with a role and
// a name (the loading spinner at the top was told as a bare nameless object).
TEST_F(ChatMessageListTest, WhatAReaderIsToldAsHistoryLoadsAndAReplyStartsHasARoleAndAName) {
  ASSERT_TRUE(show(30));
  ASSERT_TRUE(waitUntil([&] { return controller()->isInitialLoadComplete(); }));
  platform::uitest::ScreenReader reader;
  root()->setProperty("more", true);
  root()->setProperty("loading", true);
  platform::uitest::nextMainTurns();
  ASSERT_TRUE(waitUntil([&] { return platform::uitest::shownItem(view.root(), QStringLiteral("top-sent")) != nullptr; }));
  EXPECT_EQ(platform::uitest::shownWithoutARoleOrName(reader), std::vector<std::string>{}) << "older messages loading";
  root()->setProperty("loading", false);
  root()->setProperty("more", false);
  platform::uitest::nextMainTurns();

  reader.clear();
  auto messages = conversation(30);
  messages.push_back(message(30, true));
  root()->setProperty("anchor", "m30");
  root()->setProperty("responding", true);
  setMessages(messages);
  auto preview = message(31, false);
  preview.text = "Preparing...";
  preview.isTypingPreview = true;
  preview.isStreaming = true;
  messages.push_back(preview);
  setMessages(messages);
  advance(std::chrono::milliseconds(400));
  EXPECT_EQ(platform::uitest::shownWithoutARoleOrName(reader), std::vector<std::string>{}) << "a reply starting";
}

TEST_F(ChatMessageListTest, TheRunwayKeepsAViewportBelowTheParkedMessage) {
  ASSERT_TRUE(show(30));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  auto messages = conversation(30);
  messages.push_back(message(30, true));
  root()->setProperty("anchor", "m30");
  root()->setProperty("responding", true);
  setMessages(messages);
  ASSERT_TRUE(waitUntil([&] {
    return controller()->runwayStartIndex() == 30 && findItem(view.root(), "messageRow_m30") != nullptr;
  }));
  auto* own = findItem(view.root(), "messageRow_m30");
  EXPECT_EQ(own->property("rowIdentity").toString(), QStringLiteral("m30-response-runway-row"));
  // Room below the message: 600 − 16 − 24 at least from its top to the bottom anchor.
  auto* bottom = findItem(view.root(), "chat-message-list-bottom");
  ASSERT_NE(bottom, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    return bottom->mapToItem(listView()->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - own->y() >=
           560 - 1;
  }));
  // The parked message comes to the reading top (after a turn, and again at 0.35 s).
  advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(waitUntil([&] {
    return std::abs(own->y() - listView()->property("originY").toDouble() - 16 - offset()) < 1;
  }));
}

// A message many viewports tall, sent after a few exchanges, is parked with its top at the reading
// top; its reply streams in below, out of view, and "Scroll to bottom" brings the newest end, the
// reply, into view and keeps it there, with motion (eased scrolls) and with reduced motion
// (instant ones). The rows the jump makes near the end must have their heights when made: the
// list keeps its first row in place while rows grow, so a row that grew later would push the end
// away and leave the list at the long message.
TEST_F(ChatMessageListTest, TheButtonReachesTheReplyBelowAParkedMessageTallerThanTheList) {
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "reduced motion" : "motion");
    auto messages = conversation(6);
    setMessages(messages);
    QmlView shown;
    ASSERT_TRUE(shown.loadText(kListHarness, {{"rows", QVariant::fromValue(&rows)}, {"reduce", reduceMotion}}));
    const auto item = [&](const char* name) { return findItem(shown.root(), name); };
    QQuickItem* list = item("messageList");
    const auto atEnd = [&] { return chatEdgeState(*platform::scrollGeometryOf(list), 0).isAtBottom; };
    ASSERT_TRUE(waitUntil(atEnd));

    auto tall = message(6, true);
    while (tall.text.size() < 20000) tall.text += " please look through the messages from last week and list what needs an answer";
    messages.push_back(tall);
    shown.root()->setProperty("anchor", "m6");
    shown.root()->setProperty("responding", true);
    setMessages(messages);
    advance(std::chrono::milliseconds(400));
    messages.push_back(message(7, false));
    messages.back().text.clear();
    messages.back().isStreaming = true;
    for (int word = 0; word < 30; ++word) {
      messages.back().text += " word";
      setMessages(messages);
      advance(std::chrono::milliseconds(10));
    }
    messages.back().isStreaming = false;
    setMessages(messages);
    shown.root()->setProperty("responding", false);
    advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(waitUntil([&] { return item("messageRow_m6") != nullptr && !atEnd(); }));

    auto* button = item("scrollToBottomButton");
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->opacity() == 1; }));
    platform::uitest::click(button);
    const auto replyInView = [&] {
      auto* reply = item("messageRow_m7");
      if (reply == nullptr || !atEnd()) return false;
      const QRectF frame = reply->mapRectToItem(list, QRectF(0, 0, reply->width(), reply->height()));
      return frame.top() >= 0 && frame.bottom() <= list->height();
    };
    const auto where = [&] {
      const auto g = platform::scrollGeometryOf(list);
      auto* reply = item("messageRow_m7");
      return "offset " + std::to_string(g->offsetY) + " of " + std::to_string(g->contentHeight) + " (view " +
             std::to_string(g->containerHeight) + ", bottom inset " + std::to_string(g->bottomInset) + "), reply " +
             (reply ? "at " + std::to_string(reply->y()) + ", " + std::to_string(reply->height()) + " tall" : "not made");
    };
    // The first scroll lands on the end as laid out when it lands; rows it made near the end may
    // still take their final heights after it (on a busy machine, by some tens of pixels), and the
    // second scroll, at 0.35 s, lands on the end they make.
    ASSERT_TRUE(waitUntil([&] { return item("messageRow_m7") != nullptr && !list->property("moving").toBool(); }))
        << where();
    advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(waitUntil([&] { return replyInView() && !list->property("moving").toBool(); })) << where();
    // And it stays there.
    advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(waitUntil([&] { return replyInView() && !list->property("moving").toBool(); })) << where();
    // The button fades out.
    EXPECT_TRUE(waitUntil([&] { return !button->isVisible(); }));
  }
}

TEST_F(ChatMessageListTest, ATargetWithTheHumanPrefixLandsOnItsMessageAndIsConsumedOnce) {
  ASSERT_TRUE(show(80));
  ASSERT_TRUE(waitUntil([&] { return atNewestEnd(); }));
  std::vector<double> landings;
  controller()->setLandingOffsetSource([&](const std::string& id) {
    landings.push_back(id == "m6" ? 1 : 0);
    return 0.0;
  });
  root()->setProperty("target", "human-m6");
  EXPECT_EQ(root()->property("consumed").toInt(), 1);
  EXPECT_EQ(landings.size(), 1u);
  EXPECT_EQ(controller()->scrollState().landingTargetId(), "m6");
  ASSERT_TRUE(waitUntil([&] {
    auto* row = findItem(view.root(), "messageRow_m6");
    return row != nullptr && std::abs(row->y() - listView()->property("originY").toDouble() - 16 - offset()) < 1;
  }));
  advance(std::chrono::milliseconds(1099));
  EXPECT_TRUE(controller()->isLandingOnTarget());
  advance(std::chrono::milliseconds(2));
  EXPECT_FALSE(controller()->isLandingOnTarget());
  EXPECT_EQ(root()->property("consumed").toInt(), 1);
  EXPECT_TRUE(controller()->isScrollToBottomButtonVisible());
}

TEST_F(ChatMessageListTest, OlderHistoryIsAskedForAgainOnlyAfterAPageThatAddedRowsOrFromTheTop) {
  ASSERT_TRUE(show(30));
  ASSERT_TRUE(waitUntil([&] { return controller()->isInitialLoadComplete(); }));
  root()->setProperty("more", true);
  EXPECT_EQ(root()->property("loads").toInt(), 1);  // as soon as the sentinel is there
  // A page that adds rows: asked again at once.
  root()->setProperty("loading", true);
  auto messages = conversation(30);
  std::vector<model::ChatMessage> older;
  for (int i = 100; i < 110; ++i) older.push_back(message(i, i % 2 == 0));
  older.insert(older.end(), messages.begin(), messages.end());
  setMessages(older);
  root()->setProperty("loading", false);
  EXPECT_EQ(root()->property("loads").toInt(), 2);
  // A page that adds nothing (offline): not again until the top is in view.
  root()->setProperty("loading", true);
  root()->setProperty("loading", false);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(root()->property("loads").toInt(), 2);
  ASSERT_TRUE(controller()->handleKey(static_cast<int>(ChatScrollKey::top)));
  ASSERT_TRUE(waitUntil([&] { return root()->property("loads").toInt() == 3; }));
}

// The warnings the list's QML logs, kept while a test listens.
std::vector<std::string>& listWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
}
QtMessageHandler previousHandler = nullptr;
void keepListWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("ChatMessageList.qml"))) listWarnings().push_back(message.toStdString());
  if (previousHandler) previousHandler(type, context, message);
}

// A long message of the person's sent after an exchange or more, parked at the reading top with
// the runway's room below it while the reply comes, then the reply: the room the list shows is
// the room measured each time, and no binding loop is logged on the way (the room shown moves the
// list's content, which measures the room again).
TEST_F(ChatMessageListTest, ALongMessageAfterAFewExchangesTakesItsRunwayRoomWithNoBindingLoop) {
  listWarnings().clear();
  previousHandler = qInstallMessageHandler(keepListWarnings);
  ASSERT_TRUE(show(2));
  advance(std::chrono::milliseconds(400));
  auto messages = conversation(2);
  for (int sent = 2; sent <= 6; sent += 2) {
    SCOPED_TRACE("message " + std::to_string(sent));
    auto own = message(sent, true);
    own.text = "A message long enough to wrap over several lines of its bubble, so that the runway keeps less room "
               "below it for the reply that comes; " + std::string(static_cast<std::size_t>(sent) * 60, 'x');
    messages.push_back(own);
    root()->setProperty("anchor", QString::fromStdString(own.id));
    root()->setProperty("responding", true);
    setMessages(messages);
    platform::uitest::nextMainTurns();
    advance(std::chrono::milliseconds(400));
    auto* room = findItem(view.root(), "runwayRoom");
    ASSERT_NE(room, nullptr);
    EXPECT_GT(controller()->runwayRoom(), 0);
    EXPECT_NEAR(room->height(), controller()->runwayRoom(), 0.5) << "the room shown is not the room measured";
    messages.push_back(message(sent + 1, false));
    root()->setProperty("responding", false);
    setMessages(messages);
    platform::uitest::nextMainTurns();
    advance(std::chrono::milliseconds(400));
  }
  qInstallMessageHandler(previousHandler);
  EXPECT_EQ(listWarnings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorla::app::chat::chat_message_list_ui_test

