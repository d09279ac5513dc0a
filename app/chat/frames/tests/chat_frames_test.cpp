// The chat's frame keys: their combining rules alone, and reporters in a declared space
// (offscreen): item order, moves, visibility, nesting and spaces declared late.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <vector>

#include "app/chat/frames/chat_frame_keys.hpp"
#include "app/chat/frames/chat_frames.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::chat_frames_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;

const QRectF kZero(0, 0, 0, 0);

TEST(ChatFrameKeys, DefaultsAndCombiningFollowTheKeysRules) {
  EXPECT_TRUE(sameRect(combine<ChatInputBarFrameKey>({}), kZero));
  EXPECT_TRUE(combine<ToolResultInteractionFramesKey>({}).isEmpty());
  EXPECT_EQ(&ToolResultInteractionFramesKey::defaultValue(), &ToolResultInteractionFramesKey::defaultValue());

  const QRectF a(10, 20, 300, 40), b(12, 400, 280, 44);
  // A frame then a zero: the frame. Two frames: the later.
  EXPECT_TRUE(sameRect(combine<ChatInputBarFrameKey>({a, kZero}), a));
  EXPECT_TRUE(sameRect(combine<ChatInputBarFrameKey>({kZero, a, b}), b));
  EXPECT_TRUE(sameRect(combine<ChatInputBarFrameKey>({b, a, kZero, kZero}), a));
  // A rectangle at the origin with a size is not the zero rectangle.
  const QRectF origin(0, 0, 1, 0);
  EXPECT_TRUE(sameRect(combine<ChatInputBarFrameKey>({a, origin}), origin));

  // Three cards, two of them equal: three in order.
  EXPECT_TRUE(sameRects(combine<ToolResultInteractionFramesKey>({{a}, {b}, {a}}), (QList<QRectF>{a, b, a})));
  EXPECT_TRUE(sameRects(combine<ToolResultInteractionFramesKey>({{a, b}, {}, {kZero}}), (QList<QRectF>{a, b, kZero})));
  // Equality is exact.
  EXPECT_FALSE(sameRect(a, a.adjusted(0, 0, 1e-9, 0)));
}

class ChatFramesView : public ::testing::Test {
 protected:
  QQuickItem* load(const char* body) {
    const QByteArray qml = QByteArray("import QtQuick\nimport Vorla.Chat.Frames\n") + body;
    if (!view.loadText(qml)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), QString::fromUtf8(name)); }
  ChatFrameSpaceAttached* spaceOf(const char* name) {
    return qobject_cast<ChatFrameSpaceAttached*>(qmlAttachedPropertiesObject<ChatFrameSpace>(item(name), true));
  }
  QRectF bar(const char* reader = "reader") { return spaceOf(reader)->inputBarFrame(); }
  QList<QRectF> tools(const char* reader = "reader") { return spaceOf(reader)->toolResultFrames(); }

  QmlView view;
};

TEST_F(ChatFramesView, WithoutAWriterOrASpaceTheReaderSeesTheDefaults) {
  ASSERT_NE(load(R"(
Item {
  width: 400; height: 400
  Item { objectName: "space"; ChatFrameSpace.name: "chatDrawer"; anchors.fill: parent
    Item { objectName: "reader" } }
  Item { objectName: "outside"; ChatFrameReport.key: ChatFrameReport.InputBar; width: 10; height: 10
    Item { objectName: "lonelyReader" } }
})"),
            nullptr);
  EXPECT_TRUE(sameRect(bar(), kZero));
  EXPECT_TRUE(tools().isEmpty());
  // A reporter with no space reports nothing; a reader with none reads the defaults.
  EXPECT_FALSE(qmlAttachedPropertiesObject<ChatFrameReport>(item("outside"), false)->property("frame").isValid());
  EXPECT_TRUE(sameRect(bar("lonelyReader"), kZero));
}

