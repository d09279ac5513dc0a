// The conversation projection against the work it cannot avoid:
// - a conversation of 2,000 turns opened at its newest page, loaded earlier page by page until
//   all 4,000 messages are rows, then one turn sent, streamed and ended, against decoding the
//   same 4,000 stored messages from their JSON with the runner's message codec;
// - 2,000 small previews through the reads' progress application, each shown, against decoding
//   the same previews, feeding their events to a bare reply replay and taking the state each
//   one shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "platform/bytes/hex.hpp"
#include "shared/chat/runner/conversation_projection.hpp"
#include "shared/chat/runner/conversation_reads.hpp"
#include "shared/chat/runner/session_ownership.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::chat::conversation_projection_bench_test {
namespace {

using runner::RunnerTurnStatus;

// The ids and the access are shared by the stored pages, the derived message ids and the progress
// readings, so everything a pass feeds in names the same account and conversation.
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kConversation = "2d8b5e4a-3f6c-4d7e-8f9a-0b1c2d3e4f5a";
const space::ConversationHistoryAccess kAccess{kAccount, "personal-space", std::nullopt};
constexpr int kTurns = 2000;
// The page builder steps down from the total by this size, so it must divide 4,000 evenly: 4,000 /
// 50 gives 80 pages. It must also be even, so that a question and its reply land on the same page.
constexpr int kPageMessages = 50;
constexpr int kPreviews = 2000;
constexpr std::int64_t kCreatedAt = 1'700'000'000'000;

std::string turnId(int n) {
  // The fixed prefix is 24 characters and the padded number 12, which makes 36 and leaves one
  // place for the terminating zero. Turn 7 ends in "000000000007"; a number of more than 12 digits
  // would be cut off.
  char id[37];
  std::snprintf(id, sizeof id, "6b2c3d4e-5f6a-4b7c-9d8e-%012d", n);
  return id;
}

// Pages by the offset they end before; absent is the newest.
class PagedHistory final : public space::IConversationHistory {
 public:
  space::ConversationListing listConversations() override { return {}; }
  std::vector<space::ListedConversation> listConversations(const space::ConversationHistoryAccess&,
                                                           const std::string&, const std::vector<std::string>&) override {
    return {};
  }
  space::ConversationHistoryPage page(const std::string&, std::optional<std::int32_t> before) override {
    // An offset that no page was stored under throws std::out_of_range, so a pass that asks for a
    // wrong page fails loudly instead of measuring an empty one.
    return pages.at(before);
  }
  void saveContextWindow(const space::ConversationHistoryAccess&, const std::string&,
                         const space::SavedContextWindow&) override {}

  // An absent key sorts before every offset, so walking the map gives the newest page first and
  // then the others from the oldest on: absent, 50, 100, up to 3,950.
  std::map<std::optional<std::int32_t>, space::ConversationHistoryPage> pages;
};

// Keeps what is costly to make or holds no conversation state (crypto, row builder, ownership) for
// a whole benchmark, while open replaces the history, the projection and its reads. One iteration
// therefore cannot see the rows of the one before.
struct Conversation {
  Conversation() {
    // The member initializers have already made the crypto box when this body runs. It is
    // initialized here, before any id is derived or reply hashed with it.
    crypto->initialize();
    // Both lookups answer with nothing, so no time goes into resolving names or tools.
    chatRows = std::make_shared<RunnerChatRows>(
        kAccess, crypto, [](const std::string&) { return std::nullopt; },
        [](const std::string&) -> std::optional<model::ToolCapability> { return std::nullopt; });
  }

  // Derives the id from the conversation, the turn and a position within the turn, 0 for the
  // question and 1 for the reply. The two messages of a turn thus differ in the last input alone,
  // and the same turn gives the same id on every run.
  std::string id(int turn, bool reply) const {
    return space::derivedObjectId(*crypto, encryption::labels::kMessage, kConversation, turnId(turn), reply ? 1 : 0);
  }

