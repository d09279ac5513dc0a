#include "mac_announcement_followers.hpp"

#include <QGuiApplication>
#include <QQuickItem>

#include <optional>
#include <string_view>
#include <utility>

#include "app/chat/chat_row_rules.hpp"
#include "app/chat/chat_view_model.hpp"
#include "app/designkit/design_kit_rules.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/shortcut/mac_shortcut_keys.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/notes/note_markdown.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::ChatUiState;
using sharedviewmodel::NotesUiState;

constexpr std::chrono::milliseconds kSettle{800};

// Command alone among Shift, Control, Option, Command and Help (Caps Lock, the numeric pad and
// Function do not count).
constexpr std::uint32_t kUndoMask = platform::keyflags::shift | platform::keyflags::control |
                                    platform::keyflags::option | platform::keyflags::command |
                                    platform::keyflags::help;

// A first paragraph longer than this is said by its first sentence.
constexpr qsizetype kLongParagraph = 200;

// The last row that counts: dividers and other members' rows aside (none: no rows).
const model::ChatMessage* lastCountedRow(const ChatUiState& state) {
  const auto& rows = state.rest().messages;
  for (auto at = rows.rbegin(); at != rows.rend(); ++at) {
    if (!at->isDivider && !at->familyMemberId.has_value()) return &*at;
  }
  return nullptr;
}

// The last reply row of `state`, before or after the person's own rows (none: no reply yet).
std::optional<model::ChatMessage> lastReplyRow(const ChatUiState& state) {
  const auto& rows = state.rest().messages;
  for (auto at = rows.rbegin(); at != rows.rend(); ++at) {
    if (!at->isDivider && !at->familyMemberId.has_value() && !at->isCurrentUser) return *at;
  }
  return std::nullopt;
}

// The same reply, unchanged in what it says: its time's wording or a rating aside.
bool isSameReply(const model::ChatMessage& a, const model::ChatMessage& b) {
  return a.id == b.id && a.text == b.text && a.contentBlocks == b.contentBlocks &&
         a.replyFinishReason == b.replyFinishReason && a.generationMetadata == b.generationMetadata &&
         a.replyWithheld == b.replyWithheld;
}

}  // namespace

MacAnnouncementFollowers& MacAnnouncementFollowers::shared() {
  static auto* followers =
      new MacAnnouncementFollowers(model::ToastManager::shared(), platform::MainTaskContext::process());
  return *followers;
}

MacAnnouncementFollowers::MacAnnouncementFollowers(model::ToastManager& toasts, platform::MainTaskContext context,
                                                   QObject* parent)
    : QObject(parent),
      toasts_(toasts),
      life_(std::make_shared<MacAnnouncementFollowers*>(this)),
      settledReply_(std::move(context)) {}

MacAnnouncementFollowers::~MacAnnouncementFollowers() {
  toastObservation_.cancel();
  settledReply_.cancel();
  for (const auto& connection : connections_) disconnect(connection);
}

void MacAnnouncementFollowers::start(MacWindowPresenter& presenter) {
  if (isStarted_) return;
  isStarted_ = true;
  toastObservation_ = sharedStateStream<model::ToastNotice>(
      toasts_.toastState(), [self = QPointer<MacAnnouncementFollowers>(this)](const model::ToastNotice& notice) {
        if (self) self->toastChanged(notice);
      });
  QPointer<MacWindowPresenter> owner(&presenter);
  front_ = [owner] { return owner ? Front{owner->isAppReady(), owner->isMainWindowKey()} : Front{}; };
  auto adopt = [this, owner] {
    RootViewModel* root = owner ? owner->root() : nullptr;
    followChat(root != nullptr ? root->chatViewModel() : nullptr);
    followFeed(root != nullptr ? root->feedViewModel() : nullptr);
  };
  connect(&presenter, &MacWindowPresenter::rootChanged, this, adopt);
  adopt();
}

