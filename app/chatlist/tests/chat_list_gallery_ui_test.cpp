// The drawer's gallery as a person sees it: in both schemes the sample household's ten chats by
// section, the first one's title drawn in ink on its row, the dark drawer darker.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/testing/ui_testing.hpp"
#include "shared/di/fixtures/threads_fixture_preview.hpp"

namespace vorla::app::chat_list_gallery_ui_test {
namespace {

using platform::uitest::findItem;

void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
  if (item->objectName() == name) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, found);
}

QColor pixelAt(const QImage& image, QQuickItem* item, QPointF local) {
  return image.pixelColor((item->mapToScene(local) * image.devicePixelRatio()).toPoint());
}

TEST(ChatListViewGallery, BothSchemesShowTheSampleChatsTheFirstTitleInkedOnItsRow) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(
      view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/chatlist/gallery/ChatListViewGallery.qml"))))
      << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  view.window()->grabWindow();
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  const std::vector<model::ChatListItem> drawer = di::ThreadsFixturePreview::shared().drawer();
  std::map<std::string, double> pageLightness;
  for (const char* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    QQuickItem* lists = findItem(root, QStringLiteral("%1Lists").arg(QLatin1String(scheme)));
    ASSERT_NE(lists, nullptr);
    QQuickItem* sections = findItem(lists, "drawerWithSections");
    ASSERT_NE(sections, nullptr);
    std::vector<QQuickItem*> rows;
    collect(sections, QStringLiteral("chatListRow"), rows);
    ASSERT_EQ(rows.size(), drawer.size());
    QQuickItem* first = rows.front();
    EXPECT_EQ(first->property("chat").toMap().value("name").toString(), QString::fromStdString(drawer.front().name));
    // The row's own colour at its right end, then its title somewhere on the left half, far from it.
    const QColor paper = pixelAt(picture, first, QPointF(first->width() - 4, 3));
    bool inked = false;
    for (int x = 0; x < static_cast<int>(first->width() / 2) && !inked; ++x) {
      for (int y = 0; y < static_cast<int>(first->height()) && !inked; ++y) {
        inked = std::abs(pixelAt(picture, first, QPointF(x, y)).lightnessF() - paper.lightnessF()) > 0.4;
      }
    }
    EXPECT_TRUE(inked);
    pageLightness[scheme] = pixelAt(picture, lists, QPointF(4, lists->height() - 4)).lightnessF();
  }
  EXPECT_LT(pageLightness["dark"], pageLightness["light"]);
}

}  // namespace
}  // namespace vorla::app::chat_list_gallery_ui_test
