// The home chat card: its size by the room and the detail column, the growth's strip and fade,
// the close protocol over the real home feed view model (the stored action runs once as the last
// card goes, a later close replaces it, the count never goes below 0, Command-period never
// closes), the conversation observer (a switch between two conversations during a close keeps
// the card; to or from none does not) and the card on screen (the layer shows it while the sheet
// is meant to be up and not in the panel, over the detail column; with reduced motion it never
// shows the strip).

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/home/home_chat_card.hpp"
#include "app/home/tests/home_fixture.hpp"
#include "app/shell/mac_detail_column.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_chain.hpp"

namespace vorla::app::home_chat_card_ui_test {
namespace {

using platform::MutableStateStream;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::ChatUiState;
namespace ui = platform::uitest;

TEST(HomeChatCardSize, SeventyPercentOfTheRoomAtLeast440NeverAbove24LessAndAtMost800Wide) {
  struct Row {
    double room;
    double height;
  };
  for (const Row& row : {Row{1000, 700}, Row{600, 440}, Row{450, 426}, Row{20, 0}}) {
    EXPECT_DOUBLE_EQ(homeChatCardHeight(row.room), row.height) << row.room;
  }
  struct Column {
    double detail;
    double width;
  };
  for (const Column& row : {Column{900, 800}, Column{700, 684}, Column{std::numeric_limits<double>::infinity(), 800},
                            Column{10, 0}}) {
    EXPECT_DOUBLE_EQ(homeChatCardWidth(row.detail), row.width) << row.detail;
  }
}

TEST(MacChatGrowth, TheStripWhileComingOrGoingTheFadeWithReducedMotion) {
  using enum ChatGrowthPhase;
  struct Row {
    double height;
    bool reduceMotion;
    ChatGrowthPhase phase;
    double visible;
    double opacity;
  };
  const Row rows[] = {
      {700, false, appearing, 136, 1},    {700, false, shown, 700, 1},    {700, false, disappearing, 136, 1},
      {700, true, appearing, 700, 0},     {700, true, shown, 700, 1},     {700, true, disappearing, 700, 0},
      // A card not taller than the strip keeps its height.
      {120, false, disappearing, 120, 1}, {136, false, appearing, 136, 1},
  };
  for (const Row& row : rows) {
    const MacChatGrowth growth{row.height, row.reduceMotion};
    EXPECT_DOUBLE_EQ(growth.visibleHeight(row.phase), row.visible) << row.height << " " << row.reduceMotion;
    EXPECT_DOUBLE_EQ(growth.opacity(row.phase), row.opacity) << row.height << " " << row.reduceMotion;
  }
  EXPECT_DOUBLE_EQ(MacChatGrowth::backdropOpacity(shown), 1);
  EXPECT_DOUBLE_EQ(MacChatGrowth::backdropOpacity(disappearing), 0);
}

// A chat screen view model without a shared chat over conversation states the test applies.
class HandFedChat : public chat::ChatViewModel {
 public:
  explicit HandFedChat(const MutableStateStream<ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  void showConversation(std::optional<std::string> id) {
    ChatUiState next = uiState();
    next.editRest().conversationId = std::move(id);
    apply(next);
  }
};

class HomeChatCardBookTest : public testing::HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    book.setFeed(feed.get());
    book.setChat(&handFed);
  }
  // The card opened and its content on screen.
  void cardUp() {
    feed->setChatSheetShown(true);
    ASSERT_EQ(book.phaseName(), "appearing");
    book.cardLoaded();
    book.cardAppeared();
    ASSERT_EQ(feed->chatCardsOnScreen(), 1);
  }

  MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat handFed{states};
  HomeChatCardBook book;
};

TEST_F(HomeChatCardBookTest, TheStoredActionRunsOnceAsTheLastCardGoesAndALaterCloseReplacesIt) {
  cardUp();
  int a = 0;
  int b = 0;
  feed->closeChatCard([&] { ++a; });
  EXPECT_FALSE(feed->isChatSheetShown());
  EXPECT_EQ(book.phaseName(), "disappearing");
  EXPECT_EQ(a, 0);  // not while the card is leaving
  book.removalFinished();
  EXPECT_FALSE(book.isPresent());
  book.cardDisappeared();
  EXPECT_EQ(a, 1);
  EXPECT_TRUE(feed->isChatCardGone());
  EXPECT_FALSE(feed->hasAfterChatCard());
  // More disappearances: nothing runs again and the count stays at 0.
  book.cardDisappeared();
  book.cardDisappeared();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(feed->chatCardsOnScreen(), 0);

  // A second close while the card leaves: B replaces A, which never runs.
  cardUp();
  feed->closeChatCard([&] { ++a; });
  feed->closeChatCard([&] { ++b; });
  book.removalFinished();
  book.cardDisappeared();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

TEST_F(HomeChatCardBookTest, TwoCardsOnScreenRunTheActionOnlyAsTheLastGoes) {
  cardUp();
  book.cardAppeared();
  int runs = 0;
  feed->closeChatCard([&] { ++runs; });
  book.cardDisappeared();
  EXPECT_EQ(runs, 0);
  book.cardDisappeared();
  EXPECT_EQ(runs, 1);
}

TEST_F(HomeChatCardBookTest, CommandPeriodNeverClosesTheCardAndTheCloseActionDoes) {
  cardUp();
  book.close(true);
  EXPECT_TRUE(feed->isChatSheetShown());
  EXPECT_FALSE(feed->hasAfterChatCard());
  book.close(false);
  EXPECT_FALSE(feed->isChatSheetShown());
  EXPECT_TRUE(feed->hasAfterChatCard());
}

TEST_F(HomeChatCardBookTest, ASwitchBetweenConversationsDuringACloseKeepsTheCardButNotToOrFromNone) {
  struct Row {
    std::optional<std::string> from;
    std::optional<std::string> to;
    bool keepsCard;
  };
  const Row rows[] = {
      {"c1", "c2", true},
      {"c1", std::nullopt, false},
      {std::nullopt, "c2", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from.value_or("none") + " to " + row.to.value_or("none"));
    handFed.showConversation(row.from);
    cardUp();
    int runs = 0;
    feed->closeChatCard([&] { ++runs; });
    handFed.showConversation(row.to);
    EXPECT_EQ(feed->isChatSheetShown(), row.keepsCard);
    EXPECT_EQ(feed->hasAfterChatCard(), !row.keepsCard);
    EXPECT_EQ(book.phaseName(), row.keepsCard ? "shown" : "disappearing");
    if (!row.keepsCard) {
      book.removalFinished();
      book.cardDisappeared();
      EXPECT_EQ(runs, 1);
    } else {
      // The card stays with the new conversation; the dropped action never runs.
      feed->closeChatCard([] {});
      book.removalFinished();
      book.cardDisappeared();
      EXPECT_EQ(runs, 0);
    }
    EXPECT_FALSE(book.isPresent());
  }
}

TEST_F(HomeChatCardBookTest, NoCardInThePanelWhateverTheSheetHolds) {
  feed->setChatInPanel(true);
  feed->setChatSheetShown(true);
  EXPECT_FALSE(book.wantsCard());
  EXPECT_FALSE(book.isPresent());
  feed->setChatInPanel(false);
  EXPECT_TRUE(book.isPresent());
}

const char* kLayer = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Frames
import Vorla.Home
Rectangle {
  id: root
  required property var feed
  required property var chat
  property bool reduce: false
  readonly property HomeChatCardLayer cardLayer: layer
  ChatFrameSpace.name: "chatDrawer"
  width: 1180; height: 1000
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: root.reduce
  color: "#808080"
  HomeChatCardLayer { id: layer; anchors.fill: parent; feed: root.feed; chat: root.chat; isHomeActive: true }
}
)";

class HomeChatCardOnScreen : public testing::HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    MacDetailColumn::shared().setWidth(900);
  }
  void TearDown() override {
    MacDetailColumn::shared().setWidth(std::numeric_limits<double>::infinity());
    MacDetailColumn::shared().setChatWidth(std::numeric_limits<double>::infinity());
    HomeFixture::TearDown();
  }
  QQuickItem* load(QmlView& view, bool reduce) {
    if (!view.loadText(kLayer, {{"feed", QVariant::fromValue(static_cast<QObject*>(feed.get()))},
                                {"chat", QVariant::fromValue(static_cast<QObject*>(chat.get()))},
                                {"reduce", reduce}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
};

TEST_F(HomeChatCardOnScreen, TheCardStandsOverTheDetailColumnAndGoesWithTheStoredActionRunOnce) {
  QmlView view;
  QQuickItem* root = load(view, false);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(findItem(root, "homeChatCard"), nullptr);
  feed->setChatSheetShown(true);
  ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "homeChat") != nullptr; }));
  auto* card = findItem(root, "homeChatCard");
  ASSERT_NE(card, nullptr);
  EXPECT_DOUBLE_EQ(card->width(), 800);
  EXPECT_DOUBLE_EQ(card->height(), 700);
  // Centred in the trailing 900 points, 12 above the bottom.
  const QRectF frame = card->mapRectToItem(root, QRectF(0, 0, card->width(), card->height()));
  EXPECT_DOUBLE_EQ(frame.center().x(), 1180 - 450);
  EXPECT_DOUBLE_EQ(frame.bottom(), 1000 - 12);
  EXPECT_EQ(feed->chatCardsOnScreen(), 1);
  auto* visible = findItem(root, "macChatGrowthVisible");
  ASSERT_NE(visible, nullptr);
  EXPECT_TRUE(ui::waitUntil([&] { return visible->height() == 700; }));
  EXPECT_DOUBLE_EQ(MacDetailColumn::shared().chatWidth(), 800);

  int runs = 0;
  feed->closeChatCard([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "homeChatCard") == nullptr; }));
  EXPECT_TRUE(ui::waitUntil([&] { return runs == 1; }));
  EXPECT_EQ(feed->chatCardsOnScreen(), 0);
  ui::nextMainTurns();
  EXPECT_EQ(runs, 1);
}

