#pragma once
// The schema of the local database at its current version: the statements that create it,
// the description every table must match, and the reading of a file's actual description.

#include <optional>
#include <string>
#include <vector>

#include "shared/persistence/sqlite/sqlite.hpp"

namespace vorla::persistence {

inline constexpr int kSchemaVersion = 12;
inline constexpr const char* kIdentityHash = "5e53482e182f6d94b3baef3446090040";
inline constexpr const char* kLegacyIdentityHash = "63dc89bc61925a5404100861b47a89d1";
// The tables whose changes observed queries follow, in this order.
const std::vector<std::string>& trackedTables();

struct ColumnDescription {
  std::string name;
  std::string type;
  bool notNull = false;
  int primaryKeyPosition = 0;
  std::optional<std::string> defaultValue;
  bool operator==(const ColumnDescription&) const = default;
};

struct ForeignKeyDescription {
  std::string referenceTable;
  std::string onDelete;
  std::string onUpdate;
  std::vector<std::string> columns;
  std::vector<std::string> referenceColumns;
  bool operator==(const ForeignKeyDescription&) const = default;
};

struct IndexDescription {
  std::string name;
  bool unique = false;
  std::vector<std::string> columns;
  std::vector<std::string> orders;
  bool operator==(const IndexDescription&) const = default;
};

struct TableDescription {
  std::string name;
  std::vector<ColumnDescription> columns;  // sorted by name
  std::vector<ForeignKeyDescription> foreignKeys;
  std::vector<IndexDescription> indices;  // sorted by name
  bool operator==(const TableDescription&) const = default;
};

std::string toText(const TableDescription& table);

// Reads a table's description from the file; sqlite_autoindex_* indexes are left out.
TableDescription readTableDescription(Connection& connection, const std::string& table);

struct ValidationResult {
  bool valid = true;
  std::string message;
};

// Compares the five tables, in order, with the expected schema.
ValidationResult validateSchema(Connection& connection);

void createAllTables(Connection& connection);
void dropAllTables(Connection& connection);
void writeIdentityRow(Connection& connection);

}  // namespace vorla::persistence
