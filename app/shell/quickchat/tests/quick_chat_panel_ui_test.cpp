// The quick-chat panel offscreen over the home feed's and the chat screen's view models on the
// chat's stand-ins, with the presenter in its main step: the window's kind, where it opens on the
// screen, its fade in and out, the composer alone and then the chat card, and Escape; and the
// panel as drawn, light and dark. With VORLA_UI_SNAPSHOT_DIR set, its pictures are written there.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/home/tests/home_fixture.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/quickchat/presenter_quick_chat_host.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/render_check.hpp"
#include "platform/settings/settings_store.hpp"

namespace vorla::app::quick_chat_panel_ui_test {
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
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
    quick.reset();
    presenter.reset();
    HomeFixture::TearDown();
  }
  QQuickItem* item(const char* name) const { return findItem(panel->contentItem(), name); }
  // The panel drawn now, after `shown` is on screen in `scheme`; written to VORLA_UI_SNAPSHOT_DIR
  // as quick-chat-<name>-<light|dark>.png when that is set.
  QImage picture(platform::ColorScheme scheme, const char* shown, const char* name) {
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme, static_cast<int>(scheme));
    EXPECT_TRUE(platform::uitest::waitUntil([&] {
      QQuickItem* bar = item("chatComposerBar");
      return item(shown) != nullptr && item(shown)->isVisible() &&
             (bar == nullptr || bar->property("scheme").toInt() == static_cast<int>(scheme));
    })) << shown;
    const QImage image = drawnWithAlpha();
    const QString folder = qEnvironmentVariable("VORLA_UI_SNAPSHOT_DIR");
    if (!folder.isEmpty()) {
      QDir().mkpath(folder);
      const char* suffix = scheme == platform::ColorScheme::Dark ? "dark" : "light";
      EXPECT_TRUE(image.save(QStringLiteral("%1/quick-chat-%2-%3.png").arg(folder, name, suffix), "PNG"));
    }
    return image;
  }
  // The panel as drawn over the desktop, with its transparency. The offscreen platform's window
  // pictures are opaque: the panel is drawn once cleared to black and once to white in place of
  // transparent, and each pixel's coverage is what the two differ by (1 where they agree).
  QImage drawnWithAlpha() {
    const QColor clear = panel->color();
    const auto over = [&](Qt::GlobalColor background) {
      panel->setColor(background);
      platform::uitest::nextMainTurns();
      panel->grabWindow();
      return panel->grabWindow().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage black = over(Qt::black);
    const QImage white = over(Qt::white);
    panel->setColor(clear);
    if (black.isNull() || black.size() != white.size()) return {};
    QImage image(black.size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(black.devicePixelRatio());
    for (int y = 0; y < image.height(); ++y) {
      const auto* b = reinterpret_cast<const QRgb*>(black.constScanLine(y));
      const auto* w = reinterpret_cast<const QRgb*>(white.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int alpha = std::clamp(255 - ((qRed(w[x]) - qRed(b[x])) + (qGreen(w[x]) - qGreen(b[x])) +
                                            (qBlue(w[x]) - qBlue(b[x]))) / 3, 0, 255);
        // Over black a pixel is its colour times its coverage.
        const auto channel = [&](int premultiplied) { return alpha == 0 ? 0 : std::min(255, premultiplied * 255 / alpha); };
        out[x] = qRgba(channel(qRed(b[x])), channel(qGreen(b[x])), channel(qBlue(b[x])), alpha);
      }
    }
    return image;
  }
  // Where `name` is drawn in `image`, in its pixels.
  QRect drawn(const QImage& image, const char* name) const {
    QQuickItem* found = item(name);
    if (found == nullptr) return {};
    const QRectF scene = found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
    const qreal ratio = image.devicePixelRatio();
    return QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect().intersected(image.rect());
  }
  // Open and fully faded in.
  void openPanel() {
    quick->show();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return quick->isUp() && panel->opacity() == 1.0; }));
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return panel->isActive() && feed->isChatInPanel(); }));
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
  EXPECT_FALSE(feed->isChatInPanel()) << "the main window keeps the chat until the panel has the keyboard";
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

