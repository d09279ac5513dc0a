// The quick chat's controller over a recording window, a desktop of the test's own and a host
// that stands in for the presenter and the home feed and chat view models: where the panel
// opens, the drag and its settle, the saved offset across screens, the hot key's cases, the fade
// generation and the observations acting on a later main turn.
#include "app/shell/quickchat/mac_quick_chat.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/settings/settings_store.hpp"

namespace vorla::app::mac_quick_chat_test {
namespace {
namespace fs = std::filesystem;
using flowcoordinator::NotesFlowStep;
using flowcoordinator::RootStep;
using quickchat::QuickChatScreen;

// Runs what the controller left for a later main turn (what that posts waits for the next).
void drain() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

struct Fade {
  double alpha;
  double seconds;
  std::function<void()> done;
};

class FakeWindow final : public IQuickChatWindow {
 public:
  QRectF frame() const override { return frame_; }
  void setFrame(const QRectF& frame) override { frame_ = frame; }
  void animateFrame(const QRectF& frame, double seconds) override {
    settles.push_back(seconds);
    frame_ = frame;
  }
  void setAlpha(double alpha) override { alpha_ = alpha; }
  void animateAlpha(double alpha, double seconds, std::function<void()> done) override {
    fades.push_back({alpha, seconds, std::move(done)});
    alpha_ = alpha;
  }
  void orderFront() override {
    shown = true;
    calls.push_back("orderFront");
  }
  void orderOut() override {
    shown = false;
    key = false;
    calls.push_back("orderOut");
  }
  void makeKey() override {
    shown = true;
    key = keyAtOnce;
    calls.push_back("makeKey");
  }
  bool isKey() const override { return key; }
  bool hasSheet() const override { return sheet; }
  bool isTextAt(QPointF) const override { return textUnderPointer; }

  // Completes the fade at `index` as its animation would.
  void completeFade(std::size_t index) {
    if (auto done = std::exchange(fades.at(index).done, nullptr)) done();
  }

  QRectF frame_;
  double alpha_ = 1;
  bool shown = false;
  bool key = false;
  // Whether makeKey gives the panel the keyboard at once (false: the desktop does it later).
  bool keyAtOnce = true;
  bool sheet = false;
  bool textUnderPointer = false;
  std::vector<Fade> fades;
  std::vector<double> settles;
  std::vector<std::string> calls;
};

class FakeHost final : public IQuickChatHost {
 public:
  void observe(MacQuickChat& quick) override {
    observed = &quick;
    quick.onMainWindowKey(mainWindowKey);
    quick.onRootStep(step);
    quick.onNotesStep(notesStep_);
  }
  bool canStartNewChat() const override { return canStart; }
  void showMainWindow() override {
    calls.push_back("showMainWindow");
    // The presenter hides the panel first.
    if (observed) observed->hide({});
  }
  NotesFlowStep notesStep() const override { return notesStep_; }
  bool isChatSheetShown() const override { return chatSheet; }
  void setChatSheetShown(bool shown) override {
    chatSheet = shown;
    calls.push_back(shown ? "chatSheet=true" : "chatSheet=false");
  }
  bool isHomePathEmpty() const override { return pathEmpty; }
  void popHomeToRoot() override {
    pathEmpty = true;
    calls.push_back("popHomeToRoot");
  }
  void setChatInPanel(bool inPanel) override { chatInPanel = inPanel; }
  bool isShowingFeed() const override { return showingFeed; }
  void showFeed() override {
    showingFeed = true;
    calls.push_back("showFeed");
  }
  void closeChat() override { calls.push_back("closeChat"); }
  bool isInputFocused() const override { return inputFocused; }
  void setInputFocused(bool focused) override {
    inputFocused = focused;
    calls.push_back(focused ? "inputFocused=true" : "inputFocused=false");
  }
  void setPendingFocus(bool pending) override {
    calls.push_back(pending ? "pendingFocus=true" : "pendingFocus=false");
  }
  void consumeComposerFocus() override { calls.push_back("consumeComposerFocus"); }

