/*
 * Lets a test decide when a repository's calls go on and see which were made. An operation logs
 * itself first and passes its gate, if it has one, afterwards, so a call can be seen in `calls`
 * while it is still held. Properties answer from the states the test sets and are not logged. Of
 * the operations only connecting changes one of those states by itself; the rest return fixed or
 * given values.
 */
#pragma once
// A conversation's repository for the session tests: states the test sets, gates that hold a
// call until the test opens them, and a log of every call.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/sessions/chat_session.hpp"
#include "shared/model/generation_metadata.hpp"

namespace vorla::chat::testing {

// Every wait of a test is bounded.
template <class F>
auto bounded(F fn) {
  // A condition that never comes true ends the wait after twenty seconds instead of hanging the
  // whole run. The result of `fn` is passed through.
  return platform::withTimeout(std::chrono::seconds(20), std::move(fn));
}

// Holds the calls that pass it while closed; the wait is cancellable.
class Gate {
 public:
  void close() { open_.set(false); }
  void open() { open_.set(true); }
  void pass() {
    // Counted before the wait, so awaitEntered can see a caller that is being held. Calls that
    // find the gate open are counted too.
    entered_.update([](int n) { return n + 1; });
    open_.waitUntil([](bool open) { return open; });
  }
  // Waits until `count` calls have reached the gate.
  void awaitEntered(int count = 1) {
    // The count is never reset: after one call has passed, awaitEntered(1) returns at once, and
    // waiting for the next call takes awaitEntered(2).
    bounded([&] { entered_.waitUntil([count](int n) { return n >= count; }); });
  }

 private:
  // Open from the start, so a test that does not touch a gate is not held by it.
  platform::MutableStateStream<bool> open_{true};
  platform::MutableStateStream<int> entered_{0};
};

class FakeChatRepo final : public IChatRepo {
 public:
  // States the test sets.
  platform::MutableStateStream<bool> canCompactState{false};
  platform::MutableStateStream<ContextUsage> usage{ContextUsage{}};
  platform::MutableStateStream<std::optional<std::string>> conversationId{std::nullopt};
  platform::MutableStateStream<std::optional<model::StreamState>> streamState{std::nullopt};
  platform::MutableStateStream<ChatDisplayState> display{ChatDisplayState{}};
  platform::MutableStateStream<ChatRows> rows{{}};
  platform::MutableStateStream<std::optional<HostedReplyMetrics>> metrics{std::nullopt};
  platform::MutableStateStream<bool> replying{false};
  // A reply really coming (its host took the message), which `replying` also counts a send as.
  platform::MutableStateStream<bool> coming{false};
  platform::MutableStateStream<bool> draftHeld{false};
  // One stream stands behind hasMoreHistory, isCompacting, isLoadingMore and isSyncing, so setting
  // it flips all four together.
  platform::MutableStateStream<bool> flag{false};  // the other Boolean states
  // These three are plain values beside the streams: changing them wakes no watcher, and setting
  // `replying` does not change them. A test that wants a consistent picture sets both.
  std::atomic<bool> activeWork{false};
  std::atomic<bool> holdsDraft{false};
  std::atomic<bool> replyActive{false};

  Gate connectGate;
  Gate sendGate;
  Gate callGate;  // resumeRetained, refreshAfterForeground, reviewSharedReply
  Gate interruptGate;
  // Runs inside connectWithSnapshot after the gate; may throw.
  std::function<void(const std::string&)> onConnect;
  // Runs at the end of each disconnect, on the thread that disconnects and after the call is
  // logged.
  std::function<void()> onClose;

  // The calls, in order ("connect:A", "send:hello", "interrupt:APP_TERMINATION", ...).
  platform::MutableStateStream<std::vector<std::string>> calls{{}};

  // Every entry produces a new list as the stream's value, and that change is what the waits in
  // awaitCall look at.
  void log(const std::string& call) {
    calls.update([&](std::vector<std::string> all) {
      all.push_back(call);
      return all;
    });
  }
  // Compares whole entries: "send:hello" is not counted for "send", nor "connect:AB" for
  // "connect:A".
  int count(const std::string& call) const {
    auto all = calls.value();
    return static_cast<int>(std::count(all.begin(), all.end(), call));
  }
  // Counts from the start of the log, not from now. To wait for a second "awaitReplyCompletion" a
  // test passes 2; passing 1 would be met by the first.
  void awaitCall(const std::string& call, int times = 1) {
    bounded([&] {
      calls.waitUntil([&](const std::vector<std::string>& all) {
        return std::count(all.begin(), all.end(), call) >= times;
      });
    });
  }

