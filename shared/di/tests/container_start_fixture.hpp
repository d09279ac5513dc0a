#pragma once
// A machine of the test's own for the container start: data, configuration and keychain in a
// temporary folder, an app group "grp", and no process container yet; the container started on
// it is closed when it goes.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/async/dispatcher.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/di/container.hpp"
#include "platform/keychain/default_keychain.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "platform/keychain/machine_binding.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/di/service_settings.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::di::testing_support {

// Closes the process container a test started, lets the pools finish what is not parked, then
// runs what was left for the test's main thread: a task left queued on `main` holds what it
// delivers to, which holds `main`, and nothing would ever free them.
inline void closeContainerAndDrain(platform::ManualDispatcher& main) {
  platform::Container::closeGlobal();
  platform::Dispatchers::endPools(std::chrono::seconds(20), true);
  main.drain();
}

// The container's settings for the local stand-ins, the website at the backend's address.
inline ServiceSettings localServiceSettings(localservices::LocalServices& services) {
  return ServiceSettings{.backendAddress = services.backend().url(),
                         .publishableKey = services.publishableKey(),
                         .realtimeOrigin = services.realtime().origin(),
                         .websiteOrigin = services.backend().url(),
                         .downloadsOrigin = "",
                         .localStandIns = true};
}

// Runs the main thread's tasks until `done` holds, for up to `seconds`.
template <class F>
bool drainUntil(platform::ManualDispatcher& main, F done, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    main.drain();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class ContainerMachine {
 public:
  ContainerMachine()
      : tmp_(makeTemp()),
        data_("XDG_DATA_HOME", (tmp_ / "data").string()),
        config_("XDG_CONFIG_HOME", (tmp_ / "config").string()),
        machine_(tmp_ / "machine-id"),
        bundle_(platform::BundleInfo(platform::OrderedJson{{"VorlaAppGroupIdentifier", "grp"}})) {
    desktop::forgetMacAppGroupIdForTesting();
    platform::setDefaultKeychainBackend(std::make_shared<platform::FileKeychain>(tmp_ / "kc"));
    platform::Container::resetGlobalForTesting();
  }
  ~ContainerMachine() {
    // The container a test started ends its work before the machine under it goes.
    platform::Container::closeGlobal();
    platform::setDefaultKeychainBackend(nullptr);
    desktop::forgetMacAppGroupIdForTesting();
    std::error_code error;
    std::filesystem::remove_all(tmp_, error);
  }
  const std::filesystem::path& tmp() const { return tmp_; }

 private:
  static std::filesystem::path makeTemp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-di-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }

  std::filesystem::path tmp_;
  ScopedEnv data_;
  ScopedEnv config_;
  platform::ScopedMachineIdFile machine_;
  platform::ScopedBundleOverride bundle_;
};

}  // namespace vorla::di::testing_support
