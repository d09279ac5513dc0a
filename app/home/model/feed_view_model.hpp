#pragma once
// The home screen's view model: the notes feed, the note focus screen pushed over it and the
// chat card that rises over both. It wraps the shared notes view model (`shared`), mirrors its
// state (`uiState`) on the main thread, forwards the home screens' actions to it, and owns what
// only the user interface knows: the home stack's path, whether the chat card is meant to be up,
// how many chat cards and pushed screens are on screen, the action waiting for the card to
// leave, the note the focus screen zooms from, and a repair of the navigation stack.
//
// One instance lives for the application, in the root view model; the window presenter runs
// its observation. Main thread only.
//
// Navigation. The notes flow's step drives `path`: focus gives ["focus"], feed and idle the
// empty path. Only this object changes `path` (the observation on a step change, and pop); what
// the navigation stack proposes is never stored (proposeStackPath). Popping to the empty path
// moves the notes flow back.
//
// The chat card. closeChatCard keeps its action while a card is on screen and the card is meant
// to be up, lowers isChatSheetShown, and the home screen runs the action once its last card has
// gone (takeAfterChatCard, then setChatCardGone(true)); otherwise the action runs at once. With
// no action the default closes the notes' chat. A change of the notes state's isChatShown
// releases a waiting action without running it and clears isChatCardGone.
//
// The stack check. When a pushed screen disappears while `path` is not empty, one check is
// scheduled on a later main turn (at most one pending; it does nothing once this object is
// gone): a destination of `path` with no screen on screen bumps stackIdentity, and the home
// screen builds a fresh stack from `path`.
//
// QML: viewModel.step ("idle", "feed", "focus"), viewModel.path (["focus"] or []),
//   viewModel.isFeedInFront, viewModel.zoomNoteId ("" for none), viewModel.isChatSheetShown = false,
//   viewModel.goHome(), viewModel.closeChatCard(), viewModel.popToRoot(),
//   viewModel.proposeStackPath(stack.path), viewModel.screenAppeared("focus")

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::sharedviewmodel {
class NotesSharedViewModel;
}

namespace vorla::flowcoordinator {
class RootCoordinator;
}

namespace vorla::app {

// The screens that can be pushed on the home stack.
enum class HomeDestination {
  focus,  // the note focus screen
};

// "focus"; none for any other text.
std::optional<HomeDestination> homeDestinationNamed(const QString& name);
QString homeDestinationName(HomeDestination destination);

class FeedViewModel : public ViewModel {
  Q_OBJECT
  Q_PROPERTY(QString step READ stepName NOTIFY uiStateChanged)
  Q_PROPERTY(bool isChatShown READ isChatShown NOTIFY uiStateChanged)
  Q_PROPERTY(bool noteUpdateFailed READ noteUpdateFailed NOTIFY uiStateChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY uiStateChanged)
  Q_PROPERTY(QStringList path READ pathNames NOTIFY pathChanged)
  Q_PROPERTY(int stackIdentity READ stackIdentity NOTIFY stackIdentityChanged)
  Q_PROPERTY(bool isChatSheetShown READ isChatSheetShown WRITE setChatSheetShown NOTIFY isChatSheetShownChanged)
  Q_PROPERTY(bool isChatInPanel READ isChatInPanel WRITE setChatInPanel NOTIFY isChatInPanelChanged)
  Q_PROPERTY(bool isChatCardGone READ isChatCardGone NOTIFY isChatCardGoneChanged)
  Q_PROPERTY(QString zoomNoteId READ zoomNoteIdText NOTIFY zoomNoteIdChanged)
  Q_PROPERTY(bool isShowingFeed READ isShowingFeed NOTIFY derivedChanged)
  Q_PROPERTY(bool isChatCardUp READ isChatCardUp NOTIFY derivedChanged)
  Q_PROPERTY(bool isFeedInFront READ isFeedInFront NOTIFY derivedChanged)
  Q_PROPERTY(bool isShowingFocus READ isShowingFocus NOTIFY derivedChanged)
  Q_PROPERTY(bool canGoHome READ canGoHome NOTIFY derivedChanged)

 public:
  using Path = std::vector<HomeDestination>;

  // Over the process's notes view model and root coordinator; starts the home restoration over
  // the process's shared objects.
  explicit FeedViewModel(QObject* parent = nullptr);
  // Over `shared` (never null) alone: no root coordinator, no restoration started.
  explicit FeedViewModel(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared, QObject* parent = nullptr);
  // Over `shared` (never null) and `rootCoordinator` (may be null: openConnectors does nothing);
  // starts the home restoration over what `restoration` gives when one is given.
  FeedViewModel(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared,
                std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator,
                std::optional<desktop::MacHomeRestoration::Resolve> restoration, QObject* parent = nullptr);
  ~FeedViewModel() override;

  // The observation: every state of the notes view model's stream, applied in order on the main
  // thread (the current one first), none dropped. Runs until dropped or the stream ends; the
  // last state stays.
  [[nodiscard]] SharedStateObservation observe();
  // One state, applied as the observation applies each (tests hand in states of their own).
  void applyState(const sharedviewmodel::NotesUiState& next) { apply(next); }

  const sharedviewmodel::NotesUiState& uiState() const { return uiState_; }
  const Path& path() const { return path_; }
  int stackIdentity() const { return stackIdentity_; }
  bool isChatSheetShown() const { return isChatSheetShown_; }
  // Each setter notifies only a change.
  void setChatSheetShown(bool shown);
  bool isChatInPanel() const { return isChatInPanel_; }
  void setChatInPanel(bool inPanel);
  bool isChatCardGone() const { return isChatCardGone_; }
  void setChatCardGone(bool gone);
  const std::optional<std::string>& zoomNoteId() const { return zoomNoteId_; }
  const std::optional<std::string>& openingNoteId() const { return openingNoteId_; }

