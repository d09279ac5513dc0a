/*
 * Plays the character's animation as a chain of named markers: a state "x" has a loop "x" and,
 * except for "ready", the transitions "x in" and "x out". `apply` notes what is wanted, `request`
 * waits for the state to settle, `advance` has `plan` list the steps from the current phase to the
 * target, and `play` runs them one by one, then loops. settleToken_ and generation_ are raised to
 * disown callbacks still on their way.
 */
#include "app/mascot/quib_character_player.hpp"

#include "app/mascot/marker_frames.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/lottie_view.hpp"

namespace vorla::app {
namespace {

bool takesGestures(const std::string& state) { return state == "ready" || state == "attentive"; }
std::string in(const std::string& state) { return state + " in"; }
std::string out(const std::string& state) { return state + " out"; }

}  // namespace

// Timer and playback callbacks hold weak_from_this(), which works only when a shared_ptr owns the
// player.
std::shared_ptr<QuibCharacterPlayer> QuibCharacterPlayer::create(Dependencies dependencies) {
  return std::shared_ptr<QuibCharacterPlayer>(new QuibCharacterPlayer(std::move(dependencies)));
}

QuibCharacterPlayer::QuibCharacterPlayer(Dependencies dependencies)
    : view_(dependencies.view ? std::move(dependencies.view) : std::make_unique<platform::LottieView>()),
      clock_(dependencies.clock ? std::move(dependencies.clock) : platform::systemTimerClock()),
      main_(dependencies.main ? std::move(dependencies.main) : platform::Dispatchers::main()) {
  const StoryLookup story = dependencies.story ? std::move(dependencies.story) : appStoryLookup();
  std::shared_ptr<const platform::VectorAnimation> animation;
  if (const auto file = story("chat_quib")) animation = platform::VectorAnimation::loadFromFile(*file);
  view_->setAnimation(std::move(animation));
  // Has to follow setAnimation, because the marker is looked up in the view's own animation.
  view_->setCurrentFrame(markerFrames(*view_, "ready").start);
}

QuibCharacterPlayer::~QuibCharacterPlayer() {
  if (settleTimer_) clock_->cancelTimer(*settleTimer_);
}

void QuibCharacterPlayer::apply(const Configuration& configuration) {
  // The first configuration only sets the baseline: a first wave of 3 plays nothing, a later 4
  // asks for one wave, and going back down asks for none.
  const bool waveAsked = lastWave_ && *lastWave_ < configuration.wave;
  const bool cheerAsked = lastCheer_ && *lastCheer_ < configuration.cheer;
  // Stored before the still check: gestures asked for while still are lost.
  lastWave_ = configuration.wave;
  lastCheer_ = configuration.cheer;
  if (!configuration.moving || configuration.quiet) {
    pendingOneShot_.reset();
    showStill(configuration.state);
    return;
  }
  // A cheer replaces a waiting wave, while a wave does not replace a gesture already waiting.
  if (cheerAsked) {
    pendingOneShot_ = "done";
  } else if (waveAsked && !pendingOneShot_) {
    pendingOneShot_ = "wave";
  }
  if (!takesGestures(configuration.state)) pendingOneShot_.reset();
  if (configuration.state != requested_) {
    request(configuration.state);
    return;
  }
  // Only a settled loop is interrupted; during a transition the gesture waits until `play` runs
  // out of steps or `settle` advances.
  if (pendingOneShot_ && requested_ == target_ && phase_ == QuibPhase::looping(target_)) {
    advance();  // the loop is cut short for the gesture
    return;
  }
  // Restarts playback after `stop` or a still picture, planning from the phase kept in phase_.
  if (!view_->isPlaying()) advance();
}

void QuibCharacterPlayer::stop() {
  cancelSettling();
  ++generation_;
  view_->pause();
}

void QuibCharacterPlayer::request(const std::string& state) {
  requested_ = state;
  cancelSettling();
  bool bridged = false;
  if ((state == "thinking" || state == "writing") && target_ != "ready" && target_ != "thinking" &&
      target_ != "writing" && target_ != "attentive") {
    // Leave the activity at once and rest at "ready" before thinking or writing.
    target_ = "ready";
    advance();
    bridged = true;
  }
  // Read after cancelSettling has raised it, so only the newest request's timer still matches in
  // `settle`; cancelling alone would not stop a call already posted to the main thread.
  const std::uint64_t token = settleToken_;
  const auto delay = bridged ? kBridgedSettleDelay : kSettleDelay;
  std::weak_ptr<QuibCharacterPlayer> weak = weak_from_this();
  auto main = main_;
  // The timer only posts; the switch itself runs on the main thread.
  settleTimer_ = clock_->schedule(clock_->now() + delay, [weak, token, main] {
    if (!main) return;  // no user interface to settle in
    main->dispatch([weak, token] {
      if (auto player = weak.lock()) platform::runGuarded([&] { player->settle(token); });
    });
  });
}

void QuibCharacterPlayer::settle(std::uint64_t token) {
  if (token != settleToken_) return;
  settleTimer_.reset();
  target_ = requested_;
  advance();
}

void QuibCharacterPlayer::cancelSettling() {
  if (settleTimer_) clock_->cancelTimer(*settleTimer_);
  settleTimer_.reset();
  ++settleToken_;
}

void QuibCharacterPlayer::advance() {
  const std::string target = target_;
  const std::optional<std::string> oneShot = takesGestures(target) ? pendingOneShot_ : std::nullopt;
  // An undisturbed loop keeps running instead of jumping back to its first frame.
  if (phase_ == QuibPhase::looping(target) && view_->isPlaying() && !oneShot) return;
  if (oneShot) pendingOneShot_.reset();
  std::vector<QuibStep> steps = plan(phase_, target, oneShot);
  ++generation_;
  play(std::move(steps), target, generation_);
}

// Lists the one-off steps only; an empty list means the target's loop can start. Looping in
// "attentive" with a "done" gesture gives "attentive out", "done", "attentive in"; going from
// "writing" to "thinking" gives "writing out", "thinking in". "ready" gets no in or out step,
// being the pose the others start from and return to.
std::vector<QuibStep> QuibCharacterPlayer::plan(const QuibPhase& phase, const std::string& target,
                                                const std::optional<std::string>& oneShot) const {
  // A gesture always starts from the resting pose.
  const std::string destination = oneShot ? std::string("ready") : target;
  const std::string& n = phase.text();
  std::vector<QuibStep> steps;
  bool enter = false;
  const auto progress = [this](const std::string& marker) { return markerProgress(*view_, marker); };
  std::visit(
      [&](const auto& member) {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, QuibPhase::Looping>) {
          if (n == destination) return;
          if (n != "ready") steps.push_back({out(n), QuibPhase::leaving(n), 0});
          enter = true;
        } else if constexpr (std::is_same_v<Member, QuibPhase::Entering>) {
          if (n == destination) {
            steps.push_back({in(n), QuibPhase::entering(n), progress(in(n))});
          } else {
            // Reverse at the mirrored point.
            steps.push_back({out(n), QuibPhase::leaving(n), 1 - progress(in(n))});
            enter = true;
          }
        } else if constexpr (std::is_same_v<Member, QuibPhase::Leaving>) {
          if (n == destination) {
            steps.push_back({in(n), QuibPhase::entering(n), 1 - progress(out(n))});
          } else {
            steps.push_back({out(n), QuibPhase::leaving(n), progress(out(n))});
            enter = true;
          }
        } else {
          steps.push_back({n, QuibPhase::oneShot(n), progress(n)});
          enter = true;
        }
      },
      phase.value());
  if (enter && destination != "ready") steps.push_back({in(destination), QuibPhase::entering(destination), 0});
  if (oneShot) {
    steps.push_back({*oneShot, QuibPhase::oneShot(*oneShot), 0});
    if (target != "ready") steps.push_back({in(target), QuibPhase::entering(target), 0});
  }
  return steps;
}