  // A fresh projection with its reads over `history`.
  void open(std::shared_ptr<PagedHistory> pages) {
    history = std::move(pages);
    auto feedback = std::make_shared<ReplyFeedback>(history, kAccess, ownership.check());
    // The feedback, the projection and the reads made below share one history and one ownership
    // check, so they must be replaced together; keeping one from an earlier open would leave it
    // tied to the old history.
    projection = std::make_shared<ConversationProjection>(ConversationProjection::Collaborators{
        .access = kAccess,
        .cryptoBox = crypto,
        .history = history,
        .chatRows = chatRows,
        .feedback = feedback,
        .ownerChanged = ownership.ownerChanged(),
        .requireOwner = ownership.check(),
        // No `onTitleSaved`, `onPageShown` nor `onActivity`: the pass measures the projection alone.
    });
    projection->setCurrentConversationId(kConversation);
    reads = std::make_shared<ConversationReads>(history, kAccess, projection, ownership.check());
  }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  // Ownership is granted on every check, so no pass is turned away for having lost the session.
  SessionOwnership ownership{[] { return true; }};
  std::shared_ptr<RunnerChatRows> chatRows;
  std::shared_ptr<PagedHistory> history;
  std::shared_ptr<ConversationProjection> projection;
  std::shared_ptr<ConversationReads> reads;
};

runner::RunnerMessage storedMessage(int turn, bool reply) {
  runner::RunnerMessage m;
  m.turnId = turnId(turn);
  m.authorId = reply ? "runner" : kAccount;
  m.assistant = reply;
  // Turns lie one second apart and a reply half a second after its question: turn 3 asks at
  // kCreatedAt + 3,000 and is answered at kCreatedAt + 3,500. Times therefore rise in message
  // order.
  m.createdAtMs = kCreatedAt + turn * 1000 + (reply ? 500 : 0);
  if (reply) {
    m.text = "Here is what I found about item " + std::to_string(turn) +
             ": a short answer of a few sentences, as most replies are. It names a place, a time and a reason.";
    // The events carry the very text of the message as one delta, followed by a result, so the
    // decoding benchmark reads a finished reply whose two forms agree.
    m.eventsJson =
        runner::encodeReplyEvents({runner::reply_event::TextDelta{m.text}, runner::reply_event::Result{}});
  } else {
    m.text = "What can you tell me about item " + std::to_string(turn) + "?";
  }
  return m;
}

// 2,000 published turns in pages of 50 messages, the newest last.
std::shared_ptr<PagedHistory> longConversation(const Conversation& c) {
  auto history = std::make_shared<PagedHistory>();
  const std::int32_t total = kTurns * 2;
  const runner::RunnerTurnView latest{turnId(kTurns), kAccount, RunnerTurnStatus::PUBLISHED, 1};
  // Walks from the newest page to the oldest. The first pass covers messages 3,950 to 3,999 and
  // the last 0 to 49, after which the end reaches 0 and the loop stops.
  for (std::int32_t end = total; end > 0; end -= kPageMessages) {
    space::ConversationHistoryPage page;
    page.access = kAccess;
    page.snapshot.conversationId = kConversation;
    page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}};
    page.snapshot.revision = 1;
    page.snapshot.messageOffset = end - kPageMessages;
    page.snapshot.nextMessageOffset = end;
    page.snapshot.createdAtMs = kCreatedAt;
    page.snapshot.lastActivityAtMs = kCreatedAt + kTurns * 1000;
    for (std::int32_t at = end - kPageMessages; at < end; ++at) {
      // Even positions are questions and odd ones replies, with turns counted from 1: positions 0
      // and 1 are turn 1, and position 3,999 is the reply of turn 2,000.
      const int turn = at / 2 + 1;
      const bool reply = at % 2 == 1;
      page.snapshot.messages.push_back(storedMessage(turn, reply));
      page.messageIds.push_back(c.id(turn, reply));
      // Added at the reply alone, so a turn is listed once and not once per message; a page of 50
      // messages lists 25 turns.
      if (reply) page.snapshot.turns.push_back({turnId(turn), kAccount, RunnerTurnStatus::PUBLISHED, 1});
    }
    page.totalMessages = total;
    page.latestTurn = latest;
    // The newest page goes under the absent key, the others under the offset they end before. The
    // page starting at 3,950 is thus stored as absent, and the one before it under 3,950, which is
    // the newest page's own message offset.
    history->pages[end == total ? std::nullopt : std::optional(end)] = page;
  }
  return history;
}

// A reading with the turn's state and neither preview nor completion; callers add the one their
// step needs.
runner::RunnerProgress reading(int turn, RunnerTurnStatus status, std::int64_t revision) {
  runner::RunnerProgress progress;
  progress.conversationId = kConversation;
  progress.turn = runner::RunnerTurnView{turnId(turn), kAccount, status, revision};
  return progress;
}

void BM_ProjectLongConversation(benchmark::State& state) {
  Conversation c;
  const auto pages = longConversation(c);
  const std::string replyText = "The reply to the new question.";
  // Hashes the same text that is streamed later, because the completion carries this hash and the
  // pass requires a committed outcome. Changing one text without the other would break that match.
  // It is computed once, outside the timed loop.
  const auto replyHex = platform::toHex(c.crypto->sha256(platform::Bytes(replyText.begin(), replyText.end())));
  for (auto _ : state) {
    // Inside the timed loop on purpose or not, building the projection counts towards the result;
    // it is small beside the 4,000 rows that follow.
    c.open(pages);
    const auto& newest = pages->pages.at(std::nullopt);
    c.projection->showOpened(newest, newest.snapshot.messageOffset);
    while (c.projection->hasMoreHistory().value()) c.reads->loadMore();

    // Turn 2,001, the first number the stored history does not use, so its id cannot collide with
    // a loaded turn.
    const int turn = kTurns + 1;
    c.projection->showSubmitted({"command", turnId(turn), 2, RunnerTurnStatus::GENERATING, std::nullopt},
                                "And one more question?", {}, {});
    // The new turn goes through three steps in order: submitted at revision 2, streamed at
    // revision 2, ended at revision 3.
    auto streamed = reading(turn, RunnerTurnStatus::GENERATING, 2);
    streamed.preview = runner::RunnerProgressPreview{
        "attempt", 1, runner::encodeReplyEvents({runner::reply_event::TextDelta{replyText}}), std::nullopt};
    c.reads->applyProgress(streamed);
    auto ended = reading(turn, RunnerTurnStatus::PUBLISHED, 3);
    // Names the same attempt and number as the preview, so the end belongs to the reply just
    // streamed. The 4,002 counts the stored messages plus the new question and reply, and both
    // times lie after the last stored message.
    ended.completion =
        runner::RunnerProgressCompletion{"attempt", 1, replyHex, 3, kTurns * 2 + 2, kCreatedAt + 9'000'000,
                                         kCreatedAt + 9'000'500, std::nullopt, std::nullopt};
    const auto outcome = c.reads->applyProgress(ended);
    // Both checks keep a fast but wrong pass from being reported as a result. SkipWithError marks
    // the run as failed but does not leave the loop body, so the lines after it still run.
    if (!std::holds_alternative<progress_outcome::Committed>(outcome)) state.SkipWithError("the turn end was not proven");
    if (c.projection->messages().value().size() != kTurns * 2 + 2) state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(outcome);
  }
  // Counts the 4,000 stored messages and leaves out the two new ones, so that the items per second
  // compare directly with the decoding benchmark.
  state.SetItemsProcessed(state.iterations() * kTurns * 2);
}
BENCHMARK(BM_ProjectLongConversation)->Unit(benchmark::kMillisecond);

