/*
 * Plays a range of animation frames by window frames rather than by a timer. Each afterAnimating
 * signal runs advance, which turns the clock time since the last step into a new frame_, redraws
 * image_ if its whole frame changed and leaves updatePaintNode to upload it as a texture.
 * setAnimation, setCurrentFrame, play and pause first end the running playback through interrupt,
 * so a playback's completion is given out once, with true only if it reached its end.
 */
#include "platform/qt/quick/lottie_view.hpp"

#include <QGuiApplication>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

#include "platform/qt/main_thread_guard.hpp"

namespace platform {
namespace {

std::shared_ptr<const MonotonicClock> systemClock() {
  // The system clock lives for the process; the pointer only borrows it.
  return std::shared_ptr<const MonotonicClock>(&systemMonotonicClock(), [](const MonotonicClock*) {});
}

double seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

}  // namespace

LottieView::LottieView(QQuickItem* parent) : LottieView(Options{}, parent) {}

LottieView::LottieView(Options options, QQuickItem* parent)
    : QQuickItem(parent), clock_(options.clock ? std::move(options.clock) : systemClock()), main_(std::move(options.main)) {
  setFlag(ItemHasContents, true);
  if (options.followApplicationState) {
    applicationActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
  }
}

// Disconnecting comes first, so no window frame can step a view that is being torn down; a
// playback still running reports false.
LottieView::~LottieView() {
  QObject::disconnect(frameConnection_);
  interrupt();
}

void LottieView::setAnimation(std::shared_ptr<const VectorAnimation> animation) {
  interrupt();
  animation_ = std::move(animation);
  showFrame(0);
}

void LottieView::setCurrentFrame(double frame) {
  interrupt();
  showFrame(frame);
}

void LottieView::play(double from, double to, AnimationLoop loop, Completion completion) {
  interrupt();
  showFrame(from);
  // This test precedes the one for a missing animation, so a play-once over an empty range reports
  // true even with no animation set.
  if (from == to) {
    // Nothing to run through: a play-once is over at once, a loop holds its frame.
    if (loop == AnimationLoop::PlayOnce) {
      post(std::move(completion), true);
    } else {
      playback_ = Playback{from, to, loop, std::move(completion), now()};
    }
    return;
  }
  if (!animation_) {
    post(std::move(completion), false);
    return;
  }
  playback_ = Playback{from, to, loop, std::move(completion), now()};
}

void LottieView::pause() { interrupt(); }

void LottieView::setApplicationActive(bool active) {
  if (active == applicationActive_) return;
  applicationActive_ = active;
  if (active && playback_) {
    // The time spent inactive is not played: playback resumes where it was held.
    playback_->lastStep = now();
    // Steps come only with window frames, so one is asked for to set playback going again.
    update();
  }
}

void LottieView::advance() {
  if (!playback_ || !applicationActive_ || !animation_) return;
  Playback& playback = *playback_;
  const auto at = now();
  const double elapsedFrames = seconds(at - playback.lastStep) * animation_->frameRate() * speed_;
  playback.lastStep = at;
  if (playback.from == playback.to) return;
  const double direction = playback.to > playback.from ? 1.0 : -1.0;
  const double length = std::abs(playback.to - playback.from);
  // The distance from the start, whichever way playback runs. Negative elapsed frames count as
  // zero, so a negative speed holds the frame. With 0 to 60 at frame 58, a step of 3 frames gives
  // 61: a play-once stops on 60, a loop goes on at 1.
  const double travelled = std::abs(frame_ - playback.from) + std::max(0.0, elapsedFrames);
  if (travelled >= length) {
    if (playback.loop == AnimationLoop::PlayOnce) {
      // The completion and the end frame are taken out before the reset, which destroys the object
      // that playback refers to.
      Completion completion = std::move(playback.completion);
      const double end = playback.to;
      playback_.reset();
      showFrame(end);
      post(std::move(completion), true);
      currentImage();
      return;
    }
    showFrame(playback.from + direction * std::fmod(travelled, length));
  } else {
    showFrame(playback.from + direction * travelled);
  }
  // Drawn now: this runs after the window polished its items for this frame.
  currentImage();
}

void LottieView::interrupt() {
  if (!playback_) return;
  Completion completion = std::move(playback_->completion);
  playback_.reset();
  post(std::move(completion), false);
}

// Completions go through the dispatcher, with exceptions left to runGuarded; without a dispatcher
// the completion is dropped.
void LottieView::post(Completion completion, bool finished) {
  if (!completion) return;
  const std::shared_ptr<MainDispatcher> main = main_ ? main_ : Dispatchers::main();
  if (!main) return;
  main->dispatch([completion = std::move(completion), finished] { runGuarded([&] { completion(finished); }); });
}

// Both requests are needed: polish redraws the image, update has the scene graph take it up.
void LottieView::showFrame(double frame) {
  frame_ = frame;
  polish();
  update();
}

QRectF LottieView::fittedRect() const {
  if (!animation_ || animation_->size().isEmpty() || width() <= 0 || height() <= 0) return {};
  const QSizeF source = animation_->size();
  // The smaller scale wins: a 200 by 100 animation in a 100 by 100 item is scaled by 0.5 and
  // stands at (0, 25), 100 by 50.
  const double scale = std::min(width() / source.width(), height() / source.height());
  const QSizeF fitted = source * scale;
  return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

const QImage& LottieView::currentImage() {
  const QRectF fitted = fittedRect();
  const double ratio = window_ ? window_->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(static_cast<int>(std::ceil(fitted.width() * ratio)), static_cast<int>(std::ceil(fitted.height() * ratio)));
  if (!animation_ || pixels.isEmpty()) {
    if (!image_.isNull()) {
      image_ = QImage();
      imageChanged_ = true;
    }
    drawnFrame_.reset();
    return image_;
  }
  if (image_.size() != pixels) {
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so forgetting the drawn frame forces a render below.
    drawnFrame_.reset();
  }
  // Positions within one whole frame share a picture: going from 12.2 to 12.9 renders nothing new.
  const long long whole = static_cast<long long>(std::floor(std::isfinite(frame_) ? frame_ : 0.0));
  if (drawnFrame_ != whole || drawnAnimation_ != animation_.get()) {
    animation_->render(frame_, image_);
    drawnFrame_ = whole;
    drawnAnimation_ = animation_.get();
    imageChanged_ = true;
  }
  return image_;
}

void LottieView::updatePolish() { currentImage(); }

QSGNode* LottieView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (image_.isNull() || window() == nullptr) {
    delete node;
    return nullptr;
  }
  if (node == nullptr) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    // A new node has no texture yet, so the image is uploaded even if it has not changed since the
    // last upload.
    imageChanged_ = true;
  }
  if (imageChanged_) {
    node->setTexture(window()->createTextureFromImage(image_));
    imageChanged_ = false;
  }
  node->setRect(fittedRect());
  return node;
}

void LottieView::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) followWindow(value.window);
  QQuickItem::itemChange(change, value);
}

void LottieView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  polish();
  update();
}

// Also called with null as the item leaves its window; dropping the old connection first keeps
// advance from running for two windows.
void LottieView::followWindow(QQuickWindow* window) {
  QObject::disconnect(frameConnection_);
  window_ = window;
  if (window != nullptr) {
    frameConnection_ = connect(window, &QQuickWindow::afterAnimating, this, &LottieView::advance, Qt::DirectConnection);
    polish();
    update();
  }
}

}  // namespace platform
