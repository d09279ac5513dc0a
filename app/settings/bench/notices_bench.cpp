// This build's software notices file loaded into the rows the notices page reads:
// - ours: loadThirdPartyNotices (read, strict UTF-8 check, parse) handed to the page's row model,
//   then every row's kind and text read as the page's delegates read them;
// - the baseline: the file read into a std::string, parsed by the same parser, and the same
//   vector of rows in a plain QAbstractListModel, read the same way.

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QCoreApplication>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings/third_party_notices_loader.hpp"

namespace {

using vorla::app::NoticeRows;
using vorla::app::ThirdPartyNoticeRowsModel;

class PlainRows final : public QAbstractListModel {
 public:
  void reset(NoticeRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    return role == Qt::UserRole + 2 ? QVariant(static_cast<int>(row.kind)) : QVariant(QString::fromStdString(row.text));
  }

 private:
  NoticeRows rows_;
};

void readAll(const QAbstractListModel& model, benchmark::State& state) {
  for (int row = 0; row < model.rowCount(); ++row) {
    const auto index = model.index(row, 0);
    benchmark::DoNotOptimize(model.data(index, Qt::UserRole + 2));
    benchmark::DoNotOptimize(model.data(index, Qt::UserRole + 3));
  }
  (void)state;
}

void BM_NoticesIntoThePagesRows(benchmark::State& state) {
  for (auto _ : state) {
    ThirdPartyNoticeRowsModel rows;
    auto loaded = vorla::app::loadThirdPartyNotices(std::filesystem::path(VORLA_NOTICES_FILE));
    if (!loaded) {
      state.SkipWithError("the notices file gives no rows");
      return;
    }
    rows.reset(std::move(*loaded));
    readAll(rows, state);
  }
}
BENCHMARK(BM_NoticesIntoThePagesRows)->Unit(benchmark::kMillisecond);

void BM_NoticesIntoAPlainListModel(benchmark::State& state) {
  for (auto _ : state) {
    PlainRows rows;
    std::ifstream in(VORLA_NOTICES_FILE, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    rows.reset(vorla::model::ThirdPartyNotices::shared().rows(bytes.str()));
    readAll(rows, state);
  }
}
BENCHMARK(BM_NoticesIntoAPlainListModel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
