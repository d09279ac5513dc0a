#pragma once
// The menu bar's enabling state and the chat menu's requests, as plain values the menu model
// publishes (mac_menu_model.hpp). The chat flags are made from the main window's feed, chat and
// chat-list view models by MacChatMenuState::make, which the chat screen's library defines (it
// reads view models that sit above this library).
//
// QML (import Vorla.Shell): MacMenuModel.state.canStopReply, MacMenuModel.state.chat.hasChat, …;
// MacChatMenu.Rename, MacChatMenu.Delete, MacChatMenu.PrivacyDetails.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <boost/describe.hpp>

namespace vorla::app {

class ChatListViewModel;
class FeedViewModel;
namespace chat {
class ChatViewModel;
}

// The requests the chat menu hands to whichever screen shows the conversation.
enum class MacChatMenuRequest { rename, remove, privacyDetails };
BOOST_DESCRIBE_ENUM(MacChatMenuRequest, rename, remove, privacyDetails)

// The requests as QML sees them.
namespace MacChatMenu {
Q_NAMESPACE
QML_ELEMENT
enum Request {
  Rename = static_cast<int>(MacChatMenuRequest::rename),
  Delete = static_cast<int>(MacChatMenuRequest::remove),
  PrivacyDetails = static_cast<int>(MacChatMenuRequest::privacyDetails)
};
Q_ENUM_NS(Request)
}  // namespace MacChatMenu

// Which chat commands apply to the conversation on screen. All false by default.
struct MacChatMenuState {
  Q_GADGET
  QML_VALUE_TYPE(macChatMenuState)
  Q_PROPERTY(bool hasChat MEMBER hasChat)
  Q_PROPERTY(bool isPinned MEMBER isPinned)
  Q_PROPERTY(bool canRegenerateTitle MEMBER canRegenerateTitle)
  Q_PROPERTY(bool canCopyConversation MEMBER canCopyConversation)
  Q_PROPERTY(bool hasComposer MEMBER hasComposer)
  Q_PROPERTY(bool canSwitchAudience MEMBER canSwitchAudience)
  Q_PROPERTY(bool isFamily MEMBER isFamily)
  Q_PROPERTY(bool canOpenNote MEMBER canOpenNote)

 public:
  // A chat is shown with an id, and its title may be edited or it has a name.
  bool hasChat = false;
  // That conversation is pinned in the chat list.
  bool isPinned = false;
  bool canRegenerateTitle = false;
  // It has a message that is not a divider.
  bool canCopyConversation = false;
  // A chat input bar is on screen.
  bool hasComposer = false;
  // It may move between the private and the family audience from here.
  bool canSwitchAudience = false;
  bool isFamily = false;
  // The chat is shown over a focused note.
  bool canOpenNote = false;

  bool operator==(const MacChatMenuState&) const = default;

  // The flags for the main window's current view model states: a pure reading, no side effect.
  // Defined by the chat screen's library (app/chat/screen).
  static MacChatMenuState make(const FeedViewModel& feed, const chat::ChatViewModel& chat,
                               const ChatListViewModel& chatList);
};
BOOST_DESCRIBE_STRUCT(MacChatMenuState, (),
                      (hasChat, isPinned, canRegenerateTitle, canCopyConversation, hasComposer, canSwitchAudience,
                       isFamily, canOpenNote))

// What the menu bar's items are enabled from. All false by default.
struct MacMenuState {
  Q_GADGET
  QML_VALUE_TYPE(macMenuState)
  Q_PROPERTY(bool canGoBack MEMBER canGoBack)
  Q_PROPERTY(bool canStopReply MEMBER canStopReply)
  Q_PROPERTY(bool refreshesNotes MEMBER refreshesNotes)
  Q_PROPERTY(vorla::app::MacChatMenuState chat MEMBER chat)

 public:
  // The home feed can return towards its start.
  bool canGoBack = false;
  // A chat is shown and its reply can be stopped.
  bool canStopReply = false;
  // The notes feed itself is showing.
  bool refreshesNotes = false;
  MacChatMenuState chat;

  bool operator==(const MacMenuState&) const = default;
};
BOOST_DESCRIBE_STRUCT(MacMenuState, (), (canGoBack, canStopReply, refreshesNotes, chat))

}  // namespace vorla::app