TEST_F(HomeChatCardOnScreen, ThePanelStandsOutOfTheWindowWithItsShadowAndIsDarkerInTheDarkScheme) {
  std::map<platform::ColorScheme, int> panelLightness;
  for (const auto scheme : {platform::ColorScheme::Light, platform::ColorScheme::Dark}) {
    QmlView view;
    QQuickItem* root = load(view, false);
    ASSERT_NE(root, nullptr);
    platform::EnvironmentValues::of(root)->setColorScheme(scheme);
    feed->setChatSheetShown(true);
    ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "macChatGrowth") != nullptr; }));
    auto* growth = findItem(root, "macChatGrowth");
    ASSERT_TRUE(ui::waitUntil([&] { return growth->property("progress").toDouble() == 1 &&
                                           growth->property("backdrop").toDouble() == 1; }));
    ui::nextMainTurns();
    const QImage picture = view.window()->grabWindow();
    const QRectF card = growth->mapRectToScene(QRectF(0, 0, growth->width(), growth->height()));
    const QColor window = picture.pixelColor(40, 40);
    // Just inside the panel's edge, halfway up; and in its shadow, just below it.
    const QColor panel = picture.pixelColor(QPoint(int(card.left()) + 3, int(card.center().y())));
    const QColor shadow = picture.pixelColor(QPoint(int(card.center().x()), int(card.bottom()) + 6));
    EXPECT_NE(panel.rgb(), window.rgb());
    EXPECT_LT(shadow.lightness(), window.lightness());
    panelLightness[scheme] = panel.lightness();
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      const char* name = scheme == platform::ColorScheme::Dark ? "/home-chat-card-dark.png" : "/home-chat-card-light.png";
      EXPECT_TRUE(ui::saveWindowPng(view.window(), QString::fromUtf8(folder) + QString::fromLatin1(name)));
    }
    feed->setChatSheetShown(false);
    ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "homeChatCard") == nullptr; }));
  }
  EXPECT_LT(panelLightness[platform::ColorScheme::Dark], panelLightness[platform::ColorScheme::Light]);
}

