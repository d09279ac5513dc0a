// The chat view model's entries for the composer and the open conversation: each reads the
// state, applies its guards, changes the state by one update and hands asynchronous work to the
// component that owns it. All return at once.

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/text/utf16.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/model/presentation/response_exchange.hpp"
#include "shared/model/presentation/support_email.hpp"
#include "shared/runner/attachments.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

namespace {

// The subject of the mail that reports a host the app could not verify.
constexpr std::string_view kUnverifiedHostSubject = "Vorla: my host couldn't be verified";

// Serves both as a test on the new attachment and as the predicate std::erase_if takes in
// addAttachment.
bool isImage(const model::PendingAttachment& attachment) {
  return std::holds_alternative<model::pending_attachment::Image>(attachment);
}

// One update of the state that changes the fields `assign` sets.
template <class F>
void change(platform::MutableStateStream<ChatUiState>& state, F&& assign) {
  // The edit works on a copy that becomes the state when it is returned. It can run again when
  // another change comes in between, so `assign` must give the same result on a second run and
  // should leave one-time effects, such as toasts, to its caller.
  state.update([&](ChatUiState s) {
    assign(s);
    return s;
  });
}

}  // namespace

// The composer.

void ChatSharedViewModel::setInputText(const std::string& text) {
  // The second argument counts UTF-16 units, not bytes: an "a" followed by one emoji outside the
  // basic plane gives 3, where text.size() would give 5.
  composer_->setInputText(text, static_cast<std::int32_t>(platform::utf16Length(text)));
}

// Passes on the text the edit was based on as well as the new text, which setInputText does not,
// and returns the composer's own answer.
bool ChatSharedViewModel::setInputEdit(const std::string& base, const std::string& text, std::int32_t cursor) {
  return composer_->applyEdit(base, text, cursor);
}

void ChatSharedViewModel::setInputCursor(std::int32_t position) { composer_->setInputCursor(position); }

// Only an id found in the state's current tool list is selected. An id that has dropped out of
// that list since the screen drew it does nothing.
void ChatSharedViewModel::selectCapability(const std::string& capabilityId) {
  // Held as a copy, so the iterator found in it stays valid whatever happens to the state before
  // selectCapability is called.
  const auto offered = state_.value().rest().toolCapabilities;
  auto found = std::find_if(offered.begin(), offered.end(),
                            [&](const model::ToolCapability& capability) { return capability.id == capabilityId; });
  if (found == offered.end()) return;
  composer_->selectCapability(*found, false);
}

void ChatSharedViewModel::removeCapability(const std::string& capabilityId) { composer_->removeCapability(capabilityId); }

void ChatSharedViewModel::selectModel(const std::string& variantId) { modelSelection_->selectModel(variantId); }

void ChatSharedViewModel::setThinkingEnabled(bool enabled) { modelSelection_->setThinkingEnabled(enabled); }

void ChatSharedViewModel::dismissModelGate() { modelSelection_->dismissModelGate(); }

void ChatSharedViewModel::addAttachment(const model::PendingAttachment& attachment) {
  // Set inside the update and read after it, so the toast is shown once even if the edit runs more
  // than once.
  bool full = false;
  change(state_, [&](ChatUiState& s) {
    // With an on-device or system model (or none yet) one image at a time: a new image
    // replaces the pending ones.
    const auto variant = modelRepo_->activeVariant().value();
    // The limits are tried on a copy. When the list turns out to be full, the early return leaves
    // the pending attachments as they were.
    auto base = s.rest().pendingAttachments;
    // With a model that is not remote, an image added to [image A, file B] gives [file B, new
    // image]. With a remote one both images stay.
    if (isImage(attachment) && (!variant || !variant->source.remote())) std::erase_if(base, isImage);
    // Counted after the replacement above, so a full list that holds an image still takes a new
    // one in its place: MAX_ATTACHMENTS entries with one image removed leave room for one.
    full = base.size() >= static_cast<std::size_t>(runner::RunnerAttachmentLimits::MAX_ATTACHMENTS);
    if (full) return;
    base.push_back(attachment);
    s.editRest().pendingAttachments = std::move(base);
  });
  if (full) toasts_.showToast(ChatFailureMessages::attachmentLimitMessage(), "alert_circle");
}

// An id that matches nothing leaves the list as it is.
void ChatSharedViewModel::removeAttachment(const std::string& attachmentId) {
  change(state_, [&](ChatUiState& s) {
    std::erase_if(s.editRest().pendingAttachments,
                  [&](const model::PendingAttachment& pending) { return model::id(pending) == attachmentId; });
  });
}

void ChatSharedViewModel::clearAttachments() {
  change(state_, [](ChatUiState& s) { s.editRest().pendingAttachments.clear(); });
}

void ChatSharedViewModel::composerFocused() { turnWarmup_->prepareTurn(true); }

// The flag is a one-shot request, raised by a new chat's reset or by a mention. It stays true
// until this call, so the screen has to report that it has acted on it.
void ChatSharedViewModel::consumeComposerFocus() {
  change(state_, [](ChatUiState& s) { s.editRest().focusComposer = false; });
}

void ChatSharedViewModel::clearNoteFocus() {
  // The note chats are optional. Without them the focus is cleared at the chat flow directly.
  if (noteChats_) {
    noteChats_->dismissNote();
  } else {
    chatFlowCoordinator_->clearNoteFocus();
  }
}

void ChatSharedViewModel::dismissPreviewUpgrade() {
  change(state_, [](ChatUiState& s) { s.editRest().previewUpgradeDismissed = true; });
}

void ChatSharedViewModel::dismissSendFailure() {
  change(state_, [](ChatUiState& s) { s.editRest().sendFailure.reset(); });
}