  MacQuickChat* observed = nullptr;
  bool mainWindowKey = false;
  RootStep step = RootStep::MAIN;
  NotesFlowStep notesStep_ = NotesFlowStep::FEED;
  bool canStart = true;
  bool chatSheet = false;
  bool pathEmpty = true;
  bool chatInPanel = false;
  bool showingFeed = true;
  bool inputFocused = false;
  std::vector<std::string> calls;
};

// Two screens side by side: a laptop with a top bar and a dock, and a larger one to its right.
const QuickChatScreen kLaptop{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 800)};
const QuickChatScreen kLarge{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1050)};
const QuickChatScreen kSmall{QRectF(0, 0, 1024, 640), QRectF(0, 40, 1024, 600)};

class MacQuickChatTest : public ::testing::Test {
 protected:
  MacQuickChatTest()
      : folder_(fs::temp_directory_path() / ("quick-chat-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(folder_);
  }
  ~MacQuickChatTest() override { fs::remove_all(folder_); }

  std::shared_ptr<platform::SettingsStore> defaults() const { return platform::SettingsStore::openFile(folder_ / "suite.json"); }

  // A controller over the fakes, started.
  std::unique_ptr<MacQuickChat> make() {
    auto hostMade = std::make_unique<FakeHost>();
    host = hostMade.get();
    MacQuickChatEnvironment environment;
    environment.host = std::move(hostMade);
    environment.makeWindow = [this](MacQuickChat&) {
      auto made = std::make_unique<FakeWindow>();
      made->keyAtOnce = panelKeyAtOnce;
      window = made.get();
      return made;
    };
    environment.desktop.pointer = [this] { return pointer; };
    environment.desktop.screens = [this] { return screens; };
    environment.desktop.reduceMotion = [this] { return reduceMotion; };
    environment.desktop.hasKeyWindow = [this] { return appHasKeyWindow; };
    environment.defaults = defaults();
    auto quick = std::make_unique<MacQuickChat>(std::move(environment), nullptr);
    quick->start();
    drain();
    return quick;
  }

  // Opened: up, fading in, the composer focused (the second turn).
  void open(MacQuickChat& quick) {
    quick.show();
    drain();
    drain();
  }

  fs::path folder_;
  FakeHost* host = nullptr;
  FakeWindow* window = nullptr;
  bool panelKeyAtOnce = true;
  QPointF pointer{700, 400};
  std::vector<QuickChatScreen> screens{kLaptop, kLarge};
  bool reduceMotion = false;
  bool appHasKeyWindow = false;
};

TEST_F(MacQuickChatTest, TheFirstOpenIsCentredUnderThePointerWithItsBottomOnTheVisibleBottom) {
  auto quick = make();
  quick->show();
  // Opening: in front, transparent, not up yet; the chat stays in the main window until the panel
  // has the keyboard.
  EXPECT_TRUE(quick->isOpen());
  EXPECT_FALSE(quick->isUp());
  EXPECT_EQ(window->frame(), QRectF(392, 49, 656, 776));
  EXPECT_EQ(window->frame().bottom(), kLaptop.visible.bottom());
  EXPECT_EQ(window->frame().center().x(), kLaptop.visible.center().x());
  EXPECT_EQ(window->alpha_, 0);
  EXPECT_EQ(window->calls, std::vector<std::string>{"orderFront"});
  EXPECT_FALSE(host->chatInPanel);

  // A turn later: up, the keyboard taken and with it the chat, the composer focused a turn after
  // that, fading in.
  drain();
  EXPECT_TRUE(quick->isUp());
  EXPECT_TRUE(window->key);
  EXPECT_TRUE(host->chatInPanel);
  ASSERT_EQ(window->fades.size(), 1u);
  EXPECT_EQ(window->fades[0].alpha, 1);
  EXPECT_DOUBLE_EQ(window->fades[0].seconds, 0.15);
  drain();
  EXPECT_EQ(host->calls, (std::vector<std::string>{"inputFocused=false", "inputFocused=true"}));
}

// Every way the panel asks for the keyboard for its composer (the open, the hot key while another
// window has the keyboard, a sheet of the panel ending), over the home's bar and over the chat
// card: with the chat's input flag up, it goes down and up at once, so that the composer holding
// the keyboard keeps it; down over the card, the card's composer is asked for.
TEST_F(MacQuickChatTest, TheFocusAskedForNeverDropsAComposerThatHasTheKeyboard) {
  struct Case {
    const char* name;
    std::function<void(MacQuickChat&, FakeWindow&)> ask;
  };
  const Case callers[] = {
      {"the open", [](MacQuickChat& quick, FakeWindow&) { quick.show(); }},
      {"the hot key with another window key",
       [](MacQuickChat& quick, FakeWindow& panel) {
         panel.key = false;
         quick.toggle();
       }},
      {"a sheet of the panel ending", [](MacQuickChat& quick, FakeWindow&) { quick.onPanelSheetEnded(); }},
  };
  struct State {
    bool overTheCard;
    bool flagUp;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> refocus{"inputFocused=false", "inputFocused=true"};
  const State states[] = {
      {false, true, refocus}, {false, false, refocus}, {true, true, refocus}, {true, false, {"pendingFocus=true"}}};
  for (const Case& caller : callers) {
    for (const State& state : states) {
      SCOPED_TRACE(std::string(caller.name) + (state.overTheCard ? ", over the card" : ", over the bar") +
                   (state.flagUp ? ", the flag up" : ", the flag down"));
      auto quick = make();
      host->chatSheet = state.overTheCard;
      if (std::string(caller.name) != "the open") open(*quick);
      host->inputFocused = state.flagUp;
      host->calls.clear();
      caller.ask(*quick, *window);
      drain();
      drain();
      EXPECT_EQ(host->calls, state.calls);
    }
  }
}

TEST_F(MacQuickChatTest, TheChatGoesOverToThePanelWhenTheDesktopGivesItTheKeyboard) {
  panelKeyAtOnce = false;
  auto quick = make();
  quick->show();
  drain();
  // Up and asking for the keyboard, which the desktop has not given yet: the main window's bar
  // keeps the chat, and what is typed in the meantime.
  EXPECT_TRUE(quick->isUp());
  EXPECT_FALSE(host->chatInPanel);
  window->key = true;
  quick->onPanelBecameKey();
  EXPECT_TRUE(host->chatInPanel) << "taken over at once, in the turn the panel has the keyboard";

  // A panel closed before the desktop answers never takes the chat.
  quick->hide({});
  window->completeFade(window->fades.size() - 1);
  EXPECT_FALSE(host->chatInPanel);
  window->key = false;
  quick->show();
  quick->hide({});
  quick->onPanelBecameKey();
  EXPECT_FALSE(host->chatInPanel);
}

TEST_F(MacQuickChatTest, ThePanelIsAsTallAsTheVisibleAreaUpTo776) {
  struct Case {
    QuickChatScreen screen;
    QRectF frame;
  };
  for (const Case& c : {Case{kSmall, QRectF(184, 40, 656, 600)}, Case{kLarge, QRectF(2072, 274, 656, 776)}}) {
    screens = {c.screen};
    pointer = c.screen.frame.center();
    auto quick = make();
    quick->show();
    EXPECT_EQ(window->frame(), c.frame) << c.screen.visible.height();
  }
}

TEST_F(MacQuickChatTest, ADragOffTheScreenSettlesClampedAndTheOffsetServesAnotherScreen) {
  auto quick = make();
  open(*quick);
  const QRectF start = window->frame();

  // Grabbed by a handle and dragged 500 left and 300 down: the composer box leaves the screen.
  quick->beginDrag(QPointF(700, 800));
  pointer = QPointF(200, 1100);
  quick->dragMoved();
  EXPECT_EQ(window->frame(), start.translated(-500, 300));
  quick->endDrag();

  // Back inside over 0.45 s: the composer box's left on 0 and its bottom on the visible bottom
  // (the transparent margin below it over the dock).
  ASSERT_EQ(window->settles, std::vector<double>{0.45});
  EXPECT_EQ(window->frame(), QRectF(-48, 97, 656, 776));
  EXPECT_EQ(quick->moved(), QPointF(-440, 48));
  EXPECT_EQ(defaults()->getString(MacQuickChat::kMovedKey), "{-440, 48}");

  // Closed, then opened on the other screen by a new launch: the same offset from its bottom centre.
  quick->hide({});
  window->completeFade(window->fades.size() - 1);
  quick.reset();
  pointer = QPointF(2000, 500);
  auto again = make();
  EXPECT_EQ(again->moved(), QPointF(-440, 48));
  again->show();
  EXPECT_EQ(window->frame(), QRectF(2072 - 440, 274 + 48, 656, 776));
}

TEST_F(MacQuickChatTest, UnderReduceMotionTheSettleIsImmediateAndAPanelInsideStaysPut) {
  reduceMotion = true;
  auto quick = make();
  open(*quick);
  // Moved 100 up: the composer box is still inside, nothing to settle.
  quick->beginDrag(QPointF(700, 800));
  pointer = QPointF(700, 700);
  quick->dragMoved();
  quick->endDrag();
  EXPECT_TRUE(window->settles.empty());
  EXPECT_EQ(quick->moved(), QPointF(0, -100));
  // Dragged below the dock: at once.
  quick->beginDrag(QPointF(700, 700));
  pointer = QPointF(700, 900);
  quick->dragMoved();
  quick->endDrag();
  EXPECT_EQ(window->settles, std::vector<double>{0});
  EXPECT_EQ(window->frame().bottom() - 48, kLaptop.visible.bottom());
}

TEST_F(MacQuickChatTest, ADragOnTheComposerMovesFromItsSecondEventAndNeverOverText) {
  auto quick = make();
  open(*quick);
  const QRectF start = window->frame();
  // The first event only takes hold of the panel.
  pointer = QPointF(700, 800);
  quick->dragMoved();
  EXPECT_EQ(window->frame(), start);
  pointer = QPointF(720, 790);
  quick->dragMoved();
  EXPECT_EQ(window->frame(), start.translated(20, -10));
  quick->endDrag();

  // Over text the gesture selects the text and the panel stays.
  window->textUnderPointer = true;
  const QRectF before = window->frame();
  quick->dragMoved();
  EXPECT_TRUE(quick->isSelectingText());
  pointer = QPointF(800, 700);
  quick->dragMoved();
  EXPECT_EQ(window->frame(), before);
  quick->endDrag();
  EXPECT_FALSE(quick->isSelectingText());
}

TEST_F(MacQuickChatTest, TheHotKeyWhileOpenTakesTheKeyboardBackUnlessThePanelHasIt) {
  auto quick = make();
  open(*quick);
  drain();
  // Another application took the keyboard.
  window->key = false;
  window->calls.clear();
  quick->toggle();
  EXPECT_TRUE(quick->isOpen());
  EXPECT_EQ(window->calls, std::vector<std::string>{"makeKey"});
  EXPECT_EQ(window->fades.size(), 1u);
  // With the keyboard it closes.
  quick->toggle();
  EXPECT_FALSE(quick->isOpen());
  ASSERT_EQ(window->fades.size(), 2u);
  EXPECT_EQ(window->fades[1].alpha, 0);
  window->completeFade(1);
  EXPECT_FALSE(quick->isUp());
  EXPECT_FALSE(window->shown);
  EXPECT_FALSE(host->chatInPanel);
}

TEST_F(MacQuickChatTest, TheHotKeyWhereNoChatMayStartBringsTheMainWindowAndNoPanel) {
  auto quick = make();
  host->canStart = false;  // signing in, back blocked or loading
  quick->toggle();
  drain();
  EXPECT_EQ(host->calls, std::vector<std::string>{"showMainWindow"});
  EXPECT_FALSE(quick->isOpen());
  EXPECT_FALSE(quick->hasWindow());
}

TEST_F(MacQuickChatTest, AShowDuringTheFadeOutRunsTheFollowUpAtOnceAndKeepsThePlace) {
  auto quick = make();
  host->chatSheet = true;
  open(*quick);
  drain();
  host->calls.clear();
  // The chat card's close: the panel fades out, the chat closes after it.
  quick->closeChatCard();
  EXPECT_TRUE(host->calls.empty());
  EXPECT_TRUE(quick->isUp());
  const std::size_t fadeOut = window->fades.size() - 1;

  // Reopened meanwhile, from another place: the chat closes now and the panel stays where it was.
  pointer = QPointF(2000, 500);
  quick->show();
  EXPECT_EQ(host->calls, (std::vector<std::string>{"chatSheet=false", "closeChat"}));
  EXPECT_EQ(window->frame(), QRectF(392, 49, 656, 776));
  // The old fade-out's completion changes nothing.
  window->completeFade(fadeOut);
  EXPECT_TRUE(window->shown);
  EXPECT_TRUE(quick->isUp());
  EXPECT_TRUE(host->chatInPanel);
  drain();
  drain();
  EXPECT_EQ(window->fades.back().alpha, 1);
  // The chat card gone, the composer takes the focus.
  EXPECT_EQ(host->calls.back(), "inputFocused=true");
}

TEST_F(MacQuickChatTest, AHideGivenAFollowUpReplacesTheEarlierOneAndAClosedPanelDropsIt) {
  auto quick = make();
  int dropped = 0;
  quick->hide([&] { ++dropped; });
  EXPECT_EQ(dropped, 0);
  open(*quick);
  std::vector<std::string> ran;
  quick->hide([&] { ran.push_back("first"); });
  // A second hide while the first runs: its action replaces the first's.
  quick->hide([&] { ran.push_back("second"); });
  EXPECT_EQ(window->fades.size(), 2u);
  window->completeFade(1);
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  EXPECT_EQ(dropped, 0);
}

TEST_F(MacQuickChatTest, TheObservationsActOnALaterTurn) {
  auto quick = make();
  open(*quick);
  drain();

  // The main window becoming key closes the panel, a turn later.
  quick->onMainWindowKey(true);
  EXPECT_TRUE(quick->isOpen());
  drain();
  EXPECT_FALSE(quick->isOpen());
  window->completeFade(window->fades.size() - 1);

  // Leaving the main step or focusing a note hands over to the main window.
  for (const auto& leave : std::vector<std::function<void()>>{
           [&] { quick->onRootStep(RootStep::LOGIN_FLOW); }, [&] { quick->onNotesStep(NotesFlowStep::FOCUS); }}) {
    quick->onRootStep(RootStep::MAIN);
    quick->onNotesStep(NotesFlowStep::FEED);
    quick->onMainWindowKey(false);
    open(*quick);
    host->calls.clear();
    leave();
    EXPECT_TRUE(host->calls.empty());
    drain();
    EXPECT_EQ(host->calls, std::vector<std::string>{"showMainWindow"});
    EXPECT_FALSE(quick->isOpen());
    window->completeFade(window->fades.size() - 1);
  }
}

TEST_F(MacQuickChatTest, LosingTheKeyboardClosesThePanelOnlyWhenNothingHoldsIt) {
  struct Case {
    const char* name;
    bool appHasKeyWindow;
    bool sheet;
    bool chatCard;
    bool closes;
  };
  for (const Case& c : {Case{"another application", false, false, false, true},
                        Case{"another window of ours", true, false, false, false},
                        Case{"a sheet on the panel", false, true, false, false},
                        Case{"the chat card", false, false, true, false}}) {
    auto quick = make();
    open(*quick);
    appHasKeyWindow = c.appHasKeyWindow;
    window->sheet = c.sheet;
    host->chatSheet = c.chatCard;
    quick->onPanelResignedKey();
    EXPECT_TRUE(quick->isOpen()) << c.name;
    drain();
    EXPECT_EQ(!quick->isOpen(), c.closes) << c.name;
  }
}

TEST_F(MacQuickChatTest, OpeningOverAFocusedNoteReturnsTheHomeToItsRoot) {
  auto quick = make();
  host->notesStep_ = NotesFlowStep::FOCUS;
  host->pathEmpty = false;
  quick->show();
  EXPECT_EQ(host->calls, std::vector<std::string>{"popHomeToRoot"});
}

TEST_F(MacQuickChatTest, AComposerFocusRequestWhileOpenShowsTheFeedAndFocusesTheInput) {
  auto quick = make();
  open(*quick);
  drain();
  drain();
  host->calls.clear();
  host->showingFeed = false;
  quick->onFocusComposer(true);
  EXPECT_EQ(host->calls, (std::vector<std::string>{"showFeed", "consumeComposerFocus"}));
  drain();
  EXPECT_EQ(host->calls.back(), "inputFocused=true");
  // The same value again is no change.
  host->calls.clear();
  quick->onFocusComposer(true);
  EXPECT_TRUE(host->calls.empty());
}

}  // namespace
}  // namespace vorla::app::mac_quick_chat_test
