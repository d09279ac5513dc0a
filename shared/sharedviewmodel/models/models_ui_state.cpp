/*
 * Lists the readiness phases and finds them by name through the enum's Boost.Describe metadata,
 * and answers questions about a finished screen state from its rows.
 */
#include "shared/sharedviewmodel/models/models_ui_state.hpp"

#include <algorithm>
#include <functional>

#include <boost/mp11.hpp>

#include "platform/core/values.hpp"

namespace vorla::sharedviewmodel {

const std::vector<ModelReadinessPhase>& modelReadinessPhases() {
  // Built once, even when the first calls come from several threads; the returned reference stays
  // valid afterwards. A phase left out of BOOST_DESCRIBE_ENUM is missing here and in the lookup by
  // name.
  static const std::vector<ModelReadinessPhase> entries = [] {
    std::vector<ModelReadinessPhase> all;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<ModelReadinessPhase>>(
        [&](auto entry) { all.push_back(entry.value); });
    return all;
  }();
  return entries;
}

std::optional<ModelReadinessPhase> modelReadinessPhaseNamed(std::string_view name) {
  std::optional<ModelReadinessPhase> found;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<ModelReadinessPhase>>([&](auto entry) {
    // mp_for_each can't stop early, so `!found` skips the comparisons after a match. Case counts:
    // "READY" is found, "ready" is not.
    if (!found && name == std::string_view(entry.name)) found = entry.value;
  });
  return found;
}

bool ModelsUiState::isDownloading() const {
  // Decided by the rows alone, not by the screen's own phase or downloadingVariantId; without rows
  // it is false.
  return std::any_of(variants.begin(), variants.end(),
                     [](const ModelVariantRow& row) { return row.phase == ModelReadinessPhase::DOWNLOADING; });
}

std::vector<ModelVariantRow> ModelsUiState::visibleVariants() const {
  std::vector<ModelVariantRow> visible;
  std::copy_if(variants.begin(), variants.end(), std::back_inserter(visible),
               [](const ModelVariantRow& row) { return row.isVisibleInPicker; });
  return visible;
}

std::size_t hashOf(const ModelVariantRow& row) { return std::hash<std::string>()(platform::toText(row)); }
std::size_t hashOf(const StorageShortfall& shortfall) {
  return std::hash<std::string>()(platform::toText(shortfall));
}
std::size_t hashOf(const ModelsUiState& state) { return std::hash<std::string>()(platform::toText(state)); }

}  // namespace vorla::sharedviewmodel