// The audience.

void ChatSharedViewModel::chooseAudience(bool family) { audience_->chooseAudience(family); }

void ChatSharedViewModel::chooseScope(bool shared) { audience_->chooseScope(shared, false); }

// Takes the same path as chooseScope and differs only in the second flag, which is true for a
// restored scope.
void ChatSharedViewModel::restoreScope(bool shared) { audience_->chooseScope(shared, true); }

void ChatSharedViewModel::confirmMoveToFamily(bool withNotes) { audience_->confirmMoveToFamily(withNotes); }

void ChatSharedViewModel::dismissAudienceNotice() { audience_->dismissAudienceNotice(); }

// The secure chain.

void ChatSharedViewModel::checkSecureChain(bool force) {
  // Either part may be absent, and each is handled on its own: the runner is warmed even without a
  // secure chain repository, and `force` reaches only the check.
  if (secureChainRepo_) secureChainRepo_->check(force);
  if (runnerWarmer_) runnerWarmer_->warm();
}

std::optional<std::string> ChatSharedViewModel::secureChainReportUri() const {
  if (!secureChainRepo_) return std::nullopt;
  // The environment rows come first and the report's rows are added after them, so the mail lists
  // them in that order.
  auto details = model::supportEnvironment();
  for (auto& row : secureChainRepo_->report()) details.push_back(std::move(row));
  return model::supportEmailUri(kUnverifiedHostSubject, details);
}

// Opening chats and screens.

void ChatSharedViewModel::openThread(const std::string& conversationId) {
  chatFlowCoordinator_->selectConversation(conversationId, std::nullopt, std::nullopt, true);
}

void ChatSharedViewModel::openAgents() {
  if (rootCoordinator_) rootCoordinator_->toAgentsFlow();
}

std::string ChatSharedViewModel::conversationTranscript() const {
  // Built from the messages the state holds at this moment.
  return model::buildConversationTranscript(state_.value().rest().messages.toVector());
}

// The reply and one-shot fields.

void ChatSharedViewModel::stopGeneration() {
  // Both guards judge the same snapshot of the state. A stop with no reply under way does nothing.
  const auto s = state_.value();
  // A family member's reply is theirs to stop.
  if (!s.rest().isResponding || s.rest().isReplyToOtherMember) return;
  // A message still on its way is taken back at once, its text in the composer again; one handed
  // over already has the repository stop the reply it starts.
  if (const auto stopped = chatSend_->stopOnTheWay(); stopped.any) {
    if (stopped.handedOver) chatRepo_->stopGeneration();
    return;
  }
  // Reached only when no message was on its way. The flag is cleared right here, so the screen
  // leaves its responding state without waiting for the repository to report the end.
  chatRepo_->stopGeneration();
  change(state_, [](ChatUiState& s) { s.editRest().isResponding = false; });
}

void ChatSharedViewModel::consumeTargetMessage() {
  change(state_, [](ChatUiState& s) { s.editRest().targetMessageId.reset(); });
  // The flow has to forget the target too. showConversation copies the flow's target into the
  // state each time it shows a flow state, so clearing the state alone would bring the same target
  // back at the next showing, for instance after a history retry.
  chatFlowCoordinator_->consumeTargetMessage();
}

void ChatSharedViewModel::consumeResponseReportContext() {
  change(state_, [](ChatUiState& s) { s.editRest().responseReportContext.reset(); });
}

void ChatSharedViewModel::openResponseReview(const std::string& messageId) {
  const auto messages = state_.value().rest().messages;
  auto row = std::find_if(messages.begin(), messages.end(),
                          [&](const model::ChatMessage& message) { return message.id == messageId; });
  // An unknown id and a message that is not eligible for review are both ignored.
  if (row == messages.end() || !row->isResponseReviewEligible) return;
  change(state_, [&](ChatUiState& s) {
    auto& open = s.editRest().openResponseReviewIds;
    // The id is added only if it is not there yet, so opening the same review twice leaves one
    // entry.
    if (std::find(open.begin(), open.end(), messageId) == open.end()) open.push_back(messageId);
  });
}

// The components' own entries.

void ChatSharedViewModel::recoverCommand(const chat::ChatCommandRecovery& recovery) {
  replyRecovery_->recoverCommand(recovery);
}

void ChatSharedViewModel::retryReply(const std::string& messageId) { replyRecovery_->retryReply(messageId); }

void ChatSharedViewModel::rateResponse(const std::string& messageId, model::HumanRatingValue value) {
  responseReviews_->rateResponse(messageId, value);
}

void ChatSharedViewModel::prepareResponseReport(const std::string& messageId) {
  responseReviews_->prepareResponseReport(messageId);
}

void ChatSharedViewModel::reportFailedReply(const std::string& messageId) {
  responseReviews_->reportFailedReply(messageId);
}

void ChatSharedViewModel::reviewSharedReply(const chat::SharedReplyReview& review, chat::SharedReplyAction action) {
  sharedReplyReviews_->reviewSharedReply(review, action);
}

void ChatSharedViewModel::renameConversation(const std::string& name, std::function<void(bool stored)> done) {
  openConversationActions_->renameConversation(name, std::move(done));
}

void ChatSharedViewModel::deleteConversation() { openConversationActions_->deleteConversation(); }

void ChatSharedViewModel::regenerateTitle() { openConversationActions_->regenerateTitle(); }

void ChatSharedViewModel::loadMore() { openConversationActions_->loadMore(); }

// The history retry follower makes the same call whenever the repository reports that history can
// be read, so this may run without the user asking for it.
void ChatSharedViewModel::retryHistory() { historyLoader_->retryHistory(); }

}  // namespace vorla::sharedviewmodel
