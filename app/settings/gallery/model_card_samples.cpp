// The gallery's model cards (import Vorla.Settings.Gallery): ModelCardSamples.card(name) makes a
// ModelCardViewModel over a models view model of its own, on a scripted library in the state the
// sample names, once that state is computed. Only the settings renderer links it.
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/settings/model_card_view_model.hpp"
#include "platform/async/shared_stream.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/model_catalogue_fakes.hpp"

namespace vorla::app {
namespace {

using inference::ModelVariant;
using sharedviewmodel::ModelsSharedViewModel;
using sharedviewmodel::ModelsUiState;
using sharedviewmodel::testing_support::FakeModelLibrary;
using sharedviewmodel::testing_support::TestCatalogue;
namespace ds = inference::download_state;

// Holds all that one card runs on. Members are destroyed in reverse order, so the reference to the
// models view model goes before the tick stream whose flow it was given, and before the catalogue
// and library.
struct Sample {
  std::shared_ptr<FakeModelLibrary> library;
  std::shared_ptr<TestCatalogue> catalogue;
  std::unique_ptr<platform::MutableSharedStream<ModelsSharedViewModel::Tick>> ticks;
  std::shared_ptr<ModelsSharedViewModel> models;
};

// Each call of card() builds a new library, catalogue and view model, so two cards of the same
// name share no state. They are kept until this object is destroyed.
class ModelCardSamples : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~ModelCardSamples() override {
    // The cards have no parent and the vector holds plain pointers, so they are deleted by hand.
    // The body also sets the order: cards_ is declared first and its members would otherwise go
    // after samples_.
    for (auto* card : cards_) delete card;
    samples_.clear();
  }

  // "list", "paused", "storage", "unsupportedBuild", "unsuitableDevice", "removal".
  Q_INVOKABLE QObject* card(const QString& name) {
    const std::string sample = name.toStdString();
    // A name that matches no sample counts as listed too: it gets the four models and none of the
    // changes below.
    const bool listed = sample != "unsupportedBuild" && sample != "unsuitableDevice";
    Sample made;
    made.library = std::make_shared<FakeModelLibrary>(
        listed ? std::vector<ModelVariant>{ModelVariant::LFM_2_5(), ModelVariant::E4B(), ModelVariant::E2B(),
                                           ModelVariant::APPLE_FOUNDATION_MODELS()}
               : std::vector<ModelVariant>{});
    auto& library = *made.library;
    library.recommended = inference::ModelRecommendation{
        {ModelVariant::LFM_2_5(), ModelVariant::E4B(), ModelVariant::APPLE_FOUNDATION_MODELS()}, ModelVariant::LFM_2_5()};
    library.setSizes(ModelVariant::LFM_2_5().id, 0, 1'600'000'000);
    library.setSizes(ModelVariant::E4B().id, 0, 4'200'000'000);
    library.setSizes(ModelVariant::E2B().id, 2'900'000'000, 2'900'000'000);
    library.setPresent(ModelVariant::E2B().id, true);  // listed, though this device cannot run it
    made.catalogue = std::make_shared<TestCatalogue>(made.library);
    std::function<bool(const ModelsUiState&)> ready = [](const ModelsUiState& s) {
      return s.phase != sharedviewmodel::ModelReadinessPhase::CHECKING;
    };
    // The removal sample needs this model present and active, because the uninstall requested
    // further down names it.
    if (sample == "list" || sample == "removal") {
      library.setPresent(ModelVariant::LFM_2_5().id, true);
      made.catalogue->active.set(ModelVariant::LFM_2_5());
    }
    if (sample == "list") {
      library.downloading.set(ModelVariant::E4B());
      // 1.3 of 4.2 billion, about 31 percent; the total repeats the size given to E4B above.
      library.download.set(ds::Downloading{1'300'000'000, 4'200'000'000});
    } else if (sample == "paused") {
      library.setPresent(ModelVariant::APPLE_FOUNDATION_MODELS().id, true);
      made.catalogue->active.set(ModelVariant::LFM_2_5());
      library.downloading.set(ModelVariant::LFM_2_5());
      library.download.set(ds::Paused{3'000'000, 9'000'000});
    } else if (sample == "storage") {
      library.download.set(ds::InsufficientStorage{1'600'000'000, 800'000'000});
    } else if (sample == "unsupportedBuild") {
      library.setStorage(std::nullopt);
    } else if (sample == "unsuitableDevice") {
      // Only the recommendation is cleared; the list of models beside it stays as set above.
      library.recommended.recommended.reset();
    }
    // Nothing is emitted into this stream, so no tick from it moves a sample out of its scripted
    // state.
    made.ticks = std::make_unique<platform::MutableSharedStream<ModelsSharedViewModel::Tick>>(0, 16);
    made.models = std::make_shared<ModelsSharedViewModel>(made.catalogue, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                          made.ticks->asFlow());
    // The library and catalogue have to be fully scripted before this wait. The uninstall request
    // follows it, and the card is made last, over a state that is already computed.
    made.models->uiState().waitUntil(ready);
    if (sample == "removal") made.models->requestUninstall(ModelVariant::LFM_2_5().id);
    auto* viewModel = new ModelCardViewModel(made.models);
    // QML would otherwise take ownership of a parentless object returned from an invokable, and
    // its garbage collector could delete a card that the destructor deletes again.
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    cards_.push_back(viewModel);
    // The move hands over pointers only, so the objects behind the card keep their addresses, also
    // when the vector grows.
    samples_.push_back(std::move(made));
    return viewModel;
  }

 private:
  std::vector<ModelCardViewModel*> cards_;  // before the samples they mirror go
  std::vector<Sample> samples_;
};

const bool registered = [] {
  qmlRegisterType<ModelCardSamples>("Vorla.Settings.Gallery", 1, 0, "ModelCardSamples");
  return true;
}();

}  // namespace
}  // namespace vorla::app

#include "model_card_samples.moc"
