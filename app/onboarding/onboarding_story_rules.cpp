/*
 * Pure arithmetic for the story screen: a drag becomes a progress, from which follow the scrubbed
 * frame and, on release, the target page.
 */
#include "app/onboarding/onboarding_story_rules.hpp"

#include <algorithm>
#include <cmath>

#include "shared/flowcoordinator/onboarding_story.hpp"

namespace vorla::app {

using flowcoordinator::OnboardingStory;

StoryCanvas storyCanvas(double width, double height) {
  const double band = OnboardingStory::CONTENT_BOTTOM - OnboardingStory::CONTENT_TOP;
  double scale = (height - 80) / band;
  if (width / OnboardingStory::CONTENT_WIDTH < scale) scale = width / OnboardingStory::CONTENT_WIDTH;
  // The negated comparison turns NaN into 0 as well as negative scales.
  if (!(scale > 0)) scale = 0;
  const double bandMiddle = (OnboardingStory::CONTENT_TOP + OnboardingStory::CONTENT_BOTTOM) / 2;
  return StoryCanvas{scale, scale * OnboardingStory::WIDTH, scale * OnboardingStory::HEIGHT, width / 2,
                     height / 2 + scale * (OnboardingStory::HEIGHT / 2 - bandMiddle)};
}

// Halfway between two pages both texts show at 0.2; a text is gone from 0.625 pages away.
double storyTextOpacity(double position, int index) { return std::max(0.0, 1 - 1.6 * std::abs(position - index)); }

std::optional<double> storyDragProgress(double translationX, double width, int page, int pageCount) {
  if (!(width > 0) || !std::isfinite(translationX)) return std::nullopt;
  // Dragging left is forward: -140 on a width of 400 gives 0.5, and -280 is a full page.
  double progress = translationX / (-0.7 * width);
  if (page <= 0 && progress < 0) progress = 0;
  if (page >= pageCount - 1 && progress > 0) progress = 0;
  return std::clamp(progress, -1.0, 1.0);
}

// Page bounds are not checked here; storyDragProgress gives 0 towards a page that does not exist.
int storyReleaseTarget(int page, double progress) {
  if (progress > 0.33) return page + 1;
  if (progress < -0.33) return page - 1;
  return page;
}

double clampIntoSegment(double frame, double a, double b, double fallback) {
  // std::clamp would hand NaN back, since its comparisons are all false.
  if (std::isnan(frame)) return fallback;
  return std::clamp(frame, std::min(a, b), std::max(a, b));
}

double storyScrubFrame(const MarkerFrames& segment, double drag) {
  const double length = segment.end - segment.start;
  const double frame = drag >= 0 ? segment.start + drag * length : segment.end + drag * length;
  return clampIntoSegment(frame, segment.start, segment.end, segment.start);
}

// A jump still moves one page: from page 0 of 5, the value 3.6 rounds to 4 and gives 1.
int storySliderStep(int page, int pageCount, double value) {
  if (std::isnan(value)) return 0;
  const double target = std::round(value);
  if (page < target && page + 1 < pageCount) return 1;
  if (target < page) return -1;
  return 0;
}

}  // namespace vorla::app
