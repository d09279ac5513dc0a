#pragma once
// Quib's states and what the character player is doing (its phase and planned steps).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorla::app {

// A state's raw value names its loop marker and is the stem of its " in" and " out" markers.
enum class QuibState {
  ready,
  attentive,
  thinking,
  weather,
  search,
  reading,
  connection,
  writing,
  location,
  places,
  sports,
  noting,
  remembering,
  review,
  trouble,
};

inline constexpr QuibState kAllQuibStates[] = {
    QuibState::ready,      QuibState::attentive, QuibState::thinking,    QuibState::weather, QuibState::search,
    QuibState::reading,    QuibState::connection, QuibState::writing,    QuibState::location, QuibState::places,
    QuibState::sports,     QuibState::noting,    QuibState::remembering, QuibState::review,  QuibState::trouble,
};

std::string_view id(QuibState state);
// None for any text that is not exactly a state's raw value.
std::optional<QuibState> quibStateFromId(std::string_view text);

// What the player is doing: looping a state's marker, entering or leaving a state, or playing
// a gesture's marker. Each case carries one text (a state's raw value or a gesture marker).
class QuibPhase {
 public:
  struct Looping {
    std::string state;
    bool operator==(const Looping&) const = default;
  };
  struct Entering {
    std::string state;
    bool operator==(const Entering&) const = default;
  };
  struct Leaving {
    std::string state;
    bool operator==(const Leaving&) const = default;
  };
  struct OneShot {
    std::string marker;
    bool operator==(const OneShot&) const = default;
  };
  using Value = std::variant<Looping, Entering, Leaving, OneShot>;

  QuibPhase(Value value) : value_(std::move(value)) {}  // NOLINT: a member is a phase
  static QuibPhase looping(std::string state) { return QuibPhase(Looping{std::move(state)}); }
  static QuibPhase entering(std::string state) { return QuibPhase(Entering{std::move(state)}); }
  static QuibPhase leaving(std::string state) { return QuibPhase(Leaving{std::move(state)}); }
  static QuibPhase oneShot(std::string marker) { return QuibPhase(OneShot{std::move(marker)}); }

  const Value& value() const { return value_; }
  const std::string& text() const;
  bool isLeaving() const { return std::holds_alternative<Leaving>(value_); }
  bool operator==(const QuibPhase&) const = default;

 private:
  Value value_;
};

// "looping(ready)", "entering(thinking)": for messages and test output.
std::string toText(const QuibPhase& phase);

// One planned piece of playback: `marker` played from `from` (a fraction of its range) to its
// end while the player is in `phase`.
struct QuibStep {
  std::string marker;
  QuibPhase phase;
  double from = 0;
  bool operator==(const QuibStep&) const = default;
};

}  // namespace vorla::app
