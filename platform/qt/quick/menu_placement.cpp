#include "platform/qt/quick/menu_placement.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "platform/qt/main_thread_guard.hpp"

namespace platform {
namespace {

// Follows one menu's height while it shows, opened from `control`, and keeps its place; made once
// for each menu, as its child.
class MenuPlacer : public QObject {
  Q_OBJECT

 public:
  explicit MenuPlacer(QObject* menu) : QObject(menu), menu_(menu) {
    setObjectName(QStringLiteral("vorlaMenuPlacer"));
    connect(menu, SIGNAL(implicitHeightChanged()), this, SLOT(place()));
    connect(menu, SIGNAL(closed()), this, SLOT(closed()));
  }

  static MenuPlacer* of(QObject* menu) {
    if (auto* placer = menu->findChild<MenuPlacer*>(QStringLiteral("vorlaMenuPlacer"), Qt::FindDirectChildrenOnly)) return placer;
    return new MenuPlacer(menu);
  }

  void openFrom(QQuickItem* control, double x) {
    QObject::disconnect(windowHeight_);
    control_ = control;
    x_ = x;
    if (QQuickWindow* window = control->window()) {
      windowHeight_ = connect(window, &QWindow::heightChanged, this, [this] { place(); });
    }
    menu_->setProperty("margins", MenuPlacement::kMargin);
    menu_->setProperty("parent", QVariant::fromValue(control));
    place();
    // From no entry, as a menu opened with the pointer.
    menu_->setProperty("currentIndex", -1);
    QMetaObject::invokeMethod(menu_, "open");
  }

 private Q_SLOTS:
  void place() {
    if (!menu_ || !control_ || control_->window() == nullptr) return;
    if (menu_->property("parent").value<QQuickItem*>() != control_.data()) return;
    // The height it asks for, not the one Qt's positioner may have cut it to where it did not fit.
    const double height = menu_->property("implicitHeight").toDouble();
    const double top = control_->mapToScene(QPointF(0, 0)).y();
    menu_->setProperty("x", x_);
    menu_->setProperty("y", MenuPlacement::placedY(top, control_->height(), height, control_->window()->height()));
  }
  void closed() {
    control_.clear();
    QObject::disconnect(windowHeight_);
  }

 private:
  QPointer<QObject> menu_;
  QPointer<QQuickItem> control_;
  double x_ = 0;
  QMetaObject::Connection windowHeight_;
};

}  // namespace

double MenuPlacement::placedY(double controlTop, double controlHeight, double menuHeight, double windowHeight) {
  const double below = windowHeight - kMargin - (controlTop + controlHeight);
  const double above = controlTop - kMargin;
  if (menuHeight <= below || (menuHeight > above && below >= above)) return controlHeight;
  return -menuHeight;
}

void MenuPlacement::popup(QObject* menu, QQuickItem* control, double x) {
  if (menu == nullptr || control == nullptr || control->window() == nullptr) return;
  runGuarded([&] { MenuPlacer::of(menu)->openFrom(control, x); });
}

}  // namespace platform

#include "menu_placement.moc"
