/*
 * Turns what the model catalogue reports into one screen state, and passes the user's choices on
 * to the catalogue with an analytics event for each setup action. Signals carry no data: each one
 * makes recompute read the catalogue afresh, build a row per variant and derive the overall phase
 * from the active row. Recomputations are numbered, so that one which started earlier cannot
 * replace the result of a later one. The id awaiting a delete confirmation is the exception: it is
 * set by user actions and carried over from the state being replaced.
 */
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/presentation/timestamps.hpp"

namespace vorla::sharedviewmodel {

namespace ds = inference::download_state;
using inference::ModelVariant;

namespace {

constexpr std::string_view kTag = "Models";

struct Progress {
  std::int64_t received = 0;
  std::optional<std::int64_t> total;
};

// Byte counts exist just while a download runs or is paused; otherwise the result is 0 received
// and no total, which fractionOf turns into 0.
Progress progressOf(const std::optional<inference::DownloadState>& download) {
  if (!download) return {};
  if (const auto* running = std::get_if<ds::Downloading>(&*download)) return {running->received, running->total};
  if (const auto* paused = std::get_if<ds::Paused>(&*download)) return {paused->received, paused->total};
  return {};
}

float fractionOf(const Progress& progress) {
  // A missing total, or one below 1, gives 0 and avoids dividing by zero. With 50 of 200 the
  // result is 0.25; 250 of 200 is held at 1.
  if (!progress.total || *progress.total < 1) return 0.0f;
  const float fraction = static_cast<float>(progress.received) / static_cast<float>(*progress.total);
  return std::clamp(fraction, 0.0f, 1.0f);
}

std::string progressTextOf(const Progress& progress, float fraction) {
  const float percent = fraction * 100.0f;
  // Converting NaN to an integer is undefined in C++, hence the test. A fraction of 0.256 becomes
  // 25.6 and is shown as 25%.
  const long whole = std::isnan(percent) ? 0 : static_cast<long>(percent);  // toward zero
  return model::formatBytes(progress.received) + " / " + model::formatBytes(progress.total) + " (" +
         std::to_string(whole) + "%)";
}

}  // namespace

// The base class gets a copy of the analytics pointer because the member below still has to take
// it; bases are initialised before members.
ModelsSharedViewModel::ModelsSharedViewModel(std::shared_ptr<inference::IModelCatalogRepo> modelRepo,
                                             std::shared_ptr<lumar::IAnalyticsService> analyticsService,
                                             platform::Flow<Tick> availabilityChanges)
    : lumar::SharedViewModel(std::string(SCREEN_NAME), analyticsService, screenClassOf<ModelsSharedViewModel>()),
      modelRepo_(std::move(modelRepo)),
      analyticsService_(std::move(analyticsService)) {
  if (!modelRepo_) throw platform::IllegalArgumentError("The models view model needs a model catalogue.");
  auto states = combinedTicks({ticksOf(modelRepo_->downloadState().asFlow()), ticksOf(modelRepo_->activeVariant().asFlow()),
                               ticksOf(modelRepo_->downloadingVariant().asFlow()),
                               ticksOf(modelRepo_->inventoryRevision().asFlow())});
  scope_.scope().launch([this, signals = platform::merge(std::move(availabilityChanges), std::move(states))] {
    // Goes through the contained version, so a recomputation that fails is logged and the next
    // signal is still handled.
    signals.collect([this](const Tick&) { recomputeContained(); });
  });
}

ModelsSharedViewModel::~ModelsSharedViewModel() = default;

void ModelsSharedViewModel::start() {
  const auto active = modelRepo_->activeVariant().value();
  // Names the active variant, as no download need exist yet; pausing, resuming and cancelling name
  // the variant being downloaded.
  trackSetupAction("download_started", active ? std::optional(active->id) : std::nullopt);
  modelRepo_->startOrResumeDownload();
}

void ModelsSharedViewModel::pause() {
  trackSetupAction("download_paused", downloadingVariantId());
  modelRepo_->pauseDownload();
}

void ModelsSharedViewModel::resume() {
  trackSetupAction("download_resumed", downloadingVariantId());
  modelRepo_->startOrResumeDownload();
}

void ModelsSharedViewModel::cancel() {
  // The id is read and logged before the cancel, while the catalogue can still name the download.
  trackSetupAction("download_cancelled", downloadingVariantId());
  modelRepo_->cancelDownload();
}

void ModelsSharedViewModel::discardDownload(const std::string& id) {
  // An empty optional differs from any id, so this also returns when nothing is downloading. The
  // id guards against cancelling a download of another variant.
  if (downloadingVariantId() != id) return;
  const auto download = modelRepo_->downloadState().value();
  // A download in another state, such as failed or completed, is left alone and logs no event.
  if (std::holds_alternative<ds::Downloading>(download) || std::holds_alternative<ds::Paused>(download)) cancel();
}

void ModelsSharedViewModel::installVariant(const std::string& id) {
  const auto variant = variantWithId(id);
  // An unknown id does nothing and logs no event.
  if (!variant) return;
  trackSetupAction("download_started", id);
  modelRepo_->startOrResumeDownload(*variant);
}

void ModelsSharedViewModel::setActiveVariant(const std::string& id) {
  scope_.scope().launch([this, id] {
    if (const auto variant = variantWithId(id)) {
      trackSetupAction("active_variant_selected", id);
      contained("choosing the active model", [&] { modelRepo_->setActiveVariant(*variant); });
    }
    // Runs even if the choice failed or the id is unknown, so the rows show what the catalogue
    // really holds.
    recomputeContained();
  });
}

void ModelsSharedViewModel::requestUninstall() {
  if (const auto active = modelRepo_->activeVariant().value()) requestUninstall(active->id);
}

// Removes nothing; it just records which variant the confirmation is about. Whether the id is
// known is checked once the removal is confirmed.
void ModelsSharedViewModel::requestUninstall(const std::string& id) { setConfirmingDeleteId(id); }

void ModelsSharedViewModel::cancelUninstall() { setConfirmingDeleteId(std::nullopt); }

void ModelsSharedViewModel::confirmUninstall() {
  const auto id = state_.value().confirmingDeleteId;
  if (!id) return;
  trackSetupAction("uninstall_confirmed", id);
  // The task keeps its own copy of the id, so a request for another model made meanwhile does not
  // redirect this removal.
  scope_.scope().launch([this, id = *id] {
    if (const auto variant = variantWithId(id)) {
      contained("removing a model", [&] { modelRepo_->deleteModel(*variant); });
    }
    // The question is cleared after the attempt, also when the removal failed or the variant is
    // gone; otherwise it would stay open.
    setConfirmingDeleteId(std::nullopt);
    recomputeContained();
  });
}

void ModelsSharedViewModel::recheck() {
  scope_.scope().launch([this] { recomputeContained(); });
}

template <class F>
void ModelsSharedViewModel::contained(std::string_view what, F&& step) {
  try {
    step();
  } catch (...) {
    // Asks about the job, not the type of the exception: once the job is cancelled, whatever was
    // thrown is passed on so that the task ends. In a live job the failure is logged and the
    // caller goes on with its next step.
    if (platform::isCurrentJobCancelled()) throw;
    lumar::logError(kTag, std::string(what) + " failed", std::current_exception());
  }
}

void ModelsSharedViewModel::recomputeContained() {
  // A failure comes before anything is published, so the previous state stays on screen.
  contained("updating the models", [this] { recompute(); });
}

void ModelsSharedViewModel::recompute() {
  // Taken before the first read, so a higher number means that its reads began later.
  const std::uint64_t number = ++recomputationsStarted_;
  const auto recommendation = modelRepo_->recommendation();
  const auto active = modelRepo_->activeVariant().value();
  const auto downloading = modelRepo_->downloadingVariant().value();
  const auto download = modelRepo_->downloadState().value();
  const auto storage = modelRepo_->storageDirectory();

  const bool activeIsRemote = active && active->source.remote() != nullptr;
  // A missing storage directory does not matter while the active model is remote, since that one
  // needs no files here.
  const bool unsupported = !storage && !activeIsRemote;
  const bool deviceCompatible = recommendation.recommended.has_value();
  const RowContext context{recommendation, active, downloading, download, unsupported};

  std::vector<ModelVariantRow> rows;
  for (const auto& variant : inference::sortedForDisplay(modelRepo_->availableVariants())) {
    // Ends a cancelled recomputation between two rows instead of querying the catalogue for the
    // remaining ones.
    platform::ensureActive();
    rows.push_back(buildRow(variant, context));
  }

  const ModelVariantRow* activeRow = nullptr;
  if (active) {
    // Matched by id and not by isActive, which is false for a chosen variant that is not ready
    // yet.
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const ModelVariantRow& r) { return r.id == active->id; });
    if (found != rows.end()) activeRow = &*found;
  }
  // The initial value stands when the device has no recommended variant. Lack of support outranks
  // that, and a missing active variant, or one not in the list, counts as MISSING.
  ModelReadinessPhase phase = ModelReadinessPhase::DEVICE_INCOMPATIBLE;
  if (unsupported) {
    phase = ModelReadinessPhase::UNSUPPORTED;
  } else if (deviceCompatible) {
    phase = activeRow ? activeRow->phase : ModelReadinessPhase::MISSING;
  }
  std::optional<std::string> errorMessage;
  if (const auto* failed = std::get_if<ds::Failed>(&download)) errorMessage = failed->message;
  std::optional<StorageShortfall> shortfall;
  if (const auto* lacking = std::get_if<ds::InsufficientStorage>(&download)) {
    // With 500 bytes required and 200 free the shortfall is 300. Should the free space exceed the
    // need, it is held at 0 instead of going negative.
    shortfall = StorageShortfall{model::formatBytes(std::max<std::int64_t>(lacking->requiredBytes - lacking->freeBytes, 0)),
                                 model::formatBytes(lacking->freeBytes)};
  }

  ModelsUiState next;
  next.phase = phase;
  next.fileName = modelRepo_->modelFileName();
  next.directory = modelRepo_->storageDirectory();
  // activeRow points into `rows`, so everything taken from it is read before `rows` is moved into
  // the state.
  next.downloadFraction = activeRow ? activeRow->downloadFraction : 0.0f;
  next.progressText = activeRow ? activeRow->progressText : "";
  // The label of a variant not installed yet can be its expected size, which would be wrong as a
  // size on disk.
  if (activeRow && phase == ModelReadinessPhase::READY) next.sizeOnDiskLabel = activeRow->sizeLabel;
  next.errorMessage = std::move(errorMessage);
  next.storageShortfall = std::move(shortfall);
  next.deviceCompatible = deviceCompatible;
  next.variants = std::move(rows);
  if (downloading) next.downloadingVariantId = downloading->id;

  std::lock_guard lock(publishMutex_);
  // The lock covers both this test and the publication. If number 5 has published before 4 arrives
  // here, 4 is dropped; without the lock 4 could pass the test and then overwrite 5.
  if (number < lastPublished_) return;  // a later recomputation has published already
  lastPublished_ = number;
  state_.update([&](const ModelsUiState& current) {
    ModelsUiState published = next;
    // Taken from the state at the moment of the update: the user may have asked for or dismissed a
    // removal while the rows were being built, and that path does not take publishMutex_.
    published.confirmingDeleteId = current.confirmingDeleteId;
    return published;
  });
}