void MacAnnouncementFollowers::followChat(QObject* object) {
  auto* chat = qobject_cast<chat::ChatViewModel*>(object);
  if (chat == chat_) return;
  chat_ = chat;
  latestChat_.reset();
  replyBefore_.reset();
  lastReplySeen_.reset();
  replyBegun_ = false;
  if (chat == nullptr) {
    chatState_ = nullptr;
    return;
  }
  QPointer<chat::ChatViewModel> held(chat);
  chatState_ = [held] { return held ? held->uiState() : ChatUiState{}; };
  auto changed = [this, held] {
    if (!held) return;
    latestChat_ = held->uiState();
    if (latestChatShown_) replyChanged(*latestChat_, *latestChatShown_);
  };
  connections_.push_back(connect(chat, &chat::ChatViewModel::uiStateChanged, this, changed));
  changed();
}

void MacAnnouncementFollowers::followFeed(QObject* object) {
  auto* feed = qobject_cast<FeedViewModel*>(object);
  if (feed == feed_) return;
  feed_ = feed;
  latestChatShown_.reset();
  if (feed == nullptr) return;
  QPointer<FeedViewModel> held(feed);
  auto changed = [this, held] {
    if (!held) return;
    const NotesUiState& state = held->uiState();
    // The chat's side of the combination sees only changes of whether a chat is shown.
    if (!latestChatShown_ || *latestChatShown_ != state.isChatShown) {
      latestChatShown_ = state.isChatShown;
      if (latestChat_) replyChanged(*latestChat_, *latestChatShown_);
    }
    waitingChanged(state);
  };
  connections_.push_back(connect(feed, &FeedViewModel::uiStateChanged, this, changed));
  changed();
}

void MacAnnouncementFollowers::toastChanged(const model::ToastNotice& notice) {
  if (!notice) {
    actionToast_ = nullptr;
    undoMonitor_.reset();
    return;
  }
  const QString message = QString::fromStdString(notice->content().message);
  if (!notice->actionLabel()) {
    setActionToast(nullptr);
    MacAnnouncements::announce(message);
    return;
  }
  setActionToast(notice);
  // The message may end with its own full stop ("… kept there as a draft.").
  MacAnnouncements::announce(spokenSentences(
      {message, platform::fillPlaceholders(platform::localized("%@ with %@.", QStringLiteral("%@ with %@.")),
                                           {QString::fromStdString(*notice->actionLabel()),
                                            macKeySequenceText(QStringLiteral("Ctrl+Z"))})}));
}

void MacAnnouncementFollowers::setActionToast(const model::ToastNotice& notice) {
  actionToast_ = notice;
  if (!notice) {
    undoMonitor_.reset();
    return;
  }
  if (undoMonitor_.isActive()) return;
  QPointer<MacAnnouncementFollowers> self(this);
  undoMonitor_ = platform::KeyHub::shared().listenInEveryWindow([self](const QKeyEvent& event) {
    if (!self) return false;
    const QString characters = QKeySequence(event.key()).toString().toLower();
    return self->handleUndoKey(platform::keyFlags(event.modifiers()), characters,
                               qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()));
  });
}

bool MacAnnouncementFollowers::handleUndoKey(std::uint32_t flags, const QString& charactersIgnoringModifiers,
                                             QQuickWindow* window) {
  if ((flags & kUndoMask) != platform::keyflags::command) return false;
  if (charactersIgnoringModifiers.toLower() != QLatin1String("z")) return false;
  if (!actionToast_ || !toasts_.isCurrent(actionToast_->id())) return false;
  // The focused control's own Undo goes first.
  if (window != nullptr) {
    QQuickItem* focus = window->activeFocusItem();
    if (focus != nullptr && focus->property("canUndo").toBool()) return false;
  }
  const std::string id = actionToast_->id();
  setActionToast(nullptr);
  toasts_.performAction(id);
  return true;
}

bool MacAnnouncementFollowers::replyHasBegun(const ChatUiState& state) const {
  if (!state.rest().isResponding) return false;
  const model::ChatMessage* last = lastCountedRow(state);
  return last != nullptr && !last->isCurrentUser && !(replyBefore_ && isSameReply(*replyBefore_, *last));
}

