#pragma once
// The application bundle's information by key, as the desktop platform's information file
// gives it: a text, another kind of value, or absent. Built-in values come from the build's
// stamps; an optional JSON object file "Info.json" beside the executable overrides them key by
// key; tests install an override of the whole bundle.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"

namespace platform {

// The keys the application reads.
inline constexpr std::string_view kBundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view kBundleVersionKey = "CFBundleVersion";
// The app group shared with the extensions, and the keychain access group shared with the
// notification extension; the build gives defaults.
inline constexpr std::string_view kBundleAppGroupIdentifierKey = "VorlaAppGroupIdentifier";
inline constexpr std::string_view kBundleSharedKeychainGroupKey = "VorlaSharedKeychainGroup";

// The information file beside the executable is not a JSON object; the message names the file.
class BundleInfoFileError : public Error {
 public:
  using Error::Error;
};

class BundleInfo {
 public:
  BundleInfo() = default;
  // Throws IllegalArgumentError when `values` is not a JSON object.
  explicit BundleInfo(OrderedJson values);

  // The value under `key`, whatever its kind, or nullopt when the key is absent.
  std::optional<OrderedJson> value(std::string_view key) const;
  // The value under `key` when it is a text; nullopt when absent or of another kind.
  std::optional<std::string> text(std::string_view key) const;

  // These values with every key of `overrides` replacing or adding its own.
  BundleInfo overriddenBy(const BundleInfo& overrides) const;

  const OrderedJson& values() const { return values_; }

 private:
  OrderedJson values_ = OrderedJson::object();
};

// What the build stamped (the version and build keys, each only when stamped).
BundleInfo builtInBundleInfo();

// The built-in values overridden by the information file at `file` when it exists.
// Throws BundleInfoFileError naming the file when it cannot be read or is not one strict
// JSON object.
BundleInfo loadBundleInfo(const std::filesystem::path& file);

// The running application's bundle: the test override when one is installed, else the
// built-in values overridden by "Info.json" in the executable's folder (read once per
// process). Throws BundleInfoFileError when that file is refused.
std::shared_ptr<const BundleInfo> mainBundle();

// Replaces the main bundle while it lives (tests); overrides nest, the innermost wins.
class ScopedBundleOverride {
 public:
  explicit ScopedBundleOverride(BundleInfo info);
  ~ScopedBundleOverride();
  ScopedBundleOverride(const ScopedBundleOverride&) = delete;
  ScopedBundleOverride& operator=(const ScopedBundleOverride&) = delete;

 private:
  std::shared_ptr<const BundleInfo> previous_;
};

}  // namespace platform
