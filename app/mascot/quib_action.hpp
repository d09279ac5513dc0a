#pragma once
// How each of the assistant's actions is shown (a short label, an icon, a tint and a caption),
// the same in every view. The actions themselves are the shared model's vocabulary.

#include <optional>
#include <string_view>

#include "app/resources/app_assets.hpp"
#include "shared/model/presentation/quib_activity.hpp"

namespace vorla::app {

using model::QuibAction;

inline constexpr QuibAction kAllQuibActions[] = {
    QuibAction::WEATHER,  QuibAction::SEARCH,   QuibAction::READING,   QuibAction::CONNECTION, QuibAction::WRITING,
    QuibAction::READY,    QuibAction::THINKING, QuibAction::PREPARING, QuibAction::LOCATION,   QuibAction::PLACES,
    QuibAction::SPORTS,   QuibAction::NOTING,   QuibAction::REMEMBERING,
};

// The action whose raw value ("weather", "remembering", ...) is exactly `text`; none otherwise.
std::optional<QuibAction> quibActionFromId(std::string_view text);

std::string_view label(QuibAction action);
// An image of the application's icons ("ic_umbrella").
std::string_view iconName(QuibAction action);
// The asset colour "accent" or "violetText", or the weather's fixed orange.
NamedColor tint(QuibAction action);
// Empty for `READY`.
std::string_view caption(QuibAction action);

}  // namespace vorla::app
