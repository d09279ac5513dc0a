/*
 * Keeps a JSON object of settings in memory and mirrors it to one file. The file is read once, at
 * construction; afterwards each effective change writes the whole object through commit() before
 * memory is updated, so a failed write leaves the old values in place. A transaction gathers
 * changes in pending_, which getters read first, and commits them together. Values are guarded by
 * mutex_ and listeners by listenersMutex_, and listeners are called once the change is stored.
 */
#include "platform/settings/settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <cstring>

#include "platform/core/app_paths.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/core/errors.hpp"

namespace platform {

SettingsStore::ListenerToken& SettingsStore::ListenerToken::operator=(ListenerToken&& other) noexcept {
  // The token's own listener is removed before it takes over the other's. The other is left with
  // id 0, so its reset() removes nothing.
  if (this != &other) {
    reset();
    store_ = std::move(other.store_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void SettingsStore::ListenerToken::reset() {
  // The token does not keep the store alive; if the store is already gone there is nothing to
  // remove.
  if (auto store = store_.lock(); store && id_ != 0) store->removeListener(id_);
  store_.reset();
  id_ = 0;
}

// The name becomes a single file name under settingsRoot(), so a slash or NUL is refused. 250
// bytes plus ".json" makes 255, a common file name limit.
bool SettingsStore::isValidSuiteName(const std::string& suiteName) {
  if (suiteName.empty() || suiteName == "." || suiteName == ".." || suiteName.size() > 250) return false;
  return suiteName.find('/') == std::string::npos && suiteName.find('\0') == std::string::npos;
}

std::filesystem::path SettingsStore::settingsRoot() { return applicationConfigHome(); }

std::shared_ptr<SettingsStore> SettingsStore::openSuite(const std::string& suiteName) {
  if (!isValidSuiteName(suiteName)) return nullptr;
  return openFile(settingsRoot() / (suiteName + ".json"));
}

// Fills self_, which listener tokens need to find their store again. The constructor cannot do it,
// because no shared_ptr owns the object yet at that point.
std::shared_ptr<SettingsStore> SettingsStore::openFile(std::filesystem::path file) {
  auto store = std::make_shared<SettingsStore>(std::move(file));
  store->self_ = store;
  return store;
}

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // With exceptions turned off, bad JSON comes back as a discarded value. An empty file ends up
  // there too.
  auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    // Start empty, and keep the unreadable file aside on the first write instead of losing it.
    corruptFile_ = true;
    return;
  }
  values_ = std::move(doc);
}

std::optional<bool> SettingsStore::getBoolean(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // Inside a transaction this shows its own unsaved changes. Other threads never see them, as
  // transaction() holds mutex_ until it ends.
  const auto& values = pending_ ? *pending_ : values_;
  auto it = values.find(key);
  // A value of another type reads as missing; nothing is converted.
  if (it == values.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::int64_t> SettingsStore::getLong(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto& values = pending_ ? *pending_ : values_;
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  // The parser stores non-negative numbers as unsigned, while putLong stores signed ones, so both
  // forms must be accepted. is_number_integer() is true for both, hence the second test.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    // 9223372036854775808 is one too many for int64 and gives none instead of wrapping to a
    // negative number.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

std::optional<std::int32_t> SettingsStore::getInt(const std::string& key) const {
  auto value = getLong(key);
  // 2147483648 gives none here, though getLong returns it.
  if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<std::string> SettingsStore::getString(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto& values = pending_ ? *pending_ : values_;
  auto it = values.find(key);
  if (it == values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::vector<std::string>> SettingsStore::getStringArray(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto& values = pending_ ? *pending_ : values_;
  auto it = values.find(key);
  if (it == values.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> strings;
  for (const auto& element : *it) {
    // One element that is not a string makes the whole array read as missing.
    if (!element.is_string()) return std::nullopt;
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

std::optional<double> SettingsStore::getDouble(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto& values = pending_ ? *pending_ : values_;
  auto it = values.find(key);
  // Whole numbers are accepted as well: a stored 2 reads as 2.0.
  if (it == values.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// True for a value of any type, so a typed getter may still give none for the same key.
bool SettingsStore::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto& values = pending_ ? *pending_ : values_;
  return values.contains(key);
}

std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard lock(mutex_);
  const auto& values = pending_ ? *pending_ : values_;
  std::vector<std::string> out;
  for (auto it = values.begin(); it != values.end(); ++it) out.push_back(it.key());
  return out;
}

void SettingsStore::putBoolean(const std::string& key, bool value) {
  write([&](nlohmann::json& values) { values[key] = value; }, {key});
}
void SettingsStore::putInt(const std::string& key, std::int32_t value) {
  write([&](nlohmann::json& values) { values[key] = value; }, {key});
}
void SettingsStore::putLong(const std::string& key, std::int64_t value) {
  write([&](nlohmann::json& values) { values[key] = value; }, {key});
}
void SettingsStore::putString(const std::string& key, const std::string& value) {
  write([&](nlohmann::json& values) { values[key] = value; }, {key});
}
void SettingsStore::putDouble(const std::string& key, double value) {
  // nlohmann would write a non-finite number as null, silently turning the value into another type.
  if (!std::isfinite(value)) throw IllegalArgumentError();
  write([&](nlohmann::json& values) { values[key] = value; }, {key});
}
void SettingsStore::putStringArray(const std::string& key, const std::vector<std::string>& value) {
  write([&](nlohmann::json& values) { values[key] = value; }, {key});
}
void SettingsStore::remove(const std::string& key) {
  write([&](nlohmann::json& values) { values.erase(key); }, {key});
}
void SettingsStore::clear() {
  // The names must be gathered before the object is emptied, so that listeners learn which keys
  // went away.
  std::vector<std::string> all = keys();
  write([](nlohmann::json& values) { values = nlohmann::json::object(); }, std::move(all));
}

// Common path of the put methods, remove() and clear(). Within a transaction it just changes
// pending_ and records the keys; otherwise it saves and notifies at once.
void SettingsStore::write(const std::function<void(nlohmann::json&)>& change, std::vector<std::string> keys) {
  {
    std::lock_guard lock(mutex_);
    if (pending_) {
      change(*pending_);
      pendingKeys_.insert(pendingKeys_.end(), keys.begin(), keys.end());
      return;
    }
    // The change is made on a copy, so values_ stays as it was if change or commit throws.
    nlohmann::json next = values_;
    change(next);
    // Putting the value already stored neither writes the file nor calls listeners.
    if (next == values_) return;
    commit(next);
    values_ = std::move(next);
  }
  notify(keys);
}

// Runs fn with its changes held back, then saves them with one write and one notification. If fn
// throws, they are all discarded. fn calls getters and setters that lock mutex_ again on the same
// thread, so the mutex has to be recursive.
void SettingsStore::transaction(const std::function<void()>& fn) {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(mutex_);
    if (pending_) {  // nested: part of the outer one
      // A nested call has no rollback of its own: if the outer fn catches its exception, the
      // changes it made so far remain pending.
      fn();
      return;
    }
    pending_ = values_;
    pendingKeys_.clear();
    try {
      fn();
    } catch (...) {
      pending_.reset();
      pendingKeys_.clear();
      throw;
    }
    nlohmann::json next = std::move(*pending_);
    // Cleared before the commit, so a failed write does not leave the store inside a transaction.
    pending_.reset();
    keys = std::exchange(pendingKeys_, {});
    if (next == values_) return;
    commit(next);
    values_ = std::move(next);
  }
  // Writes to b, a and b again are reported as a, b.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  notify(keys);
}

// Called with mutex_ held. Throws when the directory cannot be created, and the callers then keep
// their old values_.
void SettingsStore::commit(const nlohmann::json& next) {
  const auto directory = file_.parent_path();
  std::error_code ec;
  if (!directory.empty()) {
    std::filesystem::create_directories(directory, ec);
    if (ec) throw IoError("Cannot create the settings directory: " + ec.message());
  }
  if (corruptFile_) {
    auto aside = file_;
    aside += ".corrupt";
    std::filesystem::rename(file_, aside, ec);
    corruptFile_ = false;
  }
  // Mode 0600 lets only the file's owner read and write it.
  writeFileAtomically(file_, next.dump(2), 0600, beforeRename_);
}

SettingsStore::ListenerToken SettingsStore::addChangeListener(Listener listener) {
  std::lock_guard lock(listenersMutex_);
  auto id = nextListener_++;
  listeners_.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
  return ListenerToken(self_, id);
}

void SettingsStore::removeListener(std::uint64_t id) {
  std::lock_guard lock(listenersMutex_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void SettingsStore::notify(const std::vector<std::string>& keys) {
  std::vector<std::shared_ptr<Listener>> targets;
  {
    std::lock_guard lock(listenersMutex_);
    // Copying the pointers lets listeners run without listenersMutex_, so they can add or remove
    // listeners. A listener removed meanwhile stays alive and may still get this call.
    for (const auto& entry : listeners_) targets.push_back(entry.second);
  }
  for (const auto& listener : targets) (*listener)(keys);
}

void SettingsStore::setBeforeRenameHook(std::function<void()> hook) {
  // commit() reads the hook under the same mutex.
  std::lock_guard lock(mutex_);
  beforeRename_ = std::move(hook);
}

}  // namespace platform
