#pragma once
// The shared view model of the home and notes screens. So far it holds the part the sidebar and
// the chat read: it starts the notes flow while the root navigation presents the notes screens
// and dismisses it when it stops, its state follows the notes flow's step and whether the chat
// is shown, and showFeed and closeChat change them. The feed, the notes, the waiting items and
// the opened note's detail join the same class and collaborators record.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::sharedviewmodel {

// How the root navigation shows the notes screens; the container builds it from the root
// coordinator.
struct NotesHost {
  // The root flow is in one of the steps in which the notes screens exist.
  platform::Flow<bool> presented;
  // The root flow is at its main step, where the home screen is the front screen.
  platform::Flow<bool> inFront;
  // The root flow can take a push open (fewer steps than `presented`).
  platform::Flow<bool> ready;
  // Brings the root flow to its main step.
  std::function<void()> present;
};

class NotesSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "notes";

  // What the view model is built from, in its order.
  struct Collaborators {
    std::shared_ptr<flowcoordinator::NotesFlowCoordinator> coordinator;
    // Its chat flow's shown flag is the chat's.
    std::shared_ptr<NoteChats> noteChats;
    NotesHost host;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    // Every task runs in a child of it.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
  };

  // Starts following at once and never waits.
  explicit NotesSharedViewModel(Collaborators collaborators);
  // Cancels and joins the view model's tasks.
  ~NotesSharedViewModel() override;

  // Always has a value: the initial state (IDLE, loading) until the sources say more.
  platform::StateStream<NotesUiState> uiState() const { return state_.asStateStream(); }

  // The feed without a note, the chat hidden, and the root flow asked for its main step.
  void showFeed();
  // Hides the chat; its own state stays as it was.
  void closeChat();

 private:
  Collaborators k_;
  platform::MutableStateStream<NotesUiState> state_{NotesUiState{}};
  // Declared last: closed and joined first, while the followers can still use the members.
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
