#include "shared/sharedviewmodel/chat/chat_send.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/account/auth/auth_failures.hpp"
#include "shared/model/agent_tool/draft_tool_mentions.hpp"
#include "shared/model/presentation/avatar_color.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/chat/given_back.hpp"
#include "shared/sharedviewmodel/chat/message_length.hpp"

namespace vorla::sharedviewmodel {

namespace {

using SendStep = chat::RunnerChatTiming::SendStep;

static_assert(MAX_MESSAGE_BYTES == runner::RunnerCommandJournal::MAX_TEXT_BYTES);

std::int64_t systemMillis() {
  // Seconds times 1000 plus the whole milliseconds: duration_cast saturates nowhere near here.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The first row that is this send's echo: two sends in one millisecond share a "local-" id,
// so the text must match too.
std::vector<model::ChatMessage>::iterator findEcho(std::vector<model::ChatMessage>& rows, const Send& send) {
  return std::find_if(rows.begin(), rows.end(), [&](const model::ChatMessage& row) {
    return row.id == send.messageId && row.text == send.outgoing.text;
  });
}

// A message that did not go out: back in the composer, in front of anything written there since
// (see giveBackToComposer); else (too many attachments for one message) its row stays, marked as
// not sent, so nothing is lost. True: it is in the composer.
bool giveBackUnsent(ChatUiState& s, const Send& send) {
  auto rows = s.rest().messages.toVector();
  auto echo = findEcho(rows, send);
  if (send.fromComposer && giveBackToComposer(s, send.state, send.outgoing.attachments)) {
    if (echo != rows.end()) {
      rows.erase(echo);
      s.editRest().messages = std::move(rows);
    }
    return true;
  }
  if (echo != rows.end()) {
    echo->deliveryFailed = true;
    s.editRest().messages = std::move(rows);
  }
  return false;
}

// The repository says the message did not go out: it can be sent again as new.
bool surelyNotSent(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const chat::ChatSendException& error) {
    return error.canRetryAsNew();
  } catch (...) {
    return false;
  }
}

// Calls sendStarted however deliver ends.
struct SendFinished {
  chat::IChatRepo& repo;
  ~SendFinished() {
    try {
      repo.sendStarted();
    } catch (...) {
    }
  }
};

}  // namespace

ChatSend::ChatSend(Collaborators k)
    : scope_(std::move(k.scope)),
      chatRepo_(std::move(k.chatRepo)),
      conversationRepo_(std::move(k.conversationRepo)),
      chatFlow_(std::move(k.chatFlow)),
      noteChats_(std::move(k.noteChats)),
      shownChat_(std::move(k.shownChat)),
      turnWarmup_(std::move(k.turnWarmup)),
      modelRepo_(std::move(k.modelRepo)),
      drafts_(std::move(k.drafts)),
      onScreen_(std::move(k.onScreen)),
      toasts_(*k.toasts),
      nowMillis_(k.nowMillis ? std::move(k.nowMillis) : NowMillis(systemMillis)),
      logSink_(std::move(k.logSink)),
      networkFailed_(std::move(k.networkFailed)),
      unanswered_(std::move(k.unanswered)) {}

void ChatSend::sendMessage() {
  auto state = shownChat_->state.value();
  if (state.rest().isLoadingInitialHistory || state.rest().historyLoadFailed || state.rest().isShowingKeptHistory ||
      state.rest().sharedReview || state.rest().commandRecovery || state.rest().isModelMissing ||
      state.rest().isModelLoading || state.rest().isMovingToFamily || state.rest().agentConversation) {
    return;
  }
  if (chatRepo_->isCompacting().value()) return;
  auto text = platform::trim(state.inputText);
  // A text too long to take starts nothing, no conversation either: the composer says so.
  if (text.size() > MAX_MESSAGE_BYTES) return;
  std::vector<std::string> capabilityIds;
  for (const auto& capability : state.selectedCapabilities) capabilityIds.push_back(capability.id);
  auto mentions = model::DraftToolMentions::afterEdit(state.inputText, text, state.draftMentions);
  const auto& attachments = state.rest().pendingAttachments;
  if (text.empty() && attachments.empty()) return;
  auto firstImage = std::find_if(attachments.begin(), attachments.end(), [](const model::PendingAttachment& a) {
    return std::holds_alternative<model::pending_attachment::Image>(a);
  });
  if (firstImage != attachments.end() && modelRepo_ && !modelRepo_->supports(inference::ModelCapability::IMAGE_INPUT)) {
    toasts_.showToast(NO_IMAGES, "alert_circle");
    return;
  }
  submit(state, OutgoingMessage{text, attachments, std::move(capabilityIds), std::move(mentions)}, nullptr);
}

void ChatSend::refuseWhileReplying() {
  const auto text = ChatFailureMessages::replyRunning();
  shownChat_->state.update([&](ChatUiState s) {
    if (!s.rest().isResponding) return s;
    if (platform::trim(s.inputText).empty() && s.rest().pendingAttachments.empty()) return s;
    s.editRest().sendFailure = text;
    return s;
  });
}

model::ChatMessage ChatSend::echoRow(const std::string& messageId, const OutgoingMessage& outgoing,
                                     std::int64_t sentAt) {
  model::ChatMessage row;
  row.id = messageId;
  row.senderName = SENDER;
  row.senderInitials = "Y";
  row.text = outgoing.text;
  row.timestamp = sentAt;
  row.isCurrentUser = true;
  row.formattedTimestamp = model::formatRelativeTimestampNow(sentAt);
  row.avatarColorHex = model::avatarColorHex(SENDER);
  row.capabilityIds = outgoing.capabilityIds;
  row.mentions = outgoing.mentions;
  for (const auto& attachment : outgoing.attachments) row.attachments.push_back(model::toMessageAttachment(attachment));
  return row;
}

void ChatSend::submit(const ChatUiState& state, const OutgoingMessage& outgoing,
                      const flowcoordinator::ChatAnswerRequestPtr& answer) {
  chatFlow_->show();
  bool startsNew = !state.rest().conversationId || state.rest().isNewChat;
  auto aboutNote = chatFlow_->noteFocus().value();
  std::vector<std::string> noteIds;
  if (aboutNote && noteChats_) noteIds = noteChats_->submitNoteIds(state.rest().isSharedConversation, *aboutNote);
  std::optional<model::AnsweredNotePart> answering;
  if (answer && aboutNote && answer->note == *aboutNote &&
      std::find(noteIds.begin(), noteIds.end(), aboutNote->objectId) != noteIds.end()) {
    try {
      answering.emplace(aboutNote->objectId, answer->partId);
    } catch (const std::invalid_argument&) {
      // A part id the wire cannot carry: the text still goes, as a plain message.
    }
  }
  std::int32_t epoch = shownChat_->epoch.load();
  std::string conversationId;
  if (startsNew) {
    conversationId = turnWarmup_->draftConversationId();
    turnWarmup_->setDraftConversationId(model::randomUuid(model::defaultRandomSource()));
  } else {
    conversationId = *state.rest().conversationId;
  }
  // The very message taken back by a stop while it was still out, sent again unchanged, goes as
  // the same turn: should the first reach the conversation after all, the repository finds the
  // turn there and the message is not stored twice.
  auto turnId = fromComposerAgain(conversationId, outgoing, epoch, answer == nullptr)
                    .value_or(model::randomUuid(model::defaultRandomSource()));
  auto sentId = chatRepo_->sentMessageId(conversationId, turnId);
  auto sentAt = nowMillis_();
  std::string messageId;
  if (sentId) {
    sentMessageIds_.update([&](std::set<std::string> ids) {
      ids.insert(*sentId);
      return ids;
    });
    messageId = *sentId;
  } else {
    messageId = "local-" + std::to_string(static_cast<long long>(sentAt));
  }
  auto echo = echoRow(messageId, outgoing, sentAt);
  bool fromComposer = answer == nullptr;
  // Counted before responding is raised, so that no display state seen meanwhile lowers it.
  auto asked = std::make_shared<AskedReply>(*shownChat_);
  shownChat_->state.update([&](ChatUiState s) {
    s.editRest().messages = s.rest().messages.withAppended(echo);
    s.editRest().recoverableMessageId.reset();
    s.editRest().responseAnchorMessageId.reset();
    s.editRest().isResponding = true;
    if (fromComposer) {
      clearComposer(s);
    }
    return s;
  });
  chatRepo_->sendStarting();
  Send send{state,  outgoing,          conversationId, startsNew, turnId, sentId, aboutNote, std::move(noteIds),
            answering, messageId, fromComposer, epoch};
  if (drafts_) send.draftOwner = drafts_->settled()->owner;
  std::uint64_t way = 0;
  {
    std::lock_guard lock(wayMutex_);
    way = ++lastWay_;
    onTheWay_.emplace(way, OnTheWay{send});
  }
  // Set once the delivery has ended, whichever way.
  auto ended = std::make_shared<platform::MutableStateStream<bool>>(false);
  scope_.launch([this, send = std::move(send), asked = std::move(asked), ended, way] {
    struct Ended {
      platform::MutableStateStream<bool>& ended;
      ~Ended() { ended.set(true); }
    } end{*ended};
    deliver(send, *asked, way);
  });
  if (unanswered_) {
    scope_.launch([ended, unanswered = unanswered_] {
      auto answered = platform::withTimeoutOrNull(ANSWER_WAIT, [&] {
        return ended->asStateStream().waitUntil([](bool done) { return done; });
      });
      if (!answered) unanswered();
    });
  }
}

void ChatSend::deliver(const Send& send, AskedReply& asked, std::uint64_t way) {
  SendFinished finished{*chatRepo_};
  struct LeaveWay {
    ChatSend& self;
    std::uint64_t way;
    ~LeaveWay() { self.leaveWay(way); }
  } leave{*this, way};
  auto step = SendStep::CREATE_CONVERSATION;
  bool handedOver = false;
  const auto withdrawn = [&] {
    std::lock_guard lock(wayMutex_);
    const auto found = onTheWay_.find(way);
    return found != onTheWay_.end() && found->second.withdrawn;
  };
  try {
    auto target = sendTarget(send);
    step = SendStep::CONNECT;
    if (send.sentId && target != send.conversationId) throw platform::IllegalStateError(ID_CHANGED);
    // Stopped while the conversation was made: the chat already shows the message withdrawn, and
    // the conversation made for it goes again, empty, rather than stay listed as an empty chat.
    if (withdrawn()) {
      asked.done();
      if (send.startsNewConversation) removeUnused(target);
      return;
    }
    if (send.aboutNote && noteChats_) {
      auto noteChats = noteChats_;
      scope_.launch([noteChats, target, family = send.state.rest().isSharedConversation, note = *send.aboutNote] {
        noteChats->linkSent(target, family, note);
      });
    }
    if (shownChat_->epoch.load() == send.epoch) showSendTarget(target, send);
    if (!handOver(way)) {
      asked.done();
      // Shown by now, the conversation stays: the chat is on it, and the next send goes to it.
      if (send.startsNewConversation && shownChat_->epoch.load() != send.epoch) removeUnused(target);
      return;
    }
    handedOver = true;
    chatRepo_->sendToConversation(target, send.outgoing.text, send.outgoing.attachments, send.outgoing.capabilityIds,
                                  send.outgoing.mentions, send.turnId, send.noteIds, send.answering);
    asked.done();
    // Stopped while it was out, yet the conversation has it: its reply is stopped (the repository
    // was asked to; asked once more now that the turn exists, in case the stop reached it before
    // the message did), and it shows as sent once the conversation's rows show it (see
    // ShownChat::showSentAfterStop). What the chat shows as responding is another send's now.
    // Sent again since, the turn is that send's, and so is its reply: the stop was this attempt's.
    if (withdrawn()) {
      if (!sentAgain(way) && shownChat_->epoch.load() == send.epoch &&
          chatRepo_->currentConversationId().value() == target && chatRepo_->isReplyActive())
        chatRepo_->stopGeneration();
      return;
    }
    shownChat_->state.update([&](ChatUiState s) {
      // Only ever lowered here: a reply that streamed and ended while the send ran was seen
      // ending by the reply follower, and the repository may still read it as generating
      // until its history is committed; raising it again would keep it "responding" for good.
      if (shownChat_->epoch.load() == send.epoch)
        s.editRest().isResponding = s.rest().isResponding && chatRepo_->isReplyActive();
      return s;
    });
  } catch (...) {
    auto failure = std::current_exception();
    asked.done();
    if (!platform::isOrdinaryFailure(failure)) throw;
    // A stopped send that then failed: its message is back in the composer, and the chat says
    // nothing more of it. One that surely did not go out is looked for no more; one whose fate is
    // unknown (the repository may deliver it again by itself) still shows as sent should the
    // conversation show it.
    if (withdrawn()) {
      if (send.sentId && (!handedOver || surelyNotSent(failure))) shownChat_->forget(*send.sentId);
      if (networkFailed_ && account::isNetworkFailure(failure)) networkFailed_();
      return;
    }
    handleFailure(send, failure, handedOver, step);
  }
}

void ChatSend::removeUnused(const std::string& conversationId) {
  // One that cannot be removed (the network gone) stays listed, empty: nothing of the person's
  // is in it, and the repository logs why.
  conversationRepo_->deleteConversation(conversationId);
}

bool ChatSend::sentAgain(std::uint64_t way) {
  std::lock_guard lock(wayMutex_);
  const auto found = onTheWay_.find(way);
  return found != onTheWay_.end() && found->second.sentAgain;
}

bool ChatSend::handOver(std::uint64_t way) {
  std::lock_guard lock(wayMutex_);
  const auto found = onTheWay_.find(way);
  if (found == onTheWay_.end()) return true;
  if (found->second.withdrawn) return false;
  found->second.handedOver = true;
  return true;
}

void ChatSend::leaveWay(std::uint64_t way) {
  std::lock_guard lock(wayMutex_);
  const auto found = onTheWay_.find(way);
  if (found == onTheWay_.end()) return;
  // Its reply, had it started, has been asked to stop by now.
  if (found->second.withdrawn && found->second.handedOver) shownChat_->stoppedOnTheWay.fetch_sub(1);
  onTheWay_.erase(found);
}

ChatSend::Stopped ChatSend::stopOnTheWay() {
  Stopped stopped;
  std::vector<std::pair<Send, bool>> withdrawn;
  {
    std::lock_guard lock(wayMutex_);
    const auto epoch = shownChat_->epoch.load();
    for (auto& [id, way] : onTheWay_) {
      if (way.send.epoch != epoch || way.withdrawn) continue;
      stopped.any = true;
      // Handed over, it may still be waiting on a network that is gone, for as long as the
      // repository's own limit: the chat takes it back now all the same. Should it land after
      // all, the reply it starts is stopped and it is sent; should it fail, nothing more is said.
      if (way.handedOver) {
        stopped.handedOver = true;
        shownChat_->stoppedOnTheWayEpoch.store(epoch);
        shownChat_->stoppedOnTheWay.fetch_add(1);
      }
      way.withdrawn = true;
      withdrawn.emplace_back(way.send, way.handedOver);
    }
  }
  // While a handed-over send is still out the repository reads as replying: that is the send
  // just stopped, not a reply of its own.
  const bool stillResponding = !stopped.handedOver && chatRepo_->isReplyActive();
  for (const auto& [send, handedOver] : withdrawn) showWithdrawn(send, stillResponding, handedOver);
  return stopped;
}

void ChatSend::showWithdrawn(const Send& send, bool stillResponding, bool handedOver) {
  const bool lookedFor = handedOver && send.sentId;
  shownChat_->state.update([&](ChatUiState s) {
    if (shownChat_->epoch.load() != send.epoch) return s;
    // The conversation shows it already (its row came back before the send returned): it is
    // sent, and only its reply is stopped.
    if (lookedFor && !sentMessageIds_.value().contains(*send.sentId)) {
      shownChat_->forget(*send.sentId);
      s.editRest().isResponding = s.rest().isResponding && stillResponding;
      ++s.editRest().stoppedSends;
      return s;
    }
    // Out on the network, it may reach the conversation all the same: looked for in its rows
    // from the state that gives it back on (the rows that show it are merged after this state).
    if (lookedFor) {
      shownChat_->giveBack(*send.sentId, ShownChat::GivenBack{send.epoch,
                                                              send.startsNewConversation ? "" : send.conversationId,
                                                              send.fromComposer, send.state.inputText,
                                                              send.outgoing.attachments,
                                                              send.state.selectedCapabilities});
    }
    giveBackUnsent(s, send);
    s.editRest().isResponding = s.rest().isResponding && stillResponding;
    ++s.editRest().stoppedSends;
    return s;
  });
}

std::optional<std::string> ChatSend::fromComposerAgain(const std::string& conversationId,
                                                        const OutgoingMessage& outgoing, std::int32_t epoch,
                                                        bool fromComposer) {
  if (!fromComposer) return std::nullopt;
  std::lock_guard lock(wayMutex_);
  for (auto& [id, way] : onTheWay_) {
    // Only one handed over can have reached the conversation; and each turn is sent again once.
    if (!way.withdrawn || !way.handedOver || way.sentAgain || way.send.epoch != epoch ||
        !way.send.fromComposer || way.send.conversationId != conversationId || !(way.send.outgoing == outgoing))
      continue;
    way.sentAgain = true;
    // Sent again, it is the new send's: what the chat shows of it is that send's.
    if (way.send.sentId) shownChat_->forget(*way.send.sentId);
    return way.send.turnId;
  }
  return std::nullopt;
}

void ChatSend::handleFailure(const Send& send, const std::exception_ptr& failure, bool handedOver, SendStep step) {
  bool notSent = false;
  bool network = account::isNetworkFailure(failure);
  if (!handedOver) {
    chat::RunnerChatTiming::logSendFailed(step, failure, logSink_);
    notSent = true;
  } else {
    try {
      std::rethrow_exception(failure);
    } catch (const chat::ChatSendException& error) {
      notSent = error.canRetryAsNew();
      network = network || error.stoppedByNetwork();
    } catch (...) {
    }
  }
  auto text = ChatFailureMessages::userMessage(failure).value_or(notSent ? NOT_SENT : IN_DOUBT);
  bool replyActive = chatRepo_->isReplyActive();
  bool stale = false;
  bool givenBack = false;
  shownChat_->state.update([&](ChatUiState s) {
    stale = shownChat_->epoch.load() != send.epoch;
    givenBack = false;
    if (stale) return s;
    if (notSent) givenBack = giveBackUnsent(s, send);
    s.editRest().isResponding = s.rest().isResponding && replyActive;
    s.editRest().sendFailure = text;
    return s;
  });
  if (stale && notSent) {
    giveBackElsewhere(send);
  } else if (notSent && onScreen_ && !onScreen_()) {
    // Its chat is still the one shown, but not seen (Home, the window closed): told all the same.
    toasts_.showActionToast(notSentIn(send.state, send.startsNewConversation, givenBack), "alert_circle", OPEN_CHAT,
                            [flow = chatFlow_] { flow->show(); });
  }
  if (networkFailed_ && network) networkFailed_();
}

std::string ChatSend::notSentIn(const ChatUiState& sentFrom, bool startsNewConversation, bool keptAsDraft) {
  const auto& name = sentFrom.rest().conversationName;
  const std::string chat = startsNewConversation ? "a new chat"
                           : name.empty()          ? "an untitled chat"
                                                   : "“" + name + "”";
  return "Message in " + chat + " was not sent. " +
         (keptAsDraft ? "It’s kept there as a draft." : "Please try again.");
}

void ChatSend::giveBackElsewhere(const Send& send) {
  const auto& slot = send.state.rest().draftSlot;
  bool kept = false;
  if (send.fromComposer && drafts_ && send.draftOwner && slot && !send.state.inputText.empty()) {
    kept = drafts_->giveBack(*send.draftOwner, *slot,
                             ComposedText{send.state.inputText, send.state.inputCursor, send.state.draftMentions});
  }
  auto open = [flow = chatFlow_, slot, id = send.conversationId, newChat = send.startsNewConversation] {
    const auto* fresh = slot ? std::get_if<chat::ChatDraftSlot::NewChat>(&slot->value) : nullptr;
    if (newChat && fresh) {
      std::optional<flowcoordinator::NoteKey> note;
      if (fresh->noteSpaceId && fresh->noteObjectId)
        note = flowcoordinator::NoteKey{*fresh->noteSpaceId, *fresh->noteObjectId};
      flow->startNewChat(fresh->family, note, true);
    } else if (!newChat) {
      flow->selectConversation(id, std::nullopt, std::nullopt, true);
    }
  };
  toasts_.showActionToast(notSentIn(send.state, send.startsNewConversation, kept), "alert_circle", OPEN_CHAT,
                          std::move(open));
}

std::string ChatSend::sendTarget(const Send& send) {
  if (!send.startsNewConversation) return send.conversationId;
  auto created = conversationRepo_->createConversation(send.state.rest().isSharedConversation, send.conversationId);
  if (!created) throw platform::NullValueError();
  return *created;
}

void ChatSend::showSendTarget(const std::string& conversationId, const Send& send) {
  if (chatRepo_->currentConversationId().value() != conversationId) {
    shownChat_->displayedConversationId.set(conversationId);
    chatRepo_->connect(conversationId);
  }
  if (send.startsNewConversation && shownChat_->epoch.load() == send.epoch) {
    chatFlow_->onConversationCreated(conversationId);
  }
}

}  // namespace vorla::sharedviewmodel
