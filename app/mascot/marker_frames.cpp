/*
 * Looks a marker up in the view's current animation and relates the frame on screen to it.
 */
#include "app/mascot/marker_frames.hpp"

#include <algorithm>

namespace vorla::app {

MarkerFrames markerFrames(const platform::IAnimationView& view, std::string_view marker) {
  const auto animation = view.animation();
  if (!animation) return {};
  const double start = animation->markerStart(marker).value_or(0);
  const double duration = animation->markerDuration(marker).value_or(0);
  return {start, start + duration};
}

double markerProgress(const platform::IAnimationView& view, std::string_view marker) {
  const auto [start, end] = markerFrames(view, marker);
  // Also keeps the division below from dividing by zero. Frame 45 in a marker from 40 to 60 gives
  // 0.25.
  if (end - start <= 0) return 0;
  return std::clamp((view.realtimeFrame() - start) / (end - start), 0.0, 1.0);
}

}  // namespace vorla::app
