#pragma once
// Which revision of each note the user was last shown, per account, kept on this device only:
// one settings entry per account holding a compact JSON object from seen key to revision. The
// notes screen saves the whole map each time it shows a ready state and reads the map stored
// before as its baseline.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/note/note_codec.hpp"

namespace platform {
class SettingsStore;
}

namespace vorla::note {

// Seen key to revision.
using SeenRevisions = std::map<std::string, std::int64_t>;

// The note's space id, "/", and its object id: ids never hold "/", so the key is unambiguous.
std::string seenKey(const NoteRecord& note);

// The stored form: {"<key>":<revision>,...} in the map's order, without blanks.
std::string encodeSeenRevisions(const SeenRevisions& revisions);
// None unless `text` is one JSON object. A member is taken when its value is an integer within
// the signed 64-bit range or a text that reads as one ("6" reads 6); any other member (null, a
// fraction, out of range, other text, an array, an object) is left out.
std::optional<SeenRevisions> decodeSeenRevisions(std::string_view text);

class INoteSeenStore {
 public:
  virtual ~INoteSeenStore() = default;
  // Blocks. Replaces the account's stored map.
  virtual void save(const std::string& accountId, const SeenRevisions& revisions) = 0;
  // Blocks. The account's stored map; none when nothing usable is stored.
  virtual std::optional<SeenRevisions> seen(const std::string& accountId) = 0;
};

// Failures of the settings store reach the caller; stored content never fails a read.
class SettingsNoteSeenStore final : public INoteSeenStore {
 public:
  static constexpr std::string_view KEY_PREFIX = "notesSeenRevisions.";

  explicit SettingsNoteSeenStore(std::shared_ptr<platform::SettingsStore> settings);

  void save(const std::string& accountId, const SeenRevisions& revisions) override;
  std::optional<SeenRevisions> seen(const std::string& accountId) override;

 private:
  std::shared_ptr<platform::SettingsStore> settings_;
};

}  // namespace vorla::note
