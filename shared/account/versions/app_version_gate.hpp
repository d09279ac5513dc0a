#pragma once
// The app-version gate: remembers the last minimum a runner release demanded (so an outdated
// app stops at the next start before any runner call) and publishes whether an update is
// required, which the root flow follows to show or leave the forced-update screen.

#include <boost/describe.hpp>

#include <memory>
#include <optional>

#include "platform/async/state_stream.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/account/versions/app_versions.hpp"

namespace vorla::account {

struct AppVersionGateState {
  std::optional<RunnerAppMinimum> minimum;
  // Requested by hand; only debug builds honour it.
  bool forced = false;
  bool updateRequired = false;
  bool operator==(const AppVersionGateState&) const = default;
};
BOOST_DESCRIBE_STRUCT(AppVersionGateState, (), (minimum, forced, updateRequired))

// One minimum as seven integer entries of a settings store: the four mobile keys, then the
// three macOS keys, which are absent when the minimum sets no macOS version.
class AppMinimumStore {
 public:
  static constexpr const char* IOS_MAJOR = "runner.appMinimum.iosMajor";
  static constexpr const char* IOS_MINOR = "runner.appMinimum.iosMinor";
  static constexpr const char* IOS_BUILD = "runner.appMinimum.iosBuild";
  static constexpr const char* ANDROID_VERSION_CODE = "runner.appMinimum.androidVersionCode";
  static constexpr const char* MACOS_MAJOR = "runner.appMinimum.macosMajor";
  static constexpr const char* MACOS_MINOR = "runner.appMinimum.macosMinor";
  static constexpr const char* MACOS_BUILD = "runner.appMinimum.macosBuild";

  explicit AppMinimumStore(std::shared_ptr<platform::SettingsStore> settings) : settings_(std::move(settings)) {}

  // None when a key is missing, only part of the macOS group is stored, or a value breaks its
  // rule: a damaged record means no gate until the runner sends a minimum again.
  std::optional<RunnerAppMinimum> load() const;
  // All keys in one store write. Throws the store's IoError when the write fails.
  void save(const RunnerAppMinimum& minimum);

 private:
  std::shared_ptr<platform::SettingsStore> settings_;
};

class IAppVersionGateRepo {
 public:
  virtual ~IAppVersionGateRepo() = default;
  virtual platform::StateStream<AppVersionGateState> state() const = 0;
  // Honoured in debug builds only.
  virtual void forceUpdateScreen(bool force) = 0;
};

// Callable from any thread: the state changes only by compare-and-set.
class AppVersionGateRepo final : public IAppVersionGateRepo, public IRunnerAppMinimumCheck {
 public:
  AppVersionGateRepo(InstalledAppVersion installed, bool debugBuild, AppMinimumStore store);

  platform::StateStream<AppVersionGateState> state() const override { return state_.asStateStream(); }
  void forceUpdateScreen(bool force) override;
  // Answers from `minimum` itself and keeps it, also when it is lower than the last one, so a
  // closed gate opens again when the runner demands less.
  bool admits(const RunnerAppMinimum& minimum) override;

 private:
  AppVersionGateState gateState(const std::optional<RunnerAppMinimum>& minimum, bool forced) const;

  const InstalledAppVersion installed_;
  const bool debugBuild_;
  AppMinimumStore store_;
  platform::MutableStateStream<AppVersionGateState> state_;
};

}  // namespace vorla::account
