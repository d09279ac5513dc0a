/*
 * Works out which chats belong to a note and which notes belong to a chat, and steers the chat
 * flow by the answer. A link can come from three places: the note ids on the chat's row, the links
 * linkSent added in this run, and the conversations named in the note's sources. The lookups
 * accept any of the three. linkSent calls linkNotes_ first and then updates localLinks_, so the
 * new link counts even while the chat's row does not list the note.
 */
#include "shared/sharedviewmodel/notes/note_chats.hpp"

#include <algorithm>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/notes/ready_notes.hpp"

namespace vorla::sharedviewmodel {
namespace {

using flowcoordinator::NoteKey;

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool locallyLinked(const NoteLinks& local, const std::string& conversationId, const std::string& objectId) {
  const auto found = local.find(conversationId);
  return found != local.end() && found->second.contains(objectId);
}

// A source without a conversation id matches no chat.
bool sourceNames(const note::NoteRecord& note, const std::string& conversationId) {
  return std::any_of(note.payload.sources.begin(), note.payload.sources.end(),
                     [&](const note::NoteSource& source) { return source.conversationId == conversationId; });
}

// By the row's note ids, the local links or a source of the note naming the chat.
bool linked(const note::NoteRecord& note, const model::ChatListItem& chat, const NoteLinks& local) {
  return listed(chat.noteIds, note.objectId) || locallyLinked(local, chat.id, note.objectId) ||
         sourceNames(note, chat.id);
}

// The result points into `chats`, so it is valid only while that vector lives unchanged. Callers
// that read the repository copy the list into a local first. Null when no chat has the id.
const model::ChatListItem* firstChat(const std::vector<model::ChatListItem>& chats, const std::string& id) {
  const auto found = std::find_if(chats.begin(), chats.end(), [&](const model::ChatListItem& c) { return c.id == id; });
  return found == chats.end() ? nullptr : &*found;
}

}  // namespace

NoteChats::NoteChats(std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow,
                     std::shared_ptr<chat::IConversationRepo> conversations, std::shared_ptr<note::INoteRepo> notes,
                     LinkNotes linkNotes, OnFailure onFailure,
                     std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow)
    : chatFlow_(std::move(chatFlow)),
      conversations_(std::move(conversations)),
      notes_(std::move(notes)),
      linkNotes_(std::move(linkNotes)),
      onFailure_(std::move(onFailure)),
      notesFlow_(std::move(notesFlow)) {}

platform::Flow<std::optional<NoteKey>> NoteChats::barNoteToKeep() const {
  using Focus = std::pair<std::optional<NoteKey>, flowcoordinator::ChatFlowState>;
  auto focusAndFlow = platform::combine(chatFlow_->noteFocus().asFlow(), chatFlow_->state().asFlow(),
                                        [](const std::optional<NoteKey>& note, const flowcoordinator::ChatFlowState& s) {
                                          return Focus{note, s};
                                        });
  // Without a conversation repository no chat is known.
  auto chats = conversations_ ? conversations_->conversations().asFlow()
                              : platform::flowOf(std::vector<std::vector<model::ChatListItem>>{{}});
  auto kept = platform::combine(std::move(focusAndFlow), std::move(chats),
                                [](const Focus& focus, const std::vector<model::ChatListItem>& chats) {
                                  const auto& conversationId = focus.second.conversationId;
                                  const model::ChatListItem* shown =
                                      conversationId ? firstChat(chats, *conversationId) : nullptr;
                                  // The focus is held back only when the shown conversation is in
                                  // the list and is with an agent. A new chat without an id, or an
                                  // id the list does not have, keeps the focus.
                                  if (shown && shown->isAgentConversation()) return std::optional<NoteKey>();
                                  return focus.first;
                                });
  // The flow state and the chat list can change without changing the kept note; those repeats are
  // dropped here.
  return platform::distinct(std::move(kept));
}

std::optional<note::NoteRecord> NoteChats::note(const NoteKey& key) const {
  const note::NotesState state = notes_->state().value();
  const auto* ready = readyOf(state);
  if (!ready) return std::nullopt;
  const auto found = std::find_if(ready->notes.begin(), ready->notes.end(), [&](const note::NoteRecord& n) {
    // Both ids must match: an equal object id in another space is a different key.
    return n.spaceId == key.spaceId && n.objectId == key.objectId;
  });
  if (found == ready->notes.end()) return std::nullopt;
  // Returned as a copy, because the snapshot it was found in ends with this call.
  return *found;
}

std::vector<model::ChatListItem> NoteChats::continuableChatsAbout(const NoteKey& key, bool family) const {
  const std::optional<note::NoteRecord> found = note(key);
  std::set<std::string> sourceChats;
  // Only the sources need the loaded note. While the notes are not ready, chats can still match by
  // their row's note ids or the local links.
  if (found) {
    for (const note::NoteSource& source : found->payload.sources) {
      if (source.conversationId) sourceChats.insert(*source.conversationId);
    }
  }
  const NoteLinks local = localLinks_.value();
  std::vector<model::ChatListItem> chats;
  for (const model::ChatListItem& chat : conversations_->conversations().value()) {
    // `family` selects by audience: true keeps only shared chats, false only unshared ones. Chats
    // with an agent link are left out of both.
    if (chat.isShared != family || chat.agentLinkId) continue;
    if (listed(chat.noteIds, key.objectId) || locallyLinked(local, chat.id, key.objectId) ||
        sourceChats.contains(chat.id)) {
      chats.push_back(chat);
    }
  }
  // Newest first, which open() relies on when it takes the front. The sort is stable, so ties keep
  // the repository's order: activity times 5, 9, 9 give the second chat, the third, then the
  // first.
  std::stable_sort(chats.begin(), chats.end(), [](const model::ChatListItem& a, const model::ChatListItem& b) {
    return a.lastActivityAt > b.lastActivityAt;
  });
  return chats;
}

void NoteChats::open(const NoteKey& key, bool family, bool show) {
  const std::vector<model::ChatListItem> chats = continuableChatsAbout(key, family);
  if (chats.empty()) {
    chatFlow_->startNewChat(family, key, show);
  } else {
    chatFlow_->selectConversation(chats.front().id, std::nullopt, key, show);
  }
}

void NoteChats::startNew(const NoteKey& key, bool family) { chatFlow_->startNewChat(family, key, true); }

void NoteChats::openConversation(const std::string& conversationId, const std::optional<std::string>& messageId,
                                 const std::optional<NoteKey>& note) {
  chatFlow_->selectConversation(conversationId, messageId, note, true);
}

bool NoteChats::answer(const NoteKey& key, const std::string& partId, const std::string& text) {
  return chatFlow_->requestAnswerUnlessPending(
      std::make_shared<const flowcoordinator::ChatAnswerRequest>(flowcoordinator::ChatAnswerRequest{key, partId, text}));
}

void NoteChats::dismissNote() {
  const std::optional<NoteKey> focus = chatFlow_->noteFocus().value();
  if (notesFlow_ && focus) {
    const flowcoordinator::NotesFlowState notes = notesFlow_->currentState();
    // Goes back only when the notes flow is at the detail of this very note; otherwise the step
    // back would leave a screen that has nothing to do with the dismissed focus. The focus was
    // copied above, before clearNoteFocus drops it.
    if (notes.currentStep == flowcoordinator::NotesFlowStep::FOCUS && notes.note == focus) notesFlow_->back();
  }
  chatFlow_->clearNoteFocus();
}

void NoteChats::resetBar() {
  if (!chatFlow_->isFeedBar()) chatFlow_->startNewChat(false, std::nullopt, false);
}

std::vector<std::string> NoteChats::submitNoteIds(bool family, const NoteKey& key) const {
  // A personal chat carries the id without looking at the notes. A family chat carries it only
  // when the loaded state shows the note in the family space, so the id of a personal note stays
  // out of it, and so does any id while the notes are not ready.
  if (!family) return {key.objectId};
  const note::NotesState state = notes_->state().value();
  const auto* ready = readyOf(state);
  if (ready && ready->spaces.familySpaceId == key.spaceId) return {key.objectId};
  return {};
}

void NoteChats::linkSent(const std::string& conversationId, bool family, const NoteKey& key) {
  try {
    const note::NotesState state = notes_->state().value();
    const auto* ready = readyOf(state);
    if (!ready) return;
    const std::optional<std::string> spaceId =
        family ? ready->spaces.familySpaceId : std::optional<std::string>(ready->spaces.personalSpaceId);
    // The chat's audience decides the space, and the note must be in it. With personal space p and
    // family space f, a note in p links to a personal chat, but a family chat gives f and stops
    // here. A family chat without a family space stops here too.
    if (!spaceId || *spaceId != key.spaceId) return;
    // This check and the row check below spare a blocking call for a link that already exists.
    if (locallyLinked(localLinks_.value(), conversationId, key.objectId)) return;
    const std::vector<model::ChatListItem> chats = conversations_->conversations().value();
    const model::ChatListItem* row = firstChat(chats, conversationId);
    if (row && listed(row->noteIds, key.objectId)) return;
    // Runs before the local update: if it throws, localLinks_ stays as it was and a later linkSent
    // for the same pair tries again.
    linkNotes_(ready->spaces.accountId, *spaceId, conversationId, {key.objectId});
    // Works on its own copy of the map and only inserts into a set, so running it again on a newer
    // map gives the right result.
    localLinks_.update([&](NoteLinks links) {
      links[conversationId].insert(key.objectId);
      return links;
    });
  } catch (...) {
    // Must come first in the handler, or a cancellation would be reported as a failure to link.
    // Other exceptions end here, so the caller gets a normal return.
    platform::rethrowIfCancelled();
    if (onFailure_) onFailure_(std::current_exception());
  }
}

std::vector<NoteKey> NoteChats::privateNotesFrom(const std::string& conversationId) const {
  const note::NotesState state = notes_->state().value();
  const auto* ready = readyOf(state);
  if (!ready) return {};
  std::set<std::string> linkedIds;
  const std::vector<model::ChatListItem> chats = conversations_->conversations().value();
  if (const model::ChatListItem* row = firstChat(chats, conversationId)) {
    linkedIds.insert(row->noteIds.begin(), row->noteIds.end());
  }
  const NoteLinks local = localLinks_.value();
  if (const auto found = local.find(conversationId); found != local.end()) {
    linkedIds.insert(found->second.begin(), found->second.end());
  }
  std::vector<NoteKey> keys;
  for (const note::NoteRecord& note : ready->notes) {
    // Family notes and notes that are not held are skipped even when linked, so the result holds
    // personal notes only.
    if (note.spaceId != ready->spaces.personalSpaceId || note.payload.state != note::NoteState::HELD) continue;
    if (linkedIds.contains(note.objectId) || sourceNames(note, conversationId)) keys.push_back({note.spaceId, note.objectId});
  }
  return keys;
}

void NoteChats::confirmMove(const NoteKey& key, const std::set<std::string>& movedChats) {
  moves_.trySend(NoteMove{key, movedChats});
}

std::map<std::string, std::string> noteLabels(const platform::SharedVector<model::ChatListItem>& chats,
                                              const std::optional<note::NotesState>& state, const NoteLinks& local) {
  std::map<std::string, std::string> labels;
  const auto* ready = state ? readyOf(*state) : nullptr;
  if (!ready) return labels;
  // Filtered once before the chat loop. The pointers refer to notes in the caller's state and are
  // used only within this call.
  std::vector<const note::NoteRecord*> held;
  for (const note::NoteRecord& note : ready->notes) {
    if (note.payload.state == note::NoteState::HELD) held.push_back(&note);
  }
  if (held.empty()) return labels;
  for (const model::ChatListItem& chat : chats) {
    for (const note::NoteRecord* note : held) {
      // Without a family space no note counts as a family note, so shared chats get no label.
      const bool familyNote = ready->spaces.familySpaceId == note->spaceId;
      if (familyNote != chat.isShared || !linked(*note, chat, local)) continue;
      // The break makes the first linked note in the order of the notes win. emplace keeps an
      // existing entry, so a repeated chat id keeps its first label.
      labels.emplace(chat.id, note->payload.text);
      break;
    }
  }
  return labels;
}

}  // namespace vorla::sharedviewmodel