// Pixels of `rect` in `image` that stand out from `background` (text drawn over it).
int inkIn(const QImage& image, const QRect& rect, QColor background) {
  int ink = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.lightness() - background.lightness()) > 48) ++ink;
    }
  }
  return ink;
}

// The panel as a person sees it over the desktop, light and dark: around the content nothing is
// drawn (the desktop shows through the margin and above the composer); the composer's field is a
// glass of the scheme's colour, dark in dark, with its placeholder's letters on it; then the chat
// card in the composer's place, its panel in the scheme's colour.
TEST_F(QuickChatPanelTest, ThePanelDrawsTheComposerAndThenTheCardInTheSchemeOverNothing) {
  openPanel();
  struct Shot {
    platform::ColorScheme scheme;
    QColor field;  // the composer field's background
    QColor card;   // the chat card's background
  };
  std::vector<Shot> shots = {{platform::ColorScheme::Light, {}, {}}, {platform::ColorScheme::Dark, {}, {}}};
  for (Shot& shot : shots) {
    SCOPED_TRACE(shot.scheme == platform::ColorScheme::Dark ? "dark" : "light");
    const QImage image = picture(shot.scheme, "composerPlaceholder", "composer");
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.hasAlphaChannel());
    const qreal ratio = image.devicePixelRatio();
    const int margin = int(48 * ratio);
    const QRect field = drawn(image, "chatInputBar");
    const QRect placeholder = drawn(image, "composerPlaceholder");
    ASSERT_FALSE(field.isEmpty());
    ASSERT_FALSE(placeholder.isEmpty());
    // Nothing drawn in the margin's middle on each side, nor half-way up the content.
    for (const QPoint point : {QPoint(margin / 2, image.height() / 2), QPoint(image.width() - margin / 2, image.height() / 2),
                               QPoint(image.width() / 2, margin / 2), QPoint(image.width() / 2, image.height() - margin / 2),
                               QPoint(image.width() / 2, image.height() / 2)}) {
      EXPECT_EQ(qAlpha(image.pixel(point)), 0) << point.x() << "," << point.y();
    }
    shot.field = QColor::fromRgba(platform::uitest::backgroundColor(image, field));
    // A glass: the desktop shows through it faintly.
    EXPECT_GT(shot.field.alpha(), 200) << shot.field.name(QColor::HexArgb).toStdString();
    EXPECT_FALSE(item("composerPlaceholder")->property("text").toString().isEmpty());
    EXPECT_GT(inkIn(image, placeholder, shot.field), 20) << "the placeholder's letters";
  }
  EXPECT_LT(shots[1].field.lightnessF(), 0.3) << shots[1].field.name().toStdString();
  EXPECT_GT(shots[0].field.lightnessF(), 0.7) << shots[0].field.name().toStdString();

  // The card grown to the full height, its panel faded in.
  feed->setChatSheetShown(true);
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    QQuickItem* growth = item("macChatGrowth");
    return growth != nullptr && growth->property("progress").toDouble() == 1.0 &&
           growth->property("backdrop").toDouble() == 1.0;
  }));
  for (Shot& shot : shots) {
    SCOPED_TRACE(shot.scheme == platform::ColorScheme::Dark ? "dark" : "light");
    const QImage image = picture(shot.scheme, "macChatCardBackground", "card");
    const QRect card = drawn(image, "macChatCardBackground");
    ASSERT_FALSE(card.isEmpty());
    EXPECT_EQ(qAlpha(image.pixel(1, image.height() / 2)), 0) << "the panel's edge";
    shot.card = QColor::fromRgba(platform::uitest::backgroundColor(image, card));
    EXPECT_EQ(shot.card.alpha(), 255) << shot.card.name(QColor::HexArgb).toStdString();
  }
  EXPECT_LT(shots[1].card.lightnessF(), 0.3) << shots[1].card.name().toStdString();
  EXPECT_GT(shots[0].card.lightnessF(), 0.7) << shots[0].card.name().toStdString();
}

}  // namespace
}  // namespace vorla::app::quick_chat_panel_ui_test
