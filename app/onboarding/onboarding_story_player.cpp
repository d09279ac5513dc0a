/*
 * Chooses which frames of the story animation the view plays, using the scene's markers. Control
 * enters at appear, which leads through the intro or straight to a page's resting loop; transition
 * then plays one segment, and its completion starts the next resting loop. The latest appear also
 * fixes whether transition moves or only shows a frame, so a change of the motion setting must go
 * through appear.
 */
#include "app/onboarding/onboarding_story_player.hpp"

#include "app/onboarding/onboarding_story_rules.hpp"
#include "platform/qt/quick/lottie_view.hpp"
#include "shared/flowcoordinator/onboarding_story.hpp"

namespace vorla::app {

using flowcoordinator::OnboardingStory;
using platform::AnimationLoop;

namespace {

constexpr const char* kStoryName = "onboarding_story";

}  // namespace

std::shared_ptr<OnboardingStoryPlayer> OnboardingStoryPlayer::create(Dependencies dependencies) {
  return std::shared_ptr<OnboardingStoryPlayer>(new OnboardingStoryPlayer(std::move(dependencies)));
}

OnboardingStoryPlayer::OnboardingStoryPlayer(Dependencies dependencies)
    : view_(dependencies.view ? std::move(dependencies.view) : std::make_unique<platform::LottieView>()) {
  const StoryLookup story = dependencies.story ? std::move(dependencies.story) : appStoryLookup();
  std::shared_ptr<const platform::VectorAnimation> animation;
  if (const auto file = story(kStoryName)) animation = platform::VectorAnimation::loadFromFile(*file);
  view_->setAnimation(std::move(animation));
}

MarkerFrames OnboardingStoryPlayer::restFrames(int page) const {
  const auto& pages = OnboardingStory::pages();
  if (page < 0 || page >= static_cast<int>(pages.size())) return {};
  return markerFrames(*view_, pages[static_cast<std::size_t>(page)].rest);
}

// weak_from_this needs an owning shared_ptr, which create provides; inside the constructor it
// would still be empty.
platform::IAnimationView::Completion OnboardingStoryPlayer::thenLoop(int page) {
  std::weak_ptr<OnboardingStoryPlayer> weak = weak_from_this();
  return [weak, page](bool finished) {
    if (!finished) return;
    if (auto player = weak.lock()) player->loopRest(page);
  };
}

void OnboardingStoryPlayer::showStill(int page) { view_->setCurrentFrame(restFrames(page).start); }

void OnboardingStoryPlayer::loopRest(int page) {
  const MarkerFrames rest = restFrames(page);
  view_->play(rest.start, rest.end, AnimationLoop::Loop);
}

std::optional<MarkerFrames> OnboardingStoryPlayer::segment(int page, bool forward) const {
  const auto& pages = OnboardingStory::pages();
  // A transition is stored on the page it leaves: going back from page 2 uses page 1's next, and
  // going back from page 0 gives index -1 and no segment.
  const int index = forward ? page : page - 1;
  if (index < 0 || index >= static_cast<int>(pages.size())) return std::nullopt;
  const auto& next = pages[static_cast<std::size_t>(index)].next;
  if (!next) return std::nullopt;
  return markerFrames(*view_, *next);
}

void OnboardingStoryPlayer::appear(int page, bool still) {
  still_ = still;
  if (!hasAppeared_) {
    // Set even when still, so that turning motion on later loops the rest instead of playing the
    // intro.
    hasAppeared_ = true;
    if (!still_) {
      const MarkerFrames intro = markerFrames(*view_, OnboardingStory::INTRO);
      view_->play(intro.start, intro.end, AnimationLoop::PlayOnce, thenLoop(0));
      return;
    }
  } else if (!still_) {
    loopRest(page);
    return;
  }
  showStill(page);
}

void OnboardingStoryPlayer::transition(int from, int to, double progress) {
  if (still_) {
    showStill(to);
    return;
  }
  const bool forward = from < to || (from == to && progress > 0);
  const auto frames = segment(from, forward);
  if (!frames) {
    loopRest(to);
    return;
  }
  const double s = frames->start;
  const double e = frames->end;
  const double origin = forward ? s : e;
  const double farEnd = forward ? e : s;
  double start = origin;
  // For a segment from 100 to 160, moving forwards at 0.4 starts at 124, and moving backwards at
  // -0.25 starts at 145. A drag whose sign disagrees with the direction starts from the origin.
  if ((forward && progress >= 0) || (!forward && progress < 0)) start = origin + progress * (e - s);
  start = clampIntoSegment(start, s, e, origin);
  // A cancelled drag returns to where it began: at 0.4 the same segment plays from 124 back to
  // 100.
  const double final = from == to ? origin : farEnd;
  view_->play(start, final, AnimationLoop::PlayOnce, thenLoop(to));
}

}  // namespace vorla::app
