#pragma once
// The story screen's rules, apart from any view: where the scene's canvas goes, how far each
// page's texts show, the drag's progress and where its release lands, the frame a drag
// scrubs to, and what the accessible slider's adjustments do. Canvas figures are those of
// OnboardingStory (WIDTH × HEIGHT units, the content band CONTENT_TOP to CONTENT_BOTTOM,
// CONTENT_WIDTH wide).

#include <optional>

#include "app/mascot/marker_frames.hpp"

namespace vorla::app {

// The scene's canvas in a region w × h: its scale, size and centre in the region.
struct StoryCanvas {
  double scale = 0;
  double width = 0;
  double height = 0;
  double centerX = 0;
  double centerY = 0;
  bool operator==(const StoryCanvas&) const = default;
};

// s = min((h − 80) / (CONTENT_BOTTOM − CONTENT_TOP), w / CONTENT_WIDTH), never below 0 (a
// region lower than 80 shows no scene); the canvas s × WIDTH by s × HEIGHT, centred at
// (w / 2, h / 2 + s × (HEIGHT / 2 − (CONTENT_TOP + CONTENT_BOTTOM) / 2)), so the content band
// sits centred in the region with 80 to spare vertically.
StoryCanvas storyCanvas(double width, double height);

// max(0, 1 − 1.6 × |position − index|), `position` being the page plus the drag.
double storyTextOpacity(double position, int index);

// The drag progress for a horizontal translation over a screen `width` wide: tx / (−0.7 W),
// 0 for a move before the first page or past the last, then limited to −1 … 1. None while the
// width is not positive (the first layout) or the translation is no number: the change is
// ignored.
std::optional<double> storyDragProgress(double translationX, double width, int page, int pageCount);

// The page a drag released at `progress` lands on: one page on beyond 0.33 either way, else
// the same page.
int storyReleaseTarget(int page, double progress);

// The frame a drag at `drag` shows of `segment` (first a, last b): a + drag × (b − a) forwards
// (drag ≥ 0), b + drag × (b − a) backwards; always inside the segment (its first frame for no
// number).
double storyScrubFrame(const MarkerFrames& segment, double drag);

// The step an adjustment of the page slider to `value` takes: +1 when the rounded value lies
// above `page` and `page` is not the last, −1 when below, else 0.
int storySliderStep(int page, int pageCount, double value);

// `frame` kept inside the range from `a` to `b` (either order); `fallback` for no number.
double clampIntoSegment(double frame, double a, double b, double fallback);

}  // namespace vorla::app
