/*
 * Turns the stored rows into the next list step by step, announcing each change to views as it is
 * made. applyRows either goes straight to comparing values or first removes, moves and inserts.
 * Each step relies on the one before: after removals only kept rows remain, after moves they are
 * in their new order, and after inserts row i of both lists has the same key, so values can be
 * compared by position.
 */
#include "platform/qt/id_list_model.hpp"

#include <algorithm>

namespace platform {

namespace {
// Two rows with key "a" become ("a", 0) and ("a", 1), so the diff can tell them apart.
QPair<QString, int> keyOf(const KeyedRowModel::Row& row) { return {row.key, row.occurrence}; }
}  // namespace

KeyedRowModel::KeyedRowModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

int KeyedRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant KeyedRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  // Role Qt::UserRole + 3 is column 2. Built-in roles such as Qt::DisplayRole come out negative
  // and get an empty variant.
  const int column = role - firstRole();
  const auto& values = rows_[static_cast<std::size_t>(index.row())].values;
  if (column < 0 || column >= values.size()) return {};
  return values[column];
}

QHash<int, QByteArray> KeyedRowModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roles_.size(); ++i) names.insert(firstRole() + i, roles_[i]);
  return names;
}

void KeyedRowModel::applyRows(std::vector<Row> next) {
  const int countBefore = count();
  // The same keys in the same order (the common case: values changed) have the same occurrences.
  const bool sameKeys = next.size() == rows_.size() &&
                        std::equal(next.begin(), next.end(), rows_.begin(),
                                   [](const Row& a, const Row& b) { return a.key == b.key; });
  if (sameKeys) {
    // Incoming rows don't have their occurrences filled in yet, and equal key order means equal
    // numbering.
    for (std::size_t i = 0; i < next.size(); ++i) next[i].occurrence = rows_[i].occurrence;
  } else {
    QHash<QString, int> seen;
    // A key not seen before starts at 0: keys a, b, a get 0, 0, 1.
    for (auto& row : next) row.occurrence = seen[row.key]++;
    QHash<Key, int> nextIndex;
    nextIndex.reserve(static_cast<qsizetype>(next.size()));
    for (std::size_t i = 0; i < next.size(); ++i) nextIndex.insert(keyOf(next[i]), static_cast<int>(i));
    removeVanished(nextIndex);
    moveIntoOrder(next);
    insertNew(next);
  }
  updateValues(next);
  // Emitted once, after all steps, so a swap of one row for another doesn't report a changed
  // count.
  if (count() != countBefore) Q_EMIT countChanged();
}

