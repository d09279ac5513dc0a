/*
 * Sets up a projection and its reads over a history held in memory, so that a test can feed in
 * pages, receipts and progress and look at the rows and state that result. build() wires the
 * collaborators together around one history, ownership, crypto box and clock that outlast it, and
 * the projection's callbacks append to lists on the fixture. The builders derive ids and times
 * from the turn number, so separately built pages, receipts and readings agree about the same
 * turn. A page has to be opened before a message can be submitted, which openAndSend() does in
 * that order.
 */
#pragma once
// One open conversation of Ada's: a history that hands out scripted pages, the real rows,
// feedback and ownership, the projection and its reads, and builders for pages, readings and
// previews.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "platform/bytes/hex.hpp"
#include "shared/chat/runner/conversation_projection.hpp"
#include "shared/chat/runner/conversation_reads.hpp"
#include "shared/chat/runner/session_ownership.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"

namespace vorla::chat::testing {

inline const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
// The other author: tests put this id on turns and accesses that are not the fixture account's
// own.
inline const std::string kMember = "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a0b";
inline const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
inline const std::string kConversation = "2d8b5e4a-3f6c-4d7e-8f9a-0b1c2d3e4f5a";
// Previews and completions both carry this one attempt id, so a completion refers to the attempt
// whose preview was shown.
inline const std::string kAttempt = "attempt-1";
inline constexpr std::int64_t kCreatedAt = 1'700'000'000'000;

inline std::string turnId(int n) {
  // The prefix takes 24 characters and the padded number 12, which with the terminating zero makes
  // 37.
  char id[37];
  std::snprintf(id, sizeof id, "6b2c3d4e-5f6a-4b7c-9d8e-%012d", n);
  return id;
}

// Pages by the message offset they end before (absent: the newest); every call recorded.
class ScriptedHistory final : public space::IConversationHistory {
 public:
  // Cached pages live in their own map, so they can differ from those page() returns, and a lookup
  // here is not logged in reads.
  std::optional<space::ConversationHistoryPage> cachedPage(const space::ConversationHistoryAccess&,
                                                           const std::string&, std::optional<std::int32_t> before) override {
    std::lock_guard lock(mutex);
    auto it = cached.find(before);
    return it == cached.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<space::SavedContextWindow> contextWindow(const space::ConversationHistoryAccess&,
                                                         const std::string&) override {
    std::lock_guard lock(mutex);
    return window;
  }
  space::ConversationListing listConversations() override { return {}; }
  std::vector<space::ListedConversation> listConversations(const space::ConversationHistoryAccess&,
                                                           const std::string&, const std::vector<std::string>&) override {
    return {};
  }
  space::ConversationHistoryPage page(const std::string&, std::optional<std::int32_t> before) override {
    // Runs before the lock is taken, so the hook may change the script or call the history; under
    // this non-recursive mutex that would deadlock.
    if (beforeRead) beforeRead();
    std::lock_guard lock(mutex);
    // Logged before either failure below, so reads also counts attempts that threw.
    reads.push_back(before);
    if (failReads) throw platform::IoError("offline");
    auto it = pages.find(before);
    // An offset with no scripted page fails with the same error type as being offline, not with an
    // empty page.
    if (it == pages.end()) throw platform::IoError("no such page");
    return it->second;
  }
  // Only logs the page; neither pages nor cached changes, so later reads still follow the script.
  void record(const space::ConversationHistoryPage& page) override {
    std::lock_guard lock(mutex);
    recorded.push_back(page);
  }
  space::ResponseFeedbackMap responseFeedback(const space::ConversationHistoryAccess&, const std::string&) override {
    std::lock_guard lock(mutex);
    return feedback;
  }
  // Saved windows are collected apart from window, so contextWindow() keeps answering what the
  // test set.
  void saveContextWindow(const space::ConversationHistoryAccess&, const std::string&,
                         const space::SavedContextWindow& saved) override {
    std::lock_guard lock(mutex);
    savedWindows.push_back(saved);
  }
  // Replaces the whole map, and responseFeedback() returns it from then on, unlike the saved
  // windows and recorded pages.
  void saveResponseFeedback(const space::ConversationHistoryAccess&, const std::string&,
                            const space::ResponseFeedbackMap& saved) override {
    std::lock_guard lock(mutex);
    feedback = saved;
  }

  std::mutex mutex;
  // An absent offset is a key of its own that sorts before every number, so the newest page sits
  // beside the earlier ones.
  std::map<std::optional<std::int32_t>, space::ConversationHistoryPage> pages;
  std::map<std::optional<std::int32_t>, space::ConversationHistoryPage> cached;
  std::vector<std::optional<std::int32_t>> reads;
  std::vector<space::SavedContextWindow> savedWindows;
  std::optional<space::SavedContextWindow> window;
  std::vector<space::ConversationHistoryPage> recorded;
  space::ResponseFeedbackMap feedback;
  std::function<void()> beforeRead;
  bool failReads = false;
};

class ProjectionFixture : public ::testing::Test {
 protected:
  // The crypto box is initialized before build() hands it to the chat rows and the projection.
  ProjectionFixture() {
    crypto->initialize();
    build(personal);
  }

