#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>

#include "app/mascot/chat_quib_environment.hpp"
#include "app/mascot/chat_send_motion.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::chat_send_transition_test {
namespace {

using namespace std::chrono_literals;

const QByteArray kList = R"(
import QtQuick
import PlatformUI
import Vorla.Mascot

Item {
    width: 400; height: 500
    property var rows: []
    Column {
        y: 40; x: 150
        spacing: 8
        Repeater {
            model: rows
            ChatSendTransition {
                objectName: "bubble-" + modelData
                messageID: modelData
                text: "hi"
                width: 200; height: 40
            }
        }
    }
}
)";

// The sent bubble in a list: it starts transparent until measured, flies from the composer and
// lands once the spring settles; rows that existed before the send never fly.
TEST(ChatSendTransition, TheNewBubbleFliesFromTheComposerAndLands) {
  registerChatQuibKeys();
  auto clock = std::make_shared<platform::VirtualClock>();
  clock->advanceBy(100s);
  platform::uitest::QmlView view;
  auto* motion = new ChatSendMotion(clock);
  QQmlEngine::setObjectOwnership(motion, QQmlEngine::CppOwnership);
  platform::EnvironmentValues::setDefault(chatSendMotionKey(), QVariant::fromValue(motion));
  ASSERT_TRUE(view.loadText(kList)) << view.errors().toStdString();
  auto* root = qobject_cast<QQuickItem*>(view.root());
  motion->setParent(root);
  root->setProperty("rows", QStringList{QStringLiteral("old")});

  motion->setComposerFrame(QRectF(20, 440, 360, 44));
  motion->begin(QStringLiteral("  hi\n"), {QStringLiteral("old")});
  root->setProperty("rows", QStringList{QStringLiteral("old"), QStringLiteral("new")});
  motion->setInitialMessageID(QStringLiteral("new"));
  platform::uitest::nextMainTurns();

  auto* bubble = platform::uitest::findItem(root, QStringLiteral("bubble-new"));
  auto* old = platform::uitest::findItem(root, QStringLiteral("bubble-old"));
  ASSERT_NE(bubble, nullptr);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(motion->movingMessageID(), QStringLiteral("new"));
  EXPECT_TRUE(motion->isMoving(QStringLiteral("new")));
  // At the flight's start (the virtual clock stands still) the bubble sits over the composer,
  // 12 and 8 points in, once its own frame is measured after layout (second row: y 40 + 48).
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return bubble->property("frame").toMap().value("offsetY").toDouble() == 440 - 88 - 8; }))
      << bubble->property("frame").toMap().value("offsetY").toDouble();
  const QVariantMap frame = bubble->property("frame").toMap();
  EXPECT_DOUBLE_EQ(frame.value("offsetX").toDouble(), 20 - 150 - 12);
  EXPECT_EQ(frame.value("opacity").toDouble(), 1);
  EXPECT_EQ(frame.value("glassOpacity").toDouble(), 0);
  EXPECT_EQ(old->property("frame").toMap().value("offsetY").toDouble(), 0);

  clock->advanceBy(2s);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !motion->origin().has_value(); }));
  EXPECT_FALSE(motion->isMoving(QStringLiteral("new")));
  platform::EnvironmentValues::setDefault(chatSendMotionKey(), QVariant());
}

}  // namespace
}  // namespace vorla::app::chat_send_transition_test
