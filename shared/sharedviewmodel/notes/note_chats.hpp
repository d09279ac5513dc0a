#pragma once
// Where notes and chats meet: the chats about a note, the chat bar's note, answers to a note's
// questions, the note ids a message about a note carries, linking a sent chat to its note, the
// private notes that move with a chat, and the queue of confirmed note moves. One instance is
// shared by the notes, chat and chat list view models; it starts no task of its own.
//
// Every read takes one snapshot of each state it needs and never locks; the local links
// change only by compare-and-set of the whole map.

#include <boost/describe.hpp>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/shared_vector.hpp"
#include "platform/core/values.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/note/note_repo.hpp"

namespace vorla::sharedviewmodel {

// A confirmed move of a note to the family, with the chats that moved along.
struct NoteMove {
  flowcoordinator::NoteKey key;
  std::set<std::string> movedChats;

  bool operator==(const NoteMove&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteMove, (), (key, movedChats))

// Conversation id to the object ids of the notes linked to it in this run.
using NoteLinks = std::map<std::string, std::set<std::string>>;

class NoteChats {
 public:
  using NoteKey = flowcoordinator::NoteKey;
  // Blocks: records the notes in the conversation's metadata.
  using LinkNotes = std::function<void(const std::string& accountId, const std::string& spaceId,
                                       const std::string& conversationId, const std::set<std::string>& noteIds)>;
  using OnFailure = std::function<void(std::exception_ptr)>;

  // `notesFlow` may be null: dismissing a note then leaves the notes screens alone.
  NoteChats(std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow,
            std::shared_ptr<chat::IConversationRepo> conversations, std::shared_ptr<note::INoteRepo> notes,
            LinkNotes linkNotes, OnFailure onFailure, std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow);
  virtual ~NoteChats() = default;
  NoteChats(const NoteChats&) = delete;
  NoteChats& operator=(const NoteChats&) = delete;

  // The chat's note focus, none while the chat shows a conversation with a linked agent; no
  // value twice in a row. Computed only while collected.
  platform::Flow<std::optional<NoteKey>> barNoteToKeep() const;
  platform::StateStream<bool> chatShown() const { return chatFlow_->isShown(); }
  // Each confirmed move once, to one collector, in the order confirmed.
  platform::Flow<NoteMove> confirmedMoves() { return moves_.receiveAsFlow(); }
  // The links made in this run; entries are only ever added.
  platform::StateStream<NoteLinks> localLinks() const { return localLinks_.asStateStream(); }
  virtual std::shared_ptr<note::INoteRepo> notes() const { return notes_; }

  // The loaded note with that key; none while the notes are not ready.
  std::optional<note::NoteRecord> note(const NoteKey& key) const;
  // The chats about the note that can continue in that audience (no agent), newest first.
  virtual std::vector<model::ChatListItem> continuableChatsAbout(const NoteKey& key, bool family) const;
  // The newest continuable chat, or a new one, focused on the note; the shown flag takes `show`.
  void open(const NoteKey& key, bool family, bool show);
  // A new chat focused on the note, shown.
  void startNew(const NoteKey& key, bool family);
  // That conversation at that message, focused on the note, shown.
  void openConversation(const std::string& conversationId, const std::optional<std::string>& messageId,
                        const std::optional<NoteKey>& note);
  // Asks the chat to answer a question part of the note; false while another answer waits.
  bool answer(const NoteKey& key, const std::string& partId, const std::string& text);
  // Drops the chat's note focus; the notes screens leave that note's detail.
  virtual void dismissNote();
  void hideChat() { chatFlow_->hide(); }
  // A fresh personal new chat, not shown, unless the chat bar is one already.
  void resetBar();
  // The note ids a message sent about the note carries (none for a personal note in a family
  // chat).
  virtual std::vector<std::string> submitNoteIds(bool family, const NoteKey& key) const;
  // Blocks; links the conversation to the note when it is of the note's audience. Reports its
  // own failures; passes cancellation.
  virtual void linkSent(const std::string& conversationId, bool family, const NoteKey& key);
  // The keys of the held private notes linked to the conversation, in the order of the notes.
  virtual std::vector<NoteKey> privateNotesFrom(const std::string& conversationId) const;
  // Queues a confirmed move of the note with the chats that moved along; never waits.
  virtual void confirmMove(const NoteKey& key, const std::set<std::string>& movedChats);

 private:
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow_;
  std::shared_ptr<chat::IConversationRepo> conversations_;
  std::shared_ptr<note::INoteRepo> notes_;
  LinkNotes linkNotes_;
  OnFailure onFailure_;
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow_;
  platform::MutableStateStream<NoteLinks> localLinks_{NoteLinks{}};
  platform::Channel<NoteMove> moves_{platform::kUnlimited};
};

// Conversation id to the text of the first held note of the chat's audience linked to it;
// empty while the notes are not ready.
std::map<std::string, std::string> noteLabels(const platform::SharedVector<model::ChatListItem>& chats,
                                              const std::optional<note::NotesState>& state, const NoteLinks& local);

}  // namespace vorla::sharedviewmodel