  // Chat cards on screen: the home screen adds one as a card comes on screen and takes one away
  // as it leaves. Never below 0.
  int chatCardsOnScreen() const { return chatCardsOnScreen_; }
  void setChatCardsOnScreen(int count);

  // The action waiting for the chat card to leave.
  bool hasAfterChatCard() const { return static_cast<bool>(afterChatCard_); }
  // Takes the action out, leaving none; empty when none waits.
  std::function<void()> takeAfterChatCard();
  // Releases the waiting action without running it.
  void dropAfterChatCard();

  // Derived, computed on every read.
  // The feed step with no chat shown.
  bool isShowingFeed() const;
  // The chat is shown and its card has not gone.
  bool isChatCardUp() const;
  // The feed step, no card up and the chat not in the quick-chat panel.
  bool isFeedInFront() const;
  // The focus step, no card up and the chat not in the quick-chat panel.
  bool isShowingFocus() const;
  // goHome would do something.
  bool canGoHome() const;

  // Navigation.
  // Runs `then` (the notes' closeChat when empty) once no chat card is on screen. While a card
  // is on its way out with an action waiting, a given action replaces the waiting one and an
  // empty one keeps it.
  void closeChatCard(std::function<void()> then);
  // closeChatCard with the default action.
  Q_INVOKABLE void closeChatCard();
  // Closes the chat card when it is meant to be up; else pops to the empty path when the path
  // is not empty; else nothing.
  Q_INVOKABLE void goHome();
  // Nothing unless `to` is shorter than `path`; then `path` becomes `to`, and the notes flow
  // goes back when `to` is empty.
  void pop(const Path& to);
  Q_INVOKABLE void popToRoot();
  // The stack's path binding, written: a shorter proposal only re-announces `path` (pathChanged),
  // so the stack reads it again; any other goes to pop, which keeps `path`.
  void proposeStackPath(const Path& proposed);
  // From QML: entries other than "focus" are ignored.
  Q_INVOKABLE void proposeStackPath(const QStringList& proposed);
  void screenAppeared(HomeDestination destination);
  void screenDisappeared(HomeDestination destination);
  Q_INVOKABLE void screenAppeared(const QString& destination);
  Q_INVOKABLE void screenDisappeared(const QString& destination);

  // Actions: one call on the notes view model (openConnectors: on the root coordinator) each;
  // the outcome shows later in uiState.
  // Remembers the note as the one opening, then opens it.
  void openNote(const sharedviewmodel::NoteRow& note);
  void togglePin(const sharedviewmodel::NoteRow& note);
  void restore(const sharedviewmodel::NoteRow& note);
  // A suggested note is tracked (taken), else its suggested change is applied.
  void acceptSuggestion(const sharedviewmodel::NoteRow& note);
  // A suggested note is refused, else its suggested change is dismissed.
  void declineSuggestion(const sharedviewmodel::NoteRow& note);
  void approveProposal(const sharedviewmodel::ProposalCard& card);
  void dismissProposal(const sharedviewmodel::ProposalCard& card);
  void dismissProposalError();
  Q_INVOKABLE void dismissNoteUpdateFailure();
  Q_INVOKABLE void openConnectors();
  // The feed without a note, the chat hidden, the main screen asked for.
  Q_INVOKABLE void showFeed();

  const std::shared_ptr<sharedviewmodel::NotesSharedViewModel>& shared() const { return shared_; }
  const std::shared_ptr<flowcoordinator::RootCoordinator>& rootCoordinator() const { return rootCoordinator_; }

  // QML forms.
  QString stepName() const;
  bool isChatShown() const { return uiState_.isChatShown; }
  bool noteUpdateFailed() const { return uiState_.noteUpdateFailed; }
  bool isLoading() const { return uiState_.isLoading; }
  QStringList pathNames() const;
  QString zoomNoteIdText() const;

 Q_SIGNALS:
  void uiStateChanged();
  void pathChanged();
  void stackIdentityChanged();
  void isChatSheetShownChanged();
  void isChatInPanelChanged();
  void isChatCardGoneChanged();
  void zoomNoteIdChanged();
  // One of the derived values changed.
  void derivedChanged();

 private:
  struct Derived {
    bool isShowingFeed = false;
    bool isChatCardUp = false;
    bool isFeedInFront = false;
    bool isShowingFocus = false;
    bool canGoHome = false;
    bool operator==(const Derived&) const = default;
  };
  Derived derived() const;
  // Announces derivedChanged when a derived value differs from the last announced ones.
  void refreshDerived();

  // One state of the observation.
  void apply(const sharedviewmodel::NotesUiState& next);
  void setPath(Path path);
  void setZoomNoteId(std::optional<std::string> id);
  void scheduleStackCheck();
  void checkStack();

  sharedviewmodel::NotesUiState uiState_;
  Path path_;
  bool isChatSheetShown_ = false;
  int stackIdentity_ = 0;
  std::map<HomeDestination, int> screensOnScreen_;
  bool pendingStackCheck_ = false;
  int chatCardsOnScreen_ = 0;
  bool isChatInPanel_ = false;
  bool isChatCardGone_ = false;
  std::function<void()> afterChatCard_;
  std::optional<std::string> zoomNoteId_;
  std::optional<std::string> openingNoteId_;
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared_;
  std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator_;
  Derived announced_;
  bool holdDerived_ = false;
};

}  // namespace vorla::app
