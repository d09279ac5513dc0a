#pragma once
// Insert, and when the insert hits a unique or primary-key constraint, update the row by id.

#include <string_view>

#include "shared/persistence/entities.hpp"

namespace vorla::persistence {

template <class Entity>
void upsertRow(Connection& connection, std::string_view insertSql, std::string_view updateSql, const Entity& row) {
  {
    auto insert = connection.prepare(insertSql);
    bindEntity(insert, row);
    if (insert.runUnlessDuplicate()) return;
  }
  auto update = connection.prepare(updateSql);
  int next = bindEntity(update, row);
  update.bind(next, row.id);
  update.run();
}

// "?,?,?" with one mark per element; empty for an empty list.
std::string placeholders(std::size_t count);

}  // namespace vorla::persistence
