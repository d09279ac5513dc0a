/*
 * Turns an action into its display texts, icon name and tint, and an id back into an action. The
 * texts and icon come from one table indexed by the action, the tint from a switch, and the id
 * from a search through kAllQuibActions.
 */
#include "app/mascot/quib_action.hpp"


namespace vorla::app {

namespace {

struct Presentation {
  std::string_view label;
  std::string_view icon;
  std::string_view caption;
};

// In the order of the enumeration.
constexpr Presentation kPresentations[] = {
    {"Weather", "ic_umbrella", "Checking the weather"},
    {"Exploring", "ic_search", "Searching"},
    {"Reading", "ic_book_open", "Reading"},
    {"Connecting", "ic_blocks", "Working in your apps"},
    {"Composing", "ic_pencil", "Writing"},
    {"All yours", "ic_sparkle", ""},
    {"Thinking", "ic_sparkle", "Thinking"},
    {"Preparing", "ic_zap", "Getting ready"},
    {"Location", "ic_map_pin", "Finding you"},
    {"Places", "ic_map_pinned", "Looking around"},
    {"Sports", "ic_trophy", "Checking the score"},
    {"Notes", "ic_sticky_note", "Keeping a note"},
    {"Recall", "ic_history", "Remembering"},
};

// The enumerator's integer value is the row index, used as it is, so a new action needs a row at
// its own position; value 0 reads the "Weather" row.
const Presentation& presentation(QuibAction action) { return kPresentations[static_cast<std::size_t>(action)]; }

}  // namespace

std::optional<QuibAction> quibActionFromId(std::string_view text) {
  for (QuibAction action : kAllQuibActions) {
    if (model::animationState(action) == text) return action;
  }
  return std::nullopt;
}

std::string_view label(QuibAction action) { return presentation(action).label; }
std::string_view iconName(QuibAction action) { return presentation(action).icon; }
std::string_view caption(QuibAction action) { return presentation(action).caption; }

NamedColor tint(QuibAction action) {
  switch (action) {
    case QuibAction::WEATHER: {
      const QColor orange = QColor::fromRgbF(245.0f / 255.0f, 166.0f / 255.0f, 35.0f / 255.0f, 1.0f);
      return NamedColor{orange, orange};
    }
    case QuibAction::READING:
      return AppAssets::shared().color("violetText");
    // An action without a case of its own takes the accent colour, so adding one needs no change
    // here.
    default:
      return AppAssets::shared().color("accent");
  }
}

}  // namespace vorla::app
