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
#include "platform/keychain/item_table.hpp"

namespace platform {

struct FileKeychain::Items : KeychainItemTable {};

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
    std::optional<std::string> group;
    if (auto g = entry.find("accessGroup"); g != entry.end()) {
      if (!g->is_string()) return kKeychainDecodeError;
      group = g->get<std::string>();
    }
    std::optional<std::string> machine;
    if (auto m = entry.find("machine"); m != entry.end()) {
      if (!m->is_string()) return kKeychainDecodeError;
      machine = m->get<std::string>();
    }
    items.items[{service->get<std::string>(), account->get<std::string>(), std::move(group)}] = {
        std::move(*bytes), std::move(accessible), std::move(machine)};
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
  for (const auto& [key, item] : items.items) {
    nlohmann::json entry = {{"service", key.service},
                            {"account", key.account},
                            {"data", toBase64(item.data)},
                            {"accessible", item.accessible}};
    if (key.accessGroup) entry["accessGroup"] = *key.accessGroup;
    if (item.machine) entry["machine"] = *item.machine;
    list.push_back(std::move(entry));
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
  return change([&](Items& items, bool& changed) { return items.add(item, changed); });
}

KeychainStatus FileKeychain::update(const KeychainQuery& query, const Bytes& data) {
  return change([&](Items& items, bool& changed) { return items.update(query, data, changed); });
}

KeychainStatus FileKeychain::copyOne(const KeychainQuery& query, std::optional<Bytes>& out) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  return items.copyOne(query, out);
}

KeychainStatus FileKeychain::count(const KeychainQuery& query, std::optional<std::size_t>& out) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  return items.count(query, out);
}

KeychainStatus FileKeychain::remove(const KeychainQuery& query) {
  return change([&](Items& items, bool& changed) { return items.remove(query, changed); });
}

template <class F>
KeychainStatus FileKeychain::change(F operation) {
  std::lock_guard lock(mutex_);
  Items items;
  if (auto status = load(items); status != kKeychainSuccess) return status;
  bool changed = false;
  auto status = operation(items, changed);
  if (!changed) return status;
  if (auto saved = save(items); saved != kKeychainSuccess) return saved;
  return status;
}

}  // namespace platform
