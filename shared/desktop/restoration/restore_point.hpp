#pragma once
// The restore point: what the home screen showed (the open note, the chat panel with its
// conversation or family draft, the place read in that conversation), captured from the live
// navigation and screen states, and kept as one compact JSON text under the settings key
// "mac.home.restore" until the next start reads it.

#include <boost/describe.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/values.hpp"
#include "shared/desktop/restoration/reading_place.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace platform {
class SettingsStore;
}

namespace vorla::desktop {

struct MacHomeRestorePoint {
  std::optional<std::string> noteSpaceId;
  std::optional<std::string> noteObjectId;
  bool chatShown = false;
  std::optional<std::string> conversationId;
  // No conversation was open and the new chat being drafted was a family chat.
  bool familyDraft = false;
  std::optional<std::string> chatNoteSpaceId;
  std::optional<std::string> chatNoteObjectId;
  // The account whose space was ready when the point was taken.
  std::optional<std::string> accountId;
  std::optional<std::string> readingMessageId;
  double readingOffset = 0.0;

  bool operator==(const MacHomeRestorePoint&) const = default;

  // The point of the present home, or none when nothing is worth restoring (chat hidden, no
  // note open, no family draft). The account id is left none.
  static std::optional<MacHomeRestorePoint> capture(const flowcoordinator::NotesFlowState& notes,
                                                    const flowcoordinator::ChatFlowState& chat, bool chatShown,
                                                    const std::optional<flowcoordinator::NoteKey>& chatNote,
                                                    const sharedviewmodel::ChatUiState& composer,
                                                    const std::optional<MacReadingPlace>& reading);

  // One compact JSON object, keys in field order, a key only when its value differs from its
  // default. A non-finite offset is written as 0 (left out): JSON has no such number.
  std::string encode() const;
  // Keys in any order, any missing (its default), unknown keys ignored, a text key may hold
  // null. None for a boolean or the offset holding null, an offset that is not a number, a
  // value of the wrong kind, text that is not exactly one JSON object.
  static std::optional<MacHomeRestorePoint> decode(std::string_view text);
};
BOOST_DESCRIBE_STRUCT(MacHomeRestorePoint, (),
                      (noteSpaceId, noteObjectId, chatShown, conversationId, familyDraft, chatNoteSpaceId,
                       chatNoteObjectId, accountId, readingMessageId, readingOffset))

// The persisted copy of the restore point. Writes stop for good once frozen (at quit), so the
// text last written is the one the next start reads.
class MacRestorePointStore {
 public:
  static constexpr std::string_view kKey = "mac.home.restore";

  explicit MacRestorePointStore(std::shared_ptr<platform::SettingsStore> settings);

  // Encodes and stores `point`, or removes the key for none; nothing once frozen. A failing
  // settings write is the store's IoError.
  void write(const std::optional<MacHomeRestorePoint>& point);
  // The stored point; none when the key is absent or its text unreadable (left in place).
  std::optional<MacHomeRestorePoint> read() const;
  void freeze() { frozen_.store(true, std::memory_order_release); }
  bool isFrozen() const { return frozen_.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<platform::SettingsStore> settings_;
  std::atomic<bool> frozen_{false};
};

}  // namespace vorla::desktop
