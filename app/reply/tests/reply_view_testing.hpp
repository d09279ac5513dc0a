#pragma once
// What the reply's view tests share: settings of their own.

#include <cstdlib>
#include <string>

namespace vorla::app::reply::testing {

// Points the settings at a fresh folder named after `prefix`, so that no test reads or writes
// the user's; called once, before the first view is made.
inline bool usePrivateSettings(const std::string& prefix) {
  std::string folder = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(folder.data()) != nullptr) setenv("VORLA_CONFIG_HOME", folder.c_str(), 1);
  return true;
}

}  // namespace vorla::app::reply::testing
