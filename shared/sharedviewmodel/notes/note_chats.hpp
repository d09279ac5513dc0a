#pragma once
// Where notes and chats meet: the chats about a note, the note ids a message about a note
// carries, linking a sent chat to its note, the private notes that move with a chat, and the
// queue of confirmed note moves. The chat view model uses the operations declared here; the
// notes view model completes the object.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/note/note_repo.hpp"

namespace vorla::sharedviewmodel {

class NoteChats {
 public:
  using NoteKey = flowcoordinator::NoteKey;

  virtual ~NoteChats() = default;

  virtual std::shared_ptr<note::INoteRepo> notes() const = 0;
  // The keys of the private notes linked to the conversation, in the order of the notes.
  virtual std::vector<NoteKey> privateNotesFrom(const std::string& conversationId) const = 0;
  // The note ids a message sent about the note carries (none for a personal note in a family
  // chat).
  virtual std::vector<std::string> submitNoteIds(bool family, const NoteKey& key) const = 0;
  // Blocks; links the conversation to the note. Reports its own failures; passes cancellation.
  virtual void linkSent(const std::string& conversationId, bool family, const NoteKey& key) = 0;
  // Queues a confirmed move of the note with the chats that moved along.
  virtual void confirmMove(const NoteKey& key, const std::set<std::string>& movedChats) = 0;
  // The chats about the note that can continue in that audience, newest first.
  virtual std::vector<model::ChatListItem> continuableChatsAbout(const NoteKey& key, bool family) const = 0;
  // Drops the chat's note focus.
  virtual void dismissNote() = 0;
};

}  // namespace vorla::sharedviewmodel
