// The quick-chat panel offscreen over the home feed's and the chat screen's view models on the
// chat's stand-ins, with the presenter in its main step: the window's kind, where it opens on the
// screen, its fade in and out, the composer alone and then the chat card, and Escape.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/home/tests/home_fixture.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/quickchat/presenter_quick_chat_host.hpp"
#include "platform/settings/settings_store.hpp"

namespace vorla::app {
namespace {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::findItem;

class QuickChatPanelTest : public testing::HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    ASSERT_TRUE(folder.isValid());
    presenter = std::make_unique<MacWindowPresenter>(nullptr);
    presenter->follow(rootState.asStateStream(), navigation.asStateStream());
    MacQuickChatEnvironment environment;
    environment.host = std::make_unique<PresenterQuickChatHost>(
        presenter.get(), [this] { return feed.get(); }, [this] { return chat.get(); });
    environment.makeWindow = [this](MacQuickChat& owner) -> std::unique_ptr<IQuickChatWindow> {
      auto made = std::make_unique<MacQuickChatPanel>(owner, feed.get(), chat.get());
      panel = made.get();
      return made;
    };
    environment.defaults = platform::SettingsStore::openFile(folder.filePath("standard.json").toStdString());
    quick = std::make_unique<MacQuickChat>(std::move(environment), nullptr);
    quick->start();
  }
  void TearDown() override {
    quick.reset();
    presenter.reset();
    HomeFixture::TearDown();
  }
  QQuickItem* item(const char* name) const { return findItem(panel->contentItem(), name); }
  // Open and fully faded in.
  void openPanel() {
    quick->show();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return quick->isUp() && panel->opacity() == 1.0; }));
  }

  QTemporaryDir folder;
  platform::MutableStateStream<RootState> rootState{RootState{.currentStep = RootStep::MAIN}};
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  std::unique_ptr<MacWindowPresenter> presenter;
  std::unique_ptr<MacQuickChat> quick;
  MacQuickChatPanel* panel = nullptr;
};

TEST_F(QuickChatPanelTest, AFramelessTransparentToolWindowOnTopThatTakesTheKeyboard) {
  quick->show();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->title(), "Quick Chat");
  const Qt::WindowFlags flags = panel->flags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_FALSE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(panel->color(), QColor(Qt::transparent));
  EXPECT_EQ(panel->requestedFormat().alphaBufferSize(), 8);
  ASSERT_NE(panel->view(), nullptr);
}

TEST_F(QuickChatPanelTest, ItOpensAtTheBottomCentreFadesInWithTheComposerAndEscapeClosesIt) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect visible = screen->availableGeometry();
  quick->show();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->opacity(), 0.0);
  EXPECT_TRUE(feed->isChatInPanel());
  EXPECT_EQ(panel->width(), 656);
  EXPECT_EQ(panel->height(), std::min(visible.height(), 776));
  EXPECT_EQ(panel->geometry().center().x(), visible.center().x());
  EXPECT_EQ(panel->geometry().bottom(), visible.bottom());

  ASSERT_TRUE(platform::uitest::waitUntil([&] { return quick->isUp() && panel->opacity() == 1.0; }));
  // The composer alone, 48 in from the panel's sides and 16 + 48 above its bottom.
  QQuickItem* column = item("quickChatComposerColumn");
  ASSERT_NE(column, nullptr);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return item("chatComposerBar") != nullptr || column->height() > 0; }));
  const QRectF inPanel = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
  EXPECT_DOUBLE_EQ(inPanel.width(), 552);
  EXPECT_DOUBLE_EQ(inPanel.left(), 52);
  EXPECT_DOUBLE_EQ(inPanel.bottom(), panel->height() - 64);
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return chat->isInputFocused(); }));

  // Escape: faded out, then gone, the chat no longer in the panel.
  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_FALSE(quick->isOpen());
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !panel->isVisible(); }));
  EXPECT_FALSE(quick->isUp());
  EXPECT_FALSE(feed->isChatInPanel());
}

TEST_F(QuickChatPanelTest, TheChatCardTakesTheComposersPlaceWhileItsSheetIsShown) {
  openPanel();
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return item("quickChatComposerLoader")->property("item").value<QObject*>() != nullptr; }));
  feed->setChatSheetShown(true);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return item("homeChat") != nullptr; }));
  EXPECT_EQ(item("quickChatComposerLoader")->property("item").value<QObject*>(), nullptr);
  // Its close closes the panel first, then the card.
  QMetaObject::invokeMethod(quick.get(), "closeChatCard");
  EXPECT_TRUE(feed->isChatSheetShown());
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !panel->isVisible(); }));
  EXPECT_FALSE(feed->isChatSheetShown());
}

}  // namespace
}  // namespace vorla::app
