#pragma once
// The disk cache of site icons: a small cache in the application's settings store that
// remembers at most 100 hosts, an icon for 30 days and the absence of one for 7 days.
//
// Keys: "site-icon." + host holds one entry {"icon": text (absent for a known miss), "at":
// milliseconds when stored}; "site-icon.hosts" is the index, a JSON array of hosts, oldest
// written first. A host named "hosts" shares its entry key with the index (kept as stored data
// has it). Unreadable entries and indexes count as absent and are never repaired.
// Takes no lock of its own: the repository's mutex serialises its calls.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/settings/settings_store.hpp"
#include "shared/model/dto/site_icons.hpp"

namespace vorla::chat {

// A fresh answer kept for a host; `icon` none: the host has no icon.
struct KeptSiteIcon {
  std::optional<std::string> icon;
  bool operator==(const KeptSiteIcon&) const = default;
};
BOOST_DESCRIBE_STRUCT(KeptSiteIcon, (), (icon))

class ISiteIconStore {
 public:
  virtual ~ISiteIconStore() = default;
  // The kept answer when a fresh one is stored for the host, else none.
  virtual std::optional<KeptSiteIcon> read(const std::string& host, std::int64_t now) = 0;
  // Stores every answer with `now` as its time.
  virtual void write(const model::dto::SiteIconMap& answers, std::int64_t now) = 0;
};

class SettingsSiteIconStore final : public ISiteIconStore {
 public:
  static constexpr const char* kEntryPrefix = "site-icon.";
  static constexpr const char* kIndexKey = "site-icon.hosts";
  static constexpr std::int64_t kIconLifetimeMillis = 2'592'000'000;  // 30 days
  static constexpr std::int64_t kMissLifetimeMillis = 604'800'000;    // 7 days
  static constexpr std::size_t kMaxHosts = 100;

  // One stored entry.
  struct Entry {
    std::optional<std::string> icon;
    std::int64_t at = 0;
    bool operator==(const Entry&) const = default;
  };

  explicit SettingsSiteIconStore(std::shared_ptr<platform::SettingsStore> settings);

  std::optional<KeptSiteIcon> read(const std::string& host, std::int64_t now) override;
  // The entries and the index land in one write of the settings file.
  void write(const model::dto::SiteIconMap& answers, std::int64_t now) override;

  // Absent when the text is not exactly such an entry.
  static std::optional<Entry> parseEntry(const std::string& text);
  static std::string entryText(const Entry& entry);

 private:
  std::shared_ptr<platform::SettingsStore> settings_;
};

}  // namespace vorla::chat
