// The support mail's modal alert: its texts and buttons on screen, the chosen button's index,
// closing the window as the first.
#include "app/shell/main/support_alert.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace vorla::app::support_alert_test {
namespace {

QQuickWindow* alertWindow() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->objectName() == "modalAlert" && window->isVisible()) return qobject_cast<QQuickWindow*>(window);
  }
  return nullptr;
}

// Each visible text once (a button and its label carry the same), in tree order.
void collectTexts(QQuickItem* item, std::vector<QString>& found) {
  const QVariant text = item->property("text");
  if (item->isVisible() && text.isValid() && !text.toString().isEmpty() &&
      std::find(found.begin(), found.end(), text.toString()) == found.end()) {
    found.push_back(text.toString());
  }
  for (QQuickItem* child : item->childItems()) collectTexts(child, found);
}

std::vector<QString> texts(QQuickItem* item) {
  std::vector<QString> found;
  collectTexts(item, found);
  return found;
}

QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = itemNamed(child, name)) return found;
  }
  return nullptr;
}

// Runs `act` on the alert once it is shown (polling the event loop the alert runs).
void whenShown(std::function<void(QQuickWindow*)> act) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QQuickWindow* window = alertWindow()) {
      timer->stop();
      timer->deleteLater();
      act(window);
    }
  });
  timer->start();
}

TEST(SupportAlertTest, ShowsItsTextsAndAnswersTheChosenButton) {
  std::vector<QString> shown;
  whenShown([&](QQuickWindow* window) {
    shown = texts(window->contentItem());
    QQuickItem* copy = itemNamed(window->contentItem(), "modalAlertButton1");
    if (copy == nullptr) {
      ADD_FAILURE() << "no Copy address button";
      window->close();
      return;
    }
    QMetaObject::invokeMethod(copy, "clicked");
  });
  const int chosen = showModalAlert("No email app is set up", "Write to help@vorla.example.", {"OK", "Copy address"});
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(shown, (std::vector<QString>{"No email app is set up", "Write to help@vorla.example.", "OK", "Copy address"}));

  whenShown([](QQuickWindow* window) { window->close(); });
  EXPECT_EQ(showModalAlert("No email app is set up", "Write to help@vorla.example.", {"OK", "Copy address"}), 0);
}

}  // namespace
}  // namespace vorla::app::support_alert_test
