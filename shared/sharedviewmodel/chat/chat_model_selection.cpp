/*
 * Keeps the model part of the chat state in step with the model catalogue and carries out the
 * user's choice of a model. Refreshing reads the catalogue first and then publishes the gate, the
 * download progress and the option list in one state update. A choice runs as a task in the scope,
 * marks the state busy while it works and refreshes at the end. A generation counter lets
 * overlapping choices share the one busy flag.
 */
#include "shared/sharedviewmodel/chat/chat_model_selection.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "shared/inference/download_state.hpp"

namespace vorla::sharedviewmodel {

using inference::ModelVariant;

ChatModelSelection::ChatModelSelection(std::shared_ptr<inference::IModelCatalogRepo> catalogue,
                                       std::shared_ptr<services::ISettingsRepo> settings,
                                       model::ToastManager& toasts, platform::Scope scope,
                                       platform::MutableStateStream<ChatUiState> state)
    : catalogue_(std::move(catalogue)),
      settings_(std::move(settings)),
      toasts_(toasts),
      scope_(std::move(scope)),
      state_(std::move(state)) {}

void ChatModelSelection::refresh() {
  const inference::DownloadState download = catalogue_->downloadState().value();
  const std::optional<ModelVariant> active = catalogue_->activeVariant().value();
  // A model counts as present only when a variant is active and the catalogue finds its model.
  const bool present = active.has_value() && catalogue_->isModelPresent();
  const auto& recommendation = catalogue_->recommendation();

  // The model is missing only if there is a place to store one, a variant is recommended, none is
  // present and the download state is not Completed.
  const bool missing = catalogue_->storageDirectory().has_value() && recommendation.recommended.has_value() &&
                       !present && !std::holds_alternative<inference::download_state::Completed>(download);
  const auto* downloading = std::get_if<inference::download_state::Downloading>(&download);
  float fraction = 0.0F;
  // A total of zero would divide by zero, so the fraction stays 0. With 50 received of 200 it is
  // 0.25; a count beyond the total is held at 1.
  if (downloading != nullptr && downloading->total > 0) {
    fraction = std::clamp(static_cast<float>(downloading->received) / static_cast<float>(downloading->total), 0.0F,
                          1.0F);
  }

  const std::optional<ModelVariant> downloadingVariant = catalogue_->downloadingVariant().value();
  std::vector<ChatModelOption> options;
  for (const ModelVariant& variant : inference::sortedForDisplay(recommendation.compatible)) {
    const bool isPresent = catalogue_->isVariantPresent(variant);
    const bool installed = isPresent || catalogue_->hasUpgradeableInstall(variant);
    const bool selected = active == variant;
    const bool isDownloading = downloadingVariant == variant;
    // Variants of this brand are listed only when already in use in some way: installed (an
    // upgradeable install counts), selected or downloading. Other brands are listed whenever
    // compatible.
    if (variant.brand == inference::ModelBrand::GOOGLE && !installed && !selected && !isDownloading) continue;
    options.push_back(ChatModelOption{variant.id, variant.displayName, selected, isPresent, variant.effortLabel,
                                      variant.brand});
  }

  const bool dismissed = gateDismissed_.load();
  state_.update([&](ChatUiState s) {
    s.editRest().isModelMissing = missing;
    s.editRest().isGateDownloading = downloading != nullptr;
    s.editRest().gateDownloadFraction = fraction;
    // Dismissing hides the gate only; isModelMissing still reports the missing model.
    s.editRest().showModelGate = missing && !dismissed;
    s.editRest().modelName = active ? active->displayName : "";
    s.editRest().modelOptions = options;
    return s;
  });
}

void ChatModelSelection::publishBusy() {
  state_.update([&](ChatUiState s) {
    // The flag is read inside the update, so a late call publishes its value at that moment, not
    // the one that prompted the call.
    s.editRest().isModelLoading = busy_.load();
    return s;
  });
}

void ChatModelSelection::selectModel(const std::string& variantId) {
  const auto& variants = catalogue_->availableVariants();
  auto found = std::find_if(variants.begin(), variants.end(), [&](const auto& v) { return v.id == variantId; });
  if (found == variants.end()) return;
  // The variant is copied into the task, which then does not depend on the catalogue's list. An
  // unknown id has already returned without effect.
  scope_.launch([this, variant = *found] { chooseVariant(variant); });
}

void ChatModelSelection::chooseVariant(const ModelVariant& variant) {
  // A system model that is unavailable ends here with a toast, before the busy flag or the active
  // variant is touched.
  if (variant.source.isSystem()) {
    const inference::ModelAvailability availability = catalogue_->availability(variant);
    if (const auto* unavailable = std::get_if<inference::model_availability::Unavailable>(&availability)) {
      toasts_.showToast(unavailable->message.value_or(SYSTEM_MODEL_UNAVAILABLE), "alert_circle");
      return;
    }
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(choiceMutex_);
    // The number is taken under the same lock that sets the flag, so it identifies the choice that
    // must clear it.
    generation = ++selectionGeneration_;
    busy_ = true;
  }
  publishBusy();
  try {
    catalogue_->setActiveVariant(variant);
    if (!catalogue_->isVariantPresent(variant)) catalogue_->startOrResumeDownload(variant);
  } catch (...) {
    // A failed choice also gives up its busy mark before the exception goes on; otherwise the
    // state would stay loading.
    endChoice(generation);
    throw;
  }
  endChoice(generation);
  refresh();
}

void ChatModelSelection::endChoice(std::uint64_t generation) {
  {
    // A later choice cannot start between the test and the clearing.
    std::lock_guard lock(choiceMutex_);
    // Only the newest choice clears the flag. If choice 1 ends while choice 2 runs, the counter is
    // 2, so choice 1 returns and the state stays busy until choice 2 ends.
    if (selectionGeneration_.load() != generation) return;
    busy_ = false;
  }
  publishBusy();
}

void ChatModelSelection::setThinkingEnabled(bool enabled) {
  scope_.launch([this, enabled] {
    // The active variant is read when the task runs. One that always reasons has nothing to
    // switch, so the stored setting stays as it was.
    const std::optional<ModelVariant> active = catalogue_->activeVariant().value();
    if (active && active->alwaysReasons) return;
    settings_->setThinkingEnabled(enabled);
  });
}

void ChatModelSelection::dismissModelGate() {
  // Set before refreshing, because refresh reads it to decide whether the gate shows.
  gateDismissed_ = true;
  refresh();
}

}  // namespace vorla::sharedviewmodel
