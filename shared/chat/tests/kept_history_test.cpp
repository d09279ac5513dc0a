// Kept history while the access is not evaluated, own root writes and reply feedback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/inference/catalogue/model_variant.hpp"

namespace vorla::chat::kept_history_test {
namespace {

using model::AccountAccessState;
using model::account_access::SpaceReady;
using model::account_access::Unavailable;

const SpaceReady kReady{"acc", "key", "personal"};

struct FakeCache : space::IConversationCache {
  std::optional<space::ConversationHistoryPage> keptPage(const SpaceReady& owner, const std::string& id) override {
    // Noted before the failure is raised, so a lookup that fails still counts as asked. For kReady
    // and conversation c the entry is acc/c.
    asked.push_back(owner.accountId + "/" + id);
    // Rethrowing a stored exception_ptr keeps the exact type, which lets one field stand for an
    // I/O error or a cancellation. A set failure wins over keptAnswer.
    if (failure) std::rethrow_exception(failure);
    return keptAnswer;
  }
  // The kept history reads kept pages only.
  std::optional<space::SavedContextWindow> contextWindow(const space::ConversationHistoryAccess&,
                                                         const std::string&) override {
    throw std::logic_error("unexpected");
  }
  std::optional<space::SpaceConversationDirectory> directory() override { throw std::logic_error("unexpected"); }
  bool isReadable(const persistence::VorlaStore&) override { throw std::logic_error("unexpected"); }
  std::optional<space::SpaceConversationDirectory> keptDirectory(const SpaceReady&) override {
    throw std::logic_error("unexpected");
  }
  std::optional<space::ConversationHistoryPage> page(const space::ConversationHistoryAccess&, const std::string&,
                                                     std::optional<std::int32_t>) override {
    throw std::logic_error("unexpected");
  }
  void put(const space::ConversationHistoryPage&) override { throw std::logic_error("unexpected"); }
  void putContextWindow(const space::ConversationHistoryAccess&, const std::string&,
                        const space::SavedContextWindow&) override {
    throw std::logic_error("unexpected");
  }
  void putResponseFeedback(const space::ConversationHistoryAccess&, const std::string&,
                           const space::ResponseFeedbackMap&) override {
    throw std::logic_error("unexpected");
  }
  void replaceDirectory(const space::SpaceConversationDirectory&) override { throw std::logic_error("unexpected"); }
  space::ResponseFeedbackMap responseFeedback(const space::ConversationHistoryAccess&, const std::string&) override {
    throw std::logic_error("unexpected");
  }
  std::vector<std::string> asked;
  std::optional<space::ConversationHistoryPage> keptAnswer;
  std::exception_ptr failure;
};

// Starts with an access that is not evaluated, a working network and kReady as kept owner, which
// is the case where kept history is read. The fields are the controls: a test changes them and
// then asks a KeptHistory built by history().
class KeptHistoryTest : public ::testing::Test {
 protected:
  KeptHistoryTest() { crypto->initialize(); }
  // Each call builds a new object over the same streams, cache and report list, so changes and
  // captured errors carry over between calls. The lambdas hold this, so the result must not
  // outlive the fixture. The designated initialisers have to keep the order in which the struct
  // declares its members.
  KeptHistory history() {
    return KeptHistory({.accessState = access.asStateStream(),
                        .keptOwner = [this](const std::string&) { return kept; },
                        .isOnline = online.asStateStream(),
                        .heldAccount = [] { return std::optional<std::string>("acc"); },
                        .conversationCache = cache,
                        .crypto = crypto,
                        .knownName = [](const std::string&) { return std::nullopt; },
                        .captureException = [this](const std::exception_ptr& e) { captured.push_back(e); },
                        .knownCapability = [](const std::string&) { return std::nullopt; }});
  }

