#pragma once
// Vector animations (Lottie JSON over rlottie) and the view interface that plays them: named
// markers give frame ranges, playback runs from one frame to another once or in a loop. The
// application's animated illustrations drive a view only through IAnimationView, so their
// players are tested against a recording fake. Main thread only.

#include <QImage>
#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQuickItem;

namespace rlottie {
class Animation;
}

namespace platform {

// A named frame range of an animation; `end` is the start plus the marker's duration.
struct AnimationMarker {
  std::string name;
  double start = 0;
  double end = 0;
  bool operator==(const AnimationMarker&) const = default;
};

// A parsed vector animation. Views share one object; it is drawn only on the main thread.
class VectorAnimation {
 public:
  // Loads `path` through rlottie's shared model cache, so every load of the same file shares
  // one parsed model. Null when the file cannot be read or is no animation.
  static std::shared_ptr<const VectorAnimation> loadFromFile(const std::filesystem::path& path);
  // The same for JSON text; a non-empty `cacheKey` shares the parsed model under that key.
  static std::shared_ptr<const VectorAnimation> loadFromData(const std::string& json, const std::string& cacheKey = {});

  ~VectorAnimation();
  VectorAnimation(const VectorAnimation&) = delete;
  VectorAnimation& operator=(const VectorAnimation&) = delete;

  double frameRate() const { return frameRate_; }
  // Frames 0 to totalFrames() - 1 exist.
  double totalFrames() const { return totalFrames_; }
  QSize size() const { return size_; }
  const std::vector<AnimationMarker>& markers() const { return markers_; }
  // The first frame and the length in frames of the marker `name`; absent when it has none.
  std::optional<double> markerStart(std::string_view name) const;
  std::optional<double> markerDuration(std::string_view name) const;

  // Draws `frame` (clamped to the animation's frames) over the whole of `image`, which must be
  // ARGB32 premultiplied; the caller picks the image's size (aspect-fitting is the view's job).
  void render(double frame, QImage& image) const;

 private:
  explicit VectorAnimation(std::unique_ptr<rlottie::Animation> native);
  static std::shared_ptr<const VectorAnimation> adopt(std::unique_ptr<rlottie::Animation> native);

  // rlottie updates its render tree while drawing: const here, main thread only.
  std::unique_ptr<rlottie::Animation> native_;
  double frameRate_ = 0;
  double totalFrames_ = 0;
  QSize size_;
  std::vector<AnimationMarker> markers_;
};

enum class AnimationLoop { PlayOnce, Loop };

class IAnimationView {
 public:
  // Receives true when a play-once reached its end, false when something interrupted it.
  using Completion = std::function<void(bool finished)>;

  virtual ~IAnimationView() = default;

  // Shows `animation` (null: none) from its first frame; interrupts a playback.
  virtual void setAnimation(std::shared_ptr<const VectorAnimation> animation) = 0;
  virtual std::shared_ptr<const VectorAnimation> animation() const = 0;
  // Stops a playback (interrupting it) and shows `frame`.
  virtual void setCurrentFrame(double frame) = 0;
  // The frame on screen now.
  virtual double realtimeFrame() const = 0;
  virtual bool isPlaying() const = 0;
  // Frames per second are the animation's frame rate times this; applies from the next frame.
  virtual void setSpeed(double speed) = 0;
  virtual double speed() const = 0;
  // Plays from `from` to `to` (backwards when `from` is above `to`). A playback still running
  // is interrupted first. Completions are posted to the main dispatcher, never run inside a
  // call of this interface. An empty range completes at once when played once and holds its
  // frame when looped.
  virtual void play(double from, double to, AnimationLoop loop, Completion completion = {}) = 0;
  // Holds the frame on screen; interrupts a playback.
  virtual void pause() = 0;
  // The item that shows the animation, for a host to place; null when the view shows nothing.
  virtual QQuickItem* item() = 0;
};

}  // namespace platform