void QuibCharacterPlayer::play(std::vector<QuibStep> steps, std::string target, std::uint64_t generation) {
  if (generation != generation_) return;
  if (steps.empty()) {
    phase_ = QuibPhase::looping(target);
    // A gesture that arrived during the steps is taken now; `advance` clears it before playing, so
    // the same one is not picked up again.
    if (pendingOneShot_ && takesGestures(target)) {
      advance();
      return;
    }
    view_->setSpeed(1);
    const auto [start, end] = markerFrames(*view_, target);
    view_->play(start, end, platform::AnimationLoop::Loop);
    return;
  }
  QuibStep step = std::move(steps.front());
  steps.erase(steps.begin());
  phase_ = step.phase;
  view_->setSpeed(step.phase.isLeaving() ? kLeavingSpeed : 1);
  const auto [start, end] = markerFrames(*view_, step.marker);
  std::weak_ptr<QuibCharacterPlayer> weak = weak_from_this();
  // A marker from 100 to 140 joined at 0.7 starts at frame 128.
  view_->play(start + step.from * (end - start), end, platform::AnimationLoop::PlayOnce,
              [weak, rest = std::move(steps), target = std::move(target), generation](bool finished) mutable {
                // An interrupted step ends its chain here; the generation check in `play` stops
                // one that finished but has been superseded.
                if (!finished) return;
                if (auto player = weak.lock()) player->play(std::move(rest), std::move(target), generation);
              });
}

void QuibCharacterPlayer::showStill(const std::string& state) {
  cancelSettling();
  ++generation_;
  requested_ = state;
  target_ = state;
  // Recorded as looping though paused, so the next moving configuration for the same state starts
  // its loop at once, with no settling delay.
  phase_ = QuibPhase::looping(state);
  view_->pause();
  view_->setCurrentFrame(markerFrames(*view_, state).start);
}

}  // namespace vorla::app
