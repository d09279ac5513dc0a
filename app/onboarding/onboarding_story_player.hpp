#pragma once
// Plays the onboarding story's scene ("Story/onboarding_story.json", loaded through the shared
// animation cache and fitted into its view with the aspect kept; the view holds playback while
// the application is not active). Segments come from the scene's markers (OnboardingStory): the
// intro, each page's resting loop, and each page's transition to the next, played forwards or
// backwards, whole or from where a drag left it. Still, it shows each page's first resting frame
// instead. Every frame handed to the view lies inside its segment. Completions hold the player
// weakly and act only when their playback ran to its end; a new playback interrupts the old one,
// whose completion then starts nothing. Main thread only.

#include <memory>
#include <optional>

#include "app/mascot/marker_frames.hpp"
#include "app/mascot/story_lookup.hpp"
#include "platform/qt/quick/animation_view.hpp"

namespace vorla::app {

class OnboardingStoryPlayer : public std::enable_shared_from_this<OnboardingStoryPlayer> {
 public:
  struct Dependencies {
    // Null: a LottieView.
    std::unique_ptr<platform::IAnimationView> view;
    // Null: the application's Story folder.
    StoryLookup story;
  };

  static std::shared_ptr<OnboardingStoryPlayer> create(Dependencies dependencies = {});

  // The story appeared, or the motion setting changed, on `page`. The intro plays at most once:
  // on the first call, and only when moving; later calls loop the page's rest, or show it still.
  void appear(int page, bool still);
  // The story moves from page `from` to `to` (one page either way, or the same page when a drag
  // is cancelled), decided at the signed drag `progress` (0 for buttons and keys).
  void transition(int from, int to, double progress);
  // The transition leaving `page` forwards, or entering `page` from the previous page when
  // played backwards; none when there is no such transition.
  std::optional<MarkerFrames> segment(int page, bool forward) const;
  // The first frame of the page's resting loop, not playing.
  void showStill(int page);
  // The page's resting loop, endlessly.
  void loopRest(int page);

  platform::IAnimationView& view() { return *view_; }
  bool still() const { return still_; }
  bool hasAppeared() const { return hasAppeared_; }

 private:
  explicit OnboardingStoryPlayer(Dependencies dependencies);

  MarkerFrames restFrames(int page) const;
  // Loops `page`'s rest when the playback it is given to ran to its end.
  platform::IAnimationView::Completion thenLoop(int page);

  std::unique_ptr<platform::IAnimationView> view_;
  bool still_ = false;
  bool hasAppeared_ = false;
};

}  // namespace vorla::app
