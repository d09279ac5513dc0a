#pragma once
// The app and device facts the presentation texts carry (the version line, a support mail's
// environment). The model lies below the platform services that read them, so it reads them
// through one process-wide source that the application binds at start-up and tests bind to
// fixed facts. Without a source the version is "Unknown", the build "0" and the device empty.

#include <boost/describe.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/model/device_info.hpp"

namespace vorla::model {

struct AppFacts {
  std::string version = "Unknown";  // the bundle's short version
  std::string buildNumber = "0";    // the bundle's version
  DeviceInfo device;

  bool operator==(const AppFacts&) const = default;
};
BOOST_DESCRIBE_STRUCT(AppFacts, (), (version, buildNumber, device))

// Asked afresh on every read; may be called from any thread.
using AppFactsSource = std::function<AppFacts()>;

// Replaces the process's source (an empty function removes it). Safe from any thread.
void setAppFactsSource(AppFactsSource source);
// The facts of the bound source, or the defaults without one.
AppFacts currentAppFacts();

// Binds a source for a scope (tests), restoring the previous one afterwards.
class ScopedAppFactsSource {
 public:
  explicit ScopedAppFactsSource(AppFactsSource source);
  ~ScopedAppFactsSource();
  ScopedAppFactsSource(const ScopedAppFactsSource&) = delete;
  ScopedAppFactsSource& operator=(const ScopedAppFactsSource&) = delete;

 private:
  AppFactsSource previous_;
};

// "1.4.2 (312)": the version, then the build in parentheses.
std::string getAppVersionAndBuild();

// The app's checks of what users type: the foundation's rules, names between 3 and 30 units.
struct ValidationUtilities {
  static constexpr int MIN_USERNAME_LENGTH = 3;
  static constexpr int MAX_USERNAME_LENGTH = 30;

  static bool isValidEmail(std::string_view email);
  static bool isValidUsername(std::string_view username, const std::optional<std::string>& currentUsername);
  // Line feeds and carriage returns removed; nothing else changes.
  static std::string sanitizeText(std::string_view text);
};

}  // namespace vorla::model
