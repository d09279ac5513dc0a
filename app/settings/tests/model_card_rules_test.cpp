// The model card's rules without a window: the box, the status line and its accent, the
// trailing controls, the brand icon, the labels, the details and the calls of the clicks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings/model_card_rules.hpp"

namespace vorla::app::model_card::model_card_rules_test {
namespace {

using Phase = sharedviewmodel::ModelReadinessPhase;

// A compatible, downloadable variant nobody has installed.
ModelVariantRow missing() {
  // The baseline of all the cases. Its texts turn up unchanged in the expected strings: the name
  // in labels and titles, the summary in the details, the size in the status line. Its id is what
  // the calls must carry.
  ModelVariantRow row;
  row.id = "lfm";
  row.displayName = "LFM 2.5";
  row.summary = "Fast and light.";
  row.sizeLabel = "1.6 GB";
  row.isCompatible = true;
  row.phase = Phase::MISSING;
  row.isVisibleInPicker = true;
  return row;
}

// Applies the change to a fresh baseline row, so no case can affect another and each one states
// only what differs.
ModelVariantRow with(std::function<void(ModelVariantRow&)> change) {
  ModelVariantRow row = missing();
  change(row);
  return row;
}

TEST(ModelCardRules, TheBoxesWithoutVariantsOnlyWhenNothingIsVisible) {
  struct Case {
    const char* name;
    Phase phase;
    bool deviceCompatible;
    bool anyVisible;
    Box box;
  };
  // One visible variant is enough for the list, whatever the phase or the device. With nothing
  // visible the unsupported build is tested before the device, and a device that fits still gets
  // the list, though it is empty.
  const std::vector<Case> cases = {
      {"unsupported build, nothing visible", Phase::UNSUPPORTED, true, false, Box::unsupportedBuild},
      {"unsupported build wins over the device", Phase::UNSUPPORTED, false, false, Box::unsupportedBuild},
      {"unsupported build with a visible variant", Phase::UNSUPPORTED, true, true, Box::list},
      {"unsuitable device, nothing visible", Phase::DEVICE_INCOMPATIBLE, false, false, Box::unsuitableDevice},
      {"unsuitable device with a visible variant", Phase::DEVICE_INCOMPATIBLE, false, true, Box::list},
      {"a device that fits, nothing visible", Phase::MISSING, true, false, Box::list},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelsUiState state;
    state.phase = c.phase;
    state.deviceCompatible = c.deviceCompatible;
    // The variant's own phase stays MISSING in all the cases, so the box follows the phase of the
    // whole state.
    state.variants = {with([&](ModelVariantRow& r) { r.isVisibleInPicker = c.anyVisible; })};
    EXPECT_EQ(boxFor(state), c.box);
  }
}

TEST(ModelCardRules, TheStatusLineTakesTheFirstRuleThatApplies) {
  struct Case {
    const char* name;
    ModelVariantRow row;
    std::string text;
    // A byte offset into `text`, empty when nothing is accented.
    std::optional<std::size_t> accentStart;
  };
  const std::vector<Case> cases = {
      {"an unavailable message whatever the phase",
       with([](ModelVariantRow& r) {
         // The incompatibility and the download would each give a line of their own. Both are set
         // here to show that the message comes before them.
         r.phase = Phase::DOWNLOADING;
         r.isCompatible = false;
         r.progressText = "1 / 2";
         r.unavailableMessage = "Turn on Apple Intelligence.";
       }),
       "Turn on Apple Intelligence.", std::nullopt},
      {"not compatible", with([](ModelVariantRow& r) { r.isCompatible = false; }), "Not compatible with this device",
       std::nullopt},
      {"downloading", with([](ModelVariantRow& r) {
         // The progress text is used as it is. The paused case below takes the same kind of text
         // but puts "Paused · " in front of it.
         r.phase = Phase::DOWNLOADING;
         r.progressText = "1.0 MB / 9.0 MB (11%)";
       }),
       "1.0 MB / 9.0 MB (11%)", std::nullopt},
      {"paused", with([](ModelVariantRow& r) {
         r.phase = Phase::PAUSED;
         r.progressText = "3.0 MB / 9.0 MB (33%)";
       }),
       "Paused · 3.0 MB / 9.0 MB (33%)", std::nullopt},
      {"checking", with([](ModelVariantRow& r) { r.phase = Phase::CHECKING; }), "Checking…", std::nullopt},
      {"remote, though recommended", with([](ModelVariantRow& r) {
         // Being remote is decided before the recommendation, so the line is the bare label and
         // has no accent despite the flag.
         r.phase = Phase::READY;
         r.isRemote = true;
         r.isRecommended = true;
         r.sizeLabel = "Tinfoil Private Cloud";
       }),
       "Tinfoil Private Cloud", std::nullopt},
      {"system-provided", with([](ModelVariantRow& r) {
         r.phase = Phase::READY;
         r.isSystemProvided = true;
         r.sizeLabel = "Built-in";
       }),
       "Built-in · Demo", std::nullopt},
      {"recommended and experimental", with([](ModelVariantRow& r) {
         // A row can be both, but the line has room for one note and the recommendation wins. The
         // offset is 6 bytes for "1.6 GB", 1 for the space, 2 for the dot and 1 for the next
         // space, so 10.
         r.isRecommended = true;
         r.isExperimental = true;
       }),
       "1.6 GB · Recommended", 10},  // bytes: the middle dot takes two
      {"experimental", with([](ModelVariantRow& r) { r.isExperimental = true; }), "1.6 GB · Experimental",
       std::nullopt},
      {"plain", missing(), "1.6 GB", std::nullopt},
      {"a recommended row's own message with the word in it", with([](ModelVariantRow& r) {
         // The accent is looked for in the finished text of a recommended row, not worked out from
         // the size label. Here the word follows "Not " and so starts at byte 4.
         r.isRecommended = true;
         r.unavailableMessage = "Not Recommended here";
       }),
       "Not Recommended here", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusLine line = statusLine(c.row);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.accentStart, c.accentStart);
    if (c.accentStart) {
      // Offset and length are checked together: cut out of the line, they must give exactly the
      // accented word.
      EXPECT_EQ(line.text.substr(*c.accentStart, line.accentLength), "Recommended");
    }
    // The accessible label is built from the same status text, for example "LFM 2.5, 1.6 GB", so
    // it cannot disagree with what is on screen.
    EXPECT_EQ(selectionLabel(c.row), c.row.displayName + ", " + c.text);
  }
}

TEST(ModelCardRules, OnlyCompatibleRowsOfOurOwnHaveControls) {
  struct Case {
    const char* name;
    ModelVariantRow row;
    bool allowsUninstall;
    Trailing trailing;
  };
  // Sets the phase first and then applies the case's own change, so the cases below differ from an
  // installed row in that change alone.
  const auto ready = [](std::function<void(ModelVariantRow&)> more) {
    return with([&](ModelVariantRow& r) {
      r.phase = Phase::READY;
      more(r);
    });
  };
  // Permission to uninstall matters just for an installed row: the paused case lacks it and keeps
  // its progress control. Remote and system-provided rows are READY too but were not installed
  // from here, so they offer no removal even when it is allowed.
  const std::vector<Case> cases = {
      {"missing", missing(), true, Trailing::download},
      {"downloading", with([](ModelVariantRow& r) { r.phase = Phase::DOWNLOADING; }), true, Trailing::progress},
      {"paused", with([](ModelVariantRow& r) { r.phase = Phase::PAUSED; }), false, Trailing::progress},
      {"installed", ready([](ModelVariantRow&) {}), true, Trailing::remove},
      {"installed, removal not allowed", ready([](ModelVariantRow&) {}), false, Trailing::none},
      {"remote", ready([](ModelVariantRow& r) { r.isRemote = true; }), true, Trailing::none},
      {"system-provided", ready([](ModelVariantRow& r) { r.isSystemProvided = true; }), true, Trailing::none},
      {"incompatible and missing", with([](ModelVariantRow& r) { r.isCompatible = false; }), true, Trailing::none},
      {"checking", with([](ModelVariantRow& r) { r.phase = Phase::CHECKING; }), true, Trailing::none},
      {"unsupported", with([](ModelVariantRow& r) { r.phase = Phase::UNSUPPORTED; }), true, Trailing::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trailingControls(c.row, c.allowsUninstall), c.trailing);
  }
}

TEST(ModelCardRules, BrandIconsAndLabels) {
  struct Case {
    std::optional<inference::ModelBrand> brand;
    BrandIcon icon;
  };
  // A row without a brand falls back to the generic brain image. The flag is part of the
  // comparison, and of the icons listed google_logo alone has it false.
  const std::vector<Case> brands = {
      {std::nullopt, {"ic_brain", true}},
      {inference::ModelBrand::GOOGLE, {"google_logo", false}},
      {inference::ModelBrand::LIQUID_AI, {"liquid_ai_logo", true}},
      {inference::ModelBrand::APPLE, {"apple_logo", true}},
      {inference::ModelBrand::DEEPSEEK, {"deepseek_logo", true}},
  };
  for (const auto& c : brands) {
    // The image name is added to the message because these cases have no names to trace by.
    EXPECT_EQ(brandIcon(with([&](ModelVariantRow& r) { r.brand = c.brand; })), c.icon) << std::string(c.icon.image);
  }

  const auto row = missing();
  const auto paused = with([](ModelVariantRow& r) { r.phase = Phase::PAUSED; });
  const auto downloading = with([](ModelVariantRow& r) { r.phase = Phase::DOWNLOADING; });
  struct Label {
    std::string actual;
    const char* expected;
  };
  // The second argument of downloadLabel switches from "Install" to "Retry". The progress control
  // names what a click will do, not the current phase: a running download offers "Pause" and a
  // paused one "Resume", with the image to match. The storage message takes the space needed first
  // and the free space second.
  const std::vector<Label> labels = {
      {aboutLabel(row), "About LFM 2.5"},
      {downloadLabel(row.displayName, false), "Install LFM 2.5"},
      {downloadLabel(row.displayName, true), "Retry LFM 2.5"},
      {discardLabel(row), "Discard LFM 2.5 download"},
      {removeLabel(row), "Uninstall LFM 2.5"},
      {progressLabel(downloading), "Pause LFM 2.5"},
      {progressLabel(paused), "Resume LFM 2.5"},
      {progressImage(downloading), "ic_pause_filled"},
      {progressImage(paused), "ic_play_filled"},
      {activeMarkLabel(), "Active"},
      {storageMessage({"2.1 GB", "800.0 MB"}), "Vorla needs about 2.1 GB more space to install. You have 800.0 MB free."},
  };
  for (const auto& label : labels) EXPECT_EQ(label.actual, label.expected);
}

TEST(ModelCardRules, TheDetailsEndWithTheUnavailableMessageOrTheIncompatibility) {
  struct Case {
    const char* name;
    ModelVariantRow row;
    const char* message;
  };
  // The parts come in a fixed order: the summary, an empty line, the size, the recommendation if
  // there is one, and last the reason the model cannot be used.
  const std::vector<Case> cases = {
      {"plain", missing(), "Fast and light.\n\n1.6 GB"},
      {"recommended", with([](ModelVariantRow& r) { r.isRecommended = true; }),
       "Fast and light.\n\n1.6 GB\nRecommended for your device."},
      {"incompatible", with([](ModelVariantRow& r) { r.isCompatible = false; }),
       "Fast and light.\n\n1.6 GB\nNot compatible with this device."},
      {"unavailable, though incompatible", with([](ModelVariantRow& r) {
         // The row's own message takes the place of the general sentence, so the reason appears
         // once. It has no full stop, which tells it apart from "Not compatible with this device."
         r.isCompatible = false;
         r.isRecommended = true;
         r.unavailableMessage = "Not compatible";
       }),
       "Fast and light.\n\n1.6 GB\nRecommended for your device.\nNot compatible"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detailsMessage(c.row), c.message);
  }
  EXPECT_EQ(detailsTitle(missing()), "LFM 2.5");
  // Without a row the dialog still needs a title, so a general one is used.
  EXPECT_EQ(detailsTitle(std::nullopt), "Model details");
}

TEST(ModelCardRules, EachClickMakesItsOneCall) {
  using Kind = Call::Kind;
  const auto ready = with([](ModelVariantRow& r) { r.phase = Phase::READY; });
  // Ready like the row above, but already chosen, which is what separates the first two cases.
  const auto active = with([](ModelVariantRow& r) {
    r.phase = Phase::READY;
    r.isActive = true;
  });
  // A call is compared whole: its kind, the id it carries, and whether the callback after a choice
  // runs.
  struct Case {
    const char* name;
    Call actual;
    Call expected;
  };
  // The id is filled in for activating and installing and stays empty for a pause. Choosing the
  // active row needs no call but still counts as a choice, so its flag is true; a row that cannot
  // be chosen has it false, and so have the progress clicks.
  const std::vector<Case> cases = {
      {"choosing a ready row", selectionCall(ready), {Kind::setActiveVariant, "lfm", true}},
      {"choosing the active row: no call, the callback still runs", selectionCall(active), {Kind::none, "", true}},
      {"a row that cannot be chosen", selectionCall(missing()), {Kind::none, "", false}},
      {"an incompatible ready row", selectionCall(with([](ModelVariantRow& r) {
         // Being ready is not enough to be chosen: the row must also fit the device.
         r.phase = Phase::READY;
         r.isCompatible = false;
       })),
       {Kind::none, "", false}},
      {"pausing a download", progressCall(with([](ModelVariantRow& r) { r.phase = Phase::DOWNLOADING; })),
       {Kind::pause, "", false}},
      {"resuming a paused one installs it with its id",
       progressCall(with([](ModelVariantRow& r) { r.phase = Phase::PAUSED; })), {Kind::installVariant, "lfm", false}},
      {"no progress to act on", progressCall(ready), {Kind::none, "", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

}  // namespace
}  // namespace vorla::app::model_card::model_card_rules_test
