// The model screens' state: the rows' and the screen's derived properties, and the view model over
// a scripted catalogue and library (phases, labels, progress, messages, actions and events, the
// order of overlapping recomputations).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/async/shared_stream.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/model_catalogue_fakes.hpp"

namespace vorla::sharedviewmodel::models_view_model_test {
namespace {

using namespace std::chrono_literals;
using inference::ModelVariant;
using testing_support::FakeModelLibrary;
using testing_support::Gate;
using testing_support::TestCatalogue;
using Phase = ModelReadinessPhase;
namespace ds = inference::download_state;
namespace ma = inference::model_availability;

// Works on hand-built rows and states without a view model, so each property can depend only on
// the fields set here.
TEST(ModelsUiState, DerivedPropertiesReadOnlyWhatTheyName) {
  struct Case {
    const char* name;
    bool compatible;
    Phase phase;
    bool canSelect;
  };
  const std::vector<Case> rows = {
      {"missing", true, Phase::MISSING, false},     {"downloading", true, Phase::DOWNLOADING, false},
      {"paused", true, Phase::PAUSED, false},       {"ready but incompatible", false, Phase::READY, false},
      {"ready and compatible", true, Phase::READY, true},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.name);
    ModelVariantRow row;
    row.isCompatible = c.compatible;
    row.phase = c.phase;
    // Selecting takes both a READY phase and compatibility; either one alone is not enough.
    EXPECT_EQ(row.canSelect(), c.canSelect);
  }

  ModelVariantRow paused{.id = "a", .phase = Phase::PAUSED, .isVisibleInPicker = true};
  ModelVariantRow hidden{.id = "b", .phase = Phase::MISSING, .isVisibleInPicker = false};
  ModelVariantRow shown{.id = "c", .phase = Phase::READY, .isVisibleInPicker = true};
  ModelsUiState state;
  state.variants = {paused, hidden, shown};
  // The phase keeps its default, CHECKING. isDownloading follows the phase, so the id by itself
  // does not make it true.
  state.downloadingVariantId = "a";
  EXPECT_FALSE(state.isDownloading());  // a paused download, though its id is set
  // The filter looks at isVisibleInPicker and not at the phase, and it keeps the order of the
  // rows.
  EXPECT_EQ(state.visibleVariants(), (std::vector<ModelVariantRow>{paused, shown}));
  EXPECT_FALSE(state.confirmingDelete());
  auto confirming = state;
  // No row has this id. The property only asks whether an id is set and does not look for the row.
  confirming.confirmingDeleteId = "names-no-row";
  EXPECT_TRUE(confirming.confirmingDelete());
  // The pending confirmation is part of the state's identity, in equality and in the hash alike.
  EXPECT_NE(confirming, state);
  EXPECT_NE(std::hash<ModelsUiState>()(confirming), std::hash<ModelsUiState>()(state));
  EXPECT_TRUE(ModelsUiState{}.visibleVariants().empty());