  platform::MutableStateStream<account::AccountAccessStatePtr> access{
      std::make_shared<const AccountAccessState>(Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED})};
  platform::MutableStateStream<bool> online{true};
  std::optional<AccountAccessState> kept = AccountAccessState(kReady);
  std::shared_ptr<FakeCache> cache = std::make_shared<FakeCache>();
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::vector<std::exception_ptr> captured;
};

space::ConversationHistoryPage pageWith(std::vector<runner::RunnerMessage> messages) {
  space::ConversationHistoryPage page;
  page.access = {"acc", "personal", std::nullopt};
  page.snapshot.conversationId = "2d8b5e4a-3f6c-4d7e-8f9a-0b1c2d3e4f5a";
  page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudiencePersonal{"acc"}};
  // One id per message, so two messages get m0 and m1. This has to run before the list is moved on
  // the next line, since its size can't be relied on afterwards.
  for (std::size_t i = 0; i < messages.size(); ++i) page.messageIds.push_back("m" + std::to_string(i));
  page.snapshot.messages = std::move(messages);
  return page;
}

TEST_F(KeptHistoryTest, UnreadHistoryByAccessAndNetwork) {
  runner::RunnerMessage message;
  message.authorId = "acc";
  message.text = "kept";
  cache->keptAnswer = pageWith({message});
  const auto keptRows = history().unreadHistory("c");
  ASSERT_TRUE(std::holds_alternative<unread_history::Kept>(keptRows));
  EXPECT_EQ(std::get<unread_history::Kept>(keptRows).messages.at(0).text, "kept");

  // A page without messages is never Kept with an empty list.
  cache->keptAnswer = pageWith({});
  // With nothing to show, the network decides: online the missing history is a failure, offline it
  // is put down to the connection.
  EXPECT_EQ(history().unreadHistory("c"), UnreadHistory(unread_history::Failed{}));
  online.set(false);
  EXPECT_EQ(history().unreadHistory("c"), UnreadHistory(unread_history::Offline{}));

  // A ready access does not read kept history at all.
  cache->asked.clear();
  // The network is still off from the step above, so the first answer is Offline and the second,
  // after going online, Failed. Clearing the list first makes the final check cover only these two
  // reads.
  access.set(std::make_shared<const AccountAccessState>(kReady));
  EXPECT_EQ(history().unreadHistory("c"), UnreadHistory(unread_history::Offline{}));
  online.set(true);
  EXPECT_EQ(history().unreadHistory("c"), UnreadHistory(unread_history::Failed{}));
  EXPECT_TRUE(cache->asked.empty());
}

TEST_F(KeptHistoryTest, FailuresGiveNoRowsAndAreReported) {
  // A read error is turned into nullopt for the caller and handed to captureException once, so the
  // rows can be absent without the error getting lost.
  cache->failure = std::make_exception_ptr(platform::IoError("disk"));
  EXPECT_EQ(history().keptMessages("c"), std::nullopt);
  EXPECT_EQ(captured.size(), 1u);
  // A cancellation raised inside the cache is not this task's own: no rows, nothing reported.
  cache->failure = std::make_exception_ptr(platform::CancellationError("inner"));
  EXPECT_EQ(history().keptMessages("c"), std::nullopt);
  EXPECT_EQ(captured.size(), 1u);
  // A revoked owner is reported as well, which brings the count from 1 to 2. The cache failure is
  // cleared next so that this report can only come from the owner.
  kept = AccountAccessState(model::account_access::Revoked{});
  cache->failure = nullptr;
  EXPECT_EQ(history().keptMessages("c"), std::nullopt);
  EXPECT_EQ(captured.size(), 2u);
}

TEST_F(KeptHistoryTest, CanReadHistoryWhileOnlineWithAReadyAccess) {
  auto scope = platform::Scope::create();
  auto keptHistory = history();
  auto values = std::make_shared<platform::MutableStateStream<std::vector<bool>>>(std::vector<bool>{});
  scope.launch([&keptHistory, values] {
    keptHistory.canReadHistory().collect([&](bool v) { values->update([&](auto list) { list.push_back(v); return list; }); });
  });
  // Each change waits until the value before it was recorded, so the three states are seen one by
  // one: not evaluated gives false, ready and online gives true, ready but offline gives false.
  values->waitUntil([](const auto& list) { return list.size() == 1; });
  access.set(std::make_shared<const AccountAccessState>(kReady));
  values->waitUntil([](const auto& list) { return list.size() == 2; });
  online.set(false);
  values->waitUntil([](const auto& list) { return list.size() == 3; });
  // The task refers to keptHistory, which is declared after scope and so destroyed before it. The
  // task has to be ended and joined here, while both still exist.
  scope.cancel();
  scope.join();
  EXPECT_EQ(values->value(), (std::vector<bool>{false, true, false}));
}

