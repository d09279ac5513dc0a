#pragma once
// What the kit's view tests share: faces and opacities as a person sees them, accessibility
// texts, a haptic recorder and a window that takes the activation away.

#include <QAccessible>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/haptics.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui::kittest {

// The opacity `item` is drawn with: its own times every ancestor's.
inline double drawnOpacity(const QQuickItem* item) {
  double opacity = 1.0;
  for (; item != nullptr; item = item->parentItem()) opacity *= item->opacity();
  return opacity;
}

// Every visible item below `root` (itself included) for which `match` holds.
inline int countItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
  if (root == nullptr || !root->isVisible()) return 0;
  int count = match(root) ? 1 : 0;
  for (QQuickItem* child : root->childItems()) count += countItems(child, match);
  return count;
}

inline QColor pixelAt(QQuickItem* item, QPointF local) {
  const QImage image = item->window()->grabWindow();
  return image.pixelColor(item->mapToScene(local).toPoint());
}

inline QString accessibleText(QQuickItem* item, QAccessible::Text which) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(which) : QStringLiteral("<no interface>");
}

// The font's size in the pixels it is drawn with.
inline double pixelSize(const QFont& font) {
  return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
}

// Every event of a test in order: "haptic solid 0.5", "action", ... A view's QML marks its own
// action in the same log by playing a notification, which the recorder writes as "action".
struct EventLog {
  std::vector<std::string> events;
};

class RecordingHapticPlayer final : public platform::IHapticPlayer {
 public:
  explicit RecordingHapticPlayer(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  void playNotification(platform::HapticNotification) override { log_->events.push_back("action"); }
  void playImpact(platform::HapticImpactFlexibility flexibility, double intensity) override {
    const bool solid = flexibility == platform::HapticImpactFlexibility::Solid;
    log_->events.push_back(std::string("haptic ") + (solid ? "solid " : "other ") + std::to_string(intensity).substr(0, 3));
  }
  void playSelection() override { log_->events.push_back("haptic selection"); }

 private:
  std::shared_ptr<EventLog> log_;
};

// Installs a recorder for the life of the object.
class RecordedHaptics {
 public:
  RecordedHaptics() { platform::installHapticPlayer(std::make_shared<RecordingHapticPlayer>(log)); }
  ~RecordedHaptics() { platform::installHapticPlayer(nullptr); }
  RecordedHaptics(const RecordedHaptics&) = delete;
  RecordedHaptics& operator=(const RecordedHaptics&) = delete;

  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
};

// Another window, shown and activated, so the view's window is no longer the active one.
class OtherWindow {
 public:
  OtherWindow() {
    window_.resize(80, 80);
    window_.show();
    window_.requestActivate();
  }
  QQuickWindow& window() { return window_; }

 private:
  QQuickWindow window_;
};

}  // namespace lumar::ui::kittest
