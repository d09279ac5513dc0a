#pragma once
// What the screen-reader announcements follow on their own (MacAnnouncements::start runs
// start() here): each toast of the toast manager (its message; with an action, how to run it
// with Command-Z, and Ctrl+Z, which the key hub reports as Command-Z, then runs it), the reply
// in the chat on screen ("Vorla is replying" once the reply's first row has come, never for a
// send still on its way nor once a send was refused because the reply runs, whose alert says so;
// then the reply's own words, or "Stopped" for a stopped reply or a
// message the person stopped on its way, each after a 0.8 s settle so
// that quick flips give one announcement) and the count of items waiting for
// the user's okay when it grows with the feed in front. Everything is spoken through
// MacAnnouncements::announce. Main thread only; the settle waits on the context's clock.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_state_stream.hpp"
#include "platform/qt/main_task.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::app {

class MacWindowPresenter;


class MacAnnouncementFollowers : public QObject {
  Q_OBJECT

 public:
  // What the waiting count needs of the window presenter.
  struct Front {
    bool isAppReady = false;
    bool isMainWindowKey = false;
  };

  // Over the process's toast manager, main loop, clock and window presenter.
  static MacAnnouncementFollowers& shared();

  // `toasts` outlives this.
  MacAnnouncementFollowers(model::ToastManager& toasts, platform::MainTaskContext context, QObject* parent = nullptr);
  ~MacAnnouncementFollowers() override;

  // Follows the toast state and the presenter's chat and feed view models (as the presenter
  // makes them). A second call does nothing.
  void start(MacWindowPresenter& presenter);
  // The current chat state (read when a settle fires) and the presenter's flags.
  void setChatStateReader(std::function<sharedviewmodel::ChatUiState()> reader) { chatState_ = std::move(reader); }
  void setFrontReader(std::function<Front()> reader) { front_ = std::move(reader); }

  void toastChanged(const model::ToastNotice& notice);
  void setActionToast(const model::ToastNotice& notice);
  // Command-Z alone (Caps Lock, the numeric pad and Function aside), "z", the action toast
  // still current, and no focused text control of `window` with something to undo: runs the
  // toast's action, disarms and answers true.
  bool handleUndoKey(std::uint32_t flags, const QString& charactersIgnoringModifiers, QQuickWindow* window);
  void replyChanged(const sharedviewmodel::ChatUiState& state, bool isChatShown);
  void waitingChanged(const sharedviewmodel::NotesUiState& state);

  // What is said of a reply that came, from its Markdown: its first paragraph as plain text, or
  // that paragraph's first sentence when the paragraph is long; "Vorla replied" when it has no
  // words.
  static QString spokenReply(std::string_view markdown);

  // The undo key is listened to.
  bool isUndoArmed() const { return undoMonitor_.isActive(); }
  bool isSettlePending() const { return settledReply_.isRunning(); }

 private:
  struct LastReply {
    std::optional<std::string> conversationId;
    bool isResponding = false;
  };

  // A reply runs and its row has come: the last row that counts is a reply, and not the one
  // there before the chat began responding (a send still on its way has the person's own row
  // last).
  bool replyHasBegun(const sharedviewmodel::ChatUiState& state) const;
  void scheduleSettle(const sharedviewmodel::ChatUiState& state);
  void announceSettled();
  void followChat(QObject* chat);
  void followFeed(QObject* feed);

  model::ToastManager& toasts_;
  bool isStarted_ = false;
  std::optional<LastReply> lastReply_;
  bool startAwaitingChat_ = false;
  bool announcedResponding_ = false;
  bool sawReplyStart_ = false;
  // Whether the last state seen showed a send refused because a reply runs: its alert says that
  // Vorla is answering, so the reply's start is not said besides (two things at once cut each
  // other off); its end still is.
  bool refusedWhileReplying_ = false;
  // Whether the reply had begun at the last state seen, and that state's last reply row.
  bool replyBegun_ = false;
  // The chat's count of sends stopped on their way, as last seen; and whether one stopped in the
  // chat on screen since is still to be said.
  std::int32_t stoppedSends_ = 0;
  bool stopToTell_ = false;
  // Likewise the chat's count of stopped sends that reached the conversation all the same.
  std::int32_t sentAfterStop_ = 0;
  bool sentAfterStopToTell_ = false;
  std::optional<model::ChatMessage> lastReplySeen_;
  // The last reply row as it stood just before the chat last began responding in the same
  // conversation (else as it stood then; none: no reply): only a reply row other than it, or
  // it changed, is a reply to this run.
  std::optional<model::ChatMessage> replyBefore_;
  std::optional<int> lastWaitingCount_;
  model::ToastNotice actionToast_;
  platform::KeyHub::Token undoMonitor_;
  std::function<sharedviewmodel::ChatUiState()> chatState_;
  std::function<Front()> front_;
  // The latest of each side of the reply's combination, once both have a value.
  std::optional<sharedviewmodel::ChatUiState> latestChat_;
  std::optional<bool> latestChatShown_;
  SharedStateObservation toastObservation_;
  QPointer<QObject> chat_;
  QPointer<QObject> feed_;
  std::vector<QMetaObject::Connection> connections_;
  std::shared_ptr<MacAnnouncementFollowers*> life_;
  platform::MainTaskSlot settledReply_;
};

}  // namespace vorla::app