  EXPECT_EQ(modelReadinessPhases().size(), 7u);
  EXPECT_EQ(modelReadinessPhases().front(), Phase::CHECKING);
  EXPECT_EQ(modelReadinessPhases().back(), Phase::DEVICE_INCOMPATIBLE);
  EXPECT_EQ(modelReadinessPhaseNamed("PAUSED"), Phase::PAUSED);
  // Names are matched exactly, case included, and an unknown one gives no phase instead of an
  // error.
  EXPECT_EQ(modelReadinessPhaseNamed("paused"), std::nullopt);
  EXPECT_EQ(platform::toText(StorageShortfall{"1 B", "2 B"}), "StorageShortfall(neededLabel=1 B, freeLabel=2 B)");
  // Finding the text at position 0 means that the whole begins with it; the fields after fileName
  // are left open.
  EXPECT_EQ(platform::toText(ModelsUiState{}).rfind("ModelsUiState(phase=CHECKING, fileName=", 0), 0u);
}

long countOf(const std::vector<std::string>& values, const std::string& value) {
  return std::count(values.begin(), values.end(), value);
}

// Two downloadable variants, a built-in one and a remote one, so that the tests can tell apart how
// each kind of row is computed.
const ModelVariant& liquid() { return ModelVariant::LFM_2_5(); }    // downloadable
const ModelVariant& google() { return ModelVariant::E4B(); }        // downloadable, GOOGLE
const ModelVariant& system() { return ModelVariant::APPLE_FOUNDATION_MODELS(); }
const ModelVariant& remote() { return ModelVariant::TINFOIL_DEEPSEEK(); }

class ModelsViewModelThreads : public ::testing::Test {
 protected:
  ModelsViewModelThreads() {
    library->recommended = inference::ModelRecommendation{{liquid(), google(), system(), remote()}, liquid()};
    // The size on disk and the expected size differ, 1.5 GB against 1.6 GB, so a label shows which
    // of them it was made from.
    library->setSizes(liquid().id, 1'500'000'000, 1'600'000'000);
    // Nothing on disk: the label can only come from the expected 4.2 GB.
    library->setSizes(google().id, 0, 4'200'000'000);
  }
  // The view model goes first, while the catalogue, the analytics and the ticks it uses still
  // exist.
  ~ModelsViewModelThreads() override { vm.reset(); }

  ModelsSharedViewModel& make() {
    // The new view model is built before the assignment drops the old one. Tests that build one
    // per case reset `vm` at the end of the pass, so that two never share the catalogue.
    vm = std::make_unique<ModelsSharedViewModel>(catalogue, analytics, ticks.asFlow());
    return *vm;
  }
  // Waits (at most 10 s) until the view model collects `ticks`, so that a tick emitted next reaches it.
  bool listening() {
    return platform::withTimeoutOrNull(10s, [&] {
             // The wait itself returns nothing; the true gives withTimeoutOrNull a value to tell
             // success from a timeout.
             ticks.awaitSubscribers(1);
             return true;
           }).has_value();
  }
  bool settles(const std::function<bool(const ModelsUiState&)>& done) {
    return platform::withTimeoutOrNull(10s, [&] { return vm->uiState().waitUntil(done); }).has_value();
  }
  // The first computed state.
  ModelsUiState computed() {
    // CHECKING is the phase before anything has been computed. An ASSERT cannot be used here,
    // since it needs a function that returns void, so after a timeout the current state is
    // returned and the test goes on.
    EXPECT_TRUE(settles([](const ModelsUiState& s) { return s.phase != Phase::CHECKING; }));
    return vm->uiState().value();
  }
  // The result points into `s`, so the state has to outlive it; callers keep theirs in a local. A
  // missing row throws, which GoogleTest reports as a failure of the test.
  static const ModelVariantRow& row(const ModelsUiState& s, const ModelVariant& variant) {
    auto found = std::find_if(s.variants.begin(), s.variants.end(), [&](const auto& r) { return r.id == variant.id; });
    if (found == s.variants.end()) throw std::runtime_error("no row " + variant.id);
    return *found;
  }
  static std::function<bool(const ModelsUiState&)> rowIs(const ModelVariant& variant, Phase phase) {
    // Captures the id by value, so the predicate does not depend on the variant it was made from.
    return [id = variant.id, phase](const ModelsUiState& s) {
      return std::any_of(s.variants.begin(), s.variants.end(),
                         [&](const ModelVariantRow& r) { return r.id == id && r.phase == phase; });
    };
  }
  std::vector<std::string> setupEvents() const {
    std::vector<std::string> out;
    for (const auto& [name, properties] : analytics->events()) {
      // Other events may be reported too; only the setup events are compared, as JSON text and in
      // the order they came.
      if (name != ModelsSharedViewModel::SETUP_EVENT) continue;
      out.push_back(properties.dump());
    }
    return out;
  }

  // The variants are listed in another order than the screen shows them, so a view model that
  // merely kept the library's order would fail the ordering check.
  std::shared_ptr<FakeModelLibrary> library =
      std::make_shared<FakeModelLibrary>(std::vector<ModelVariant>{remote(), google(), system(), liquid()});
  std::shared_ptr<TestCatalogue> catalogue = std::make_shared<TestCatalogue>(library);
  std::shared_ptr<lumar::testing::RecordingAnalytics> analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
  platform::MutableSharedStream<ModelsSharedViewModel::Tick> ticks{0, 16};
  std::unique_ptr<ModelsSharedViewModel> vm;
};

// The liquid model is present in each case. Its row differs from the screen where the screen has a
// reason of its own: another active variant, none at all, or a device without a recommendation.
TEST_F(ModelsViewModelThreads, TheScreensPhaseFollowsStorageRecommendationAndTheActiveRow) {
  struct Case {
    const char* name;
    std::optional<ModelVariant> active;
    bool storage;
    bool recommended;
    Phase screen;
    Phase activeRow;  // the liquid row's phase
  };
  const std::vector<Case> cases = {
      {"no storage folder, a downloadable active", liquid(), false, true, Phase::UNSUPPORTED, Phase::UNSUPPORTED},
      {"no storage folder, a remote active", remote(), false, true, Phase::READY, Phase::READY},
      {"no recommended variant", liquid(), true, false, Phase::DEVICE_INCOMPATIBLE, Phase::READY},
      {"no active variant", std::nullopt, true, true, Phase::MISSING, Phase::READY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything is scripted before the view model is built, because changes to the storage, the
    // presence or the recommendation send no signal.
    library->setStorage(c.storage ? std::optional<std::string>("/models") : std::nullopt);
    library->setPresent(liquid().id, true);
    library->recommended.recommended = c.recommended ? std::optional(liquid()) : std::nullopt;
    catalogue->active.set(c.active);
    // The comma runs make() to its end before computed() reads `vm`.
    const auto s = (make(), computed());
    EXPECT_EQ(s.phase, c.screen);
    // Follows the recommendation alone: no recommended variant means an incompatible device, even
    // though the liquid row is READY.
    EXPECT_EQ(s.deviceCompatible, c.recommended);
    EXPECT_EQ(row(s, liquid()).phase, c.activeRow);
    // Remote rows are computed from their availability whatever the storage says.
    EXPECT_EQ(row(s, remote()).phase, Phase::READY);
    EXPECT_EQ(row(s, remote()).sizeLabel, "Tinfoil Private Cloud");
    EXPECT_EQ(row(s, system()).sizeLabel, "Built-in");
    EXPECT_EQ(s.directory, c.storage ? std::optional<std::string>("/models") : std::nullopt);
    // The screen's own fields mirror the active row, so without one they are blank while the rows
    // keep their values.
    if (!c.active) {
      EXPECT_EQ(s.progressText, "");
      EXPECT_EQ(s.downloadFraction, 0.0f);
      EXPECT_EQ(s.sizeOnDiskLabel, std::nullopt);
      EXPECT_EQ(s.fileName, "");
    }
    vm.reset();
  }
  // The rows in display order: LIQUID_AI, APPLE, GOOGLE, DEEPSEEK.
  const auto s = (make(), computed());
  std::vector<std::string> ids;
  for (const auto& r : s.variants) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{liquid().id, system().id, google().id, remote().id}));
}

TEST_F(ModelsViewModelThreads, OnlyTheDownloadingVariantsRowShowsTheDownload) {
  struct Case {
    const char* name;
    inference::DownloadState download;
    Phase phase;
    float fraction;
    std::string text;
  };
  // 500 MB of 2 GB is 0.25. 1999 of 2000 is 0.9995 and reads 99%, and its 1999 bytes read 1.9 KB,
  // because labels are cut and not rounded. A total of 0 gives 0 instead of a division, and 3000
  // of 2000 is held at 1.0 while its text still shows 3.0 KB.
  const std::vector<Case> cases = {
      {"running", ds::Downloading{500'000'000, 2'000'000'000}, Phase::DOWNLOADING, 0.25f, "500.0 MB / 2.0 GB (25%)"},
      {"paused", ds::Paused{500'000'000, 2'000'000'000}, Phase::PAUSED, 0.25f, "500.0 MB / 2.0 GB (25%)"},
      {"cut toward zero", ds::Downloading{1999, 2000}, Phase::DOWNLOADING, 0.9995f, "1.9 KB / 2.0 KB (99%)"},
      {"no total", ds::Downloading{700, 0}, Phase::DOWNLOADING, 0.0f, "700 B / 0 B (0%)"},
      {"past the total", ds::Downloading{3000, 2000}, Phase::DOWNLOADING, 1.0f, "3.0 KB / 2.0 KB (100%)"},
      {"completed", ds::Completed{}, Phase::READY, 0.0f, ""},
  };
  catalogue->active.set(liquid());
  make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the state, so that the state of this case belongs to a known variant.
    library->downloading.set(liquid());
    library->download.set(c.download);
    // Waits for the phase and the text together. Running and paused share their text, and two
    // running cases in a row share their phase, so either one alone could match the state of the
    // case before.
    ASSERT_TRUE(settles([&](const ModelsUiState& s) {
      return rowIs(liquid(), c.phase)(s) && row(s, liquid()).progressText == c.text;
    }));
    const auto s = vm->uiState().value();
    EXPECT_FLOAT_EQ(row(s, liquid()).downloadFraction, c.fraction);
    EXPECT_EQ(row(s, liquid()).progressText, c.text);
    EXPECT_EQ(s.progressText, c.text);  // the active row's
    // Still set when the download has completed; the id follows the library's stream and not the
    // phase.
    EXPECT_EQ(s.downloadingVariantId, liquid().id);
    // Another variant's row is left alone.
    EXPECT_EQ(row(s, google()).phase, Phase::MISSING);
    EXPECT_EQ(row(s, google()).progressText, "");
    EXPECT_EQ(row(s, google()).downloadFraction, 0.0f);
  }
  EXPECT_EQ(vm->uiState().value().sizeOnDiskLabel, "1.6 GB");  // not installed: the expected size
}

// None of these states names a downloading variant, so the messages belong to the screen and leave
// the installed row READY.
TEST_F(ModelsViewModelThreads, FailuresShortfallsAndSizesOnDisk) {
  catalogue->active.set(google());
  library->setPresent(google().id, true);  // installed, but its files read 0 bytes
  library->download.set(ds::InsufficientStorage{1'000, 5'000});
  make();
  auto s = computed();
  // With 1000 and 5000 the needed label reads 0 B and not a negative size; the free label shows
  // the 5000.
  EXPECT_EQ(s.storageShortfall, (StorageShortfall{"0 B", "5.0 KB"}));
  // A size of 0 on disk counts as unknown, so the label falls back to the expected size although
  // the model is installed.
  EXPECT_EQ(row(s, google()).sizeLabel, "4.2 GB");
  EXPECT_EQ(s.sizeOnDiskLabel, "4.2 GB");
  EXPECT_EQ(s.phase, Phase::READY);
  EXPECT_TRUE(row(s, google()).isActive);

  library->download.set(ds::Failed{"The download stopped."});
  ASSERT_TRUE(settles([](const ModelsUiState& st) { return st.errorMessage.has_value(); }));
  s = vm->uiState().value();
  EXPECT_EQ(s.errorMessage, "The download stopped.");
  // The shortfall and the error both come from the one download state, so the failure replaces the
  // shortfall, and Idle then clears the error.
  EXPECT_EQ(s.storageShortfall, std::nullopt);
  library->download.set(ds::Idle{});
  ASSERT_TRUE(settles([](const ModelsUiState& st) { return !st.errorMessage; }));
}

TEST_F(ModelsViewModelThreads, UnavailableSystemAndRemoteVariants) {
  struct Case {
    const char* name;
    ma::Unavailable answer;
    std::string message;
  };
  // An ineligible device has a fixed text that wins over the answer's own message. For the other
  // reasons that message is shown, with a general sentence when there is none.
  const std::vector<Case> cases = {
      {"ineligible", {inference::ModelUnavailableReason::DEVICE_INELIGIBLE, "ignored"}, "Not compatible"},
      {"no message", {inference::ModelUnavailableReason::MODEL_NOT_READY, std::nullopt},
       "The selected model is unavailable."},
      {"own message", {inference::ModelUnavailableReason::SERVICE_DISABLED, "Turned off"}, "Turned off"},
  };
  library->setPresent(system().id, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The system and the remote variant get the same answer, so differences between their rows
    // come from the kind of variant.
    catalogue->answer(system().id, c.answer);
    catalogue->answer(remote().id, c.answer);
    const auto s = (make(), computed());
    const auto& sys = row(s, system());
    // The built-in model goes by another name while it is unavailable; the remote one keeps its
    // own.
    EXPECT_EQ(sys.displayName, "AFM 3");
    EXPECT_EQ(sys.phase, Phase::UNSUPPORTED);
    EXPECT_FALSE(sys.isCompatible);
    EXPECT_FALSE(sys.isInstalled);  // present, but not available
    EXPECT_EQ(sys.unavailableMessage, c.message);
    const auto& rem = row(s, remote());
    EXPECT_EQ(rem.displayName, remote().displayName);
    EXPECT_EQ(rem.phase, Phase::UNSUPPORTED);
    EXPECT_EQ(rem.unavailableMessage, c.message);
    vm.reset();
  }
  // The presence set above still holds, so the answer alone turns the row into an installed one.
  // It sends no signal, hence the new view model.
  catalogue->answer(system().id, ma::Available{});
  const auto s = (make(), computed());
  EXPECT_EQ(row(s, system()).displayName, system().displayName);
  EXPECT_TRUE(row(s, system()).isInstalled);
  EXPECT_EQ(row(s, system()).phase, Phase::READY);
  EXPECT_EQ(row(s, system()).unavailableMessage, std::nullopt);
}

TEST_F(ModelsViewModelThreads, AGoogleVariantIsPickedOnlyOnceItsDownloadStarts) {
  catalogue->active.set(liquid());
  make();
  auto visible = [](const ModelsUiState& s) {
    // Kept in a local so that begin and end belong to the same vector.
    auto rows = s.visibleVariants();
    return std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.id == ModelVariant::E4B().id; });
  };
  auto s = computed();
  // The Google row is computed like the others and is only left out of the picker.
  EXPECT_EQ(s.variants.size(), 4u);
  EXPECT_FALSE(visible(s));
  vm->installVariant(google().id);
  // Read without waiting: the call has been passed on and the event reported by the time
  // installVariant returns.
  EXPECT_EQ(library->calls().back(), "startOrResumeDownload " + google().id);
  EXPECT_EQ(setupEvents(), (std::vector<std::string>{R"({"action":"download_started","model_variant":")" +
                                                     google().id + "\"}"}));
  // The scripted library does not start anything by itself, so the test moves its streams the way
  // a started download would.
  library->downloading.set(google());
  library->download.set(ds::Downloading{1, 10});
  ASSERT_TRUE(settles([&](const ModelsUiState& s) { return visible(s) && s.isDownloading(); }));

  // An id that matches no variant is dropped before the event is reported.
  vm->installVariant("no-such-variant");
  EXPECT_EQ(setupEvents().size(), 1u);
}

TEST_F(ModelsViewModelThreads, ActionsForwardAndReportTheVariantTheyKnow) {
  make();
  computed();
  // The catalogue logs this start, but without an active variant it passes nothing on, so the
  // library's log begins with the pause.
  vm->start();  // no active variant: no "model_variant"
  vm->pause();
  catalogue->active.set(liquid());
  library->downloading.set(liquid());
  vm->resume();
  vm->cancel();
  EXPECT_EQ(setupEvents(), (std::vector<std::string>{
                               R"({"action":"download_started"})",
                               R"({"action":"download_paused"})",
                               R"({"action":"download_resumed","model_variant":")" + liquid().id + "\"}",
                               R"({"action":"download_cancelled","model_variant":")" + liquid().id + "\"}",
                           }));
  EXPECT_EQ(library->calls(), (std::vector<std::string>{"pauseDownload", "startOrResumeDownload " + liquid().id,
                                                         "cancelDownload"}));

  // A discard cancels only a running or paused download of that variant.
  library->download.set(ds::Completed{});
  vm->discardDownload(liquid().id);
  library->download.set(ds::Paused{1, 2});
  vm->discardDownload(google().id);
  // Neither discard counted: the first found a completed download, the second a paused one that
  // belongs to liquid and not to google. The count stays at 4 until liquid itself is discarded.
  EXPECT_EQ(setupEvents().size(), 4u);
  vm->discardDownload(liquid().id);
  EXPECT_EQ(setupEvents().size(), 5u);
  EXPECT_EQ(library->calls().back(), "cancelDownload");

  vm->setActiveVariant(google().id);
  // No download of google has started here; being the active variant is enough to put its row in
  // the picker.
  ASSERT_TRUE(settles([](const ModelsUiState& s) {
    return std::any_of(s.variants.begin(), s.variants.end(),
                       [](const auto& r) { return r.id == ModelVariant::E4B().id && r.isVisibleInPicker; });
  }));
  EXPECT_EQ(setupEvents().back(), R"({"action":"active_variant_selected","model_variant":")" + google().id + "\"}");
}