  // A fresh projection and reads for `whose` conversation.
  void build(const space::ConversationHistoryAccess& whose) {
    // Set first because the collaborators below and the page builder take it from here. The
    // history, ownership and callback lists are kept across builds, so what they logged adds up
    // when a test builds again.
    access = whose;
    // Both lookups ignore their argument: each id gets the same name, and no tool has a
    // capability.
    chatRows = std::make_shared<RunnerChatRows>(
        access, crypto, [](const std::string&) { return std::optional<std::string>("Grace"); },
        [](const std::string&) -> std::optional<model::ToolCapability> { return std::nullopt; });
    feedback = std::make_shared<ReplyFeedback>(history, access, ownership.check());
    // Designated initializers must follow the declaration order of the members, so a new
    // collaborator goes in at its declared place.
    projection = std::make_shared<ConversationProjection>(ConversationProjection::Collaborators{
        .access = access,
        .cryptoBox = crypto,
        .history = history,
        .chatRows = chatRows,
        .feedback = feedback,
        .ownerChanged = ownership.ownerChanged(),
        .requireOwner = ownership.check(),
        .onTitleSaved =
            [this](const std::string& conversationId, const std::string& title) {
              // titles and activity are plain vectors and need this lock; pagesShown is atomic and
              // does without.
              std::lock_guard lock(callbacks);
              titles.push_back(conversationId + ": " + title);
            },
        .onPageShown = [this](const runner::RunnerSnapshot&) { ++pagesShown; },
        .onActivity =
            [this](const std::string&, std::int64_t revision, const std::optional<runner::RunnerTurnView>&) {
              std::lock_guard lock(callbacks);
              activity.push_back(revision);
            },
        .clock = clock});
    // Has to match the conversation id of the built pages, since a page of another conversation is
    // refused.
    projection->setCurrentConversationId(kConversation);
    reads = std::make_shared<ConversationReads>(history, access, projection, ownership.check());
  }

  // The projection itself derives the id, so it must exist before a page is built. Shown rows
  // carry the same id behind "human-" or "agent-".
  std::string humanId(int turn) const { return projection->messageId(kConversation, turnId(turn), false); }
  std::string replyId(int turn) const { return projection->messageId(kConversation, turnId(turn), true); }

  runner::RunnerMessage message(int turn, bool assistant, std::string text) const {
    runner::RunnerMessage m;
    m.turnId = turnId(turn);
    m.authorId = assistant ? "runner" : kAccount;
    m.assistant = assistant;
    m.text = std::move(text);
    // Turn 3's question falls at kCreatedAt + 3000 and its answer at + 3500, the two times
    // completion() states.
    m.createdAtMs = kCreatedAt + turn * 1000 + (assistant ? 500 : 0);
    return m;
  }

  // Turns first..last, a question and an answer each, from message offset `offset`; the last
  // turn is the page's latest, PUBLISHED.
  space::ConversationHistoryPage pageOf(int first, int last, std::int32_t offset, std::int64_t revision = 7) const {
    space::ConversationHistoryPage page;
    page.access = access;
    page.snapshot.conversationId = kConversation;
    // The audience follows the access: a family when it has one, otherwise the account alone.
    page.snapshot.audience =
        access.familyId ? runner::RunnerAudience{runner::RunnerAudienceFamily{*access.familyId}}
                        : runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}};
    page.snapshot.revision = revision;
    page.snapshot.messageOffset = offset;
    page.snapshot.createdAtMs = kCreatedAt;
    // Messages and ids are appended in pairs, as the projection refuses a page on which their
    // numbers differ.
    for (int t = first; t <= last; ++t) {
      page.snapshot.messages.push_back(message(t, false, "question " + std::to_string(t)));
      page.messageIds.push_back(humanId(t));
      page.snapshot.messages.push_back(message(t, true, "answer " + std::to_string(t)));
      page.messageIds.push_back(replyId(t));
      page.snapshot.turns.push_back({turnId(t), kAccount, runner::RunnerTurnStatus::PUBLISHED, revision});
    }
    // pageOf(5, 6, 8) holds 4 messages, so it ends at 12. The total is taken to be the same, which
    // is wrong for an earlier page; a test using one sets its own total.
    page.snapshot.nextMessageOffset = offset + static_cast<std::int32_t>(page.messageIds.size());
    page.totalMessages = page.snapshot.nextMessageOffset;
    page.snapshot.lastActivityAtMs = kCreatedAt + last * 1000;
    // A separate copy of the last entry in turns: a test that changes latestTurn leaves that entry
    // PUBLISHED.
    page.latestTurn = runner::RunnerTurnView{turnId(last), kAccount, runner::RunnerTurnStatus::PUBLISHED, revision};
    return page;
  }

