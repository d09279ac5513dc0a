#pragma once
// The chat screen's view model: the one object that every part of the chat screen shares (the
// main window's chat, the home feed's chat card, the quick chat, the composer, the sidebar's chat
// menu, the menu model and the window presenter all hold the same instance). It wraps the shared
// chat view model, mirrors its ChatUiState on the main thread, keeps what several windows share
// about the chat input (its focus, a pending focus request, how many composer bars are on
// screen) and offers the operations that take more than one forwarded call. Every other action
// goes straight to the shared view model through `sharedViewModel`.
//
// Fields, in order: uiState (the shared view model's current state at creation, then each state
// an observation applies, replaced whole), isInputFocused (false), macShownInputBars (0),
// pendingFocus (false), sharedViewModel (constant). Each property notifies only when its value
// really changes; stateApplied follows every applied state, changed or not, for C++ listeners.
// A change of the composer's draft alone (inputText, inputCursor, draftMentions,
// selectedCapabilities, mentionSuggestions: what a keystroke changes) notifies draftChanged
// instead of uiStateChanged, so that a key re-reads nothing of the rest of the state in QML; the
// composer bar follows the draft as a StateFollower, called where stateApplied is emitted.
//
// Observation: observe() starts one run over the shared state stream (through the bridge: the
// current state first, then every state in order, nothing dropped or merged). Each state is
// applied whole on the main thread: a switch to another conversation (the state has an id, is
// not a new chat, and the id differs from the mirrored one, also when that has none, but for a
// mirrored new chat without one: its first message made it this conversation) clears
// pendingFocus and isInputFocused; otherwise a state loading its initial history clears
// isInputFocused; then the state is assigned, also when equal. The flags change before
// uiState, so a listener of a flag's signal still reads the previous uiState. Runs are
// independent: two at once (the window presenter's, the root view's while it is on screen)
// each apply every state they receive. A run ends when its observation is dropped or cancelled
// or when the shared stream ends; the last state stays.
//
// Deleting reaches the home feed through hooks its owner installs (setHomeFeed): the chat sits
// below the home feed's view model and does not know it. Main thread, except the loaders.
//
// QML (import Vorla.Chat): the view model is handed to the views as a property.
//   viewModel.uiState.isResponding; viewModel.isInputFocused = true; viewModel.pendingFocus
//   viewModel.macShownInputBars += 1; const id = viewModel.send(); if (viewModel.hasStop) viewModel.stop()
//   viewModel.attachFiles(drop.urls); viewModel.dropFilesOnHome(drop.urls)
//   viewModel.deleteConversation(); viewModel.copyConversation()
//   viewModel.sharedViewModel.loadMore()
//   ChatObservation { viewModel: root.viewModel; active: root.visible }

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"
#include "app/chat/chat_shared_actions.hpp"
#include "app/chat/chat_ui_state_value.hpp"
#include "platform/async/job.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {
class ChatSharedViewModel;
}

namespace vorla::app::chat {

// What deleting the open conversation asks of the home feed before the deletion, in this order:
// hide the home feed's chat sheet (its isChatSheetShown to false), then close the chat of the
// shared notes view model the home feed wraps. Installed by whoever makes the one chat view
// model (the window presenter); either may be empty, and then that step does nothing.
struct ChatHomeFeedHooks {
  std::function<void()> hideChatSheet;
  std::function<void()> closeNotesChat;
};

class ChatViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made once by the window presenter")
  Q_PROPERTY(vorla::app::chat::ChatUiStateValue uiState READ uiStateValue NOTIFY uiStateChanged)
  Q_PROPERTY(bool isInputFocused READ isInputFocused WRITE setInputFocused NOTIFY isInputFocusedChanged)
  Q_PROPERTY(int macShownInputBars READ macShownInputBars WRITE setMacShownInputBars NOTIFY macShownInputBarsChanged)
  Q_PROPERTY(bool pendingFocus READ pendingFocus WRITE setPendingFocus NOTIFY pendingFocusChanged)
  Q_PROPERTY(vorla::app::chat::ChatSharedActions* sharedViewModel READ sharedActions CONSTANT)
  // Whether onStop is present (not while the reply belongs to another member).
  Q_PROPERTY(bool hasStop READ hasStop NOTIFY hasStopChanged)

 public:
  using Bytes = platform::Bytes;

  // Over the process's shared chat view model (Inject().chatSharedViewModel()).
  explicit ChatViewModel(QObject* parent = nullptr);
  // Over `shared`, which must not be null.
  explicit ChatViewModel(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> shared, QObject* parent = nullptr);
  ~ChatViewModel() override;

