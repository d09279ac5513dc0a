#pragma once
// A notes view model over a test's chat flow, for tests of the screens that read both (its note
// chats follow the chat flow; the notes host is presented while `presented` holds; the notes
// are `notes`' when given, none otherwise).

#include <memory>

#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::sharedviewmodel::testing {

inline std::shared_ptr<NotesSharedViewModel> notesOverChatFlow(
    const std::shared_ptr<flowcoordinator::ChatFlowCoordinator>& chatFlow,
    const std::shared_ptr<flowcoordinator::NotesFlowCoordinator>& notesFlow,
    const platform::MutableStateStream<bool>& presented, std::shared_ptr<lumar::IAnalyticsService> analytics,
    std::shared_ptr<note::INoteRepo> notes = nullptr) {
  NotesSharedViewModel::Collaborators k;
  k.coordinator = notesFlow;
  k.noteChats = std::make_shared<NoteChats>(chatFlow, nullptr, std::move(notes), NoteChats::LinkNotes{},
                                            NoteChats::OnFailure{}, notesFlow);
  k.host.presented = presented.asStateStream().asFlow();
  k.analytics = std::move(analytics);
  k.scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  return std::make_shared<NotesSharedViewModel>(std::move(k));
}

}  // namespace vorla::sharedviewmodel::testing
