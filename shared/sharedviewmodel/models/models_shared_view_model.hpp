#pragma once
// The model screens' view model: the catalogue's and the library's state (download, files,
// availability of system-provided and remote models, the device's recommendation) turned into
// one ModelsUiState, and the user's download, pause, resume, cancel, discard, choice and
// uninstall forwarded to the catalogue or the library, most of them reported as
// "model_setup_action".

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/models/models_ui_state.hpp"
#include "shared/sharedviewmodel/ticks.hpp"

namespace vorla::sharedviewmodel {

class ModelsSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "models";
  static constexpr const char* SETUP_EVENT = "model_setup_action";
  static constexpr const char* SYSTEM_UNAVAILABLE_NAME = "AFM 3";
  static constexpr const char* BUILT_IN_LABEL = "Built-in";
  static constexpr const char* NOT_COMPATIBLE = "Not compatible";
  static constexpr const char* UNAVAILABLE_FALLBACK = "The selected model is unavailable.";

  using Tick = sharedviewmodel::Tick;

  // `modelRepo` is the catalogue and its library in one. Every tick of `availabilityChanges`,
  // and every change of the download state, the active variant, the downloading variant or the
  // inventory, recomputes the state, one signal at a time, in a task of the view model's own
  // supervisor scope on the default pool; the destructor cancels and joins it.
  ModelsSharedViewModel(std::shared_ptr<inference::IModelCatalogRepo> modelRepo,
                        std::shared_ptr<lumar::IAnalyticsService> analyticsService,
                        platform::Flow<Tick> availabilityChanges);
  ~ModelsSharedViewModel() override;

  platform::StateStream<ModelsUiState> uiState() const { return state_.asStateStream(); }

  // On the caller's thread; each returns at once.
  void start();
  void pause();
  void resume();
  void cancel();
  void discardDownload(const std::string& id);
  void installVariant(const std::string& id);
  void requestUninstall();
  void requestUninstall(const std::string& id);
  void cancelUninstall();
  // The event at once, the removal as a task.
  void confirmUninstall();
  // As tasks.
  void setActiveVariant(const std::string& id);
  void recheck();

 private:
  // What every row of one recomputation shares.
  struct RowContext {
    inference::ModelRecommendation recommendation;
    std::optional<inference::ModelVariant> active;
    std::optional<inference::ModelVariant> downloadingVariant;
    std::optional<inference::DownloadState> download;
    bool unsupported = false;
    bool operator==(const RowContext&) const = default;
    BOOST_DESCRIBE_CLASS(RowContext, (), (recommendation, active, downloadingVariant, download, unsupported), (), ())
  };
  // Whether one variant can be used.
  struct VariantPresence {
    std::optional<inference::model_availability::Unavailable> unavailable;
    bool installed = false;
    bool remoteReady = false;
    bool operator==(const VariantPresence&) const = default;
    BOOST_DESCRIBE_CLASS(VariantPresence, (), (unavailable, installed, remoteReady), (), ())
  };

  // A failure other than the task's own cancellation keeps the last published state; it is
  // logged and the caller goes on.
  void recomputeContained();
  void recompute();
  ModelVariantRow buildRow(const inference::ModelVariant& variant, const RowContext& context);
  VariantPresence presence(const inference::ModelVariant& variant);
  std::optional<inference::ModelVariant> variantWithId(const std::string& id) const;
  std::optional<std::string> downloadingVariantId() const;
  void trackSetupAction(std::string_view action, const std::optional<std::string>& variantId);
  void setConfirmingDeleteId(const std::optional<std::string>& id);
  // Runs a catalogue step of a task; a failure other than the cancellation is logged.
  template <class F>
  void contained(std::string_view what, F&& step);

  std::shared_ptr<inference::IModelCatalogRepo> modelRepo_;
  std::shared_ptr<lumar::IAnalyticsService> analyticsService_;
  platform::MutableStateStream<ModelsUiState> state_{ModelsUiState{}};
  // Recomputations publish in the order they started: each takes a number when it starts, and
  // one that finishes after a later one has published is dropped.
  std::atomic<std::uint64_t> recomputationsStarted_{0};
  std::mutex publishMutex_;
  std::uint64_t lastPublished_ = 0;  // under publishMutex_
  lumar::OwnedCoroutineScope scope_;
};

}  // namespace vorla::sharedviewmodel
