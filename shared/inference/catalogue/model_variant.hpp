#pragma once
// One selectable model, the outcome of a recommendation and the display order. The built-in
// variants (`ModelVariant::E2B()` and the rest, `entries`, `byId`) are defined in catalogue.cpp.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "platform/core/ordered_set.hpp"
#include "shared/inference/catalogue/model_records.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::inference {

struct ModelVariant {
  // Stable: the active variant is stored in the settings by it.
  std::string id;
  std::string displayName;
  std::string shortLabel;
  std::string summary;
  // The runtime or provider that serves the model.
  std::string providerId;
  ModelSource source = ModelSource::System{};
  platform::OrderedSet<ModelCapability> capabilities;
  ModelEligibility eligibility;
  ModelContextProfile contextProfile = ModelContextProfile::SYSTEM;
  std::optional<ModelBrand> brand;
  // Never recommended while a compatible variant exists that is neither remote nor experimental.
  bool experimental = false;
  std::optional<float> samplingTemperature;
  model::ThinkingStreamFormat reasoningFormat = model::ThinkingStreamFormat::NONE;
  // Reasons whether or not the user turned thinking on.
  bool alwaysReasons = false;
  std::optional<std::int32_t> systemContextCapacityTokens;
  std::optional<std::string> effortLabel;

  bool operator==(const ModelVariant&) const = default;
  // Consistent with equality (equal variants share these members), cheap for hashed containers.
  std::size_t hashCode() const noexcept;

  // The manifest's assets of an installed source with a manifest; else none.
  const std::vector<ModelAsset>& assets() const;
  std::int64_t totalBytes() const;
  std::optional<std::string> repositoryRevision() const;
  std::int64_t minPhysicalMemoryBytes() const noexcept { return eligibility.minimumPhysicalMemoryBytes; }
  // The manifest asset of the first resource of that role (exact match); absent for a system
  // or remote source, a source without manifest, or no such resource or asset.
  std::optional<ModelAsset> assetForRole(std::string_view role) const;
  std::optional<ModelAsset> model() const { return assetForRole(LANGUAGE_MODEL_ROLE); }
  std::optional<ModelAsset> projector() const { return assetForRole(VISION_PROJECTOR_ROLE); }
  // Google variants are listed only while installed, active or downloading; others always.
  bool isVisibleInPicker(bool isInstalled, bool isSelected, bool isDownloading) const;
  // The reasoning format to expect for a reply, given whether the user turned thinking on.
  model::ThinkingStreamFormat thinkingFormat(bool enabled) const;

  // The built-in catalogue, built once on first use; each answers the same value every time.
  static const ModelVariant& E2B();
  static const ModelVariant& E4B();
  static const ModelVariant& GEMMA_4_12B();
  static const ModelVariant& GEMMA_4_12B_8BIT();
  static const ModelVariant& LFM_2_5();
  static const ModelVariant& APPLE_FOUNDATION_MODELS();
  static const ModelVariant& TINFOIL_DEEPSEEK();
  // The catalogue without E2B, in catalogue order.
  static const std::vector<ModelVariant>& entries();
  // The first of all seven variants with exactly this id.
  static std::optional<ModelVariant> byId(std::string_view id);
};
BOOST_DESCRIBE_STRUCT(ModelVariant, (),
                      (id, displayName, shortLabel, summary, providerId, source, capabilities, eligibility,
                       contextProfile, brand, experimental, samplingTemperature, reasoningFormat, alwaysReasons,
                       systemContextCapacityTokens, effortLabel))

struct ModelRecommendation {
  // The candidates the device can run, in candidate order.
  std::vector<ModelVariant> compatible;
  std::optional<ModelVariant> recommended;
  bool operator==(const ModelRecommendation&) const = default;
  bool isDeviceCompatible() const noexcept { return recommended.has_value(); }
};
BOOST_DESCRIBE_STRUCT(ModelRecommendation, (), (compatible, recommended))

// A stable sort: brand (LIQUID_AI, APPLE, GOOGLE, DEEPSEEK, none), then the larger download first.
std::vector<ModelVariant> sortedForDisplay(const std::vector<ModelVariant>& variants);
// The same order without copies: pointers into `variants`, valid while it lives unchanged.
std::vector<const ModelVariant*> displayOrder(const std::vector<ModelVariant>& variants);

}  // namespace vorla::inference

template <>
struct std::hash<vorla::inference::ModelVariant> {
  std::size_t operator()(const vorla::inference::ModelVariant& variant) const noexcept { return variant.hashCode(); }
};
