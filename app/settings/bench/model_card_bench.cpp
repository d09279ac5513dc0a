// Seven variant rows and 1,000 download progress states, one row changing in each, to the
// rows a view reads:
// - ours: each state as ModelCardViewModel's delivery takes it (assigned, its visible variants
//   applied to the keyed row model with the card's rules as extra roles, one uiStateChanged);
// - the baseline: the same rows in a plain QAbstractListModel over a std::vector, compared row
//   by row by index, one dataChanged for each changed row, converted when the view reads it.
// In both the view reads every role of each row a dataChanged names.

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/settings/model_card_view_model.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/model_catalogue_fakes.hpp"

namespace {

using vorla::sharedviewmodel::ModelReadinessPhase;
using vorla::sharedviewmodel::ModelsUiState;
using vorla::sharedviewmodel::ModelVariantRow;

constexpr int kRows = 7;
constexpr int kStates = 1000;

// The states: seven visible rows, the fourth downloading a little further in each.
std::vector<ModelsUiState> states() {
  ModelsUiState base;
  base.phase = ModelReadinessPhase::READY;
  for (int i = 0; i < kRows; ++i) {
    ModelVariantRow row;
    row.id = "variant-" + std::to_string(i);
    row.displayName = "Variant " + std::to_string(i);
    row.summary = "A model for the benchmark.";
    row.sizeLabel = "1.6 GB";
    row.isCompatible = true;
    row.isRecommended = i == 0;
    row.phase = i == 3 ? ModelReadinessPhase::DOWNLOADING : ModelReadinessPhase::MISSING;
    row.isVisibleInPicker = true;
    base.variants.push_back(row);
  }
  std::vector<ModelsUiState> all(kStates, base);
  for (int s = 0; s < kStates; ++s) {
    auto& row = all[s].variants[3];
    row.downloadFraction = static_cast<float>(s) / kStates;
    row.progressText = std::to_string(s) + ".0 MB / 1.6 GB (" + std::to_string(s / 10) + "%)";
  }
  return all;
}

// Reads every role of the rows each dataChanged names, as a view would.
struct Reader {
  explicit Reader(QAbstractItemModel& model) : model_(model) {
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
      const auto roles = model_.roleNames().keys();
      for (int r = from.row(); r <= to.row(); ++r) {
        for (int role : roles) benchmark::DoNotOptimize(model_.data(model_.index(r, 0), role));
      }
    });
  }
  QAbstractItemModel& model_;
};

void ModelCardViewModelRows(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  auto main = platform::installQtMainDispatcher(app);
  using vorla::inference::ModelVariant;
  auto library = std::make_shared<vorla::sharedviewmodel::testing_support::FakeModelLibrary>(
      std::vector<ModelVariant>{ModelVariant::LFM_2_5()});
  auto catalogue = std::make_shared<vorla::sharedviewmodel::testing_support::TestCatalogue>(library);
  platform::MutableSharedStream<vorla::sharedviewmodel::ModelsSharedViewModel::Tick> ticks{0, 16};
  auto models = std::make_shared<vorla::sharedviewmodel::ModelsSharedViewModel>(
      catalogue, std::make_shared<lumar::NoOpAnalyticsService>(), ticks.asFlow());
  const auto all = states();
  for (auto _ : state) {
    state.PauseTiming();
    auto viewModel = std::make_unique<vorla::app::ModelCardViewModel>(models);
    viewModel->assign(all.front());
    Reader reader(*viewModel->rows());
    state.ResumeTiming();
    for (const auto& next : all) viewModel->assign(next);
    state.PauseTiming();
    viewModel.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kStates);
}
BENCHMARK(ModelCardViewModelRows)->Unit(benchmark::kMillisecond);

// The plainest list model over the rows: roles by the record's fields, each changed row
// converted once.
class PlainRows final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    return converted_[index.row()].value(QString::fromUtf8(roleNames().value(role)));
  }
  QHash<int, QByteArray> roleNames() const override {
    static const QHash<int, QByteArray> names = [] {
      QHash<int, QByteArray> made;
      int role = Qt::UserRole + 1;
      for (const char* name : {"id", "displayName", "summary", "brand", "isExperimental", "sizeLabel", "isCompatible",
                             "isRecommended", "isActive", "isInstalled", "phase", "downloadFraction", "progressText",
                               "isSystemProvided", "isRemote", "unavailableMessage", "isVisibleInPicker"}) {
        made.insert(role++, name);
      }
      return made;
    }();
    return names;
  }
  void apply(const std::vector<ModelVariantRow>& next) {
    if (next.size() != rows_.size()) {
      beginResetModel();
      rows_ = next;
      converted_.clear();
      for (const auto& row : rows_) converted_.push_back(platform::toQml(row).toMap());
      endResetModel();
      return;
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (rows_[i] == next[i]) continue;
      rows_[i] = next[i];
      converted_[i] = platform::toQml(rows_[i]).toMap();
      const QModelIndex at = index(static_cast<int>(i), 0);
      Q_EMIT dataChanged(at, at);
    }
  }

 private:
  std::vector<ModelVariantRow> rows_;
  std::vector<QVariantMap> converted_;
};

void PlainListModelRows(benchmark::State& state) {
  const auto all = states();
  for (auto _ : state) {
    state.PauseTiming();
    PlainRows rows;
    rows.apply(all.front().visibleVariants());
    Reader reader(rows);
    state.ResumeTiming();
    for (const auto& next : all) rows.apply(next.visibleVariants());
  }
  state.SetItemsProcessed(state.iterations() * kStates);
}
BENCHMARK(PlainListModelRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