ModelVariantRow ModelsSharedViewModel::buildRow(const ModelVariant& variant, const RowContext& context) {
  const auto& compatible = context.recommendation.compatible;
  const bool compatibleByRecommendation = std::find(compatible.begin(), compatible.end(), variant) != compatible.end();
  const bool selected = context.active == variant;
  const bool downloading = context.downloadingVariant == variant;
  // Only the variant being downloaded sees the download state; for the others it is empty, so they
  // show no progress.
  const std::optional<inference::DownloadState> download = downloading ? context.download : std::nullopt;
  const bool system = variant.source.isSystem();
  const bool remote = variant.source.remote() != nullptr;

  const VariantPresence present = presence(variant);

  // The order of the tests is the priority. An installed variant that is being downloaded again
  // shows DOWNLOADING, not READY, and one the device cannot run shows that before any download.
  // After a failed download a variant that is not installed stays MISSING.
  ModelReadinessPhase phase = ModelReadinessPhase::MISSING;
  if ((!remote && context.unsupported) || present.unavailable) {
    phase = ModelReadinessPhase::UNSUPPORTED;
  } else if (!compatibleByRecommendation) {
    phase = ModelReadinessPhase::DEVICE_INCOMPATIBLE;
  } else if (download && std::holds_alternative<ds::Downloading>(*download)) {
    phase = ModelReadinessPhase::DOWNLOADING;
  } else if (download && std::holds_alternative<ds::Paused>(*download)) {
    phase = ModelReadinessPhase::PAUSED;
  } else if (present.installed || present.remoteReady ||
             (download && std::holds_alternative<ds::Completed>(*download))) {
    phase = ModelReadinessPhase::READY;
  }

  const Progress progress = progressOf(download);
  const float fraction = fractionOf(progress);

  std::string sizeLabel;
  if (const auto* source = variant.source.remote()) {
    sizeLabel = source->providerLabel();
  } else if (system) {
    sizeLabel = BUILT_IN_LABEL;
  } else {
    std::int64_t bytes = 0;
    if (present.installed) {
      bytes = modelRepo_->variantSizeOnDiskBytes(variant);
      // A size on disk below 1 is no usable figure, so the expected size is shown instead.
      if (bytes < 1) bytes = modelRepo_->variantExpectedBytes(variant);
    } else {
      bytes = modelRepo_->variantExpectedBytes(variant);
    }
    sizeLabel = model::formatBytes(bytes);
  }

  std::optional<std::string> unavailableMessage;
  if (present.unavailable) {
    if (present.unavailable->reason == inference::ModelUnavailableReason::DEVICE_INELIGIBLE) {
      unavailableMessage = NOT_COMPATIBLE;
    } else {
      unavailableMessage = present.unavailable->message.value_or(UNAVAILABLE_FALLBACK);
    }
  }

  // An older install that can be upgraded counts for visibility in the picker, but isInstalled
  // below stays false for it unless the variant itself is present.
  const bool installedForPicker = present.installed || modelRepo_->hasUpgradeableInstall(variant);

  ModelVariantRow row;
  row.id = variant.id;
  row.displayName = system && present.unavailable ? SYSTEM_UNAVAILABLE_NAME : variant.displayName;
  row.summary = variant.summary;
  row.brand = variant.brand;
  row.isExperimental = variant.experimental;
  row.sizeLabel = std::move(sizeLabel);
  // Narrower than the recommendation: a compatible model that reports itself unavailable is not
  // offered as compatible.
  row.isCompatible = compatibleByRecommendation && !present.unavailable;
  row.isRecommended = context.recommendation.recommended == variant;
  // Being chosen is not enough; a selected variant whose files are still missing is not marked
  // active.
  row.isActive = selected && (present.installed || present.remoteReady);
  row.isInstalled = present.installed;
  row.phase = phase;
  row.downloadFraction = fraction;
  if (phase == ModelReadinessPhase::DOWNLOADING || phase == ModelReadinessPhase::PAUSED) {
    row.progressText = progressTextOf(progress, fraction);
  }
  row.isSystemProvided = system;
  row.isRemote = remote;
  row.unavailableMessage = std::move(unavailableMessage);
  row.isVisibleInPicker = variant.isVisibleInPicker(installedForPicker, selected, downloading);
  return row;
}

