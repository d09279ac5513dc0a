#pragma once
// The hosted models of private cloud inference: which one the user chose (kept in the
// settings), what it can do, and whether a variant can be used right now. Wraps the model
// library and hands every library member to it unchanged.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/ordered_set.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/inference/model_library.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::inference {

enum class ModelUnavailableReason {
  PLATFORM_UNSUPPORTED,
  DEVICE_INELIGIBLE,
  SERVICE_DISABLED,
  MODEL_NOT_READY,
  REGION_UNSUPPORTED,
  UNSUPPORTED_MODEL,
  OTHER
};
BOOST_DESCRIBE_ENUM(ModelUnavailableReason, PLATFORM_UNSUPPORTED, DEVICE_INELIGIBLE, SERVICE_DISABLED, MODEL_NOT_READY,
                    REGION_UNSUPPORTED, UNSUPPORTED_MODEL, OTHER)

namespace model_availability {
struct Available {
  bool operator==(const Available&) const = default;
  std::string toText() const { return "Available"; }
};
// Never given by the hosted catalogue.
struct RequiresInstallation {
  bool operator==(const RequiresInstallation&) const = default;
  std::string toText() const { return "RequiresInstallation"; }
};
struct Unavailable {
  ModelUnavailableReason reason = ModelUnavailableReason::OTHER;
  // Shown to the user; none when the caller chooses the wording.
  std::optional<std::string> message;
  bool operator==(const Unavailable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unavailable, (), (reason, message))
}  // namespace model_availability

using ModelAvailability = std::variant<model_availability::Available, model_availability::RequiresInstallation,
                                       model_availability::Unavailable>;

inline std::string toText(const ModelAvailability& availability) { return platform::toText(availability); }

class IModelCatalogRepo : public IModelLibrary {
 public:
  using IModelLibrary::deleteVariant;
  using IModelLibrary::modelFileName;
  using IModelLibrary::startOrResumeDownload;

  virtual platform::StateStream<std::optional<ModelVariant>> activeVariant() const = 0;
  virtual platform::StateStream<platform::OrderedSet<ModelCapability>> activeCapabilities() const = 0;
  // The library's file name of the active variant; "" without one.
  virtual std::string modelFileName() = 0;
  // Blocking (asks for the access token).
  virtual ModelAvailability availability(const ModelVariant& variant) = 0;
  // Blocking: stores the choice, then publishes it. IllegalArgumentError "Failed requirement."
  // for a variant outside the catalogue.
  virtual void setActiveVariant(const ModelVariant& variant) = 0;
  virtual bool supports(ModelCapability capability) const = 0;
  virtual bool isModelPresent() = 0;
  virtual std::int64_t modelSizeOnDiskBytes() = 0;
  virtual void startOrResumeDownload() = 0;
  virtual void deleteModel() = 0;
  // Removes an installed-source variant through the library; a hosted one returns at once.
  virtual void deleteModel(const ModelVariant& variant) = 0;
};

class HostedModelCatalogRepo final : public IModelCatalogRepo {
 public:
  // IllegalArgumentError "Failed requirement." when the library offers no variant or one that is
  // not hosted. The first variant is active at once; the follower of the stored choice runs in
  // a child of `scope`, which destroying the catalogue cancels and joins.
  HostedModelCatalogRepo(std::shared_ptr<IModelLibrary> library, std::shared_ptr<services::ISettingsRepo> settings,
                         std::shared_ptr<account::IAuthRepo> auth, std::shared_ptr<INetworkStatusRepo> network,
                         const platform::Scope& scope);
  ~HostedModelCatalogRepo() override;
  HostedModelCatalogRepo(const HostedModelCatalogRepo&) = delete;
  HostedModelCatalogRepo& operator=(const HostedModelCatalogRepo&) = delete;

  platform::StateStream<std::optional<ModelVariant>> activeVariant() const override {
    return activeVariant_.asStateStream();
  }
  platform::StateStream<platform::OrderedSet<ModelCapability>> activeCapabilities() const override {
    return activeCapabilities_.asStateStream();
  }
  std::string modelFileName() override;
  ModelAvailability availability(const ModelVariant& variant) override;
  void setActiveVariant(const ModelVariant& variant) override;
  bool supports(ModelCapability capability) const override;
  bool isModelPresent() override;
  std::int64_t modelSizeOnDiskBytes() override;
  void startOrResumeDownload() override;
  void deleteModel() override;
  void deleteModel(const ModelVariant& variant) override;

  const std::vector<ModelVariant>& availableVariants() const override { return library_->availableVariants(); }
  platform::StateStream<DownloadState> downloadState() const override { return library_->downloadState(); }
  platform::StateStream<std::optional<ModelVariant>> downloadingVariant() const override {
    return library_->downloadingVariant();
  }
  platform::StateStream<std::int64_t> inventoryRevision() const override { return library_->inventoryRevision(); }
  const ModelRecommendation& recommendation() const override { return library_->recommendation(); }
  std::optional<std::string> storageDirectory() const override { return library_->storageDirectory(); }
  void awaitValidation() override { library_->awaitValidation(); }
  void cancelDownload() override { library_->cancelDownload(); }
  void deleteVariant(const ModelVariant& variant) override { library_->deleteVariant(variant); }
  bool hasUpgradeableInstall(const ModelVariant& variant) override { return library_->hasUpgradeableInstall(variant); }
  bool isVariantPresent(const ModelVariant& variant) override { return library_->isVariantPresent(variant); }
  std::string modelFileName(const ModelVariant& variant) override { return library_->modelFileName(variant); }
  void pauseDownload() override { library_->pauseDownload(); }
  void startOrResumeDownload(const ModelVariant& variant) override { library_->startOrResumeDownload(variant); }
  std::int64_t variantExpectedBytes(const ModelVariant& variant) override {
    return library_->variantExpectedBytes(variant);
  }
  std::int64_t variantSizeOnDiskBytes(const ModelVariant& variant) override {
    return library_->variantSizeOnDiskBytes(variant);
  }

 private:
  bool isInCatalogue(const ModelVariant& variant) const;
  void follow();
  void applyStoredChoice();
  void publish(const ModelVariant& variant);

  std::shared_ptr<IModelLibrary> library_;
  std::shared_ptr<services::ISettingsRepo> settings_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<INetworkStatusRepo> network_;
  // Serialises every change of the active variant.
  platform::Mutex mutex_;
  platform::MutableStateStream<std::optional<ModelVariant>> activeVariant_{std::nullopt};
  platform::MutableStateStream<platform::OrderedSet<ModelCapability>> activeCapabilities_{{}};
  platform::Scope scope_;
};

}  // namespace vorla::inference