TEST(OwnRootWritesTest, RecordsTheRevisionBeforeAndAfter) {
  std::vector<space::OwnRootWrite> writes;
  OwnRootWrites own({"acc", "personal", "family"}, [&](const space::OwnRootWrite& w) { writes.push_back(w); });
  auto page = pageWith({});
  // The revision before is one less than the new one: 5 is recorded as 4 to 5 and 9 as 8 to 9.
  // Revision 1 has nothing before it and gives nullopt, and a write without a revision isn't
  // recorded, so four calls leave three entries.
  own.record(page, 1);
  own.record(page, 5);
  own.record(page, std::nullopt);
  page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudienceFamily{"family"}};
  own.record(page, 9);
  EXPECT_THAT(writes, ::testing::ElementsAre(
                          space::OwnRootWrite{"personal", page.snapshot.conversationId, std::nullopt, 1},
                          space::OwnRootWrite{"personal", page.snapshot.conversationId, 4, 5},
                          space::OwnRootWrite{"family", page.snapshot.conversationId, 8, 9}));
  // Without a family id, a family page belongs to none of the known spaces. The page still has its
  // family audience here, so revision 3 is dropped and the count of entries stays at 3.
  OwnRootWrites personalOnly({"acc", "personal", std::nullopt}, [&](const space::OwnRootWrite& w) { writes.push_back(w); });
  personalOnly.record(page, 3);
  EXPECT_EQ(writes.size(), 3u);
}

struct FakeHistory : space::IConversationHistory {
  space::ConversationListing listConversations() override { return {}; }
  std::vector<space::ListedConversation> listConversations(const space::ConversationHistoryAccess&, const std::string&,
                                                           const std::vector<std::string>&) override {
    return {};
  }
  space::ConversationHistoryPage page(const std::string&, std::optional<std::int32_t>) override { return {}; }
  space::ResponseFeedbackMap responseFeedback(const space::ConversationHistoryAccess&, const std::string&) override {
    if (loadFailure) std::rethrow_exception(loadFailure);
    return stored;
  }
  void saveResponseFeedback(const space::ConversationHistoryAccess&, const std::string&,
                            const space::ResponseFeedbackMap& feedback) override {
    // Raised before the assignment, so a failed save leaves stored as it was.
    if (saveFailure) std::rethrow_exception(saveFailure);
    stored = feedback;
  }
  space::ResponseFeedbackMap stored;
  std::exception_ptr loadFailure;
  std::exception_ptr saveFailure;
};

