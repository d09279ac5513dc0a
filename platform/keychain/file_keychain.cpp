#include "platform/keychain/file_keychain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/bytes/base64.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/core/errors.hpp"

namespace platform {

struct FileKeychain::Items {
  struct Item {
    Bytes data;
    std::string accessible;
  };
  std::map<std::pair<std::string, std::string>, Item> map;

  static bool matches(const std::pair<std::string, std::string>& key, const KeychainQuery& query) {
    return key.first == query.service && (!query.account || key.second == *query.account);
  }
};

FileKeychain::FileKeychain(std::filesystem::path directory)
    : directory_(std::move(directory)), file_(directory_ / "keychain.json") {}

std::filesystem::path FileKeychain::defaultDirectory() { return applicationDataHome() / "keychain"; }

void FileKeychain::setBeforeRenameHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  beforeRename_ = std::move(hook);
}

KeychainStatus FileKeychain::load(Items& items) const {
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    std::error_code ec;
    return std::filesystem::exists(file_, ec) ? kKeychainIoError : kKeychainSuccess;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return kKeychainIoError;
  auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("items") || !doc["items"].is_array()) {
    return kKeychainDecodeError;
  }
  for (const auto& entry : doc["items"]) {
    if (!entry.is_object()) return kKeychainDecodeError;
    auto service = entry.find("service");
    auto account = entry.find("account");
    auto data = entry.find("data");
    if (service == entry.end() || account == entry.end() || data == entry.end() || !service->is_string() ||
        !account->is_string() || !data->is_string()) {
      return kKeychainDecodeError;
    }
    auto bytes = tryFromBase64(data->get<std::string>());
    if (!bytes) return kKeychainDecodeError;
    std::string accessible;
    if (auto a = entry.find("accessible"); a != entry.end() && a->is_string()) accessible = a->get<std::string>();
    items.map[{service->get<std::string>(), account->get<std::string>()}] = {std::move(*bytes), std::move(accessible)};
  }
  return kKeychainSuccess;
}

KeychainStatus FileKeychain::save(const Items& items) {
  std::error_code ec;
  if (!std::filesystem::exists(directory_, ec)) {
    std::filesystem::create_directories(directory_, ec);
    if (ec) return kKeychainIoError;
  }
  // Tighten the directory even when someone else created it.
  if (::chmod(directory_.c_str(), 0700) != 0) return kKeychainIoError;

  auto doc = nlohmann::json::object();
  auto list = nlohmann::json::array();
  for (const auto& [key, item] : items.map) {
    list.push_back({{"service", key.first},
                    {"account", key.second},
                    {"data", toBase64(item.data)},
                    {"accessible", item.accessible}});
  }
  doc["items"] = std::move(list);
  const std::string text = doc.dump();

  try {
    writeFileAtomically(file_, text, 0600, beforeRename_);
  } catch (const IoError&) {
    return kKeychainIoError;
  }
  return kKeychainSuccess;
}

KeychainStatus FileKeychain::add(const KeychainNewItem& item) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  auto key = std::make_pair(item.service, item.account);
  if (items.map.count(key)) return kKeychainDuplicateItem;
  items.map[key] = {item.data, item.accessible};
  return save(items);
}

KeychainStatus FileKeychain::update(const KeychainQuery& query, const Bytes& data) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  bool any = false;
  for (auto& [key, item] : items.map) {
    if (!Items::matches(key, query)) continue;
    item.data = data;
    any = true;
  }
  if (!any) return kKeychainItemNotFound;
  return save(items);
}

KeychainStatus FileKeychain::copyOne(const KeychainQuery& query, std::optional<Bytes>& out) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  for (auto& [key, item] : items.map) {
    if (!Items::matches(key, query)) continue;
    out = std::move(item.data);
    return kKeychainSuccess;
  }
  return kKeychainItemNotFound;
}

KeychainStatus FileKeychain::count(const KeychainQuery& query, std::optional<std::size_t>& out) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  std::size_t n = 0;
  for (const auto& entry : items.map) n += Items::matches(entry.first, query) ? 1 : 0;
  if (n == 0) return kKeychainItemNotFound;
  out = n;
  return kKeychainSuccess;
}

KeychainStatus FileKeychain::remove(const KeychainQuery& query) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  auto removed = std::erase_if(items.map, [&](const auto& entry) { return Items::matches(entry.first, query); });
  if (removed == 0) return kKeychainItemNotFound;
  return save(items);
}

}  // namespace platform