  const sharedviewmodel::ChatUiState& uiState() const { return *uiState_; }
  // The same state, shared: a reader may keep it without copying it (it is replaced, never changed).
  std::shared_ptr<const sharedviewmodel::ChatUiState> sharedUiState() const { return uiState_; }
  // The current state object, shared: it stays as it is for as long as the value is held.
  ChatUiStateValue uiStateValue() const { return ChatUiStateValue(uiState_); }
  // What the last applied state changed of the one before it: any of the draft's fields, those
  // of them a composer shows, and the rest (a listener of stateApplied that showed the state
  // before need compare none of them again). All true stands for a state not known to follow
  // the one shown.
  struct Changes {
    bool draft = true;
    bool text = true;         // inputText
    bool cursor = true;       // inputCursor
    bool mentions = true;     // draftMentions
    bool suggestions = true;  // mentionSuggestions
    bool rest = true;
    // Where inputText grew by ASCII characters only, the text before ending in one (or empty):
    // the new text's prefix up to there is the text before; npos for any other change.
    std::size_t textAppendedAt = std::string::npos;
  };
  Changes lastChanges() const { return lastChanges_; }
  // A C++ follower of every applied state: called where stateApplied is emitted, before the
  // signal's connections, in the order the followers were added, with what the state changed.
  // A composer follows each keystroke this way rather than through a signal's dispatch. Main
  // thread; a follower is removed before it goes (also from within a call: it is then not called
  // again), and one added during a call is first called at the next state.
  class StateFollower {
   public:
    virtual void followState(const Changes& changes) = 0;

   protected:
    ~StateFollower() = default;
  };
  void addStateFollower(StateFollower* follower);
  void removeStateFollower(StateFollower* follower);
  bool isInputFocused() const { return isInputFocused_; }
  void setInputFocused(bool focused);
  // Asks the composers that follow the flag to take the keyboard, also when the flag is up
  // already: it goes down and at once up again, so each of them sees it rise. Nothing runs
  // between the two, so no composer gives the keyboard away meanwhile (a key typed then is kept).
  void refocusInput();
  int macShownInputBars() const { return macShownInputBars_; }
  void setMacShownInputBars(int count);
  bool pendingFocus() const { return pendingFocus_; }
  void setPendingFocus(bool pending);
  // A new chat was asked for: until a state of a new chat other than the one shown comes in,
  // the composer still shows the chat that was on screen.
  void awaitNewChat() { isAwaitingNewChat_ = true; }
  // The wait for it ended without it (nothing holds keys for it any more).
  void stopAwaitingNewChat() { isAwaitingNewChat_ = false; }
  bool isAwaitingNewChat() const { return isAwaitingNewChat_; }
  // Null only for a view model a test made without one.
  const std::shared_ptr<sharedviewmodel::ChatSharedViewModel>& sharedViewModel() const { return shared_; }
  ChatSharedActions* sharedActions() { return &actions_; }

  // One run of the observation loop (see above); it ends when the returned observation is
  // dropped or cancelled, or when the shared stream ends.
  [[nodiscard]] SharedStateObservation observe();

  // Sends the composer's draft (the shared view model's sendMessage) and returns the id of the
  // user's message the send added: the newest own message of the shared view model's current
  // state after the call whose id was not among that state's messages before it; none when
  // there is no such message.
  std::optional<std::string> sendDraft();
  // sendDraft for QML: the id, or null.
  Q_INVOKABLE QVariant send();
  // Return while the chat's reply is being made: the shared view model's refuseWhileReplying.
  Q_INVOKABLE void refuseWhileReplying();

  // The stop action: absent while uiState's isReplyToOtherMember; otherwise stopGeneration on
  // the shared view model while this view model still exists (it is held weakly). Made on each
  // read; main thread.
  std::function<void()> onStop() const;
  bool hasStop() const { return !uiState().rest().isReplyToOtherMember; }
  // Runs onStop when it is present.
  Q_INVOKABLE void stop();
  // Escape in a card over this chat (the home's chat card, the quick chat's panel): while the
  // chat's reply is being made and is its to stop, Escape stops it, as in the composer, and the
  // card stays; answers whether it did (false: Escape closes the card).
  Q_INVOKABLE bool stopReplyOnEscape();

