/*
 * Copies one flag from each of two shared view models into QML properties. The constructor reads
 * the current values; setObserving then starts or cancels the two subscriptions, whose deliveries
 * write the flags and emit their signals. Those deliveries hold a plain pointer to the shell, so
 * alive_ must expire before the shell's members go.
 */
#include "app/sidebar/sidebar_shell.hpp"

#include <utility>

#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

namespace {

// A mirror of one flag of a shared state: assigned and notified only when it changes.
template <class State, class Read>
SharedStateObservation mirror(const platform::StateStream<State>& states, std::weak_ptr<bool> alive, Read read,
                              MacSidebarShell* shell, bool& flag, void (MacSidebarShell::*changed)()) {
  return sharedStateStream<State>(states, [alive = std::move(alive), read, shell, &flag, changed](const State& state) {
    // The alive check has to come first: `flag` refers to a member of the shell, and the short
    // circuit keeps it from being read once the shell is being destroyed.
    if (!alive.lock() || flag == read(state)) return;
    flag = read(state);
    Q_EMIT(shell->*changed)();
  });
}

}  // namespace

MacSidebarShell::MacSidebarShell(QObject* parent)
    : MacSidebarShell(di::Inject().notesSharedViewModel(), di::Inject().chatSharedViewModel(), parent) {}

// The flags are read through notes_ and chat_ because the parameters are already moved from. This
// relies on both pointers being declared before the flags, and neither may be null.
MacSidebarShell::MacSidebarShell(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes,
                                 std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat, QObject* parent)
    : ViewModel(parent),
      notes_(std::move(notes)),
      chat_(std::move(chat)),
      isChatShown_(notes_->uiState().value().isChatShown),
      threadsNeedAttention_(chat_->uiState().value().rest().threadsNeedAttention) {}

MacSidebarShell::~MacSidebarShell() {
  // Reset first, so a delivery arriving during the rest of the teardown returns without touching
  // the shell.
  alive_.reset();
  notesMirror_.cancel();
  chatMirror_.cancel();
  end();
}

void MacSidebarShell::setObserving(bool observing) {
  if (observing_ == observing) return;
  observing_ = observing;
  if (observing_) {
    notesMirror_ = observeNotes();
    chatMirror_ = observeChat();
  } else {
    notesMirror_.cancel();
    chatMirror_.cancel();
  }
  // Emitted last, so a handler finds the mirrors already started or cancelled.
  Q_EMIT observingChanged();
}

SharedStateObservation MacSidebarShell::observeNotes() {
  return mirror(
      notes_->uiState(), alive_, [](const sharedviewmodel::NotesUiState& s) { return s.isChatShown; }, this,
      isChatShown_, &MacSidebarShell::isChatShownChanged);
}

SharedStateObservation MacSidebarShell::observeChat() {
  return mirror(
      chat_->uiState(), alive_, [](const sharedviewmodel::ChatUiState& s) { return s.rest().threadsNeedAttention; },
      this, threadsNeedAttention_, &MacSidebarShell::threadsNeedAttentionChanged);
}

}  // namespace vorla::app
