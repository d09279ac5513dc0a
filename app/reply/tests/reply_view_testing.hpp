#pragma once
// What the reply's view tests share: settings of their own.

#include <string>

#include "platform/qt/testing/temporary_folder.hpp"

namespace vorla::app::reply::testing {

// Points the settings at a fresh folder named after `prefix`, gone when the program ends, so
// that no test reads or writes the user's; called once, before the first view is made.
inline bool usePrivateSettings(const std::string& prefix) {
  return platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", prefix);
}

}  // namespace vorla::app::reply::testing