TEST_F(ChatFramesView, WritersReportInTheSpaceInItemOrderAndFollowMovesAndVisibility) {
  ASSERT_NE(load(R"(
Item {
  width: 800; height: 800
  Item {
    objectName: "space"; x: 50; y: 50; width: 700; height: 700
    ChatFrameSpace.name: "chatDrawer"
    Column {
      objectName: "list"; x: 10; y: 20
      Item { objectName: "cardA"; width: 300; height: 100; ChatFrameReport.key: ChatFrameReport.ToolResult }
      Item { objectName: "wrap"; width: 300; height: 60
        Item { objectName: "cardB"; x: 5; width: 200; height: 60; ChatFrameReport.key: ChatFrameReport.ToolResult } }
      Item { objectName: "cardC"; width: 300; height: 100; ChatFrameReport.key: ChatFrameReport.ToolResult }
    }
    Item { objectName: "composer"; y: 600; width: 700; height: 100
      Item { objectName: "bar"; x: 20; y: 10; width: 660; height: 80; ChatFrameReport.key: ChatFrameReport.InputBar }
      Item { objectName: "reader" } }
    Item { objectName: "emptyBar"; ChatFrameReport.key: ChatFrameReport.InputBar }
  }
})"),
            nullptr);
  EXPECT_TRUE(sameRect(bar(), QRectF(20, 610, 660, 80)));
  EXPECT_TRUE(sameRects(tools(), (QList<QRectF>{{10, 20, 300, 100}, {15, 120, 200, 60}, {10, 180, 300, 100}})));

  // Moving an item between a writer and the space moves its frame; the space moving does not.
  item("composer")->setY(500);
  EXPECT_TRUE(sameRect(bar(), QRectF(20, 510, 660, 80)));
  item("space")->setX(0);
  EXPECT_TRUE(sameRect(bar(), QRectF(20, 510, 660, 80)));
  // Two cards made equal stay two; a hidden card reports nothing and the order holds.
  item("cardC")->setHeight(60);
  item("cardA")->setHeight(60);
  item("cardB")->setX(0);
  item("cardB")->setWidth(300);
  // The column lays its rows out again on the next layout pass.
  EXPECT_TRUE(platform::uitest::waitUntil([&] {
    return sameRects(tools(), (QList<QRectF>{{10, 20, 300, 60}, {10, 80, 300, 60}, {10, 140, 300, 60}}));
  }));
  item("wrap")->setVisible(false);
  EXPECT_TRUE(platform::uitest::waitUntil(
      [&] { return sameRects(tools(), (QList<QRectF>{{10, 20, 300, 60}, {10, 80, 300, 60}})); }));
  // The later of two bars wins; the zero one after it changes nothing.
  QQuickItem* second = item("emptyBar");
  second->setSize(QSizeF(100, 30));
  EXPECT_TRUE(sameRect(bar(), QRectF(0, 0, 100, 30)));
  second->setSize(QSizeF(0, 0));
  EXPECT_TRUE(sameRect(bar(), QRectF(20, 510, 660, 80)));
}

TEST_F(ChatFramesView, TheNearestSpaceCollectsAndASpaceDeclaredOrDroppedLaterIsFound) {
  ASSERT_NE(load(R"(
Item {
  objectName: "outer"; width: 600; height: 600
  ChatFrameSpace.name: "chatDrawer"
  Item { objectName: "reader" }
  Item {
    objectName: "inner"; x: 100; y: 100; width: 400; height: 400
    Item { objectName: "bar"; x: 10; y: 30; width: 200; height: 50; ChatFrameReport.key: ChatFrameReport.InputBar }
    Item { objectName: "innerReader" }
  }
})"),
            nullptr);
  EXPECT_TRUE(sameRect(bar(), QRectF(110, 130, 200, 50)));
  EXPECT_TRUE(sameRect(bar("innerReader"), QRectF(110, 130, 200, 50)));
  spaceOf("inner")->setName(QString::fromUtf8(kChatDrawerSpace));
  EXPECT_TRUE(sameRect(bar("innerReader"), QRectF(10, 30, 200, 50)));
  EXPECT_TRUE(sameRect(bar(), kZero));
  spaceOf("inner")->setName(QString());
  EXPECT_TRUE(sameRect(bar(), QRectF(110, 130, 200, 50)));

  // Reparented out of its space: it leaves it. Destroyed: likewise.
  QQuickItem* writer = item("bar");
  writer->setParentItem(nullptr);
  EXPECT_TRUE(sameRect(bar(), kZero));
  writer->setParentItem(item("inner"));
  EXPECT_TRUE(sameRect(bar(), QRectF(110, 130, 200, 50)));
  delete writer;
  EXPECT_TRUE(sameRect(bar(), kZero));
}

}  // namespace
}  // namespace vorla::app::chat_frames_test
