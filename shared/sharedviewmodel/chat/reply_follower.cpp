#include "shared/sharedviewmodel/chat/reply_follower.hpp"

#include <algorithm>
#include <utility>

#include "shared/model/agent_tool/connector_displays.hpp"
#include "shared/model/presentation/response_exchange.hpp"
#include "shared/model/stream_state.hpp"

namespace vorla::sharedviewmodel {

namespace {

using Rows = platform::SharedVector<model::ChatMessage>;

bool hasRowWithId(const Rows& rows, const std::string& id) {
  return std::any_of(rows.begin(), rows.end(), [&](const model::ChatMessage& m) { return m.id == id; });
}

// Whether the shown row, one of the user's own, stays beside the repository's rows: it has not
// come back from the repository yet, or its delivery failed.
bool keepsOwnRow(const model::ChatMessage& row, const Rows& rows, const std::set<std::string>& sentIds) {
  if (sentIds.contains(row.id)) return row.deliveryFailed || !hasRowWithId(rows, row.id);
  if (!row.id.starts_with("local-")) return false;
  return row.deliveryFailed || std::none_of(rows.begin(), rows.end(), [&](const model::ChatMessage& m) {
           return m.text == row.text && m.senderName == row.senderName;
         });
}

}  // namespace

ReplyFollower::ReplyFollower(std::shared_ptr<ShownChat> shownChat,
                             platform::MutableStateStream<std::set<std::string>> sentIds,
                             std::shared_ptr<WatchedReplyTelemetry> telemetry, ConnectorMetadata connectorMetadata,
                             ReplyActive replyActive)
    : shownChat_(std::move(shownChat)),
      sentIds_(std::move(sentIds)),
      telemetry_(std::move(telemetry)),
      connectorMetadata_(std::move(connectorMetadata)),
      replyActive_(std::move(replyActive)) {}

void ReplyFollower::observe(const chat::ChatDisplayState& display) {
  bool changed = display.streamState != lastStreamState_;
  if (changed) lastStreamState_ = display.streamState;
  bool ended = changed && !display.streamState;
  // A reply of a stopped message is that until it ends: the same turn streaming again later (Try
  // again) is a reply asked for.
  if (!display.streamState || display.streamState->isComplete) stoppedReplyId_.reset();
  if (telemetry_) telemetry_->observe(display);
  auto sentIds = sentIds_.update([&](std::set<std::string> ids) {
    // The same rows took these very ids out before: there is nothing more to take.
    if (ids.empty() || (display.messages.sharesValuesWith(sentIdsCheckedRows_) && ids == sentIdsChecked_)) return ids;
    for (const auto& row : display.messages) ids.erase(row.id);
    return ids;
  });
  sentIdsCheckedRows_ = display.messages;
  sentIdsChecked_ = sentIds;
  auto displayed = shownChat_->displayedConversationId.value();
  auto metadata = connectorMetadata_ ? connectorMetadata_() : std::vector<model::dto::Connector>{};
  // Messages a stop took back that the conversation shows now, sent after all.
  std::set<std::string> sentAfterStop;
  shownChat_->state.update([&](ChatUiState s) {
    sentAfterStop.clear();
    // A new chat's first message displays the conversation it creates before the chat takes
    // that conversation's id: its display states are the chat's from then on, so a turn that
    // streams and ends before the chat has taken the id still shows, and ends, here.
    const bool becomesDisplayed = s.rest().isNewChat && !s.rest().conversationId && display.conversationId &&
                                  display.conversationId == displayed;
    if (display.conversationId == s.rest().conversationId || becomesDisplayed) {
      // A send that came in since the ids were taken has added its id before its echo: the ids
      // read now keep every echo this state holds.
      auto next = merged(std::move(s), display, changed, displayed, sentIds_.value(), metadata);
      sentAfterStop = shownChat_->showSentAfterStop(next, display.messages);
      return next;
    }
    if (ended && display.conversationId == displayed) s.editRest().isResponding = false;
    return s;
  });
  if (!sentAfterStop.empty()) shownChat_->forgetAll(sentAfterStop);
}

bool ReplyFollower::isStoppedReply(const model::StreamState& stream, const ChatUiState& state) {
  if (!stream.replyId) return false;
  if (stoppedReplyId_ == stream.replyId) return true;
  // A send since raised the chat's own wait for a reply.
  if (shownChat_->stoppedOnTheWay.load() == 0 || shownChat_->stoppedOnTheWayEpoch.load() != shownChat_->epoch.load() ||
      state.rest().isResponding)
    return false;
  stoppedReplyId_ = stream.replyId;
  return true;
}

// The state after `display` for the conversation `state` shows, changed in place.
ChatUiState ReplyFollower::merged(ChatUiState state, const chat::ChatDisplayState& display, bool streamChanged,
                                  const std::optional<std::string>& displayedConversationId,
                                  const std::set<std::string>& sentIds,
                                  const std::vector<model::dto::Connector>& metadata) {
  if (state.rest().isLoadingInitialHistory || state.rest().historyLoadFailed || state.rest().isShowingKeptHistory)
    return state;
  const Rows& rows = display.messages;
  bool responding = false;
  std::optional<model::ChatMessage> preview;
  if (display.streamState) {
    const auto& stream = *display.streamState;
    bool elsewhere = stream.conversationId && stream.conversationId != displayedConversationId;
    responding = streamChanged ? (!elsewhere && !stream.isComplete) : state.rest().isResponding;
    // A stopped message that landed after all starts its reply before the send returns and
    // stops it: the chat stays stopped, where it showed that reply responding for a moment.
    if (responding && isStoppedReply(stream, state)) responding = false;
    if (!elsewhere) {
      auto row = model::toPreviewChatMessage(stream, ReplyFollower::AGENT_NAME);
      if (!rows.sharesValuesWith(previewCheckedRows_) || row.id != previewCheckedId_) {
        previewCheckedRows_ = rows;
        previewCheckedId_ = row.id;
        previewClashes_ = hasRowWithId(rows, row.id);
      }
      if (!previewClashes_) preview = std::move(row);
    }
  } else if (!streamChanged && state.rest().isResponding) {
    // Waiting for the reply's stream; a reply whose stream was never seen is over once nothing
    // is on its way and the repository no longer reads it as active.
    responding = std::none_of(state.rest().messages.begin(), state.rest().messages.end(),
                              [](const model::ChatMessage& m) { return m.isTypingPreview; }) &&
                 (!replyActive_ || shownChat_->repliesAsked.load() > 0 || replyActive_());
  }

  // The settled rows are the ones made last while the rows, the sent ids and the connectors are
  // the same and the shown list still starts with them (no one else changed it meanwhile), and
  // none of the rows after them is the user's own one to keep.
  const auto& shown = state.rest().messages;
  const bool reuse = settled_ && settled_->rows.sharesValuesWith(rows) && settled_->sentIds == sentIds &&
                     settled_->metadata == metadata && shown.head().sharesValuesWith(settled_->merged) &&
                     std::none_of(shown.tail().begin(), shown.tail().end(),
                                  [&](const model::ChatMessage& row) { return keepsOwnRow(row, rows, sentIds); });
  if (!reuse) {
    std::vector<model::ChatMessage> list(rows.begin(), rows.end());
    for (const auto& row : shown) {
      if (keepsOwnRow(row, rows, sentIds)) list.push_back(row);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const model::ChatMessage& a, const model::ChatMessage& b) { return a.timestamp < b.timestamp; });
    Rows settledRows(model::withResponseReviewEligibility(model::withConnectorDisplays(std::move(list), metadata)));
    // A repository row that would itself be kept (a failed own row) is kept again by every merge:
    // such rows are merged afresh each time.
    const bool reusable = std::none_of(rows.begin(), rows.end(), [&](const model::ChatMessage& row) {
      return keepsOwnRow(row, rows, sentIds);
    });
    if (reusable) {
      settled_ = Settled{rows, sentIds, metadata, settledRows};
    } else {
      settled_.reset();
    }
    state.editRest().messages = ShownMessages(std::move(settledRows), {});
  }
  // A preview is never rated or reported, so it leaves the eligibility of the rows before it as
  // it is and has none of its own.
  const Rows& settledRows = state.rest().messages.head();
  std::vector<model::ChatMessage> previewRows;
  if (preview) previewRows.push_back(std::move(*preview));
  Rows tail(model::withConnectorDisplays(std::move(previewRows), metadata));
  if (!(tail == state.rest().messages.tail())) state.editRest().messages = ShownMessages(settledRows, std::move(tail));

  const bool sameRecovery = state.rest().commandRecovery == display.commandRecovery;
  const bool sameReview = state.rest().sharedReview == display.sharedReview;
  ChatUiState next = std::move(state);
  next.editRest().recoverableMessageId = recoverableReplyId(next.rest().messages);
  next.editRest().sharedReview = display.sharedReview;
  next.editRest().commandRecovery = display.commandRecovery;
  next.editRest().isRecoveringCommand = next.rest().isRecoveringCommand && sameRecovery;
  next.editRest().commandRecoveryFailed = next.rest().commandRecoveryFailed && sameRecovery;
  next.editRest().isReviewSubmitting = next.rest().isReviewSubmitting && sameReview;
  if (!sameReview) next.editRest().reviewError = std::nullopt;
  next.editRest().isResponding = responding && !display.sharedReview;
  next.editRest().isReplyToOtherMember = display.isReplyToOtherMember;
  if (display.conversationId) next.editRest().isSharedConversation = display.familyId.has_value();
  return next;
}

}  // namespace vorla::sharedviewmodel