void KeyedRowModel::removeVanished(const QHash<Key, int>& next) {
  // Works from the end so that a removal doesn't shift the rows still to be checked. Neighbours go
  // in one signal: from A B C D to A D, rows 1 to 2 are removed together.
  int last = count() - 1;
  while (last >= 0) {
    if (next.contains(keyOf(rows_[static_cast<std::size_t>(last)]))) {
      --last;
      continue;
    }
    int first = last;
    while (first > 0 && !next.contains(keyOf(rows_[static_cast<std::size_t>(first - 1)]))) --first;
    beginRemoveRows(QModelIndex(), first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
    last = first - 1;
  }
}

void KeyedRowModel::moveIntoOrder(const std::vector<Row>& next) {
  // The kept rows in their new order.
  QHash<Key, int> present;
  present.reserve(count());
  for (const auto& row : rows_) present.insert(keyOf(row), 0);
  std::vector<Key> desired;
  desired.reserve(rows_.size());
  QHash<Key, int> desiredIndex;
  for (const auto& row : next) {
    if (!present.contains(keyOf(row))) continue;
    desiredIndex.insert(keyOf(row), static_cast<int>(desired.size()));
    desired.push_back(keyOf(row));
  }

  // Returns rows_.size() when the key isn't found at or after `from`.
  auto positionOf = [this](const Key& key, std::size_t from) {
    for (std::size_t j = from; j < rows_.size(); ++j) {
      if (keyOf(rows_[j]) == key) return j;
    }
    return rows_.size();
  };

  // Rows before i are already in their final places, so a mismatched row at i belongs further
  // down.
  for (std::size_t i = 0; i < desired.size(); ++i) {
    if (keyOf(rows_[i]) == desired[i]) continue;
    const int here = static_cast<int>(i);
    // Looking one row ahead spots a row that moved down: A B C D to B C D A is one move of A,
    // where pulling rows up would take three.
    if (i + 1 < rows_.size() && keyOf(rows_[i + 1]) == desired[i]) {
      // The row here moved further down: take it to just before its new successor.
      const int target = desiredIndex.value(keyOf(rows_[i]));
      const std::size_t before = static_cast<std::size_t>(target) + 1 < desired.size()
                                     ? positionOf(desired[static_cast<std::size_t>(target) + 1], i + 1)
                                     : rows_.size();
      // Qt counts the destination as it is before the move. It is at least here + 2, since the row
      // at here + 1 belongs at i and can't be the successor; Qt refuses a move to here or here +
      // 1.
      beginMoveRows(QModelIndex(), here, here, QModelIndex(), static_cast<int>(before));
      std::rotate(rows_.begin() + here, rows_.begin() + here + 1, rows_.begin() + static_cast<long>(before));
      endMoveRows();
      continue;
    }
    // Otherwise bring the row that belongs here up from below.
    const std::size_t from = positionOf(desired[i], i + 1);
    // For A B C D to D A B C, D moves from 3 to 0 and the others slide down by one.
    beginMoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from), QModelIndex(), here);
    std::rotate(rows_.begin() + here, rows_.begin() + static_cast<long>(from), rows_.begin() + static_cast<long>(from) + 1);
    endMoveRows();
  }
}

void KeyedRowModel::insertNew(std::vector<Row>& next) {
  std::size_t i = 0;
  while (i < next.size()) {
    if (i < rows_.size() && keyOf(rows_[i]) == keyOf(next[i])) {
      ++i;
      continue;
    }
    // Kept rows are in order now, so a mismatch starts a run of new rows that lasts until the
    // next kept row.
    std::size_t end = next.size();
    // With no kept row left, the run reaches the end, so an appended page is one insert. From A D
    // to A B C D, the run stops at D and inserts rows 1 to 2.
    if (i < rows_.size()) {
      const Key stop = keyOf(rows_[i]);
      end = i + 1;
      while (end < next.size() && keyOf(next[end]) != stop) ++end;
    }
    beginInsertRows(QModelIndex(), static_cast<int>(i), static_cast<int>(end) - 1);
    // Copies share their values with `next` (implicitly shared lists), so the value pass finds
    // these rows unchanged.
    rows_.insert(rows_.begin() + static_cast<long>(i), next.begin() + static_cast<long>(i),
                 next.begin() + static_cast<long>(end));
    endInsertRows();
    i = end;
  }
}

// The stored occurrence stays; only the values are taken from `row`.
bool KeyedRowModel::replaceRow(std::size_t i, Row row) {
  if (i >= rows_.size() || rows_[i].key != row.key) return false;
  updateRow(i, row.values);
  return true;
}

void KeyedRowModel::updateValues(std::vector<Row>& next) {
  for (std::size_t i = 0; i < next.size(); ++i) updateRow(i, next[i].values);
}

void KeyedRowModel::updateRow(std::size_t i, QList<QVariant>& incoming) {
  auto& current = rows_[i].values;
  // A row kept from the last apply shares its values.
  if (current.constData() == incoming.constData() && current.size() == incoming.size()) return;
  QList<int> changed;
  for (qsizetype role = 0; role < incoming.size(); ++role) {
    // A role that the stored row lacks counts as changed, which also keeps current[role] in range.
    if (role >= current.size() || current[role] != incoming[role]) changed.push_back(firstRole() + static_cast<int>(role));
  }
  if (changed.isEmpty()) return;
  // Stored before the signal, because views read the row again while handling it. This empties
  // `incoming`.
  current = std::move(incoming);
  const QModelIndex at = index(static_cast<int>(i));
  Q_EMIT dataChanged(at, at, changed);
}

}  // namespace platform
