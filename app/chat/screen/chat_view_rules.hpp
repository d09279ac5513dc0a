#pragma once
// The chat view's rules, without a window: the conversation's identity, the latest reply and
// what the mascot does at rest after it, the family members' colours, the history error's
// text, whether dropped files are taken, whether the mascot's journey carries on into a
// conversation a first message created, when a pending focus request is honoured, and the
// message list's inputs. The QML view only draws and calls what these give. Pure; any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat/chat_message_list_rows.hpp"
#include "app/mascot/quib_state.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"

namespace vorla::app {

using ChatMemberColors = std::map<std::string, std::int32_t, std::less<>>;

struct ChatViewRules {
  // The identity of a chat that has no conversation id yet.
  static constexpr std::string_view kNewChatKey = "new-chat";

  // The conversation id, or "new-chat" while there is none.
  static std::string conversationKey(const sharedviewmodel::ChatUiState& state);

  // None while a reply is being produced. Otherwise the newest message that is neither a divider
  // nor another family member's, unless that one is the user's own or withheld; none when no
  // message remains. Points into `state`.
  static const model::ChatMessage* latestReply(const sharedviewmodel::ChatUiState& state);
  // Trouble after a latest reply whose recovery offers anything but continuing (TRY_AGAIN or
  // NONE); otherwise attentive while the input holds focus and ready when it does not.
  static QuibState restingQuibState(const sharedviewmodel::ChatUiState& state, bool isInputFocused);
  // A latest reply without a recovery and with text.
  static bool replyFinished(const sharedviewmodel::ChatUiState& state);

  // Each row's account id in lower case to the row's position; the first row of an id wins.
  static ChatMemberColors memberColors(const std::vector<sharedviewmodel::FamilyMemberRow>& rows);

  // The error panel's message while the history failed to load, none otherwise.
  static std::optional<std::string> historyErrorText(const sharedviewmodel::ChatUiState& state);
  static constexpr std::string_view kOfflineHistoryText = "You’re offline. This chat opens when you reconnect.";
  static constexpr std::string_view kFailedHistoryText = "Could not load this conversation.";

  // Files dropped on the screen become attachments: not in an agent's conversation, not while
  // no model is available.
  static bool acceptsDrops(const sharedviewmodel::ChatUiState& state);

  // On a change of the conversation's identity from `oldKey`: whether the mascot's journey and
  // the send motion carry on. Only when a new chat's first message has just created the
  // conversation (the old key "new-chat", no initial history loading) and the send motion is
  // moving the newest own message (`isMoving` asked with its id); every other change resets them.
  static bool carriesMotionOn(std::string_view oldKey, const sharedviewmodel::ChatUiState& state,
                              const std::function<bool(const std::string&)>& isMoving);

  // Whether a focus request is honoured now: one is pending, the screen may take focus, a model
  // is available and the first page of history is not loading.
  struct FocusConditions {
    bool pendingFocus = false;
    bool canAcquireFocus = false;
    bool isModelMissing = false;
    bool isLoadingInitialHistory = false;
  };
  static bool takesPendingFocus(const FocusConditions& conditions);

  // The message list's row inputs of `state` with the members' colours; the inference label
  // only while the statistics are shown.
  static chat::ChatMessageListRowInputs listRowInputs(const sharedviewmodel::ChatUiState& state,
                                                      ChatMemberColors memberColors);
};

}  // namespace vorla::app
