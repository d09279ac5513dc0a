#pragma once
// Hand-written steps that carry a file of an earlier schema version to the current one.

#include <functional>
#include <string>
#include <vector>

#include "shared/persistence/sqlite/sqlite.hpp"

namespace vorla::persistence {

struct Migration {
  int startVersion = 0;
  int endVersion = 0;
  std::function<void(Connection&)> migrate;
};

class VorlaDatabaseBuilder;

// SQL that turns the text column expression `column` into canonical UUID form: 36 characters
// are lower-cased, 32 hex digits get their hyphens, anything else is left as it is.
std::string canonicalIdSql(const std::string& column);

extern const Migration& MIGRATION_3_4();
extern const Migration& MIGRATION_4_5();
extern const Migration& MIGRATION_5_6();
extern const Migration& MIGRATION_7_8();
extern const Migration& MIGRATION_8_9();
extern const Migration& MIGRATION_9_10();
extern const Migration& MIGRATION_10_11();
extern const Migration& MIGRATION_11_12();

// The 6-to-7 rebuild stamps `vaultId` into every row; it must be a canonical UUID
// (IllegalArgumentError "vaultId must be a canonical UUID" otherwise).
Migration migration6To7(const std::string& vaultId);

// Adds the nine migrations, in order, and returns the same builder.
VorlaDatabaseBuilder& addVorlaMigrations(VorlaDatabaseBuilder& builder, const std::string& vaultId);

}  // namespace vorla::persistence
