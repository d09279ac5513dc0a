#pragma once
// The vector-animation view: a Qt Quick item over rlottie. The animation is fitted into the
// item with its aspect kept and centred; each frame is drawn with rlottie's renderSync into an
// ARGB32-premultiplied image at the item's pixel size, on the GUI thread, and shown as a
// texture. Time comes from an injectable monotonic clock and advances once per window frame
// (frame rate × speed frames per second). While the application is not active playback is
// held and resumes where it stood. Main thread only.

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/async/dispatcher.hpp"
#include "platform/qt/quick/animation_view.hpp"
#include "platform/time/clock.hpp"

namespace platform {

class LottieView final : public QQuickItem, public IAnimationView {
  Q_OBJECT

 public:
  struct Options {
    // Null: the system's monotonic clock.
    std::shared_ptr<const MonotonicClock> clock;
    // Where completions are posted; null: Dispatchers::main() when each is posted.
    std::shared_ptr<MainDispatcher> main;
    // Holds playback while the application is not the active one (tests set the state
    // themselves through setApplicationActive).
    bool followApplicationState = true;
  };

  explicit LottieView(QQuickItem* parent = nullptr);
  explicit LottieView(Options options, QQuickItem* parent = nullptr);
  ~LottieView() override;

  void setAnimation(std::shared_ptr<const VectorAnimation> animation) override;
  std::shared_ptr<const VectorAnimation> animation() const override { return animation_; }
  void setCurrentFrame(double frame) override;
  double realtimeFrame() const override { return frame_; }
  bool isPlaying() const override { return playback_.has_value(); }
  void setSpeed(double speed) override { speed_ = speed; }
  double speed() const override { return speed_; }
  void play(double from, double to, AnimationLoop loop, Completion completion = {}) override;
  void pause() override;
  QQuickItem* item() override { return this; }

  // Holds (false) or resumes (true) playback; following the application's state calls it.
  void setApplicationActive(bool active);
  bool isApplicationActive() const { return applicationActive_; }

  // Moves playback on by the time passed since the last step; the window calls it once per
  // frame.
  void advance();

  // The picture of the current frame at the item's pixel size (drawn when out of date), and
  // where it stands inside the item; for the scene graph and the benchmark.
  const QImage& currentImage();
  QRectF fittedRect() const;

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  struct Playback {
    double from = 0;
    double to = 0;
    AnimationLoop loop = AnimationLoop::PlayOnce;
    Completion completion;
    std::chrono::nanoseconds lastStep{0};
  };

  void interrupt();
  void post(Completion completion, bool finished);
  void showFrame(double frame);
  void followWindow(QQuickWindow* window);
  std::chrono::nanoseconds now() const { return clock_->now(); }

  std::shared_ptr<const MonotonicClock> clock_;
  std::shared_ptr<MainDispatcher> main_;
  std::shared_ptr<const VectorAnimation> animation_;
  std::optional<Playback> playback_;
  double frame_ = 0;
  double speed_ = 1;
  bool applicationActive_ = true;

  QImage image_;
  // What image_ shows: the whole frame number and the pixel size it was drawn for.
  std::optional<long long> drawnFrame_;
  const VectorAnimation* drawnAnimation_ = nullptr;
  bool imageChanged_ = false;

  QPointer<QQuickWindow> window_;
  QMetaObject::Connection frameConnection_;
};

}  // namespace platform