TEST_F(ModelsViewModelThreads, UninstallConfirmationSurvivesRecomputationsAndRunsOncePerConfirm) {
  catalogue->active.set(liquid());
  library->setPresent(liquid().id, true);
  make();
  computed();
  // Without an id the request is for the active variant.
  vm->requestUninstall();
  EXPECT_EQ(vm->uiState().value().confirmingDeleteId, liquid().id);
  vm->recheck();  // a recomputation carries the request over
  library->inventory.set(1);
  ASSERT_TRUE(settles([](const ModelsUiState& s) { return s.confirmingDeleteId.has_value(); }));
  vm->cancelUninstall();
  EXPECT_FALSE(vm->uiState().value().confirmingDelete());

  auto deleting = std::make_shared<Gate>();
  catalogue->holdNextDelete(deleting);
  vm->requestUninstall(liquid().id);
  // Returns while the deletion is still waiting at its gate, so the deletion does not run on the
  // calling thread.
  vm->confirmUninstall();
  // The first deletion must have taken the gate before the second confirm, or it would be unclear
  // which of the two is held.
  ASSERT_TRUE(deleting->awaitWaiter());
  EXPECT_TRUE(vm->uiState().value().confirmingDelete());  // kept while the deletion runs
  // It starts a deletion of its own, which finds no gate and runs through while the first is still
  // held.
  vm->confirmUninstall();  // the id is still pending
  deleting->open();
  // The catalogue logs a deletion after the library's call, so with two entries here the library's
  // log is complete and can be read below without waiting.
  ASSERT_TRUE(catalogue->awaitCall("deleteModel " + liquid().id, 2));
  ASSERT_TRUE(settles([](const ModelsUiState& s) { return !s.confirmingDeleteId; }));
  EXPECT_EQ(countOf(library->calls(), "deleteVariant " + liquid().id), 2);
  EXPECT_EQ(countOf(setupEvents(), R"({"action":"uninstall_confirmed","model_variant":")" + liquid().id + "\"}"), 2);
}

