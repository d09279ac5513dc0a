#pragma once
// The reading place: which message is at the top of the open conversation's list and how far
// it is scrolled, as the chat screen reports it, and the place a restore asks it to land on.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::desktop {

// `id` with every "human-" removed: how a chat's target id and a message id are compared.
std::string withoutHumanPrefix(std::string_view id);

struct MacReadingPlace {
  std::string conversationId;
  // None: the list is at its newest message.
  std::optional<std::string> messageId;
  double offset = 0;
  bool operator==(const MacReadingPlace&) const = default;
  // "MacReadingPlace(conversationId=c, messageId=null, offset=0.0)".
  std::string toString() const;
};

class MacReading {
 public:
  MacReading();

  // The latest place; none until the first report or restore.
  platform::StateStream<std::optional<MacReadingPlace>> place() const { return place_.asStateStream(); }
  // The landing place not claimed yet.
  std::optional<MacReadingPlace> landing() const;

  // A restore: the place becomes `place`, and the landing place too when it names a message.
  void land(const MacReadingPlace& place);

  // A report of the chat's list over `chat` (the chat view model's current state): the ids it
  // shows, top first, whether it is at its newest message and the first id's offset. Ignored
  // without a conversation or messages, while the history loads, and while the chat's target
  // message (every "human-" removed) is among the loaded messages.
  void readingPlaceVisibleIds(const sharedviewmodel::ChatUiState& chat, const std::vector<std::string>& ids,
                              bool atNewest, double topOffset);
  // Claims the landing place (in every case) and returns its offset when it is for `messageId`
  // in the conversation of `chat`, else 0.0.
  double landingOffsetMessageId(const sharedviewmodel::ChatUiState& chat, const std::string& messageId);

 private:
  platform::MutableStateStream<std::optional<MacReadingPlace>> place_;
  platform::SharedCell<const MacReadingPlace> landing_;
};

}  // namespace vorla::desktop
