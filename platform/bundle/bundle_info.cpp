#include "platform/bundle/bundle_info.hpp"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/app_paths.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/core/process_static.hpp"

namespace platform {

namespace {

// The bundle's values are destroyed at exit only once the pools' threads have ended
// (ProcessStatic): until then a pool thread may still read them.
std::mutex& infoOverrideMutex() {
  static std::mutex mutex;  // trivially destructible: nothing to destroy at exit
  return mutex;
}

std::shared_ptr<const BundleInfo>& currentOverride() {
  static ProcessStatic<std::shared_ptr<const BundleInfo>> value;
  return *value;
}

BundleInfoFileError refused(const std::filesystem::path& file, std::string_view why,
                            std::exception_ptr cause = nullptr) {
  return BundleInfoFileError("Bundle information file " + file.string() + " " + std::string(why), cause);
}

}  // namespace

BundleInfo::BundleInfo(OrderedJson values) : values_(std::move(values)) {
  if (!values_.is_object()) throw IllegalArgumentError("Bundle information must be a JSON object");
}

std::optional<OrderedJson> BundleInfo::value(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> BundleInfo::text(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

BundleInfo BundleInfo::overriddenBy(const BundleInfo& overrides) const {
  OrderedJson merged = values_;
  for (const auto& [key, value] : overrides.values_.items()) merged[key] = value;
  return BundleInfo(std::move(merged));
}

BundleInfo builtInBundleInfo() {
  OrderedJson values = OrderedJson::object();
#ifdef VORLA_APP_VERSION
  values[std::string(kBundleShortVersionKey)] = VORLA_APP_VERSION;
#endif
#ifdef VORLA_BUILD_NUMBER
  values[std::string(kBundleVersionKey)] = VORLA_BUILD_NUMBER;
#endif
#ifdef VORLA_APP_GROUP_IDENTIFIER
  values[std::string(kBundleAppGroupIdentifierKey)] = VORLA_APP_GROUP_IDENTIFIER;
#endif
#ifdef VORLA_SHARED_KEYCHAIN_GROUP
  values[std::string(kBundleSharedKeychainGroupKey)] = VORLA_SHARED_KEYCHAIN_GROUP;
#endif
  return BundleInfo(std::move(values));
}

BundleInfo loadBundleInfo(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    if (error) throw refused(file, "cannot be read");
    return builtInBundleInfo();
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) throw refused(file, "cannot be read");
  OrderedJson parsed;
  try {
    parsed = parseStrict(text.str());
  } catch (const std::exception&) {
    throw refused(file, "is not valid JSON", std::current_exception());
  }
  if (!parsed.is_object()) throw refused(file, "is not a JSON object");
  return builtInBundleInfo().overriddenBy(BundleInfo(std::move(parsed)));
}

std::shared_ptr<const BundleInfo> mainBundle() {
  {
    std::lock_guard lock(infoOverrideMutex());
    if (currentOverride()) return currentOverride();
  }
  // A refused file is refused on every call: the failure is kept, not retried.
  static const auto& loaded = *[]() -> std::pair<std::shared_ptr<const BundleInfo>, std::exception_ptr>* {
    try {
      return new std::pair<std::shared_ptr<const BundleInfo>, std::exception_ptr>(
          std::make_shared<const BundleInfo>(loadBundleInfo(platform::executableFolder().value_or(std::filesystem::path()) / "Info.json")),
          nullptr);
    } catch (const std::exception&) {
      return new std::pair<std::shared_ptr<const BundleInfo>, std::exception_ptr>(nullptr, std::current_exception());
    }
  }();
  if (loaded.second) std::rethrow_exception(loaded.second);
  return loaded.first;
}

ScopedBundleOverride::ScopedBundleOverride(BundleInfo info) {
  std::lock_guard lock(infoOverrideMutex());
  previous_ = currentOverride();
  currentOverride() = std::make_shared<const BundleInfo>(std::move(info));
}

ScopedBundleOverride::~ScopedBundleOverride() {
  std::lock_guard lock(infoOverrideMutex());
  currentOverride() = previous_;
}

}  // namespace platform
