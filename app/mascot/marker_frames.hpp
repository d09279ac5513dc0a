#pragma once
// A marker name as a frame range of the animation a view shows, shared by every animated
// illustration of the application (the character, the scenes, the onboarding story).

#include <string_view>

#include "platform/qt/quick/animation_view.hpp"

namespace vorla::app {

struct MarkerFrames {
  double start = 0;
  double end = 0;
  bool operator==(const MarkerFrames&) const = default;
};

// The marker's start and start plus duration; 0 to 0 when the view has no animation or the
// animation no such marker.
MarkerFrames markerFrames(const platform::IAnimationView& view, std::string_view marker);

// How far the frame on screen is through the marker: 0 for an empty range, else clamped to
// [0, 1].
double markerProgress(const platform::IAnimationView& view, std::string_view marker);

}  // namespace vorla::app
