/*
 * Stores keychain items as one JSON file that is read afresh for every operation; no items are
 * cached between calls. Reads load the file into a table and query it, while changes go through
 * change(), which loads, applies the operation and saves only if something changed. The matching
 * rules live in the table, and this code adds locking, the file format and the mapping of failures
 * to status codes. Public operations take the mutex, and load and save rely on it being held.
 */
#include "platform/keychain/file_keychain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/bytes/base64.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/keychain/item_table.hpp"

namespace platform {

// The header only declares this type, so the table's own header is needed here alone.
struct FileKeychain::Items : KeychainItemTable {};

// file_ is built from directory_, not from the parameter, which has been moved from by then. This
// relies on directory_ being declared first in the class.
FileKeychain::FileKeychain(std::filesystem::path directory)
    : directory_(std::move(directory)), file_(directory_ / "keychain.json") {}

std::filesystem::path FileKeychain::defaultDirectory() { return applicationDataHome() / "keychain"; }

void FileKeychain::setBeforeRenameHook(std::function<void()> hook) {
  // save reads the hook while change holds this same mutex, so a hook must not call back into this
  // keychain: the mutex is not recursive.
  std::lock_guard lock(mutex_);
  beforeRename_ = std::move(hook);
}

namespace {

// The whole file, read straight into a buffer that is wiped when freed (a stream would keep
// copies in buffers of its own). Absent file: nothing.
KeychainStatus readSecretFile(const std::filesystem::path& file, std::optional<SecretString>& out) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOENT also covers a missing directory, as before the first save. Other errors must be
  // reported, because taking them for an empty keychain would let the next change overwrite the
  // existing items.
  if (fd < 0) return errno == ENOENT ? kKeychainSuccess : kKeychainIoError;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return kKeychainIoError;
  }
  SecretString text;
  // One spare byte, so a file that grew since fstat is seen to grow, and the buffer never
  // reallocates for a file of the size read.
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t length = 0;
  while (true) {
    // Runs only when the file outgrew the spare byte. The size is at least 1, so doubling always
    // makes room, and read is never asked for zero bytes, which would look like the end of the
    // file.
    if (length == text.size()) text.resize(text.size() * 2);
    const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
    // A signal that interrupts the read before any data arrives is no failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return kKeychainIoError;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the unread tail: a 10-byte file gets an 11-byte buffer, of which 10 are kept.
  text.resize(length);
  out = std::move(text);
  return kKeychainSuccess;
}

// Returns null both for an absent member and for one that is not a string. The pointer refers into
// the object and is valid only as long as that object is.
const SecretString* textMember(const SecretJson& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const SecretString&>();
}

// Makes an ordinary string, so it is used for the fields that describe an item and not for its
// data.
std::string plainText(const SecretString& text) { return std::string(text.begin(), text.end()); }

}  // namespace

KeychainStatus FileKeychain::load(Items& items) const {
  std::optional<SecretString> text;
  // An absent file returns success here with the table left empty.
  if (auto status = readSecretFile(file_, text); status != kKeychainSuccess || !text) return status;
  SecretJson doc;
  try {
    doc = parseStrictSecret(*text);
  } catch (const JsonError&) {
    return kKeychainDecodeError;
  }
  // The order matters: the document must be known to be an object holding items before it is
  // indexed by that key.
  if (!doc.is_object() || !doc.contains("items") || !doc["items"].is_array()) return kKeychainDecodeError;
  for (const auto& entry : doc["items"]) {
    if (!entry.is_object()) return kKeychainDecodeError;
    const SecretString* service = textMember(entry, "service");
    const SecretString* account = textMember(entry, "account");
    const SecretString* data = textMember(entry, "data");
    if (!service || !account || !data) return kKeychainDecodeError;
    auto bytes = tryFromBase64(std::string_view(data->data(), data->size()));
    if (!bytes) return kKeychainDecodeError;
    std::string accessible;
    // A missing or non-string accessible reads as empty text, whereas the fields above are
    // required.
    if (const SecretString* a = textMember(entry, "accessible")) accessible = plainText(*a);
    std::optional<std::string> group;
    if (entry.contains("accessGroup")) {
      const SecretString* g = textMember(entry, "accessGroup");
      // A group that is present but not a string is an error; dropping it would file the item
      // under a different identity, the one without a group.
      if (!g) return kKeychainDecodeError;
      group = plainText(*g);
    }
    std::optional<std::string> machine;
    if (entry.contains("machine")) {
      const SecretString* m = textMember(entry, "machine");
      if (!m) return kKeychainDecodeError;
      machine = plainText(*m);
    }
    // The group is part of the key and the machine is not. If two entries share a key, the later
    // one replaces the earlier.
    items.items[{plainText(*service), plainText(*account), std::move(group)}] = {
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

  SecretJson list = SecretJson::array();
  for (const auto& [key, item] : items.items) {
    std::string encoded = toBase64(item.data);
    SecretJson entry = SecretJson::object();
    entry["service"] = SecretString(key.service.begin(), key.service.end());
    entry["account"] = SecretString(key.account.begin(), key.account.end());
    entry["data"] = SecretString(encoded.begin(), encoded.end());
    // The encoded text is as secret as the data and sits in a plain string, so it is wiped once it
    // has been copied.
    wipe(encoded);
    entry["accessible"] = SecretString(item.accessible.begin(), item.accessible.end());
    // Left out when unset, because load tells a missing member from an empty one.
    if (key.accessGroup) entry["accessGroup"] = SecretString(key.accessGroup->begin(), key.accessGroup->end());
    if (item.machine) entry["machine"] = SecretString(item.machine->begin(), item.machine->end());
    list.push_back(std::move(entry));
  }
  SecretJson doc = SecretJson::object();
  doc["items"] = std::move(list);
  const SecretString text = toJsonText(doc);

  try {
    // Mode 0600 keeps the file to its owner. Only IoError becomes a status; another exception,
    // such as one thrown by the test hook, passes to the caller.
    writeFileAtomically(file_, std::string_view(text.data(), text.size()), 0600, beforeRename_);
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
  // Reads load the file too, so they wait for a change in progress on this object.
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

// Runs a whole load, modify and save cycle under one lock, so two changes through this object
// cannot overwrite each other's result.
template <class F>
KeychainStatus FileKeychain::change(F operation) {
  std::lock_guard lock(mutex_);
  Items items;
  // Stopping here keeps a file that cannot be read or decoded from being replaced by a nearly
  // empty one.
  if (auto status = load(items); status != kKeychainSuccess) return status;
  bool changed = false;
  auto status = operation(items, changed);
  // The flag decides on saving, not the status: remove can erase items and still answer not found,
  // and that has to reach the file.
  if (!changed) return status;
  // A failed save outranks the operation's own success, since the changed table is dropped on
  // return.
  if (auto saved = save(items); saved != kKeychainSuccess) return saved;
  return status;
}

}  // namespace platform
