/*
 * Opens a conversation by showing a first page and leaving later work to one follow-up task at a
 * time. connectWithSnapshot checks the owner, sets the current conversation, loads its feedback
 * and kept context, and then takes the first source that has a page. A cached page is shown before
 * the follow-up task refreshes it, while without one the read blocks the caller. Failures are
 * sorted in a fixed order: cancellation first, then a changed owner, and what remains is tolerated
 * or reported.
 */
#include "shared/chat/runner/conversation_opening.hpp"

#include "platform/core/errors.hpp"

namespace vorla::chat {

namespace {
const auto always = [] { return true; };
}  // namespace

ConversationOpening::ConversationOpening(Collaborators collaborators) : c_(std::move(collaborators)) {}

std::shared_ptr<platform::Job> ConversationOpening::followUp() const {
  std::lock_guard lock(followUpMutex_);
  return followUp_;
}

void ConversationOpening::cancelFollowUp() {
  std::lock_guard lock(followUpMutex_);
  if (followUp_) followUp_->cancel();
}

std::vector<model::ChatMessage> ConversationOpening::connectWithSnapshot(const std::string& conversationId) {
  c_.ownership->requireOwner();
  const auto current = c_.projection->currentConversationId().value();
  if (current && *current != conversationId) throw platform::IllegalStateError("Check failed.");
  // Opening the same conversation again while the flag is set only returns the rows on show: no
  // page is read and no follow-up task is started.
  if (opened_.load() && current == std::optional(conversationId)) return c_.projection->messages().value().toVector();
  c_.projection->setCurrentConversationId(conversationId);
  c_.feedback->loadResponseFeedback(conversationId);
  c_.reads->loadKeptContext(conversationId);
  if (auto created = c_.history->takeCreated(c_.access, conversationId)) {
    openCreated(*created);
  } else if (auto cached = c_.history->cachedPage(c_.access, conversationId, std::nullopt)) {
    openCached(*cached);
  } else {
    openFromHistory();
  }
  return c_.projection->messages().value().toVector();
}

void ConversationOpening::openCreated(const space::ConversationHistoryPage& page) {
  opened_.store(true);
  c_.projection->showOpened(page, 0);
  c_.reads->matchContextToPage();
  try {
    c_.pendingCommands->restorePendingCommand();
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    // The conversation stays open without the restored command, unless its owner changed.
    c_.ownership->requireOwner();
  }
}

void ConversationOpening::openCached(const space::ConversationHistoryPage& page) {
  c_.projection->showOpened(page, page.snapshot.messageOffset);
  c_.reads->matchContextToPage();
  startFollowUp([this] {
    c_.reads->refresh(false, always);
    if (c_.pendingCommands->offerPendingCommand()) c_.deliverPending();
    c_.replyObserver->observeReply(false);
  });
}

void ConversationOpening::openFromHistory() {
  c_.reads->refresh(false, always);
  bool deliver;
  try {
    deliver = c_.pendingCommands->offerPendingCommand();
  } catch (const std::exception&) {
    // The page is already on show here, so a failed offer only costs the delivery; the reply is
    // still followed, unless the work was cancelled or the owner changed.
    platform::rethrowIfCancelled();
    c_.ownership->requireOwner();
    c_.replyObserver->observeReply(false);
    return;
  }
  if (deliver) {
    startFollowUp([this] {
      c_.deliverPending();
      c_.replyObserver->observeReply(false);
    });
  } else {
    c_.replyObserver->observeReply(false);
  }
}

void ConversationOpening::startFollowUp(std::function<void()> body) {
  std::lock_guard lock(followUpMutex_);
  // The earlier task is asked to stop but not awaited, so it may briefly overlap with its
  // replacement.
  if (followUp_) followUp_->cancel();
  followUp_ = c_.scope.launch([this, body = std::move(body)] {
    try {
      body();
    } catch (const std::exception&) {
      platform::rethrowIfCancelled();
      // An owner that changed ends the task with that failure, unreported.
      c_.ownership->requireOwner();
      c_.errorReporting->captureException(std::current_exception());
    }
  });
}

}  // namespace vorla::chat
