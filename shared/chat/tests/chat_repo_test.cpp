// The chat repository interface's own bodies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/chat/chat_repo.hpp"

namespace vorla::chat::chat_repo_test {
namespace {

// Answers every member it must; records the calls the defaults make.
class RecordingRepo : public IChatRepo {
 public:
  // The streams are views of the mutable states declared below, so a test can drive what the
  // repository reports by setting a state.
  platform::StateStream<bool> canCompact() const override { return flag.asStateStream(); }
  platform::StateStream<ContextUsage> contextUsage() const override { return usage.asStateStream(); }
  platform::StateStream<std::optional<std::string>> currentConversationId() const override {
    return conversation.asStateStream();
  }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const override {
    return stream.asStateStream();
  }
  platform::Flow<ChatDisplayState> displayState() const override { return {}; }
  bool hasActiveWork() const override { return false; }
  platform::StateStream<bool> hasMoreHistory() const override { return flag.asStateStream(); }
  platform::StateStream<bool> isCompacting() const override { return flag.asStateStream(); }
  platform::StateStream<bool> isLoadingMore() const override { return flag.asStateStream(); }
  bool isReplyActive() const override { return false; }
  platform::StateStream<bool> isSyncing() const override { return flag.asStateStream(); }
  platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const override {
    return metrics.asStateStream();
  }
  platform::StateStream<ChatRows> messages() const override { return rows.asStateStream(); }
  bool preparesTurns() const override { return true; }
  platform::Flow<std::optional<ShownRevision>> shownRevision() const override { return {}; }
  bool clearReturnedDraft(const std::string&) override { return false; }
  void disconnect() override { calls.push_back("disconnect"); }
  bool offersCapability(const std::string&) const override { return false; }
  std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string&) override { return {}; }
  void stopGeneration() override {}
  void stopWatching() override {}
  void awaitReplyCompletion() override {}
  void closeConversation(const std::string&) override {}
  bool compact() override { return false; }
  // The attempt is recorded before it can fail, so a test sees it either way. The current
  // conversation changes after the failure point, which leaves the previous one in place when
  // connecting throws.
  void connect(const std::string& id) override {
    calls.push_back("connect:" + id);
    if (connectFails) throw platform::IoError("offline");
    conversation.set(id);
  }
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string&) override { return {}; }
  void historyChanged(const std::string&, std::int64_t) override {}
  // Just the termination reason gets a label of its own; any other reason is recorded as a plain
  // "interrupt".
  void interruptGeneration(model::GenerationFinishReason reason) override {
    calls.push_back(reason == model::GenerationFinishReason::APP_TERMINATION ? "interrupt:termination" : "interrupt");
  }
  std::optional<platform::Bytes> loadAttachmentImage(const std::string&, bool) override { return {}; }
  void loadMore() override {}
  void moveToFamily(const std::string&) override {}
  void prepare(const std::string&) override {}
  void recoverCommand(const ChatCommandRecovery&) override {}
  void refreshAfterForeground() override {}
  std::optional<std::string> retitle(const std::string&) override { return {}; }
  void retryGeneration(const std::string&) override {}
  void reviewSharedReply(const SharedReplyReview&, SharedReplyAction) override {}
  std::optional<model::ChatMessage> saveResponseFeedback(const std::string&, const model::ChatMessage&) override {
    return {};
  }
  // Keeps the text alone, so these tests say nothing about how attachments, mentions or the other
  // arguments are passed on.
  void sendMessage(const std::string& text, const std::vector<model::PendingAttachment>&,
                   const std::vector<std::string>&, const std::vector<model::DraftToolMention>&,
                   const std::optional<std::string>&, const std::vector<std::string>&,
                   const std::optional<model::AnsweredNotePart>&) override {
    calls.push_back("send:" + text);
  }
  std::optional<std::string> turnTrace(const std::string&, const std::string&) override { return {}; }

  // One state stands behind canCompact, hasMoreHistory, isCompacting, isLoadingMore and isSyncing,
  // so setting it changes all five answers together.
  platform::MutableStateStream<bool> flag{false};
  platform::MutableStateStream<ContextUsage> usage{ContextUsage{}};
  // The default sendToConversation depends on this value, through currentConversationId, to tell
  // whether it must connect first.
  platform::MutableStateStream<std::optional<std::string>> conversation{std::nullopt};
  platform::MutableStateStream<std::optional<model::StreamState>> stream{std::nullopt};
  platform::MutableStateStream<std::optional<HostedReplyMetrics>> metrics{std::nullopt};
  platform::MutableStateStream<ChatRows> rows{{}};
  // Holds the calls in the order they were made, which lets the tests check sequence as well as
  // presence.
  std::vector<std::string> calls;
  // Makes connect throw an IoError after recording the attempt.
  bool connectFails = false;
};

// No conversation is current at first, so sending to "a" connects and then sends. The second send
// finds "a" already current and skips connecting. For "b" a connection is needed again, and its
// failure has to stop the message.
TEST(ChatRepoDefaultsTest, SendToConversationConnectsOnlyToAnotherConversation) {
  RecordingRepo repo;
  repo.sendToConversation("a", "one", {}, {}, {}, std::nullopt, {}, std::nullopt);
  repo.sendToConversation("a", "two", {}, {}, {}, std::nullopt, {}, std::nullopt);
  repo.connectFails = true;
  // The connection error reaches the caller unchanged, so a message that was never sent is not
  // mistaken for a delivered one.
  EXPECT_THROW(repo.sendToConversation("b", "three", {}, {}, {}, std::nullopt, {}, std::nullopt), platform::IoError);
  // No "send:three" follows "connect:b"; a message sent after the failed connection would have
  // gone out while "a" was still current.
  EXPECT_THAT(repo.calls, ::testing::ElementsAre("connect:a", "send:one", "send:two", "connect:b"));
}

// Covers the answers a repository gets when it does not override these members. The fake defines
// none of them, so the values come from the interface.
TEST(ChatRepoDefaultsTest, ConstantAnswersAndReset) {
  RecordingRepo repo;
  EXPECT_EQ(platform::first(repo.canReadHistory()), true);
  // toList collects a flow to its end, so this also requires the default flow to finish after its
  // single value.
  EXPECT_EQ(platform::toList(repo.replyActivity()), std::vector<bool>{false});
  // The expected list holds one empty set, not nothing: a collector is told that no conversation
  // is replying and need not wait for a first value.
  EXPECT_EQ(platform::toList(repo.replyingConversationIds()), std::vector<std::set<std::string>>{{}});
  EXPECT_FALSE(repo.hasSendInFlight());
  EXPECT_EQ(repo.sentMessageId("c", "t"), std::nullopt);
  // The default reports a failure instead of an empty history, so a caller cannot take a
  // repository without this feature for one with nothing unread.
  EXPECT_EQ(repo.unreadHistory("c"), UnreadHistory(unread_history::Failed{}));
  EXPECT_EQ(repo.lastInferenceStats().value(), std::nullopt);
  // The running reply is interrupted before the connection is dropped, and the reason passed is
  // app termination. Both the order and the reason are part of what is checked.
  repo.resetSessions();
  EXPECT_THAT(repo.calls, ::testing::ElementsAre("interrupt:termination", "disconnect"));
}

}  // namespace
}  // namespace vorla::chat::chat_repo_test