  runner::RunnerCommandReceipt receipt(int turn, std::int64_t revision) const {
    return {"command-" + std::to_string(turn), turnId(turn), revision, runner::RunnerTurnStatus::GENERATING,
            std::nullopt};
  }

  // Turns 1 and 2 opened, then turn 3 ("question 3") sent at revision 8: the latest turn is
  // this account's and GENERATING.
  void openAndSend() {
    // The opened page has revision 7 and 4 messages; the receipt raises the revision to 8.
    projection->showOpened(pageOf(1, 2, 0), 0);
    projection->showSubmitted(receipt(3, 8), "question 3", {}, {});
  }

  // Takes events as values and encodes them, so the projection has to decode them as it would the
  // runner's.
  static runner::RunnerProgressPreview preview(std::int64_t sequence, std::optional<std::int64_t> base,
                                               const std::vector<runner::ReplyEvent>& events) {
    return {kAttempt, sequence, runner::encodeReplyEvents(events), base};
  }

  // Failure and completion stay unset; a test adds the one it needs.
  runner::RunnerProgress reading(int turn, runner::RunnerTurnStatus status, std::int64_t revision,
                                 std::optional<runner::RunnerProgressPreview> shown = std::nullopt) const {
    runner::RunnerProgress progress;
    progress.conversationId = kConversation;
    progress.turn = runner::RunnerTurnView{turnId(turn), kAccount, status, revision};
    progress.preview = std::move(shown);
    return progress;
  }

  std::string sha256Hex(const std::string& text) const {
    return platform::toHex(crypto->sha256(platform::Bytes(text.begin(), text.end())));
  }

  // The runner's completion of turn 3 after the preview that ended at `sequence`.
  runner::RunnerProgressCompletion completion(const std::string& replyText, std::int64_t sequence) const {
    // The numbers continue from openAndSend(): revision 9 follows 8, and three turns of two
    // messages make 6. The hash covers the bytes of replyText, so it must be the exact text of the
    // reply.
    runner::RunnerProgressCompletion c;
    c.attemptId = kAttempt;
    c.finalSequence = sequence;
    c.replyTextSha256 = sha256Hex(replyText);
    c.conversationRevision = 9;
    c.messageCount = 6;
    c.userCreatedAtMs = kCreatedAt + 3000;
    c.replyCreatedAtMs = kCreatedAt + 3500;
    return c;
  }

  // Lists rows in display order, including one shown ahead of the page; a reply that is still only
  // stream state has no row here.
  std::vector<std::string> shownIds() const {
    std::vector<std::string> ids;
    for (const auto& row : projection->displayState().value().messages) ids.push_back(row.id);
    return ids;
  }

  // Declared ahead of access, which is initialized from it.
  const space::ConversationHistoryAccess personal{kAccount, "personal-space", std::nullopt};
  space::ConversationHistoryAccess access = personal;
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<ScriptedHistory> history = std::make_shared<ScriptedHistory>();
  // Read anew at each ownership check, so a test can set it to false midway and later calls are
  // refused.
  std::atomic<bool> current{true};
  SessionOwnership ownership{[this] { return current.load(); }};
  std::shared_ptr<platform::ManualWallClock> clock =
      std::make_shared<platform::ManualWallClock>(platform::Instant{platform::Millis{kCreatedAt}});

  std::mutex callbacks;
  std::vector<std::string> titles;
  std::atomic<int> pagesShown{0};
  std::vector<std::int64_t> activity;

  // Declared after the lists and the mutex that the projection's callbacks use, so the fixture
  // lets go of these first.
  std::shared_ptr<RunnerChatRows> chatRows;
  std::shared_ptr<ReplyFeedback> feedback;
  std::shared_ptr<ConversationProjection> projection;
  std::shared_ptr<ConversationReads> reads;
};

}  // namespace vorla::chat::testing
