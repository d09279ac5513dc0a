/*
 * Holds the demanded minimum in memory and in a settings store, and derives from it whether an
 * update is required. Construction loads the stored minimum and computes the first state from it.
 * After that, admits swaps a changed minimum into the state, saves what the state then holds and
 * answers from its own argument. Every state is built by gateState, so updateRequired agrees with
 * the minimum and the flag beside it.
 */
#include "shared/account/versions/app_version_gate.hpp"

#include <exception>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::account {

std::optional<RunnerAppMinimum> AppMinimumStore::load() const {
  auto iosMajor = settings_->getInt(IOS_MAJOR);
  auto iosMinor = settings_->getInt(IOS_MINOR);
  auto iosBuild = settings_->getInt(IOS_BUILD);
  auto versionCode = settings_->getInt(ANDROID_VERSION_CODE);
  if (!iosMajor || !iosMinor || !iosBuild || !versionCode) return std::nullopt;
  auto macMajor = settings_->getInt(MACOS_MAJOR);
  auto macMinor = settings_->getInt(MACOS_MINOR);
  auto macBuild = settings_->getInt(MACOS_BUILD);
  // Zero keys mean a minimum without macOS, three a full version. One or two reject the whole
  // record, as dropping just the macOS part would admit every Mac.
  const int macKeys = int(macMajor.has_value()) + int(macMinor.has_value()) + int(macBuild.has_value());
  if (macKeys != 0 && macKeys != 3) return std::nullopt;
  try {
    std::optional<IosAppVersion> macos;
    if (macKeys == 3) macos = IosAppVersion(*macMajor, *macMinor, *macBuild);
    return RunnerAppMinimum{IosAppVersion(*iosMajor, *iosMinor, *iosBuild), AndroidAppVersion(*versionCode), macos};
  } catch (const platform::IllegalArgumentError&) {
    // The version constructors throw on stored values outside their ranges, such as an iosMajor of
    // 0.
    return std::nullopt;
  }
}

void AppMinimumStore::save(const RunnerAppMinimum& minimum) {
  // Load checks presence and ranges, not that the values belong together, so a new major stored
  // beside an old build would pass unnoticed.
  settings_->transaction([&] {
    settings_->putInt(IOS_MAJOR, minimum.ios.major);
    settings_->putInt(IOS_MINOR, minimum.ios.minor);
    settings_->putInt(IOS_BUILD, minimum.ios.build);
    settings_->putInt(ANDROID_VERSION_CODE, minimum.android.versionCode);
    if (minimum.macos) {
      settings_->putInt(MACOS_MAJOR, minimum.macos->major);
      settings_->putInt(MACOS_MINOR, minimum.macos->minor);
      settings_->putInt(MACOS_BUILD, minimum.macos->build);
    } else {
      // Keys left from an earlier minimum would be loaded as a macOS demand that no longer holds.
      settings_->remove(MACOS_MAJOR);
      settings_->remove(MACOS_MINOR);
      settings_->remove(MACOS_BUILD);
    }
  });
}

// state_ is declared last, so installed_, debugBuild_ and store_ are ready when its initializer
// uses them.
AppVersionGateRepo::AppVersionGateRepo(InstalledAppVersion installed, bool debugBuild, AppMinimumStore store)
    : installed_(std::move(installed)),
      debugBuild_(debugBuild),
      store_(std::move(store)),
      state_(gateState(store_.load(), false)) {}

AppVersionGateState AppVersionGateRepo::gateState(const std::optional<RunnerAppMinimum>& minimum, bool forced) const {
  const bool required = debugBuild_ ? forced : (minimum && installed_.isBelow(*minimum));
  return AppVersionGateState{minimum, forced, required};
}

bool AppVersionGateRepo::admits(const RunnerAppMinimum& minimum) {
  const auto current = state_.value();
  if (current.minimum != minimum) {
    for (;;) {
      const auto before = state_.value();
      // A failed swap rereads the state, so a forced flag set meanwhile is carried over instead of
      // overwritten.
      if (state_.compareAndSet(before, gateState(minimum, before.forced))) break;
    }
    // Whatever the state holds now: a concurrent admits may have won with a newer minimum.
    if (auto held = state_.value().minimum) {
      try {
        store_.save(*held);
      } catch (...) {
        platform::rethrowIfCancelled();
        // The gate still answers from memory; only the next start loses this minimum.
        lumar::logWarning("AppVersionGate", "Couldn't store the app minimum: " + platform::shortTypeName(std::current_exception()));
      }
    }
  }
  // Uses the argument, since the state may already hold another thread's minimum.
  return debugBuild_ || !installed_.isBelow(minimum);
}

void AppVersionGateRepo::forceUpdateScreen(bool force) {
  if (!debugBuild_) return;
  for (;;) {
    const auto before = state_.value();
    if (state_.compareAndSet(before, gateState(before.minimum, force))) return;
  }
}

}  // namespace vorla::account
