#pragma once
// The home restoration's process-wide object, as far as it is built: `start` marks it started
// and builds the restorer over the chat's state with its reading place; `freeze` keeps nothing
// yet. The chat screen reports its reading place and asks for a landing offset through it; both
// do nothing (0.0) until `start` has run. The restore point and the replay at launch complete
// it later.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/desktop/restoration/reading_place.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::desktop {

class MacHomeRestorer {
 public:
  explicit MacHomeRestorer(platform::StateStream<sharedviewmodel::ChatUiState> chatModel)
      : chatModel_(std::move(chatModel)) {}

  // The chat view model's state.
  const platform::StateStream<sharedviewmodel::ChatUiState>& chatModel() const { return chatModel_; }
  MacReading& reading() { return reading_; }

 private:
  platform::StateStream<sharedviewmodel::ChatUiState> chatModel_;
  MacReading reading_;
};

class MacHomeRestoration {
 public:
  // The process's object.
  static MacHomeRestoration& shared();

  MacHomeRestoration() = default;
  MacHomeRestoration(const MacHomeRestoration&) = delete;
  MacHomeRestoration& operator=(const MacHomeRestoration&) = delete;

  // Builds the restorer over `chatModel` (the chat view model's state) once, then marks the
  // object started. Later calls change nothing.
  void start(platform::StateStream<sharedviewmodel::ChatUiState> chatModel);
  // The application is about to end.
  void freeze() {}
  bool isStarted() const { return started_.load(std::memory_order_acquire); }
  // The restorer once started, else null.
  MacHomeRestorer* restorer() const { return isStarted() ? restorer_.get() : nullptr; }

  // The chat screen's list shows `ids` (top first), is at its newest message or not, and the
  // first id's top lies `topOffset` above its reading top.
  void readingPlaceVisibleIds(const std::vector<std::string>& ids, bool atNewest, double topOffset);
  // The offset to land `messageId` at: the restored place's when it is for that message, else
  // 0.0. Claims the landing place.
  double landingOffsetMessageId(const std::string& messageId);

 private:
  std::once_flag once_;
  std::unique_ptr<MacHomeRestorer> restorer_;
  std::atomic<bool> started_{false};
};

}  // namespace vorla::desktop