  // Properties.
  platform::StateStream<bool> canCompact() const override { return canCompactState.asStateStream(); }
  platform::StateStream<ContextUsage> contextUsage() const override { return usage.asStateStream(); }
  platform::StateStream<std::optional<std::string>> currentConversationId() const override {
    return conversationId.asStateStream();
  }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const override {
    return streamState.asStateStream();
  }
  platform::Flow<ChatDisplayState> displayState() const override { return display.asFlow(); }
  bool hasActiveWork() const override { return activeWork.load(); }
  platform::StateStream<bool> hasMoreHistory() const override { return flag.asStateStream(); }
  bool holdsReturnedDraft() const override { return holdsDraft.load(); }
  platform::StateStream<bool> isCompacting() const override { return flag.asStateStream(); }
  platform::StateStream<bool> isLoadingMore() const override { return flag.asStateStream(); }
  bool isReplyActive() const override { return replyActive.load(); }
  platform::StateStream<bool> isSyncing() const override { return flag.asStateStream(); }
  platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const override {
    return metrics.asStateStream();
  }
  platform::StateStream<ChatRows> messages() const override { return rows.asStateStream(); }
  bool preparesTurns() const override { return true; }
  platform::Flow<bool> replyActivity() const override { return replying.asFlow(); }
  platform::Flow<bool> replyComing() const override { return coming.asFlow(); }
  platform::Flow<bool> returnedDraftHeld() const override { return draftHeld.asFlow(); }
  platform::Flow<std::optional<ShownRevision>> shownRevision() const override {
    // Built from the conversation id at the moment of the call, always with revision 1. A later
    // connect does not show in a flow obtained earlier.
    return platform::flowOf<std::optional<ShownRevision>>({ShownRevision{conversationId.value().value_or(""), 1}});
  }

  // Operations.
  bool clearReturnedDraft(const std::string& draft) override {
    log("clearReturnedDraft:" + draft);
    return true;
  }
  // Leaves conversationId as it was, so a test cannot tell from that state that the repository was
  // disconnected; the log tells it.
  void disconnect() override {
    log("disconnect");
    if (onClose) onClose();
  }
  bool offersCapability(const std::string&) const override { return false; }
  std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string& id) override {
    log("responseFeedbackMessages:" + id);
    // The id is only logged: the rows the test has set are returned for whatever conversation is
    // asked.
    return rows.value().toVector();
  }
  void stopGeneration() override { log("stopGeneration"); }
  void stopWatching() override { log("stopWatching"); }
  void awaitReplyCompletion() override { log("awaitReplyCompletion"); }
  void closeConversation(const std::string& id) override { log("closeConversation:" + id); }
  bool compact() override {
    log("compact");
    return true;
  }
  // Goes through connectWithSnapshot, so both ways of connecting log the same "connect:" entry and
  // obey the same gate and hook.
  void connect(const std::string& id) override { connectWithSnapshot(id); }
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string& id) override {
    // The order is log, gate, hook, then the id. A connect that is still held, or whose hook
    // throws, is therefore in the log while conversationId keeps its old value.
    log("connect:" + id);
    connectGate.pass();
    if (onConnect) onConnect(id);
    conversationId.set(id);
    return rows.value().toVector();
  }
  void historyChanged(const std::string& id, std::int64_t revision) override {
    log("historyChanged:" + id + ":" + std::to_string(revision));
  }
  void interruptGeneration(model::GenerationFinishReason reason) override {
    // The entry uses the text of model::id, so a MANUAL_STOP is found as "interrupt:manual_stop".
    log("interrupt:" + std::string(model::id(reason)));
    interruptGate.pass();
  }
  std::optional<platform::Bytes> loadAttachmentImage(const std::string& id, bool) override {
    log("loadAttachmentImage:" + id);
    return platform::Bytes{1};
  }
  void loadMore() override { log("loadMore"); }
  void moveToFamily(const std::string& id) override { log("moveToFamily:" + id); }
  void prepare(const std::string& id) override { log("prepare:" + id); }
  void recoverCommand(const ChatCommandRecovery& recovery) override { log("recover:" + recovery.conversationId); }
  void refreshAfterForeground() override {
    log("refreshAfterForeground");
    callGate.pass();
  }
  void resumeRetained() override {
    log("resumeRetained");
    callGate.pass();
  }
  std::optional<std::string> retitle(const std::string& id) override {
    log("retitle:" + id);
    return "Title of " + id;
  }
  void retryGeneration(const std::string& id) override { log("retry:" + id); }
  void reviewSharedReply(const SharedReplyReview& review, SharedReplyAction) override {
    // The action is not part of the entry, so accepting and denying the same conversation's review
    // look alike in the log.
    log("review:" + review.conversationId);
    callGate.pass();
  }
  std::optional<model::ChatMessage> saveResponseFeedback(const std::string& id, const model::ChatMessage& message) override {
    log("saveResponseFeedback:" + id);
    return message;
  }
  void sendMessage(const std::string& text, const std::vector<model::PendingAttachment>&,
                   const std::vector<std::string>&, const std::vector<model::DraftToolMention>&,
                   const std::optional<std::string>&, const std::vector<std::string>&,
                   const std::optional<model::AnsweredNotePart>&) override {
    // Only the text is logged; attachments and the other arguments are ignored. The entry appears
    // before the gate, so seeing "send:hello" does not mean that the send has returned.
    log("send:" + text);
    sendGate.pass();
  }
  std::optional<std::string> turnTrace(const std::string& id, const std::string& messageId) override {
    log("turnTrace:" + id + ":" + messageId);
    return "trace";
  }
};

// Each call makes a new object. Code that compares the pointers takes two results for the same
// account as two different owners.
inline AccessStatePtr spaceReady(const std::string& accountId = "account-1") {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{accountId, "device-key-1", "space-1"});
}

// An exception_ptr can be read only by throwing it again. It must hold an exception, and one not
// derived from std::exception passes through to the caller.
inline std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace vorla::chat::testing