void BM_DecodeLongConversationMessages(benchmark::State& state) {
  Conversation c;
  const auto pages = longConversation(c);
  std::vector<std::string> texts;
  // Encoding happens before the timed loop, so only parsing and decoding are measured. The newest
  // page comes first in this walk, which does not change the amount of work.
  for (const auto& [before, page] : pages->pages) {
    for (const auto& message : page.snapshot.messages) texts.push_back(runner::encodeWire(message).dump());
  }
  for (auto _ : state) {
    std::vector<runner::RunnerMessage> decoded;
    decoded.reserve(texts.size());
    for (const auto& text : texts) {
      decoded.push_back(runner::decodeWire<runner::RunnerMessage>(runner::Json::parse(text), runner::lenientReplies()));
    }
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * kTurns * 2);
}
BENCHMARK(BM_DecodeLongConversationMessages)->Unit(benchmark::kMillisecond);

// One word per preview, each continuing the one before.
std::vector<runner::RunnerProgressPreview> smallPreviews() {
  std::vector<runner::RunnerProgressPreview> previews;
  for (int n = 1; n <= kPreviews; ++n) {
    // Each preview names its predecessor's number: the first has none, the second names 1, the
    // last names 1,999. Dropping or reordering entries would break this chain.
    previews.push_back({"attempt", n,
                        runner::encodeReplyEvents({runner::reply_event::TextDelta{"word" + std::to_string(n) + " "}}),
                        n == 1 ? std::nullopt : std::optional<std::int64_t>(n - 1)});
  }
  return previews;
}

void BM_ApplySmallPreviews(benchmark::State& state) {
  Conversation c;
  const auto previews = smallPreviews();
  auto history = std::make_shared<PagedHistory>();
  for (auto _ : state) {
    // The chain of previews starts anew in every iteration and needs a projection that has seen
    // none of it. Setting that up is kept off the clock.
    state.PauseTiming();
    c.open(history);
    space::ConversationHistoryPage page;
    page.access = kAccess;
    page.snapshot.conversationId = kConversation;
    page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}};
    // The page is made by hand, empty and at offset 0, because this history stores no pages and
    // would throw if asked for one.
    c.projection->showOpened(page, 0);
    c.projection->showSubmitted({"command", turnId(1), 1, RunnerTurnStatus::GENERATING, std::nullopt}, "Tell me more",
                                {}, {});
    state.ResumeTiming();
    for (const auto& preview : previews) {
      // Turn state and revision stay the same for all 2,000 readings; the preview alone moves on.
      // Building the reading and copying the preview into it are part of the measured time.
      auto progress = reading(1, RunnerTurnStatus::GENERATING, 1);
      progress.preview = preview;
      benchmark::DoNotOptimize(c.reads->applyProgress(progress));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPreviews);
}
BENCHMARK(BM_ApplySmallPreviews)->Unit(benchmark::kMillisecond);

// The same previews the plainest way: each decoded from its JSON and fed to one reply replay,
// whose snapshot is the state each of them shows.
void BM_ReplaySmallPreviews(benchmark::State& state) {
  const auto previews = smallPreviews();
  for (auto _ : state) {
    // A new replay per iteration, since the text accumulates: after the second preview it holds
    // "word1 word2 ".
    runner::ReplyReplay replay;
    for (const auto& preview : previews) {
      for (const auto& event : runner::RunnerReplyContent::decode(preview.eventsJson).events) replay.apply(event);
      // Taken after each preview and not once at the end, to match the other benchmark, where
      // every preview is shown.
      benchmark::DoNotOptimize(replay.accumulator().snapshot());
    }
  }
  state.SetItemsProcessed(state.iterations() * kPreviews);
}
BENCHMARK(BM_ReplaySmallPreviews)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::chat::conversation_projection_bench_test
