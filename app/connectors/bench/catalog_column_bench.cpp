// One account's status changes in a loaded catalogue of 2,000 connectors with 300 accounts:
// from the new state through the column's rules to its keyed row model, against a plain list
// model over a vector of the same rows that signals one dataChanged per changed row. Both run
// the same rules; the difference is the row model. The status flips between "expired" and
// "disabled", so the rows keep their places and one row changes each time.
#include <benchmark/benchmark.h>

#include <QAbstractListModel>

#include <memory>
#include <string>
#include <vector>

#include "app/connectors/connector_catalog_column.hpp"
#include "app/connectors/connectors_view_model.hpp"

namespace vorla::app::catalog_column_bench_test {
namespace {

using connectors::ConnectorsState;

ConnectorsState loadedCatalogue() {
  ConnectorsState state;
  state.signedIn = true;
  state.initialLoadComplete = true;
  state.catalogLoaded = true;
  state.catalog.categories = {{"c1", "productivity"}, {"c2", "media"}};
  state.catalog.nextCursor = "2000";
  for (int i = 0; i < 2000; ++i) {
    model::dto::Connector c;
    c.id = "connector_" + std::to_string(i);
    c.name = "Connector " + std::to_string(i);
    c.description = "What connector " + std::to_string(i) + " does for the assistant.";
    c.permissions = "Reads what you ask it to.";
    c.logoUrl = "https://logos.vorla.app/" + c.id + ".svg";
    c.categories = {state.catalog.categories[static_cast<std::size_t>(i % 2)]};
    state.catalog.connectors.push_back(std::move(c));
  }
  for (int i = 0; i < 300; ++i) {
    state.accounts.push_back(model::dto::ConnectedAccount{.id = "account_" + std::to_string(i),
                                                          .connectorId = "connector_" + std::to_string(i * 5),
                                                          .label = "me",
                                                          .status = i == 150 ? "expired" : "active"});
  }
  return state;
}

// The plain model: a vector of rows, each changed row signalled on its own.
class PlainRowModel final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
  QVariant data(const QModelIndex& index, int) const override {
    return QString::fromStdString(rows_[static_cast<std::size_t>(index.row())].status);
  }
  void update(std::vector<CatalogColumnRow> rows) {
    if (rows.size() != rows_.size()) {
      beginResetModel();
      rows_ = std::move(rows);
      endResetModel();
      return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == rows_[i]) continue;
      rows_[i] = std::move(rows[i]);
      const QModelIndex at = index(static_cast<int>(i));
      Q_EMIT dataChanged(at, at);
    }
  }

 private:
  std::vector<CatalogColumnRow> rows_;
};

const std::vector<sharedviewmodel::BuiltinConnection> kBuiltins = {
    {"search", "Web search", "Finds pages", "search", true}, {"location", "Location", "Where you are", "map_pin", false}};

void flip(ConnectorsState& state) {
  auto& status = state.accounts[150].status;
  status = status == "expired" ? "disabled" : "expired";
}

void BM_KeyedColumnModel(benchmark::State& run) {
  ConnectorsState state = loadedCatalogue();
  std::unique_ptr<CatalogColumnModel> model(makeCatalogColumnModel());
  const std::optional<std::string> selected;
  updateCatalogColumn(*model, CatalogColumnInput{state, selected, kBuiltins, "", std::nullopt});
  for (auto _ : run) {
    flip(state);
    updateCatalogColumn(*model, CatalogColumnInput{state, selected, kBuiltins, "", std::nullopt});
    benchmark::DoNotOptimize(model->rowCount());
  }
}
BENCHMARK(BM_KeyedColumnModel)->Unit(benchmark::kMillisecond);

void BM_PlainVectorModel(benchmark::State& run) {
  ConnectorsState state = loadedCatalogue();
  PlainRowModel model;
  const std::optional<std::string> selected;
  model.update(catalogColumnRows(CatalogColumnInput{state, selected, kBuiltins, "", std::nullopt}));
  for (auto _ : run) {
    flip(state);
    model.update(catalogColumnRows(CatalogColumnInput{state, selected, kBuiltins, "", std::nullopt}));
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_PlainVectorModel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::app::catalog_column_bench_test

BENCHMARK_MAIN();
