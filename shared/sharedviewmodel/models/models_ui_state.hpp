#pragma once
// What the model screens show (the on-device models page and the model cards): one state for
// the screen, one row per model variant the library offers, the free space a download lacks,
// and the readiness that the screen and each row carry. Display-ready texts; plain values.

#include <boost/describe.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/inference/catalogue/model_records.hpp"

namespace vorla::sharedviewmodel {

enum class ModelReadinessPhase {
  CHECKING,             // nothing computed yet; only the initial screen state
  MISSING,              // fits the device, not installed, no download running or paused
  DOWNLOADING,          // the library downloads it
  PAUSED,               // its download is paused
  READY,                // installed, system-provided or remote and available, or downloaded
  UNSUPPORTED,          // no model storage here (not remote), or reported unavailable
  DEVICE_INCOMPATIBLE,  // the device's recommendation does not count it
};
BOOST_DESCRIBE_ENUM(ModelReadinessPhase, CHECKING, MISSING, DOWNLOADING, PAUSED, READY, UNSUPPORTED,
                    DEVICE_INCOMPATIBLE)

// The entries in declaration order.
const std::vector<ModelReadinessPhase>& modelReadinessPhases();
// The entry with exactly this name, or none.
std::optional<ModelReadinessPhase> modelReadinessPhaseNamed(std::string_view name);

struct ModelVariantRow {
  std::string id;
  std::string displayName;
  std::string summary;
  std::optional<inference::ModelBrand> brand;
  bool isExperimental = false;
  std::string sizeLabel;
  bool isCompatible = false;
  bool isRecommended = false;
  bool isActive = false;
  bool isInstalled = false;
  ModelReadinessPhase phase = ModelReadinessPhase::MISSING;
  float downloadFraction = 0.0f;
  std::string progressText;
  bool isSystemProvided = false;
  bool isRemote = false;
  std::optional<std::string> unavailableMessage;
  bool isVisibleInPicker = false;

  bool canSelect() const { return isCompatible && phase == ModelReadinessPhase::READY; }
  bool operator==(const ModelVariantRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(ModelVariantRow, (),
                      (id, displayName, summary, brand, isExperimental, sizeLabel, isCompatible, isRecommended,
                       isActive, isInstalled, phase, downloadFraction, progressText, isSystemProvided, isRemote,
                       unavailableMessage, isVisibleInPicker))

struct StorageShortfall {
  std::string neededLabel;  // what the download still lacks
  std::string freeLabel;

  bool operator==(const StorageShortfall&) const = default;
};
BOOST_DESCRIBE_STRUCT(StorageShortfall, (), (neededLabel, freeLabel))

// Default-constructed: the initial state, published before the first computation.
struct ModelsUiState {
  ModelReadinessPhase phase = ModelReadinessPhase::CHECKING;
  std::string fileName;
  std::optional<std::string> directory;
  float downloadFraction = 0.0f;
  std::string progressText;
  std::optional<std::string> sizeOnDiskLabel;
  std::optional<std::string> errorMessage;
  std::optional<StorageShortfall> storageShortfall;
  bool deviceCompatible = true;
  std::vector<ModelVariantRow> variants;
  std::optional<std::string> confirmingDeleteId;
  std::optional<std::string> downloadingVariantId;

  bool confirmingDelete() const { return confirmingDeleteId.has_value(); }
  bool isDownloading() const;
  std::vector<ModelVariantRow> visibleVariants() const;
  bool operator==(const ModelsUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(ModelsUiState, (),
                      (phase, fileName, directory, downloadFraction, progressText, sizeOnDiskLabel, errorMessage,
                       storageShortfall, deviceCompatible, variants, confirmingDeleteId, downloadingVariantId))

// Over the text form, which shows every field: equal values hash alike.
std::size_t hashOf(const ModelVariantRow& row);
std::size_t hashOf(const StorageShortfall& shortfall);
std::size_t hashOf(const ModelsUiState& state);

}  // namespace vorla::sharedviewmodel

template <>
struct std::hash<vorla::sharedviewmodel::ModelVariantRow> {
  std::size_t operator()(const vorla::sharedviewmodel::ModelVariantRow& v) const { return hashOf(v); }
};
template <>
struct std::hash<vorla::sharedviewmodel::StorageShortfall> {
  std::size_t operator()(const vorla::sharedviewmodel::StorageShortfall& v) const { return hashOf(v); }
};
template <>
struct std::hash<vorla::sharedviewmodel::ModelsUiState> {
  std::size_t operator()(const vorla::sharedviewmodel::ModelsUiState& v) const { return hashOf(v); }
};
