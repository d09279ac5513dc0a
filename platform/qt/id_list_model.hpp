#pragma once
// A list model whose rows are keyed: handing it a new list changes rows in place instead of
// resetting the model, so views keep their delegates, scroll position and selection.
//
// apply(rows) turns the old list into the new one with the fewest kinds of signal:
// - the same keys in the same order: dataChanged for the changed rows, naming only the changed
//   roles; an equal list emits nothing;
// - otherwise removals of vanished rows, then moves of kept rows into the new order, then
//   inserts of new rows (a prepended or appended page is one insert), then dataChanged for kept
//   rows whose values changed.
// A key that occurs more than once is keyed with its occurrence, so every row shows.
//
// Roles are the record's described fields (converted by toQml) followed by any derived roles.
// A record equal to the one last applied at the same place, or under the same key, keeps its
// converted row: a long list whose one row changes, or moves, converts only that row; when every
// key stays in its place only the changed rows are converted and kept, nothing else is copied.
// A SharedVector is kept as given, and a record of it that is the very same object as the one
// last applied needs no comparing: a list made by sharingUnchanged costs a pointer per row.
// A caller that knows which rows changed hands just those to replaceAt, which converts and
// signals that one row and leaves the rest alone; keepAt swaps a row's record for an equal one
// without a signal.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/shared_vector.hpp"
#include "platform/qt/to_qml.hpp"

namespace platform {

// The untyped part: row storage, roles and the diff. Used through IdListModel<T>.
class KeyedRowModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  struct Row {
    QString key;
    int occurrence = 0;  // 0 for the first row with this key, 1 for the second, ...
    QList<QVariant> values;  // by role, in roleNames() order
  };

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }

  // The first role's number; role i of roleNames() is firstRole() + i.
  static constexpr int firstRole() { return Qt::UserRole + 1; }

 Q_SIGNALS:
  void countChanged();

 protected:
  KeyedRowModel(QList<QByteArray> roles, QObject* parent);
  // Rows with their keys (occurrences are filled in here). Afterwards row i is rows[i].
  void applyRows(std::vector<Row> rows);
  // Row i's values anew when `row` has row i's key (dataChanged for the changed roles); false
  // (nothing done) when it has another key or there is no row i.
  bool replaceRow(std::size_t i, Row row);
  const Row& rowAt(std::size_t i) const { return rows_[i]; }

 private:
  using Key = QPair<QString, int>;
  void removeVanished(const QHash<Key, int>& next);
  void moveIntoOrder(const std::vector<Row>& next);
  void insertNew(std::vector<Row>& next);
  void updateValues(std::vector<Row>& next);
  void updateRow(std::size_t i, QList<QVariant>& incoming);

  QList<QByteArray> roles_;
  std::vector<Row> rows_;
};

template <class T>
class IdListModel final : public KeyedRowModel {
 public:
  using KeyFunction = std::function<std::string(const T&)>;
  struct DerivedRole {
    QByteArray name;
    std::function<QVariant(const T&)> value;
  };

  static_assert(!detail::IsSecretType<T>, "IdListModel: a type that holds secrets never goes to the user interface");

  explicit IdListModel(KeyFunction key, std::vector<DerivedRole> derived = {}, QObject* parent = nullptr)
      : KeyedRowModel(roleList(derived), parent), key_(std::move(key)), derived_(std::move(derived)) {}

  void apply(const std::vector<T>& records) {
    if constexpr (std::equality_comparable<T>) {
      applyList(records);
    } else {
      std::vector<Row> rows;
      rows.reserve(records.size());
      for (const auto& record : records) rows.push_back(rowOf(record));
      applyRows(std::move(rows));
    }
  }
  void apply(std::vector<T>&& records) {
    if constexpr (std::equality_comparable<T>) {
      applyList(records);
    } else {
      apply(static_cast<const std::vector<T>&>(records));
    }
  }
  // A shared list: a record that is the very same object as the one last applied at its place,
  // or under its key, is unchanged without comparing it; the list is kept as it is. (A template
  // only so that a braced list still means a vector.)
  template <std::same_as<SharedVector<T>> List>
    requires std::equality_comparable<T>
  void apply(const List& records) {
    if (!records.sharesValuesWith(last_)) applyList(records);
  }

  // The records last applied, in row order (only for records that compare).
  const SharedVector<T>& records() const
    requires std::equality_comparable<T>
  {
    return last_;
  }
  // Row i anew when `record` has its key: nothing happens for a record equal to the one there,
  // otherwise only this row is converted and signalled. False (nothing done) when the key differs
  // or there is no row i.
  bool replaceAt(std::size_t i, T record)
    requires std::equality_comparable<T>
  {
    if (i >= last_.size()) return false;
    if (last_[i] == record) return true;
    Row row = keyedRow(record);
    if (row.key != rowAt(i).key) return false;
    fill(row, record);
    replaceRow(i, std::move(row));
    last_.replace(i, std::make_shared<const T>(std::move(record)));
    return true;
  }
  // Row i's record becomes `record`, equal to the one there but another object (one that the
  // caller's state holds too, say): the row keeps its converted values and nothing is signalled.
  // False (nothing done) when the records differ or there is no row i.
  bool keepAt(std::size_t i, T record)
    requires std::equality_comparable<T>
  {
    if (i >= last_.size() || !(last_[i] == record)) return false;
    last_.replace(i, std::make_shared<const T>(std::move(record)));
    return true;
  }

