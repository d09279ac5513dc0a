/*
 * Turns a scene name, an optional stage and a still flag into marker ranges played on the view.
 * For a staged scene that moves, each range plays once and its completion decides what follows:
 * the stage newly asked for, or another cycle of the same one. playing_ is the stage on screen and
 * target_ the one wanted; they differ while a change waits for the end of a cycle. A completion
 * that did not finish ends its chain, so interrupting code has to start the next playback itself.
 */
#include "app/mascot/quib_scene_player.hpp"

#include "app/mascot/marker_frames.hpp"
#include "platform/qt/quick/lottie_view.hpp"

namespace vorla::app {

using platform::AnimationLoop;

std::string_view id(QuibSceneName name) {
  switch (name) {
    case QuibSceneName::familyHome: return "family_home";
    case QuibSceneName::familyInvite: return "family_invite";
    case QuibSceneName::connectorsBoard: return "connectors_board";
    case QuibSceneName::unlockingChats: return "unlocking_chats";
    case QuibSceneName::notePing: return "note_ping";
    case QuibSceneName::waitlistMailbox: return "waitlist_mailbox";
  }
  // Reached only by a value outside the enumerators; the switch covers each of them.
  return "family_home";
}

std::optional<QuibSceneName> quibSceneNameFromId(std::string_view text) {
  for (QuibSceneName name : kAllQuibSceneNames) {
    if (id(name) == text) return name;
  }
  return std::nullopt;
}

std::shared_ptr<QuibScenePlayer> QuibScenePlayer::create(Dependencies dependencies) {
  return std::shared_ptr<QuibScenePlayer>(new QuibScenePlayer(std::move(dependencies)));
}

QuibScenePlayer::QuibScenePlayer(Dependencies dependencies)
    : view_(dependencies.view ? std::move(dependencies.view) : std::make_unique<platform::LottieView>()),
      story_(dependencies.story ? std::move(dependencies.story) : appStoryLookup()) {}

void QuibScenePlayer::load(QuibSceneName name, const std::optional<std::string>& stage, bool still) {
  if (loaded_ != name) {
    loaded_ = name;
    // Another scene has to begin with its intro or " in" marker again, even if the previous one
    // was well under way.
    started_ = false;
    std::shared_ptr<const platform::VectorAnimation> animation;
    // When the lookup finds no file the view is given a null animation, so the previous scene's
    // drawing does not stay loaded.
    if (const auto file = story_(id(name))) animation = platform::VectorAnimation::loadFromFile(*file);
    view_->setAnimation(std::move(animation));
  }
  still_ = still;
  holding_ = false;
  // Read before started_ is set, as it tells a first showing from a return to the same scene.
  const bool startedBefore = started_;
  started_ = true;
  if (stage) {
    target_ = stage;
    // A return to a moving stage skips its " in" marker: with "a" playing, asking for "a" restarts
    // its cycle, while asking for "b" plays "b in". A still scene or a first showing goes through
    // enter().
    if (startedBefore && !still_ && playing_) {
      resume();
    } else {
      enter(*stage);
    }
    return;
  }
  const auto loop = markerFrames(*view_, "loop");
  if (still_) {
    view_->setCurrentFrame(loop.start);
  } else if (startedBefore) {
    view_->play(loop.start, loop.end, AnimationLoop::Loop);
  } else {
    const auto intro = markerFrames(*view_, "intro");
    // The view is owned by the player, so a strong pointer in its completion would let the two
    // keep each other alive.
    std::weak_ptr<QuibScenePlayer> weak = weak_from_this();
    view_->play(intro.start, intro.end, AnimationLoop::PlayOnce, [weak](bool finished) {
      if (!finished) return;
      if (auto player = weak.lock()) {
        const auto loop = markerFrames(*player->view_, "loop");
        player->view_->play(loop.start, loop.end, AnimationLoop::Loop);
      }
    });
  }
}

void QuibScenePlayer::changeStage(const std::optional<std::string>& stage) {
  // While a cycle runs only target_ changes, so the last request wins: with "a" playing, "b"
  // followed by "c" goes from "a" straight to "c in".
  if (!stage || stage == target_) return;
  target_ = stage;
  // A held empty stage has no cycle end to wait for.
  if (still_ || holding_) enter(*stage);
}

void QuibScenePlayer::enter(const std::string& stage) {
  playing_ = stage;
  holding_ = false;
  if (still_) {
    view_->setCurrentFrame(markerFrames(*view_, stage).start);
    return;
  }
  const auto frames = markerFrames(*view_, stage + " in");
  view_->play(frames.start, frames.end, AnimationLoop::PlayOnce, endOfCycleHandler());
}

void QuibScenePlayer::resume() {
  if (!playing_) return;
  // A change asked for before the interruption is still waiting in target_, so it is taken up now
  // rather than after one more cycle.
  if (target_ && target_ != playing_) {
    enter(*target_);
    return;
  }
  playCycle();
}

void QuibScenePlayer::playCycle() {
  const auto frames = markerFrames(*view_, *playing_);
  if (frames.end <= frames.start) {
    // An empty stage (a missing file or marker) would end its cycle at once, for ever: hold it.
    holding_ = true;
    // Looping a single frame needs no completion, so the chain stops here; holding_ tells
    // changeStage to enter the next stage at once.
    view_->play(frames.start, frames.start, AnimationLoop::Loop);
    return;
  }
  view_->play(frames.start, frames.end, AnimationLoop::PlayOnce, endOfCycleHandler());
}

platform::IAnimationView::Completion QuibScenePlayer::endOfCycleHandler() {
  std::weak_ptr<QuibScenePlayer> weak = weak_from_this();
  return [weak](bool finished) {
    if (auto player = weak.lock()) player->endOfCycle(finished);
  };
}

void QuibScenePlayer::endOfCycle(bool finished) {
  if (!finished || !playing_) return;
  if (target_ && target_ != playing_) {
    enter(*target_);
    return;
  }
  playCycle();
}

}  // namespace vorla::app
