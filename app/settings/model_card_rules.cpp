/*
 * Turns the models state, or one row of it, into what the card draws and calls, with functions
 * that keep nothing between calls. A row's status text is picked by precedence first, and the
 * accent range is then searched for in that finished text, so the range fits the wording of the
 * current locale. Labels are joined from separately localized pieces whose spaces belong to the
 * string keys. The click rules only return a Call, which leaves making the call to the view model.
 */
#include "app/settings/model_card_rules.hpp"

#include <QString>

#include "platform/qt/localized.hpp"

namespace vorla::app::model_card {

using Phase = sharedviewmodel::ModelReadinessPhase;

// fromUtf8 matters here: some of the card's texts hold characters outside ASCII, such as the
// ellipsis in "Checking…".
std::string cardText(const char* english) {
  return platform::localized(english, QString::fromUtf8(english)).toStdString();
}

// Visible rows win over both refusals: an unsupported phase or an incompatible device still gets
// the list while at least one variant is visible. With nothing visible and both conditions true,
// the answer is unsupportedBuild, because it is tested first.
Box boxFor(const ModelsUiState& state) {
  const bool nothingVisible = state.visibleVariants().empty();
  if (state.phase == Phase::UNSUPPORTED && nothingVisible) return Box::unsupportedBuild;
  if (!state.deviceCompatible && nothingVisible) return Box::unsuitableDevice;
  return Box::list;
}

namespace {

std::string withSuffix(const std::string& sizeLabel, const char* suffix) {
  return sizeLabel + kSeparator + cardText(suffix);
}

// The phase cases return before the tags are looked at, so a recommended row that is downloading
// shows its progress text alone, without "Recommended".
std::string statusText(const ModelVariantRow& row) {
  if (row.unavailableMessage) return *row.unavailableMessage;
  if (!row.isCompatible) return cardText(kNotCompatible);
  switch (row.phase) {
    case Phase::DOWNLOADING:
      return row.progressText;
    case Phase::PAUSED:
      return cardText("Paused") + kSeparator + row.progressText;
    case Phase::CHECKING:
      return cardText("Checking…");
    // The remaining phases, READY and MISSING among them, go on to the size label below.
    default:
      break;
  }
  if (row.isRemote) return row.sizeLabel;
  if (row.isSystemProvided) return withSuffix(row.sizeLabel, "Demo");
  // Tested before isExperimental, so a row with both flags reads "Recommended".
  if (row.isRecommended) return withSuffix(row.sizeLabel, kRecommendedWord);
  if (row.isExperimental) return withSuffix(row.sizeLabel, "Experimental");
  return row.sizeLabel;
}

std::string named(const char* prefix, const ModelVariantRow& row) { return cardText(prefix) + row.displayName; }

}  // namespace

StatusLine statusLine(const ModelVariantRow& row) {
  StatusLine line{statusText(row), std::nullopt, 0};
  if (row.isRecommended) {
    const std::string word = cardText(kRecommendedWord);
    // Both text and word are UTF-8, so positions count bytes. With the size label "2 GB" and the
    // English word, the text is "2 GB · Recommended": 4 bytes of label and 4 of separator (the dot
    // takes 2) give accentStart 8 and accentLength 11.
    const auto at = line.text.find(word);
    // A recommended row can still lack the word, for instance while paused, and then has no
    // accent. An empty word would be found at 0, hence the first test.
    if (!word.empty() && at != std::string::npos) {
      line.accentStart = at;
      line.accentLength = word.size();
    }
  }
  return line;
}

Trailing trailingControls(const ModelVariantRow& row, bool allowsUninstall) {
  if (!row.isCompatible || row.isSystemProvided || row.isRemote) return Trailing::none;
  switch (row.phase) {
    case Phase::DOWNLOADING:
    case Phase::PAUSED:
      return Trailing::progress;
    case Phase::READY:
      return allowsUninstall ? Trailing::remove : Trailing::none;
    case Phase::MISSING:
      return Trailing::download;
    // A row that is CHECKING or UNSUPPORTED has nothing to click.
    default:
      return Trailing::none;
  }
}

BrandIcon brandIcon(const ModelVariantRow& row) {
  if (!row.brand) return {"ic_brain", true};
  switch (*row.brand) {
    case inference::ModelBrand::GOOGLE:
      return {"google_logo", false};
    case inference::ModelBrand::LIQUID_AI:
      return {"liquid_ai_logo", true};
    case inference::ModelBrand::APPLE:
      return {"apple_logo", true};
    case inference::ModelBrand::DEEPSEEK:
      return {"deepseek_logo", true};
  }
  // Reached only for a brand value outside the cases above; it gets the same icon as a row without
  // a brand.
  return {"ic_brain", true};
}

const char* progressImage(const ModelVariantRow& row) {
  return row.phase == Phase::PAUSED ? "ic_play_filled" : "ic_pause_filled";
}

std::string selectionLabel(const ModelVariantRow& row) { return row.displayName + ", " + statusLine(row).text; }
std::string activeMarkLabel() { return cardText("Active"); }
std::string aboutLabel(const ModelVariantRow& row) { return named("About ", row); }

std::string downloadLabel(const std::string& displayName, bool stateHasError) {
  return cardText(stateHasError ? "Retry " : "Install ") + displayName;
}

// The name stands between two separately localized pieces, as in "Discard X download", so each
// piece keeps its own space.
std::string discardLabel(const ModelVariantRow& row) { return named("Discard ", row) + cardText(" download"); }
std::string removeLabel(const ModelVariantRow& row) { return named("Uninstall ", row); }

std::string progressLabel(const ModelVariantRow& row) {
  return named(row.phase == Phase::PAUSED ? "Resume " : "Pause ", row);
}

std::string detailsTitle(const std::optional<ModelVariantRow>& row) {
  return row ? row->displayName : cardText(kDetailsFallbackTitle);
}

std::string detailsMessage(const ModelVariantRow& row) {
  std::string message = row.summary + "\n\n" + row.sizeLabel;
  if (row.isRecommended) message += "\n" + cardText(kRecommendedForDevice);
  // The row's own message takes the place of the general incompatibility sentence, so the two
  // never appear together.
  if (row.unavailableMessage) {
    message += "\n" + *row.unavailableMessage;
  } else if (!row.isCompatible) {
    message += "\n" + cardText(kNotCompatibleSentence);
  }
  return message;
}

std::string storageMessage(const sharedviewmodel::StorageShortfall& shortfall) {
  return cardText("Vorla needs about ") + shortfall.neededLabel + cardText(" more space to install. You have ") +
         shortfall.freeLabel + cardText(" free.");
}

Call selectionCall(const ModelVariantRow& row) {
  // Comes before the isActive test: an active row that cannot be selected gives the default Call,
  // without the callback.
  if (!row.canSelect()) return {};
  if (row.isActive) return {Call::Kind::none, {}, true};
  return {Call::Kind::setActiveVariant, row.id, true};
}

Call progressCall(const ModelVariantRow& row) {
  // The pause carries no id because the shared view model's pause() takes none, whereas resuming
  // has to name the variant.
  if (row.phase == Phase::DOWNLOADING) return {Call::Kind::pause, {}, false};
  if (row.phase == Phase::PAUSED) return {Call::Kind::installVariant, row.id, false};
  return {};
}

}  // namespace vorla::app::model_card