 private:
  using Element = typename SharedVector<T>::Element;
  template <class List>
  static constexpr bool kShared = std::is_same_v<std::remove_cvref_t<List>, SharedVector<T>>;

  // Record i of `records` equals record j of the last apply: the very same object, or equal.
  template <class List>
  bool unchanged(const List& records, std::size_t i, std::size_t j) const {
    if constexpr (kShared<List>) {
      if (records.sharesValueAt(i, last_, j)) return true;
    }
    return last_[j] == records[i];
  }

  // Record i as an element of the list to keep: a shared list's own, else a new one.
  template <class List>
  static Element elementOf(List& records, std::size_t i) {
    if constexpr (kShared<List>) {
      return records.element(i);
    } else if constexpr (std::is_const_v<List>) {
      return std::make_shared<const T>(records[i]);
    } else {
      return std::make_shared<const T>(std::move(records[i]));
    }
  }

  template <class List>
  void applyList(List& records) {
    if (applyInPlace(records)) return;
    std::vector<Row> rows;
    rows.reserve(records.size());
    std::vector<Element> elements;  // for a plain list: the list to keep
    if constexpr (!kShared<List>) elements.reserve(records.size());
    // The last apply's rows by key, made only once a key is not where it was.
    QHash<QString, std::size_t> lastByKey;
    for (std::size_t i = 0; i < records.size(); ++i) {
      // The row applied last at this place, or under this key, was converted from a record
      // equal to this one: it shares its converted values.
      if (i < last_.size() && unchanged(records, i, i)) {
        rows.push_back(rowAt(i));
        if constexpr (!kShared<List>) elements.push_back(last_.element(i));
        continue;
      }
      Row row = keyedRow(records[i]);
      if (i < last_.size() && rowAt(i).key == row.key) {
        // Changed in its place.
        fill(row, records[i]);
        rows.push_back(std::move(row));
        if constexpr (!kShared<List>) elements.push_back(elementOf(records, i));
        continue;
      }
      if (lastByKey.isEmpty() && !last_.empty()) {
        lastByKey.reserve(static_cast<qsizetype>(last_.size()));
        for (std::size_t j = last_.size(); j-- > 0;) lastByKey.insert(rowAt(j).key, j);
      }
      const auto found = lastByKey.constFind(row.key);
      if (found != lastByKey.constEnd() && unchanged(records, i, *found)) {
        rows.push_back(rowAt(*found));
        if constexpr (!kShared<List>) elements.push_back(last_.element(*found));
      } else {
        fill(row, records[i]);
        rows.push_back(std::move(row));
        if constexpr (!kShared<List>) elements.push_back(elementOf(records, i));
      }
    }
    applyRows(std::move(rows));
    if constexpr (kShared<List>) {
      last_ = records;
    } else {
      last_ = SharedVector<T>(std::move(elements));
    }
  }

  // The same keys in the same places (the common case: some records changed in place): only the
  // changed rows are converted, kept and signalled, as replaceAt does. False, with nothing done,
  // when a changed record has another key than the row at its place, or the count differs.
  template <class List>
  bool applyInPlace(List& records) {
    if (records.size() != last_.size()) return false;
    std::vector<std::pair<std::size_t, Row>> changed;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (unchanged(records, i, i)) continue;
      Row row = keyedRow(records[i]);
      if (row.key != rowAt(i).key) return false;
      changed.emplace_back(i, std::move(row));
    }
    for (auto& [i, row] : changed) {
      fill(row, records[i]);
      replaceRow(i, std::move(row));
    }
    if constexpr (kShared<List>) {
      // Kept as given even when nothing changed, so the next list that shares its records
      // compares by identity.
      last_ = records;
    } else {
      for (const auto& [i, row] : changed) last_.replace(i, elementOf(records, i));
    }
    return true;
  }

  static QList<QByteArray> roleList(const std::vector<DerivedRole>& derived) {
    QList<QByteArray> roles;
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) { roles.push_back(QByteArray(member.name)); });
    for (const auto& role : derived) roles.push_back(role.name);
    return roles;
  }

  Row keyedRow(const T& record) const {
    Row row;
    const std::string key = key_(record);
    row.key = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    return row;
  }
  void fill(Row& row, const T& record) const {
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    row.values.reserve(boost::mp11::mp_size<Members>::value + static_cast<qsizetype>(derived_.size()));
    boost::mp11::mp_for_each<Members>([&](auto member) { row.values.push_back(toQml(record.*member.pointer)); });
    for (const auto& role : derived_) row.values.push_back(role.value(record));
  }
  Row rowOf(const T& record) const {
    Row row = keyedRow(record);
    fill(row, record);
    return row;
  }

  KeyFunction key_;
  std::vector<DerivedRole> derived_;
  // The records of the last apply, in row order (only for records that compare).
  SharedVector<T> last_;
};

}  // namespace platform