void MacAnnouncementFollowers::replyChanged(const ChatUiState& state, bool isChatShown) {
  const std::optional<LastReply> previous = lastReply_;
  lastReply_ = LastReply{state.rest().conversationId, state.rest().isResponding};
  // A message stopped on its way in the chat on screen: no reply ends, so it is said by itself.
  const std::int32_t stoppedSends = std::exchange(stoppedSends_, state.rest().stoppedSends);
  if (previous && previous->conversationId == state.rest().conversationId && isChatShown &&
      state.rest().stoppedSends > stoppedSends)
    stopToTell_ = true;
  // One of them reached the conversation after all: said by itself once it settles, in place of
  // its stop when that is not said yet. Also when it is found so with the state that shows its
  // chat again (it landed while another chat showed, its text kept as this chat's draft).
  const std::int32_t sentAfterStop = std::exchange(sentAfterStop_, state.rest().sentAfterStop);
  if (previous && isChatShown && state.rest().sentAfterStop > sentAfterStop) {
    sentAfterStopToTell_ = true;
    stopToTell_ = false;
    if (!state.rest().isResponding) scheduleSettle(state);
  }
  // The reply before this run: the last one of the state before it began, in the same
  // conversation (a reply whose row comes with the start is this run's); else as it stands.
  std::optional<model::ChatMessage> lastSeen = std::exchange(lastReplySeen_, lastReplyRow(state));
  if (state.rest().isResponding && (!previous || !previous->isResponding)) {
    const bool sameChat = previous && previous->conversationId == state.rest().conversationId;
    replyBefore_ = sameChat ? std::move(lastSeen) : lastReplySeen_;
  }
  // A send refused because this reply runs: its alert says Vorla is answering, which is the
  // reply's start said; only its end is still to be said.
  const bool refused = state.rest().isResponding && state.rest().sendFailure == sharedviewmodel::ChatFailureMessages::replyRunning();
  if (refused && !std::exchange(refusedWhileReplying_, true)) announcedResponding_ = true;
  if (!refused) refusedWhileReplying_ = false;
  const bool begun = replyHasBegun(state);
  const bool hadBegun = std::exchange(replyBegun_, begun);
  if (previous && previous->isResponding == state.rest().isResponding && begun && !hadBegun && isChatShown &&
      previous->conversationId == state.rest().conversationId && !startAwaitingChat_) {
    // The reply's first row came (until then the send was only on its way): said once it settles.
    scheduleSettle(state);
    return;
  }
  if (previous && previous->isResponding != state.rest().isResponding) {
    const bool same = previous->conversationId == state.rest().conversationId;
    const bool fresh = !previous->conversationId.has_value();
    bool settle = false;
    if (state.rest().isResponding && !isChatShown && fresh) {
      startAwaitingChat_ = true;
      return;
    }
    if (isChatShown) settle = state.rest().isResponding ? (same || fresh) : same;
    if (settle) {
      scheduleSettle(state);
      if (startAwaitingChat_) {
        startAwaitingChat_ = false;
        if (state.rest().isResponding) scheduleSettle(state);
      }
      return;
    }
    // Quiet: nothing pending is spoken, and what runs now counts as known.
    settledReply_.cancel();
    announcedResponding_ = state.rest().isResponding;
  }
  if (startAwaitingChat_) {
    if (isChatShown) {
      startAwaitingChat_ = false;
      if (state.rest().isResponding) scheduleSettle(state);
    } else if (!state.rest().isResponding) {
      startAwaitingChat_ = false;
    }
  }
}

void MacAnnouncementFollowers::scheduleSettle(const ChatUiState& state) {
  if (state.rest().isResponding) sawReplyStart_ = true;
  settledReply_.start(platform::MainTaskScript<MacAnnouncementFollowers*>(life_).sleep(kSettle).then(
      [](MacAnnouncementFollowers* self) {
        self->announceSettled();
        return true;
      }));
}

