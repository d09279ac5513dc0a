/*
 * Either setter drops an equal value; otherwise it stores the new one, rekeys all rows through
 * apply and only then signals.
 */
#include "platform/qt/quick/keyed_rows.hpp"

#include <QVariantMap>

#include <utility>
#include <vector>

namespace platform {

KeyedRows::KeyedRows(QObject* parent) : KeyedRowModel({QByteArrayLiteral("row")}, parent) {}

void KeyedRows::setRows(const QVariantList& rows) {
  if (rows_ == rows) return;
  rows_ = rows;
  apply();
  Q_EMIT rowsChanged();
}

void KeyedRows::setKeyName(const QString& keyName) {
  if (keyName_ == keyName) return;
  keyName_ = keyName;
  apply();
  Q_EMIT rowsChanged();
}

void KeyedRows::apply() {
  std::vector<Row> next;
  next.reserve(static_cast<std::size_t>(rows_.size()));
  for (const QVariant& row : rows_) {
    Row keyed;
    // A row that is no map, or has no such entry, gets an empty key.
    keyed.key = row.toMap().value(keyName_).toString();
    keyed.values = {row};
    next.push_back(std::move(keyed));
  }
  applyRows(std::move(next));
}

}  // namespace platform
