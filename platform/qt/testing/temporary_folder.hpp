#pragma once
// A folder of the test program's own that an environment variable points at (the settings, so
// that no test reads or writes the user's), gone when the program ends.

#include <string>

namespace platform::uitest {

// Points the environment variable `variable` at a fresh folder <prefix>-XXXXXX in $TMPDIR (else
// /tmp), removed with all it holds when the program ends; a later call for the same variable (from
// another file of the same program) keeps the first folder. Only the process that made the folder
// removes it, not a child that exits. True, so that a file can call it in a constant's initializer:
//   const bool kPrivateSettings = useTemporaryFolderFor("APP_CONFIG_HOME", "app-view-tests");
bool useTemporaryFolderFor(const char* variable, const std::string& prefix);

}  // namespace platform::uitest