TEST(ReplyFeedbackTest, SavesRatingsWithTheirTimingAndDecoratesSettledRows) {
  auto history = std::make_shared<FakeHistory>();
  // 120 and 7 come back below as timeToFirstTokenMs and outputTokens. tokensPerSecond is left
  // absent, so the later save has one figure to fill from the metrics.
  history->stored.put("agent-r", space::SavedResponseFeedback{"gen", std::nullopt, std::nullopt, 120, 7, std::nullopt});
  ReplyFeedback feedback(history, {"acc", "personal", std::nullopt}, [] {});
  feedback.loadResponseFeedback("c");

  model::ChatMessage row;
  row.id = "agent-r";
  row.text = "Answer";
  row.timestamp = 42;
  // web_search is used twice to show that usedTools names each tool once, in the order of first
  // use.
  row.contentBlocks = {model::content_block::ToolUse{"1", "web_search"}, model::content_block::ToolUse{"2", "web_search"},
                       model::content_block::ToolUse{"3", "recall"}};
  // Differs from the reply only in its id, so the id alone makes withGenerationMetadata() leave
  // this row unchanged.
  model::ChatMessage human = row;
  human.id = "human-h";
  const auto decorated = feedback.withGenerationMetadata({row, human});
  ASSERT_TRUE(decorated[0].generationMetadata.has_value());
  const auto& m = *decorated[0].generationMetadata;
  EXPECT_EQ(m.generationId, "gen");
  EXPECT_EQ(m.sessionId, "gen");
  EXPECT_EQ(m.modelId, inference::ModelVariant::TINFOIL_DEEPSEEK().id);
  EXPECT_EQ(m.backend, "hosted_runner");
  EXPECT_EQ(m.usedTools, (std::vector<std::string>{"web_search", "recall"}));
  EXPECT_EQ(m.generatedAt, 42);
  EXPECT_EQ(m.finishReason, model::GenerationFinishReason::COMPLETED);
  EXPECT_FALSE(m.stoppedEarly);
  EXPECT_EQ(m.outputTokens, 7);
  EXPECT_EQ(decorated[1], human);

  // A stopped reply without saved feedback: empty ids, no figures.
  auto stopped = row;
  stopped.id = "agent-s";
  stopped.replyFinishReason = model::GenerationFinishReason::MANUAL_STOP;
  const auto plain = *feedback.withGenerationMetadata({stopped})[0].generationMetadata;
  EXPECT_EQ(plain.generationId, "");
  EXPECT_TRUE(plain.stoppedEarly);
  EXPECT_EQ(plain.outputTokens, std::nullopt);

  // Saving keeps earlier timing figures and falls back to the metrics for the rest.
  auto rated = decorated[0];
  rated.humanRating = model::HumanRating{};
  feedback.save("c", rated, [] {
    HostedReplyMetrics metrics{"turn"};
    metrics.firstTextMs = 999;
    // The count is 4294967301, which would become 5 in 32 bits. Finding 7 after the save shows
    // that the earlier figure won, just as 120 wins over 999, while the absent rate takes 12.5.
    metrics.completionTokens = (std::int64_t{1} << 32) + 5;
    metrics.tokensPerSecond = 12.5;
    return std::optional(metrics);
  });
  const auto saved = history->stored.at("agent-r");
  EXPECT_EQ(saved.timeToFirstTokenMs, 120);
  EXPECT_EQ(saved.outputTokens, 7);
  EXPECT_EQ(saved.tokensPerSecond, 12.5);
  EXPECT_EQ(saved.rating, model::HumanRating{});
  EXPECT_EQ(feedback.saved().value(), history->stored);

  // A new reply's output tokens are narrowed to 32 bits as the record keeps them.
  auto fresh = rated;
  // agent-new has no saved entry, so the metrics supply the count although the copied metadata
  // still says 7; the low 32 bits of 4294967301 are 5.
  fresh.id = "agent-new";
  feedback.save("c", fresh, [] {
    HostedReplyMetrics metrics{"turn"};
    metrics.completionTokens = (std::int64_t{1} << 32) + 5;
    return std::optional(metrics);
  });
  EXPECT_EQ(history->stored.at("agent-new").outputTokens, 5);

  // Without generation facts nothing is stored; a failed store leaves the shown map alone.
  EXPECT_THROW(feedback.save("c", human, nullptr), platform::IllegalStateError);
  history->saveFailure = std::make_exception_ptr(platform::IoError("disk"));
  const auto before = feedback.saved().value();
  EXPECT_THROW(feedback.save("c", rated, nullptr), platform::IoError);
  EXPECT_EQ(feedback.saved().value(), before);

  // A failing load doesn't throw. It empties the shown map, unlike a failing save, which passes
  // the error on and keeps the map.
  history->loadFailure = std::make_exception_ptr(platform::IoError("disk"));
  feedback.loadResponseFeedback("c");
  EXPECT_TRUE(feedback.saved().value().empty());
}

}  // namespace
}  // namespace vorla::chat::kept_history_test