  // Reads the files into pending attachments of the chat (PendingAttachmentBuilder's
  // readAttachments, counting the shared state's pending attachments now against the limit, each
  // added with addAttachment on the shared view model) in a task of this view model; the job
  // ends when the reader has finished. Local files only: other URLs are left out. `then`, when
  // given, runs on the main thread after the last attachment was added.
  std::shared_ptr<platform::Job> attachFilePaths(std::vector<std::filesystem::path> paths,
                                                 std::function<void()> then = {});
  Q_INVOKABLE void attachFiles(const QList<QUrl>& urls);

  // Files dropped on the home feed. While a new chat may still choose its scope and no note is
  // focused (this view model's uiState), they join the composer (attachFilePaths), which then
  // takes the input focus. Otherwise they are read afresh (none pending counted) and, when at
  // least one could be read, start a new chat holding them in reading order; the reader shows
  // why a file could not be read, and with none read no chat starts. The job ends when the
  // reader has finished; what it hands on follows on the main thread.
  std::shared_ptr<platform::Job> dropFilePathsOnHome(std::vector<std::filesystem::path> paths);
  // Local files only: other URLs are left out.
  Q_INVOKABLE void dropFilesOnHome(const QList<QUrl>& urls);

  // The stored bytes of a message attachment; none when the load fails or gives no bytes;
  // a cancellation of the caller is rethrown. Blocking: call them off the main thread.
  std::optional<Bytes> loadAttachmentImage(const std::string& attachmentId, bool thumbnail) const;
  std::optional<Bytes> loadAttachmentDocument(const std::string& attachmentId) const;

  // Hides the home feed's chat sheet, closes the notes' chat (the hooks), then asks the shared
  // view model to delete the open conversation.
  Q_INVOKABLE void deleteConversation();
  void setHomeFeed(ChatHomeFeedHooks hooks);

  // Puts the conversation's transcript (the empty text when there is none) on the clipboard,
  // cleared first, and shows the toast "Copied" with "check_circle" (copyMessageText).
  Q_INVOKABLE void copyConversation();

 Q_SIGNALS:
  void uiStateChanged();
  // The conversation shown is being deleted (its close comes first, then its delete).
  void conversationDeleting(const QString& conversationId);
  // The draft's fields changed (after uiStateChanged when the rest changed too).
  void draftChanged();
  void isInputFocusedChanged();
  void macShownInputBarsChanged();
  void pendingFocusChanged();
  // The new chat awaited came in (isAwaitingNewChat went false).
  void newChatShown();
  void hasStopChanged();
  // After every applied state, equal to the previous one or not.
  void stateApplied();

 protected:
  // Over `shared` (may be null: then every action does nothing) and the states of `states`,
  // which stand for the shared view model's uiState: a test hands in states of its own.
  ChatViewModel(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> shared,
                platform::StateStream<sharedviewmodel::ChatUiState> states, QObject* parent);
  // Applies one state as an observation does: the focus rules, then the assignment.
  void apply(const sharedviewmodel::ChatUiState& state);

 private:
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> shared_;
  platform::StateStream<sharedviewmodel::ChatUiState> states_;
  // Never null. Only this object holds it unless a reader keeps a ChatUiStateValue: then the
  // next state is a new object, else it is copied into this one.
  std::shared_ptr<sharedviewmodel::ChatUiState> uiState_;
  Changes lastChanges_;
  // Null where a follower was removed during a call, erased once the calls are done.
  std::vector<StateFollower*> followers_;
  int following_ = 0;
  // While followers are called: the flag the destructor sets.
  bool* deleted_ = nullptr;
  bool isInputFocused_ = false;
  int macShownInputBars_ = 0;
  bool pendingFocus_ = false;
  bool isAwaitingNewChat_ = false;
  ChatSharedActions actions_;
  ChatHomeFeedHooks homeFeed_;
  // Ended in the destructor, before the members the deliveries touch.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A view's run of the chat view model's observation while it is shown: active (the default) with
// a view model, it observes; inactive, without a view model, or destroyed, it does not.
class ChatObservation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::ChatViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  using QObject::QObject;
  ~ChatObservation() override;

  ChatViewModel* viewModel() const { return viewModel_; }
  void setViewModel(ChatViewModel* viewModel);
  bool active() const { return active_; }
  void setActive(bool active);
  bool isObserving() const { return observation_.isActive(); }

 Q_SIGNALS:
  void viewModelChanged();
  void activeChanged();

 private:
  void restart();

  QPointer<ChatViewModel> viewModel_;
  bool active_ = true;
  SharedStateObservation observation_;
};

}  // namespace vorla::app::chat
