/*
 * Keeps one active hosted variant in step with the stored setting and answers questions about it.
 * Construction checks the catalogue and starts a follower that applies the stored choice on each
 * settings snapshot; setActiveVariant writes that same setting. Both paths take mutex_ and end in
 * publish, while the reading methods work from the current stream values without the lock. Calls
 * without a variant resolve the active one and pass it to the library.
 */
#include "shared/inference/hosted_model_catalog_repo.hpp"

#include <algorithm>

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::inference {

namespace {

constexpr std::string_view kTag = "HostedModelCatalogRepo";

// Runs while the members are being initialised, before the follower exists. Because an empty list
// is refused here, applyStoredChoice can fall back on the first variant without testing for one.
const std::vector<ModelVariant>& requireHostedCatalogue(const std::shared_ptr<IModelLibrary>& library) {
  const auto& variants = library->availableVariants();
  if (variants.empty()) throw platform::IllegalArgumentError();
  for (const auto& variant : variants) {
    if (variant.source.remote() == nullptr) throw platform::IllegalArgumentError();
  }
  return variants;
}

}  // namespace

HostedModelCatalogRepo::HostedModelCatalogRepo(std::shared_ptr<IModelLibrary> library,
                                               std::shared_ptr<services::ISettingsRepo> settings,
                                               std::shared_ptr<account::IAuthRepo> auth,
                                               std::shared_ptr<INetworkStatusRepo> network,
                                               const platform::Scope& scope)
    : library_(std::move(library)),
      settings_(std::move(settings)),
      auth_(std::move(auth)),
      network_(std::move(network)),
      activeVariant_(requireHostedCatalogue(library_).front()),
      activeCapabilities_(library_->availableVariants().front().capabilities),
      scope_(platform::Scope::child(scope.job(), platform::Job::Kind::Supervisor)) {
  // Launched from the body, when the mutex, both streams and the scope are all constructed, since
  // follow uses them through this.
  scope_.launch([this] { follow(); });
}

HostedModelCatalogRepo::~HostedModelCatalogRepo() {
  scope_.cancel("The hosted model catalogue was destroyed");
  // The follower holds a bare this pointer, so it has to finish before the members are destroyed.
  // Cancelling comes first because the join would otherwise wait on a collection that is still
  // running.
  scope_.job()->joinNonCancellable();
}

bool HostedModelCatalogRepo::isInCatalogue(const ModelVariant& variant) const {
  const auto& variants = library_->availableVariants();
  return std::find(variants.begin(), variants.end(), variant) != variants.end();
}

// Both callers hold mutex_; without it two changes could interleave and leave the streams
// describing different variants.
void HostedModelCatalogRepo::publish(const ModelVariant& variant) {
  activeVariant_.set(variant);
  activeCapabilities_.set(variant.capabilities);
}

void HostedModelCatalogRepo::follow() {
  platform::collect(settings_->observe(), [this](const model::VorlaSettings&) {
    try {
      applyStoredChoice();
    } catch (...) {
      auto failure = std::current_exception();
      if (!platform::isOrdinaryFailure(failure)) throw;
      // One failing read or write must not end following for the life of the process: the
      // last active variant stays, and the next snapshot is applied.
      lumar::logWarning(kTag, "Could not apply the stored model choice: " + platform::shortTypeName(failure));
    }
  });
}

void HostedModelCatalogRepo::applyStoredChoice() {
  // Taken before the setting is read, so a concurrent setActiveVariant has either stored and
  // published its choice or not yet begun to.
  mutex_.lock();
  platform::Mutex::Held held(mutex_);
  // The delivered snapshot may be stale by now: read the current one.
  const auto storedId = settings_->get().activeModelVariantId;
  const auto& variants = library_->availableVariants();
  // The first variant stands in when nothing is stored or the stored id is no longer offered.
  auto chosen = variants.begin();
  if (storedId) {
    auto match = std::find_if(variants.begin(), variants.end(),
                              [&](const ModelVariant& variant) { return variant.id == *storedId; });
    if (match != variants.end()) chosen = match;
  }
  publish(*chosen);
  // Replaces an unknown stored id. With nothing stored, nothing is written, so the default stays
  // unrecorded. A snapshot caused by this write finds equal ids and does not write again.
  if (storedId && *storedId != chosen->id) settings_->setActiveModelVariantId(chosen->id);
}

void HostedModelCatalogRepo::setActiveVariant(const ModelVariant& variant) {
  if (!isInCatalogue(variant)) throw platform::IllegalArgumentError();
  mutex_.lock();
  platform::Mutex::Held held(mutex_);
  // Stored before publishing: if the write throws, the previous variant stays active.
  settings_->setActiveModelVariantId(variant.id);
  publish(variant);
}

ModelAvailability HostedModelCatalogRepo::availability(const ModelVariant& variant) {
  using model_availability::Unavailable;
  if (!isInCatalogue(variant)) return Unavailable{ModelUnavailableReason::DEVICE_INELIGIBLE, std::nullopt};
  // Tested before the token is requested, so someone who is both offline and signed out is told to
  // connect first.
  if (!network_->isOnline().value()) {
    return Unavailable{ModelUnavailableReason::MODEL_NOT_READY, "Connect to the internet to use private cloud inference."};
  }
  if (account::authenticatedInferenceToken(*auth_)) return model_availability::Available{};
  return Unavailable{ModelUnavailableReason::SERVICE_DISABLED, "Sign in to use private cloud inference."};
}

bool HostedModelCatalogRepo::supports(ModelCapability capability) const {
  // The active variant's own capabilities: the capabilities stream is set just after the
  // variant, so a caller that has seen the new variant could still read the old set there.
  const auto active = activeVariant_.value();
  return active && active->capabilities.contains(capability);
}

std::string HostedModelCatalogRepo::modelFileName() {
  auto active = activeVariant_.value();
  return active ? library_->modelFileName(*active) : std::string();
}

bool HostedModelCatalogRepo::isModelPresent() {
  auto active = activeVariant_.value();
  return active && library_->isVariantPresent(*active);
}

std::int64_t HostedModelCatalogRepo::modelSizeOnDiskBytes() {
  auto active = activeVariant_.value();
  return active ? library_->variantSizeOnDiskBytes(*active) : 0;
}

void HostedModelCatalogRepo::startOrResumeDownload() {
  if (auto active = activeVariant_.value()) library_->startOrResumeDownload(*active);
}

void HostedModelCatalogRepo::deleteModel() {
  // The active variant comes from a catalogue checked to be remote, so the overload returns
  // without calling the library. deleteVariant, in contrast, forwards whatever it is given.
  if (auto active = activeVariant_.value()) deleteModel(*active);
}

void HostedModelCatalogRepo::deleteModel(const ModelVariant& variant) {
  if (variant.source.installed() != nullptr) library_->deleteVariant(variant);
}

}  // namespace vorla::inference
