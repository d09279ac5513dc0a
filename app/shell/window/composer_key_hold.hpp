#pragma once
// What is typed right after a new chat is asked for reaches the new chat's composer. From the
// request (`arm`) until a composer of the window holds the keyboard, every key the window gets
// while the keyboard is with nothing that takes typing (the button just clicked, a list, the
// window itself) is held, and the held keys go to the composer, in the order they came, on the
// turn after it took the keyboard (keys that come meanwhile join the queue). Should the
// keyboard go elsewhere first (another text field, a sheet or popup), the window lose the key
// status or a click leave it where no composer is, the held keys go to where the keyboard is
// then, as they would have gone without the hold: a key is never dropped. A request made while a
// composer holds the keyboard arms nothing (what it takes reaches the new chat's composer as
// the two hand over). One per window, its child; main thread only.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <cstddef>
#include <memory>
#include <vector>

namespace vorla::app {

class ComposerKeyHold : public QObject {
  Q_OBJECT

 public:
  explicit ComposerKeyHold(QQuickWindow* window);
  ~ComposerKeyHold() override;

  // A new chat was asked for in this window.
  void arm();
  bool isArmed() const { return armed_; }

  // The hold of `window`, null when it has none.
  static ComposerKeyHold* of(const QQuickWindow* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool mayType() const;
  void focusMoved();
  void scheduleRelease();
  void release();
  void end();

  QPointer<QQuickWindow> window_;
  bool armed_ = false;
  bool releaseScheduled_ = false;
  std::vector<std::unique_ptr<QKeyEvent>> held_;
  // The keys whose press was held: their release is held too, so each pair arrives together.
  std::vector<int> heldPresses_;
  std::vector<QMetaObject::Connection> watches_;
};

}  // namespace vorla::app
