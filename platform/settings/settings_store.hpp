#pragma once
// A user-defaults suite: typed values under text keys, kept as one JSON file per suite
// ("<suite>.json" under the settings root) and rewritten whole on every change (temporary
// file, fsync, rename), so the file always holds either the old or the new set of keys.
// Changes made inside transaction() reach the file in one write, or not at all.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class SettingsStore {
 public:
  // Keys that changed in one write; empty after clear() of an empty store is not reported.
  using Listener = std::function<void(const std::vector<std::string>& changedKeys)>;

  class ListenerToken {
   public:
    ListenerToken() = default;
    ListenerToken(std::weak_ptr<SettingsStore> store, std::uint64_t id) : store_(std::move(store)), id_(id) {}
    ListenerToken(ListenerToken&& other) noexcept { *this = std::move(other); }
    ListenerToken& operator=(ListenerToken&& other) noexcept;
    ~ListenerToken() { reset(); }
    void reset();

   private:
    std::weak_ptr<SettingsStore> store_;
    std::uint64_t id_ = 0;
  };

  // The suite `suiteName` under settingsRoot(); null when the name is not a valid single file
  // name (empty, ".", "..", with '/' or NUL, longer than 250 bytes).
  static std::shared_ptr<SettingsStore> openSuite(const std::string& suiteName);
  // The suite kept in `file`.
  static std::shared_ptr<SettingsStore> openFile(std::filesystem::path file);

  // The application's configuration directory (see app_paths.hpp).
  static std::filesystem::path settingsRoot();
  static bool isValidSuiteName(const std::string& suiteName);

  const std::filesystem::path& file() const { return file_; }

  std::optional<bool> getBoolean(const std::string& key) const;
  // Absent when missing or not an integer in range.
  std::optional<std::int32_t> getInt(const std::string& key) const;
  std::optional<std::int64_t> getLong(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  // Any JSON number reads (integers convert); absent when missing or not a number.
  std::optional<double> getDouble(const std::string& key) const;
  // Absent when missing, not an array, or holding anything but strings.
  std::optional<std::vector<std::string>> getStringArray(const std::string& key) const;
  bool contains(const std::string& key) const;
  std::vector<std::string> keys() const;

  // Each write goes to the file before it returns; IoError when it cannot, and then the
  // store keeps its previous values.
  void putBoolean(const std::string& key, bool value);
  void putInt(const std::string& key, std::int32_t value);
  void putLong(const std::string& key, std::int64_t value);
  void putString(const std::string& key, const std::string& value);
  // IllegalArgumentError for NaN and infinities, which JSON cannot hold.
  void putDouble(const std::string& key, double value);
  void putStringArray(const std::string& key, const std::vector<std::string>& value);
  void remove(const std::string& key);
  void clear();

  // Runs `fn`; the writes it makes through this store (on this thread) land in one file
  // write when it returns, and are dropped when it throws. Other threads' writes wait.
  void transaction(const std::function<void()>& fn);

  [[nodiscard]] ListenerToken addChangeListener(Listener listener);

  // For tests: runs before the rename of every write; a throwing hook fails that write.
  void setBeforeRenameHook(std::function<void()> hook);

  explicit SettingsStore(std::filesystem::path file);

 private:
  void write(const std::function<void(nlohmann::json&)>& change, std::vector<std::string> keys);
  void commit(const nlohmann::json& next);
  void notify(const std::vector<std::string>& keys);
  void removeListener(std::uint64_t id);

  std::filesystem::path file_;
  mutable std::recursive_mutex mutex_;
  nlohmann::json values_ = nlohmann::json::object();
  bool corruptFile_ = false;
  // The pending values of the open transaction, if any.
  std::optional<nlohmann::json> pending_;
  std::vector<std::string> pendingKeys_;
  std::function<void()> beforeRename_;

  std::mutex listenersMutex_;
  std::uint64_t nextListener_ = 1;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> listeners_;
  std::weak_ptr<SettingsStore> self_;
};

}  // namespace platform