void MacAnnouncementFollowers::announceSettled() {
  const ChatUiState state = chatState_ ? chatState_() : (lastReply_ && latestChat_ ? *latestChat_ : ChatUiState{});
  const bool was = announcedResponding_;
  const bool saw = sawReplyStart_;
  sawReplyStart_ = false;
  announcedResponding_ = state.rest().isResponding;
  if (std::exchange(sentAfterStopToTell_, false) && !state.rest().isResponding) {
    stopToTell_ = false;
    MacAnnouncements::announce(platform::localized("Message was sent before it could be stopped",
                                                   QStringLiteral("Message was sent before it could be stopped")));
    return;
  }
  // Sent again since, the stop is past: what is said is the new send's.
  if (std::exchange(stopToTell_, false) && !state.rest().isResponding) {
    MacAnnouncements::announce(platform::localized("Stopped", QStringLiteral("Stopped")));
    return;
  }
  if (state.rest().isResponding) {
    // Replying only once a reply has come: a send still on its way (nothing has answered it
    // yet, and it may never be) is not said to be answered.
    const bool begun = replyHasBegun(state);
    announcedResponding_ = was || begun;
    if (!was && begun)
      MacAnnouncements::announce(platform::localized("Vorla is replying", QStringLiteral("Vorla is replying")));
    return;
  }
  if (!saw && !was) return;
  // With the person's own row last (a send that failed, its failure said on its own), none, or
  // the reply that was there before this run began (a failed send whose row went back into the
  // composer), no reply came: nothing is said.
  const model::ChatMessage* last = lastCountedRow(state);
  const bool replied = last != nullptr && !last->isCurrentUser && !(replyBefore_ && isSameReply(*replyBefore_, *last));
  if (!replied) return;
  const std::optional<model::ReplyRecoveryKind> kind = last->replyRecoveryKind();
  if (last->replyWithheld) {
    // A family reply this person may not see (stopped before it was shared, or not shared yet):
    // said as its row says it, never as a reply that came.
    MacAnnouncements::announce(platform::localized("Reply not shared", QStringLiteral("Reply not shared")));
  } else if (kind == model::ReplyRecoveryKind::MANUALLY_STOPPED) {
    MacAnnouncements::announce(platform::localized("Stopped", QStringLiteral("Stopped")));
  } else if (kind && model::isFailure(*kind)) {
    // A reply that failed is said by what its row says of it, never as a reply that came.
    const std::string_view text = chat::replyRecoveryText(*kind);
    MacAnnouncements::announce(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  } else {
    MacAnnouncements::announce(spokenReply(last->text));
  }
}

QString MacAnnouncementFollowers::spokenReply(std::string_view markdown) {
  // The first paragraph with words: the lines up to the first blank one after them.
  std::string paragraph;
  std::size_t at = 0;
  while (at <= markdown.size()) {
    const std::size_t end = std::min(markdown.find('\n', at), markdown.size());
    const std::string_view line = markdown.substr(at, end - at);
    const std::size_t first = line.find_first_not_of(" \t\r");
    const bool blank = first == std::string_view::npos;
    const bool fence = !blank && (line.substr(first).starts_with("```") || line.substr(first).starts_with("~~~"));
    if (blank && !paragraph.empty()) break;
    if (!blank && !fence) {
      const std::string plain = sharedviewmodel::NoteMarkdown::plainText(line);
      if (!plain.empty()) {
        if (!paragraph.empty()) paragraph += ' ';
        paragraph += plain;
      }
    }
    at = end + 1;
  }
  QString text = QString::fromStdString(paragraph).simplified();
  if (text.isEmpty()) return platform::localized("Vorla replied", QStringLiteral("Vorla replied"));
  if (text.size() <= kLongParagraph) return text;
  // Its first sentence: up to the first full stop, question or exclamation mark followed by a space.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    const QChar c = text.at(i);
    if ((c == u'.' || c == u'?' || c == u'!' || c == u'\u2026') && text.at(i + 1).isSpace()) return text.left(i + 1);
  }
  return text;
}

void MacAnnouncementFollowers::waitingChanged(const NotesUiState& state) {
  if (state.isLoading) return;
  const int count = static_cast<int>(state.waitingCount());
  const Front front = front_ ? front_() : Front{};
  if (lastWaitingCount_ && *lastWaitingCount_ < count && state.step == flowcoordinator::NotesFlowStep::FEED &&
      !state.isChatShown && front.isAppReady && front.isMainWindowKey) {
    MacAnnouncements::announce(platform::fillPlaceholders(
        platform::localized("%lld waiting for your okay", QStringLiteral("%lld waiting for your okay")),
        {QString::number(count)}));
  }
  lastWaitingCount_ = count;
}

}  // namespace vorla::app
