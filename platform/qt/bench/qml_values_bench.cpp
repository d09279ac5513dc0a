// toQml against maps filled by hand, and a one-row change through the keyed list model against
// a model reset. Each model has a view-like reader attached that, as delegates do, reads every
// role of each row a signal names (all rows after a reset).

#include <benchmark/benchmark.h>

#include <QAbstractListModel>

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/qt/id_list_model.hpp"
#include "platform/qt/to_qml.hpp"

namespace bench {

// Times conversion and delivery of the same 5000 generated records. The conversion benchmarks
// build the records first and time only the loop that turns them into variants. The model
// benchmarks fill a model with one list, zero the reader's count, then alternate between that list
// and a copy that differs in one field, so each iteration delivers a real change. ViewLikeReader
// sits on the model's signals and counts data() calls, and the average per iteration is reported
// as the "reads" counter beside the time.
struct Row {
  std::string id;
  std::string title;
  std::string subtitle;
  std::int64_t updatedAt = 0;
  int unread = 0;
  bool pinned = false;
  std::optional<std::string> avatar;
};
// The order here sets the role order in both models. A field left out gets no role and isn't
// converted by the code that walks the described members.
BOOST_DESCRIBE_STRUCT(Row, (), (id, title, subtitle, updatedAt, unread, pinned, avatar))

std::vector<Row> makeRows(int count) {
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // The remainders vary the data predictably: row 33 has 5 unread, is pinned and has an avatar,
    // while row 1 has 1 unread, isn't pinned and has no avatar.
    rows.push_back({"conversation-" + std::to_string(i), "Conversation " + std::to_string(i),
                    "Last message of conversation " + std::to_string(i), 1700000000000 + i, i % 7, i % 11 == 0,
                    i % 3 == 0 ? std::optional<std::string>("avatar-" + std::to_string(i)) : std::nullopt});
  }
  return rows;
}

// Must stay above 2500, the index of the row that the model benchmarks change.
constexpr int kRows = 5000;

void BM_ToQml(benchmark::State& state) {
  const auto rows = makeRows(kRows);
  // DoNotOptimize keeps the compiler from dropping a conversion whose result nobody uses.
  for (auto _ : state) benchmark::DoNotOptimize(platform::toQml(rows));
}
BENCHMARK(BM_ToQml)->Unit(benchmark::kMillisecond);

void BM_HandFilledMaps(benchmark::State& state) {
  const auto rows = makeRows(kRows);
  for (auto _ : state) {
    QVariantList list;
    list.reserve(kRows);
    for (const auto& row : rows) {
      QVariantMap map;
      map.insert(QStringLiteral("id"), QString::fromStdString(row.id));
      map.insert(QStringLiteral("title"), QString::fromStdString(row.title));
      map.insert(QStringLiteral("subtitle"), QString::fromStdString(row.subtitle));
      // std::int64_t can be long where qint64 is long long, and QVariant has a constructor for the
      // latter.
      map.insert(QStringLiteral("updatedAt"), static_cast<qint64>(row.updatedAt));
      map.insert(QStringLiteral("unread"), row.unread);
      map.insert(QStringLiteral("pinned"), row.pinned);
      // A missing avatar still gets its key, holding nullptr, so every map has the same seven
      // entries.
      map.insert(QStringLiteral("avatar"),
                 row.avatar ? QVariant(QString::fromStdString(*row.avatar)) : QVariant::fromValue(nullptr));
      list.push_back(map);
    }
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_HandFilledMaps)->Unit(benchmark::kMillisecond);

// Reads what a view would read again after each signal.
class ViewLikeReader {
 public:
  // The lambdas capture this and the connections have no context object, so the reader must be
  // alive whenever the model emits one of these signals.
  explicit ViewLikeReader(QAbstractItemModel* model) : model_(model) {
    roles_ = model->roleNames().keys();
    // An empty model gives a last row of -1, and the loop in read() doesn't run.
    QObject::connect(model, &QAbstractItemModel::modelReset, [this] { read(0, model_->rowCount() - 1); });
    // The signal's list of changed roles is ignored: a row with one changed role is read in full.
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& from, const QModelIndex& to) { read(from.row(), to.row()); });
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int first, int last) { read(first, last); });
  }
  std::size_t reads = 0;

 private:
  void read(int first, int last) {
    for (int row = first; row <= last; ++row) {
      const QModelIndex index = model_->index(row, 0);
      for (int role : roles_) {
        benchmark::DoNotOptimize(model_->data(index, role));
        ++reads;
      }
    }
  }
  QAbstractItemModel* model_;
  QList<int> roles_;
};

void BM_KeyedModelOneChangedRow(benchmark::State& state) {
  platform::IdListModel<Row> model([](const Row& row) { return row.id; });
  ViewLikeReader reader(&model);
  auto a = makeRows(kRows);
  auto b = a;
  // Row 2500 has 1 unread in a and 2 in b; all else is equal.
  b[2500].unread += 1;
  model.apply(a);
  // The first fill inserts 5000 rows and so causes 35000 reads, which must not count towards the
  // average.
  reader.reads = 0;
  bool flip = false;
  for (auto _ : state) {
    // Row declares no operator==, so apply converts all rows each time. What the keyed model saves
    // here is signals and reads, not conversion.
    model.apply(flip ? a : b);
    flip = !flip;
  }
  // One changed row with seven roles gives 7 reads per iteration.
  state.counters["reads"] = static_cast<double>(reader.reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeyedModelOneChangedRow)->Unit(benchmark::kMillisecond);

// The baseline: the same rows converted the same way, handed over with a model reset.
class ResettingModel : public QAbstractListModel {
 public:
  ResettingModel() {
    using Members = boost::describe::describe_members<Row, boost::describe::mod_public>;
    int role = Qt::UserRole + 1;
    // Numbers the roles from Qt::UserRole + 1 in member order, which data() reverses to find the
    // column.
    boost::mp11::mp_for_each<Members>([&](auto member) { names_.insert(role++, QByteArray(member.name)); });
  }
  void apply(const std::vector<Row>& rows) {
    // Views must not read between begin and end, while the rows are cleared and rebuilt.
    beginResetModel();
    rows_.clear();
    rows_.reserve(rows.size());
    for (const auto& row : rows) {
      QList<QVariant> values;
      using Members = boost::describe::describe_members<Row, boost::describe::mod_public>;
      boost::mp11::mp_for_each<Members>([&](auto member) { values.push_back(platform::toQml(row.*member.pointer)); });
      rows_.push_back(std::move(values));
    }
    endResetModel();
  }
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
  // Index and role go unchecked, so callers must pass an existing row and a role from roleNames(),
  // as ViewLikeReader does.
  QVariant data(const QModelIndex& index, int role) const override {
    return rows_[static_cast<std::size_t>(index.row())][role - Qt::UserRole - 1];
  }
  QHash<int, QByteArray> roleNames() const override { return names_; }

 private:
  std::vector<QList<QVariant>> rows_;
  QHash<int, QByteArray> names_;
};

void BM_ModelResetOneChangedRow(benchmark::State& state) {
  ResettingModel model;
  ViewLikeReader reader(&model);
  auto a = makeRows(kRows);
  auto b = a;
  b[2500].unread += 1;
  model.apply(a);
  reader.reads = 0;
  bool flip = false;
  for (auto _ : state) {
    model.apply(flip ? a : b);
    flip = !flip;
  }
  // Every reset makes the reader go through 5000 rows of seven roles: 35000 reads per iteration.
  state.counters["reads"] = static_cast<double>(reader.reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ModelResetOneChangedRow)->Unit(benchmark::kMillisecond);

}  // namespace bench