ModelsSharedViewModel::VariantPresence ModelsSharedViewModel::presence(const ModelVariant& variant) {
  const bool system = variant.source.isSystem();
  const bool remote = variant.source.remote() != nullptr;
  // A model with downloaded files is judged by its files alone; the availability query is made
  // just for system and remote ones.
  if (!system && !remote) return VariantPresence{std::nullopt, modelRepo_->isVariantPresent(variant), false};
  const auto answer = modelRepo_->availability(variant);
  VariantPresence present;
  if (const auto* unavailable = std::get_if<inference::model_availability::Unavailable>(&answer)) {
    present.unavailable = *unavailable;
  }
  const bool available = std::holds_alternative<inference::model_availability::Available>(answer);
  if (remote) {
    present.remoteReady = available;
  } else {
    // A system model needs both answers. One that is present but not available is not counted as
    // installed.
    present.installed = modelRepo_->isVariantPresent(variant) && available;
  }
  return present;
}

// Returns a copy, so a task can go on using the variant whatever happens to the catalogue's list.
std::optional<ModelVariant> ModelsSharedViewModel::variantWithId(const std::string& id) const {
  const auto& variants = modelRepo_->availableVariants();
  const auto found = std::find_if(variants.begin(), variants.end(), [&](const ModelVariant& v) { return v.id == id; });
  if (found == variants.end()) return std::nullopt;
  return *found;
}

std::optional<std::string> ModelsSharedViewModel::downloadingVariantId() const {
  const auto downloading = modelRepo_->downloadingVariant().value();
  if (!downloading) return std::nullopt;
  return downloading->id;
}

void ModelsSharedViewModel::trackSetupAction(std::string_view action, const std::optional<std::string>& variantId) {
  auto properties = lumar::AnalyticsProperties::object();
  properties["action"] = std::string(action);
  // Left out entirely when no variant is known, instead of being sent empty.
  if (variantId) properties["model_variant"] = *variantId;
  analyticsService_->logEvent(SETUP_EVENT, properties);
}

void ModelsSharedViewModel::setConfirmingDeleteId(const std::optional<std::string>& id) {
  // Changes this one field within the update, so rows published at the same time are not lost.
  state_.update([&](ModelsUiState current) {
    current.confirmingDeleteId = id;
    return current;
  });
}

}  // namespace vorla::sharedviewmodel