// Escape closes the card, also while its input has the keyboard and leaves the key unused (no
// suggestion to dismiss, no reply to stop); Command-period never closes it.
TEST_F(HomeChatCardOnScreen, EscapeClosesTheCardAndCommandPeriodNever) {
  for (const bool inputFocused : {false, true}) {
    SCOPED_TRACE(inputFocused ? "the input has the keyboard" : "elsewhere in the card");
    QmlView view;
    QQuickItem* root = load(view, false);
    ASSERT_NE(root, nullptr);
    feed->setChatSheetShown(true);
    ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "homeChat") != nullptr; }));
    chat->setInputFocused(inputFocused);
    QTest::keyClick(view.window(), Qt::Key_Period, Qt::ControlModifier);
    ui::nextMainTurns();
    EXPECT_TRUE(feed->isChatSheetShown());
    QTest::keyClick(view.window(), Qt::Key_Escape);
    EXPECT_FALSE(feed->isChatSheetShown());
    EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "homeChatCard") == nullptr; }));
    chat->setInputFocused(false);
  }
}

TEST_F(HomeChatCardOnScreen, WithReducedMotionTheCardFadesAtFullHeightAndNeverShowsTheStrip) {
  QmlView view;
  QQuickItem* root = load(view, true);
  ASSERT_NE(root, nullptr);
  double lowest = std::numeric_limits<double>::infinity();
  double faintest = 1;
  feed->setChatSheetShown(true);
  ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "macChatGrowthVisible") != nullptr; }));
  auto* visible = findItem(root, "macChatGrowthVisible");
  const auto watch = [&] {
    lowest = std::min(lowest, visible->height());
    faintest = std::min(faintest, visible->opacity());
  };
  watch();
  QObject::connect(visible, &QQuickItem::heightChanged, root, watch);
  QObject::connect(visible, &QQuickItem::opacityChanged, root, watch);
  EXPECT_TRUE(ui::waitUntil([&] { return visible->opacity() == 1; }));
  feed->closeChatCard([] {});
  EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "homeChatCard") == nullptr; }));
  EXPECT_DOUBLE_EQ(lowest, 700);
  EXPECT_LT(faintest, 0.5);  // it faded instead
}


// What the card will cover once grown leaves the Tab loop from its first frame, so that a Tab
// while it still grows never stops on a control it then covers; what stands beside it stays in
// the loop, and so do the card's own controls. As it goes, what it uncovers comes back.
TEST(MacChatGrowthCover, WhatTheGrownCardWillCoverLeavesTheLoopWhileItGrows) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import Vorla.Home
Item {
  width: 800; height: 800
  property alias phase: growth.phase
  Button { objectName: "beneath"; x: 100; y: 100; width: 100; height: 40 }
  Button { objectName: "beside"; x: 700; y: 100; width: 80; height: 40 }
  MacChatGrowth {
    id: growth
    objectName: "growth"
    width: 600
    fullHeight: 700
    Button { objectName: "onTheCard"; y: parent.height - 40; width: 100; height: 40 }
  }
}
)")) << view.errors().toStdString();
  ASSERT_TRUE(ui::activate(view.window()));
  platform::FocusChain::install(view.window());
  const auto stops = [&] {
    std::vector<std::string> names;
    for (QQuickItem* stop : platform::FocusChain::stops(view.window())) names.push_back(stop->objectName().toStdString());
    return names;
  };
  QQuickItem* growth = findItem(view.root(), "growth");
  ASSERT_NE(growth, nullptr);
  // The card starts to grow: it shows its strip at the bottom, far below the button beneath.
  view.root()->setProperty("phase", QStringLiteral("shown"));
  ASSERT_LT(growth->property("progress").toReal(), 1);
  EXPECT_EQ(stops(), (std::vector<std::string>{"beside", "onTheCard"})) << "while it grows";
  ASSERT_TRUE(ui::waitUntil([&] { return growth->property("progress").toReal() == 1; }));
  EXPECT_EQ(stops(), (std::vector<std::string>{"beside", "onTheCard"})) << "grown";
  view.root()->setProperty("phase", QStringLiteral("disappearing"));
  ASSERT_TRUE(ui::waitUntil([&] { return growth->property("progress").toReal() == 0; }));
  EXPECT_EQ(stops(), (std::vector<std::string>{"beneath", "beside", "onTheCard"})) << "gone back to its strip";
}

}  // namespace
}  // namespace vorla::app::home_chat_card_ui_test
