#pragma once
// What the home and notes screens show: the whole screen state, the opened note and the chats
// shown with it. Immutable values the notes view model replaces whole on every change.

#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/sharedviewmodel/notes/home_day_clock.hpp"
#include "shared/sharedviewmodel/notes/home_layout.hpp"
#include "shared/sharedviewmodel/notes/note_body.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"
#include "shared/sharedviewmodel/notes/proposal_cards.hpp"

namespace vorla::sharedviewmodel {

// One chat shown with a note.
struct NoteConversation {
  std::string conversationId;
  // The chat's name as the chat list shows it.
  std::string title;
  bool isFamily = false;
  // For a chat with a linked outside agent, the icon to show for it.
  std::optional<std::string> agentIcon;

  bool operator==(const NoteConversation&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteConversation, (), (conversationId, title, isFamily, agentIcon))

// The opened note.
struct NoteDetail {
  NoteRow note;
  // Always read at full size.
  NoteBodyModel body;
  // The assistant suggests moving the note to the family, and it can move.
  bool offersMoveToFamily = false;
  // A personal, not suggested note of an account with a family space.
  bool canMoveToFamily = false;
  // The chats the note was made from, each once.
  std::vector<NoteConversation> sources;
  // The other chats linked to the note.
  std::vector<NoteConversation> conversations;
  // The personal, non-agent chats among both that move to the family with the note.
  std::vector<NoteConversation> movableChats;
  // Let go, shown from the archive.
  bool isArchived = false;
  // The note's calendar event was cancelled: the screen offers to archive the note.
  bool offersArchiveForCancelledEvent = false;

  bool operator==(const NoteDetail&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteDetail, (),
                      (note, body, offersMoveToFamily, canMoveToFamily, sources, conversations, movableChats,
                       isArchived, offersArchiveForCancelledEvent))

// The whole state of the home and notes screens. A default-constructed state is the view
// model's state before any input has arrived.
struct NotesUiState {
  flowcoordinator::NotesFlowStep step = flowcoordinator::NotesFlowStep::IDLE;
  // The notes are loading or not ready.
  bool isLoading = true;
  // The notes cannot be loaded for this account.
  bool isUnavailable = false;
  std::vector<FeedSection> sections;
  // Every row of the feed's sections, in section order, without the suggested rows.
  std::vector<NoteRow> notes;
  // Notes let go.
  std::vector<NoteRow> archived;
  // Suggested notes not declined, then held family notes with a suggested change.
  std::vector<NoteRow> waiting;
  // Chats awaiting the user's review.
  std::vector<model::ChatListItem> waitingChats;
  std::vector<ProposalCard> proposals;
  // A failed decision on a proposal that still waits.
  std::optional<ProposalDecisionError> proposalError;
  // A change to a note failed to save; stays until dismissed.
  bool noteUpdateFailed = false;
  // The waiting sheet should open now.
  bool opensWaiting = false;
  // The focused note, when it is among the loaded notes.
  std::optional<NoteDetail> detail;
  // A note is opened but not found although the notes are loaded (or unavailable).
  bool detailMissing = false;
  bool hasFamily = false;
  std::vector<std::string> familyMemberNames;
  // Seen keys of notes being written and ids of items being decided.
  std::set<std::string> workingNoteIds;
  // The chat is shown over the home screen.
  bool isChatShown = false;
  // None only in the initial state.
  std::optional<HomeGreeting> greeting;
  bool hasMailOrCalendar = false;

  // Something waits for the user: a waiting note, a chat to review or a proposal.
  bool hasWaitingContent() const { return !waiting.empty() || !waitingChats.empty() || !proposals.empty(); }
  // Neither the feed nor the archive holds a note.
  bool holdsNothingYet() const { return sections.empty() && archived.empty(); }
  // The waiting notes, the chats to review and the proposals that await a decision.
  std::size_t waitingCount() const;

  bool operator==(const NotesUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(NotesUiState, (),
                      (step, isLoading, isUnavailable, sections, notes, archived, waiting, waitingChats, proposals,
                       proposalError, noteUpdateFailed, opensWaiting, detail, detailMissing, hasFamily,
                       familyMemberNames, workingNoteIds, isChatShown, greeting, hasMailOrCalendar))

// The chat as shown with a note. `agentHosts` maps an agent link id to its host: no link, no
// icon; a link gets the icon of its host (the generic one for a host not in the map).
NoteConversation noteConversation(const model::ChatListItem& chat,
                                  const std::map<std::string, std::string>& agentHosts);

}  // namespace vorla::sharedviewmodel