// Two recomputations overlap: the older one read a storage folder and is held, the newer one finds
// none and publishes first. When the older one ends, its result must be dropped.
TEST_F(ModelsViewModelThreads, AnEarlierSlowerRecomputationNeverOverwritesANewerOne) {
  // Every recomputation asks for the system variant's availability once: the collector's first
  // run makes call 1, the recheck call 2, the collector's next run call 3.
  auto first = std::make_shared<Gate>();
  auto third = std::make_shared<Gate>();
  catalogue->holdAvailabilityCall(system().id, 1, first);
  catalogue->holdAvailabilityCall(system().id, 3, third);
  catalogue->active.set(liquid());
  library->setPresent(liquid().id, true);
  make();
  ASSERT_TRUE(first->awaitWaiter());  // it read the storage folder before its rows
  library->setStorage(std::nullopt);  // no signal: only the recheck sees it
  // Makes the second availability call, which no gate holds, so it overtakes the collector's first
  // run.
  vm->recheck();
  ASSERT_TRUE(settles([](const ModelsUiState& s) { return s.phase == Phase::UNSUPPORTED; }));
  const auto newer = vm->uiState().value();
  EXPECT_EQ(row(newer, liquid()).phase, Phase::UNSUPPORTED);
  // A tick sent before the view model collects them would be lost, and the third call would then
  // never come.
  ASSERT_TRUE(listening());
  first->open();  // it finishes with a folder and a ready row, which must not be published
  ticks.emit({});
  // The collector takes the tick only once its first run has ended.
  ASSERT_TRUE(third->awaitWaiter());
  // The texts are compared first because a mismatch prints as readable fields; the full comparison
  // follows.
  EXPECT_EQ(platform::toText(vm->uiState().value()), platform::toText(newer));
  EXPECT_EQ(vm->uiState().value(), newer);
  // Lets the held run finish before the view model is torn down.
  third->open();
}

TEST_F(ModelsViewModelThreads, AFailingRecomputationKeepsTheStateAndTheCollectorGoesOn) {
  catalogue->active.set(liquid());
  library->setPresent(liquid().id, true);
  make();
  computed();
  // Hits the next recomputation, since the first one has already ended when computed() returns.
  catalogue->failNextAvailability(std::make_exception_ptr(std::runtime_error("catalogue down")));
  // Sends no signal, so the row stays READY until a recomputation succeeds.
  library->setPresent(liquid().id, false);
  ASSERT_TRUE(listening());
  ticks.emit({});             // its recomputation fails
  library->inventory.set(1);  // one more signal the collector must still take
  // A failed recomputation publishes nothing, so MISSING can only come from a later one that ended
  // well, which shows that the collector outlived the exception.
  ASSERT_TRUE(settles(rowIs(liquid(), Phase::MISSING)));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::models_view_model_test
