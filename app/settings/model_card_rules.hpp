#pragma once
// What the on-device model card shows and does, decided here so that its markup only lays it
// out: which box the card shows, each row's status line (with the range of "Recommended" drawn
// in the accent colour), its trailing controls, brand icon and accessibility labels, the details
// alert's texts, and the one call each click makes on the models shared view model. The card's
// own texts go through the string table, keyed by their English wording; the rows' texts come
// finished from the shared state and are shown as they are.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shared/sharedviewmodel/models/models_ui_state.hpp"

namespace vorla::app::model_card {

using sharedviewmodel::ModelsUiState;
using sharedviewmodel::ModelVariantRow;

// The card's own texts.
inline constexpr const char* kUnavailableTitle = "On-device AI unavailable";
inline constexpr const char* kUnsupportedBuildBody = "This build doesn’t include a compatible local inference runtime.";
inline constexpr const char* kUnsuitableDeviceBody =
    "This device doesn’t have enough memory to run Vorla’s on-device AI. Nothing is available to download.";
inline constexpr const char* kStorageTitle = "Not enough storage";
// This desktop has no storage page in its system settings to send the user to.
inline constexpr const char* kStorageHint = "To free up space, delete files you no longer need, then try again.";
inline constexpr const char* kUninstallTitle = "Uninstall model?";
inline constexpr const char* kUninstallMessage =
    "This deletes the model from your device. You’ll need to download it again to use it.";
inline constexpr const char* kDiscardTitle = "Discard download?";
inline constexpr const char* kDiscardMessage =
    "This removes the partial download. You’ll need to download the model again.";
inline constexpr const char* kDetailsFallbackTitle = "Model details";
inline constexpr const char* kRecommendedForDevice = "Recommended for your device.";
inline constexpr const char* kNotCompatibleSentence = "Not compatible with this device.";
inline constexpr const char* kNotCompatible = "Not compatible with this device";
inline constexpr const char* kRecommendedWord = "Recommended";
inline constexpr const char* kSeparator = " · ";

// One of the card's own texts in the current locale.
std::string cardText(const char* english);

enum class Box {
  unsupportedBuild,  // no runtime in this build, nothing to list
  unsuitableDevice,  // the device can run none, nothing to list
  list,              // the rows (those the caller's filter accepts) and the storage box
};
// From the whole list of visible variants, before the caller's filter.
Box boxFor(const ModelsUiState& state);

struct StatusLine {
  std::string text;
  // Where "Recommended" is drawn in the accent colour, in UTF-8 bytes of `text`: only a
  // recommended row's first occurrence.
  std::optional<std::size_t> accentStart;
  std::size_t accentLength = 0;

  bool operator==(const StatusLine&) const = default;
};
// The first rule that applies: the unavailable message, incompatibility, the download's
// progress, the pause, the check, then the size label alone (remote) or with " · Demo",
// " · Recommended" or " · Experimental".
StatusLine statusLine(const ModelVariantRow& row);

enum class Trailing { none, progress, remove, download };
// Only rows that are compatible and neither system-provided nor remote have controls.
Trailing trailingControls(const ModelVariantRow& row, bool allowsUninstall);

struct BrandIcon {
  std::string_view image;
  bool isTemplate;  // drawn in the row's text colour; false: in the picture's own colours
  bool operator==(const BrandIcon&) const = default;
};
BrandIcon brandIcon(const ModelVariantRow& row);

// The progress square's image: pause while downloading, play while paused.
const char* progressImage(const ModelVariantRow& row);

// Accessibility labels.
std::string selectionLabel(const ModelVariantRow& row);  // the name, a comma, the status line
std::string activeMarkLabel();                            // "Active"
std::string aboutLabel(const ModelVariantRow& row);
std::string downloadLabel(const std::string& displayName, bool stateHasError);  // "Retry "/"Install "
std::string discardLabel(const ModelVariantRow& row);
std::string removeLabel(const ModelVariantRow& row);
std::string progressLabel(const ModelVariantRow& row);  // "Pause "/"Resume "

// The details alert of the row held when its information button was clicked (none: the alert
// is closing).
std::string detailsTitle(const std::optional<ModelVariantRow>& row);
std::string detailsMessage(const ModelVariantRow& row);

// "Vorla needs about … more space to install. You have … free."
std::string storageMessage(const sharedviewmodel::StorageShortfall& shortfall);

// The one call a click makes on the models shared view model.
struct Call {
  enum class Kind { none, setActiveVariant, pause, installVariant };
  Kind kind = Kind::none;
  std::string id;
  bool runsOnModelActivated = false;  // the caller's callback runs after the call
  bool operator==(const Call&) const = default;
};
// The selection area: a selectable row becomes active unless it is already; the caller's
// callback runs either way. A row that cannot be selected does nothing.
Call selectionCall(const ModelVariantRow& row);
// The progress square: pause a download, resume a paused one by installing it again.
Call progressCall(const ModelVariantRow& row);

}  // namespace vorla::app::model_card
