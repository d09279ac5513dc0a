/*
 * Converts states to their marker text and back, and phases to the text they carry. Lookup by text
 * walks kAllQuibStates and compares through id(), so a new state needs an entry in both the list
 * and the switch to be found.
 */
#include "app/mascot/quib_state.hpp"

namespace vorla::app {

std::string_view id(QuibState state) {
  switch (state) {
    case QuibState::ready: return "ready";
    case QuibState::attentive: return "attentive";
    case QuibState::thinking: return "thinking";
    case QuibState::weather: return "weather";
    case QuibState::search: return "search";
    case QuibState::reading: return "reading";
    case QuibState::connection: return "connection";
    case QuibState::writing: return "writing";
    case QuibState::location: return "location";
    case QuibState::places: return "places";
    case QuibState::sports: return "sports";
    case QuibState::noting: return "noting";
    case QuibState::remembering: return "remembering";
    case QuibState::review: return "review";
    case QuibState::trouble: return "trouble";
  }
  return "ready";
}

std::optional<QuibState> quibStateFromId(std::string_view text) {
  for (QuibState state : kAllQuibStates) {
    if (id(state) == text) return state;
  }
  return std::nullopt;
}

const std::string& QuibPhase::text() const {
  return std::visit(
      [](const auto& member) -> const std::string& {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, OneShot>) {
          return member.marker;
        } else {
          return member.state;
        }
      },
      value_);
}

std::string toText(const QuibPhase& phase) {
  // The order must match the alternatives of QuibPhase::Value, since index() picks the word:
  // Leaving has index 2 and gives "leaving".
  const char* kinds[] = {"looping", "entering", "leaving", "oneShot"};
  return std::string(kinds[phase.value().index()]) + "(" + phase.text() + ")";
}

}  // namespace vorla::app
