#pragma once
// Drives Quib's character animation ("Story/chat_quib.json") through named markers: a state
// loops its marker; moving between states plays the old state's " out" and the new one's
// " in" marker, starting part-way when a transition is cut short so the drawing never jumps;
// the gestures "wave" and "done" play between loops. Requests settle first (0.15 s, 0.9 s when
// the character rests at "ready" on its way from an activity to thinking or writing). Main
// thread only; owned by its view, reached weakly by completions and timers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mascot/story_lookup.hpp"
#include "app/mascot/quib_state.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/animation_view.hpp"

namespace vorla::app {

class QuibCharacterPlayer : public std::enable_shared_from_this<QuibCharacterPlayer> {
 public:
  struct Configuration {
    // A QuibState's raw value.
    std::string state;
    // Visible and its scene active.
    bool moving = false;
    // Motion must not be shown.
    bool quiet = false;
    // Gesture counters: each increase asks for one "wave" or one "done".
    int wave = 0;
    int cheer = 0;
    bool operator==(const Configuration&) const = default;
  };

  struct Dependencies {
    // Null: a LottieView.
    std::unique_ptr<platform::IAnimationView> view;
    // Null: the system's timer clock.
    std::shared_ptr<platform::TimerClock> clock;
    // Null: Dispatchers::main().
    std::shared_ptr<platform::MainDispatcher> main;
    // Null: the application's Story folder.
    StoryLookup story;
  };

  static constexpr std::chrono::milliseconds kSettleDelay{150};
  static constexpr std::chrono::milliseconds kBridgedSettleDelay{900};
  static constexpr double kLeavingSpeed = 1.6;

  // Loads the character and shows the first frame of "ready"; nothing plays before apply.
  static std::shared_ptr<QuibCharacterPlayer> create(Dependencies dependencies = {});
  ~QuibCharacterPlayer();

  void apply(const Configuration& configuration);
  // Pauses; every running sequence and settling request becomes void.
  void stop();

  platform::IAnimationView& view() { return *view_; }
  const platform::IAnimationView& view() const { return *view_; }

  const std::string& requested() const { return requested_; }
  const std::string& target() const { return target_; }
  const QuibPhase& phase() const { return phase_; }
  const std::optional<std::string>& pendingOneShot() const { return pendingOneShot_; }
  std::uint64_t generation() const { return generation_; }

 private:
  explicit QuibCharacterPlayer(Dependencies dependencies);

  void request(const std::string& state);
  void advance();
  std::vector<QuibStep> plan(const QuibPhase& phase, const std::string& target, const std::optional<std::string>& oneShot) const;
  void play(std::vector<QuibStep> steps, std::string target, std::uint64_t generation);
  void showStill(const std::string& state);
  void cancelSettling();
  void settle(std::uint64_t token);

  std::unique_ptr<platform::IAnimationView> view_;
  std::shared_ptr<platform::TimerClock> clock_;
  std::shared_ptr<platform::MainDispatcher> main_;

  std::string requested_ = "ready";
  std::string target_ = "ready";
  QuibPhase phase_ = QuibPhase::looping("ready");
  std::optional<int> lastWave_;
  std::optional<int> lastCheer_;
  std::optional<std::string> pendingOneShot_;
  std::optional<std::uint64_t> settleTimer_;
  // Moves on with every cancellation: a settle posted before it acts no more.
  std::uint64_t settleToken_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace vorla::app
