/*
 * Wraps one parsed rlottie animation. Both loaders hand rlottie's result to `adopt`, which passes
 * a failed load on as null, and the constructor copies rate, frame count, size and markers once,
 * so the getters and marker lookups read plain members. Only `render` goes back to rlottie,
 * drawing one frame into the caller's image.
 */
#include "platform/qt/quick/animation_view.hpp"

#include <rlottie.h>

#include <algorithm>
#include <cmath>

namespace platform {

VectorAnimation::VectorAnimation(std::unique_ptr<rlottie::Animation> native) : native_(std::move(native)) {
  frameRate_ = native_->frameRate();
  totalFrames_ = static_cast<double>(native_->totalFrame());
  size_t width = 0;
  size_t height = 0;
  native_->size(width, height);
  size_ = QSize(static_cast<int>(width), static_cast<int>(height));
  for (const auto& [name, start, end] : native_->markers()) {
    markers_.push_back(AnimationMarker{name, static_cast<double>(start), static_cast<double>(end)});
  }
}

VectorAnimation::~VectorAnimation() = default;

std::shared_ptr<const VectorAnimation> VectorAnimation::adopt(std::unique_ptr<rlottie::Animation> native) {
  if (!native) return nullptr;
  // The constructor is private, which `std::make_shared` could not call.
  return std::shared_ptr<const VectorAnimation>(new VectorAnimation(std::move(native)));
}

std::shared_ptr<const VectorAnimation> VectorAnimation::loadFromFile(const std::filesystem::path& path) {
  return adopt(rlottie::Animation::loadFromFile(path.string(), /*cachePolicy=*/true));
}

std::shared_ptr<const VectorAnimation> VectorAnimation::loadFromData(const std::string& json, const std::string& cacheKey) {
  // Without a key, caching is off, so unrelated texts do not meet under the same empty key.
  return adopt(rlottie::Animation::loadFromData(json, cacheKey, "", /*cachePolicy=*/!cacheKey.empty()));
}

std::optional<double> VectorAnimation::markerStart(std::string_view name) const {
  // Where two markers share a name, the first one counts, here and in `markerDuration`.
  for (const AnimationMarker& marker : markers_) {
    if (marker.name == name) return marker.start;
  }
  return std::nullopt;
}

std::optional<double> VectorAnimation::markerDuration(std::string_view name) const {
  for (const AnimationMarker& marker : markers_) {
    if (marker.name == name) return marker.end - marker.start;
  }
  return std::nullopt;
}

void VectorAnimation::render(double frame, QImage& image) const {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
  // Kept at 0 or above for an animation without frames, as `std::clamp` needs its upper bound not
  // below its lower.
  const double last = std::max(0.0, totalFrames_ - 1);
  // With 60 frames, 75 becomes 59 and 12.9 is later floored to 12; NaN and infinities give frame
  // 0, as NaN would pass through the clamp.
  const double clamped = std::clamp(std::isfinite(frame) ? frame : 0.0, 0.0, last);
  image.fill(Qt::transparent);
  rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), static_cast<size_t>(image.width()),
                           static_cast<size_t>(image.height()), static_cast<size_t>(image.bytesPerLine()));
  native_->renderSync(static_cast<size_t>(std::floor(clamped)), surface, /*keepAspectRatio=*/true);
}

}  // namespace platform
