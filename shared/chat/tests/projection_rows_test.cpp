// History pages as the projection's rows: the read and earlier merges, local rows standing in
// for page rows, rows shown ahead of the page, pages extended by committed messages, and the
// re-encoding of a streamed reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/core/errors.hpp"
#include "shared/chat/runner/projection_rows.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"

namespace vorla::chat::projection_rows_test {
namespace {

using runner::RunnerMessage;
using runner::RunnerTurnStatus;

const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kConversation = "2d8b5e4a-3f6c-4d7e-8f9a-0b1c2d3e4f5a";

// The fixed prefix has 24 characters and the padded number 12, so an id is 36 characters and the
// buffer of 37 leaves one for the terminator. The zero padding also makes the ids sort as text in
// the order of their numbers: turn 9 comes before turn 10. The check for sorted turns further down
// relies on that.
std::string turnId(int n) {
  char id[37];
  std::snprintf(id, sizeof id, "6b2c3d4e-5f6a-4b7c-9d8e-%012d", n);
  return id;
}

// Builds one message whose author, turn and time follow from the turn number alone, so two pages
// that overlap hold equal messages unless a test edits one of them.
RunnerMessage message(int turn, bool assistant, std::string text) {
  RunnerMessage m;
  m.turnId = turnId(turn);
  m.authorId = assistant ? "runner" : kAccount;
  m.assistant = assistant;
  m.text = std::move(text);
  // Turns lie one second apart and an answer comes half a second after its question: question 1 is
  // stamped 1'700'000'001'000 and answer 1 is stamped 1'700'000'001'500. Expected timestamps in
  // the tests are worked out from this.
  m.createdAtMs = 1'700'000'000'000 + turn * 1000 + (assistant ? 500 : 0);
  return m;
}

// Turns first..last, a question and an answer each, starting at message offset `offset`.
space::ConversationHistoryPage pageOf(int first, int last, std::int32_t offset) {
  space::ConversationHistoryPage page;
  page.access = {kAccount, "personal", std::nullopt};
  page.snapshot.conversationId = kConversation;
  page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}};
  page.snapshot.revision = 7;
  page.snapshot.messageOffset = offset;
  // Messages and their ids are pushed in step, so an index means the same message in both lists.
  // In a page starting at turn 1, index 2 is question 2 and index 3 is answer 2.
  for (int t = first; t <= last; ++t) {
    page.snapshot.messages.push_back(message(t, false, "question " + std::to_string(t)));
    page.messageIds.push_back("q" + std::to_string(t));
    page.snapshot.messages.push_back(message(t, true, "answer " + std::to_string(t)));
    page.messageIds.push_back("a" + std::to_string(t));
    page.snapshot.turns.push_back({turnId(t), kAccount, RunnerTurnStatus::PUBLISHED, 7});
  }
  // The page ends where the conversation ends: pageOf(1, 3, 10) has six messages, so both the next
  // offset and the total are 16.
  page.snapshot.nextMessageOffset = offset + static_cast<std::int32_t>(page.messageIds.size());
  page.totalMessages = page.snapshot.nextMessageOffset;
  page.snapshot.lastActivityAtMs = 1'700'000'000'000;
  return page;
}

std::vector<std::string> idsOf(const std::vector<SharedRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row->id);
  return ids;
}

// Takes the list by value so that each row can be moved into its shared, read-only copy, which
// lets a test pass rows as a braced list.
std::vector<SharedRow> shared(std::vector<model::ChatMessage> rows) {
  std::vector<SharedRow> out;
  for (auto& row : rows) out.push_back(std::make_shared<const model::ChatMessage>(std::move(row)));
  return out;
}

class ProjectionRowsTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs. The crypto object is therefore initialized
  // after the row builder and the projection rows have received their pointers to it, and they see
  // the change because they share the one object.
  ProjectionRowsTest() { crypto->initialize(); }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  // Both lookups answer with nothing for whatever id they are asked about, so no row here depends
  // on a looked-up value.
  std::shared_ptr<RunnerChatRows> chatRows = std::make_shared<RunnerChatRows>(
      space::ConversationHistoryAccess{kAccount, "personal", std::nullopt}, crypto,
      [](const std::string&) { return std::nullopt; },
      [](const std::string&) -> std::optional<model::ToolCapability> { return std::nullopt; });
  std::shared_ptr<platform::ManualWallClock> clock = std::make_shared<platform::ManualWallClock>();
  // Must stay declared after the three members it is built from, since members are initialized in
  // the order of their declaration.
  ProjectionRows rows{chatRows, crypto, clock};
};

TEST_F(ProjectionRowsTest, AReadPageKeepsTheRowsBeforeItOnlyWhenItsFirstRowIsOnScreen) {
  // Puts turns 1 to 3 on screen as offsets 10 to 15. The page read next starts at offset 12 with
  // question 2, which is the third of these rows.
  rows.messages = ChatRows(rows.mapMessages(pageOf(1, 3, 10)));
  rows.loadedOffset = 10;

  auto overlapping = pageOf(2, 4, 12);
  // Index 1 of this page is answer 2, because the page starts with question 2. The changed text
  // shows which of the two versions survives the merge.
  overlapping.snapshot.messages[1].text = "answer 2, read again";
  const auto merged = rows.mergeRead(overlapping);
  EXPECT_EQ(idsOf(merged), (std::vector<std::string>{"human-q1", "agent-a1", "human-q2", "agent-a2", "human-q3",
                                                     "agent-a3", "human-q4", "agent-a4"}));
  EXPECT_EQ(merged[3]->text, "answer 2, read again");  // the read page's rows from its first one on
  // Question 1 and answer 1 were kept in front of the page, so the earliest loaded message is
  // still the one at offset 10, not the page's own 12.
  EXPECT_EQ(rows.loadedOffset.load(), 10);

  // Question 6 is not among the rows on screen, so there may be a gap between them and this page.
  // Joining the two would hide it, so the page stands alone and its offset 20 becomes the loaded
  // one.
  const auto replaced = rows.mergeRead(pageOf(6, 7, 20));
  EXPECT_EQ(idsOf(replaced), (std::vector<std::string>{"human-q6", "agent-a6", "human-q7", "agent-a7"}));
  EXPECT_EQ(rows.loadedOffset.load(), 20);
}

TEST_F(ProjectionRowsTest, AnEarlierPageGoesFirstAndKeepsItsVersionOfARepeatedRow) {
  // The screen starts with question 3, and the earlier page ends with the same turn, so two rows
  // are in both. They must come out once each, leaving six rows of the eight.
  rows.messages = ChatRows(rows.mapMessages(pageOf(3, 4, 4)));
  auto earlier = pageOf(2, 3, 2);
  earlier.snapshot.messages[2].text = "question 3 as the earlier page has it";
  const auto merged = rows.mergeEarlier(earlier);
  EXPECT_EQ(idsOf(merged),
            (std::vector<std::string>{"human-q2", "agent-a2", "human-q3", "agent-a3", "human-q4", "agent-a4"}));
  EXPECT_EQ(merged[2]->text, "question 3 as the earlier page has it");
}

// Each case takes the page's own row, changes it and offers it as the device's version under the
// same id. A difference in times is tolerated and the local row is shown. A difference in content
// makes the page win, and the local row is then dropped from the store.
TEST_F(ProjectionRowsTest, ALocalRowStandsInOnlyWhereItDiffersInItsTimesAlone) {
  const auto page = pageOf(1, 2, 0);
  const auto pageRows = rows.mapMessages(page);
  const struct {
    const char* name;
    bool onlyTimes;
  } cases[] = {{"times differ", true}, {"text differs", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of question 2, so everything except the fields changed below equals the page's row.
    model::ChatMessage local = *pageRows[2];
    local.timestamp -= 60'000;
    local.formattedTimestamp = "a minute earlier";
    if (!c.onlyTimes) local.text += "!";
    // The first case leaves its row in the store, so the store is emptied before the next one to
    // keep the counts at the end of the loop independent.
    rows.localRows.clear();
    rows.putLocal(local);
    const auto composed = rows.compose(page, pageRows);
    ASSERT_EQ(idsOf(composed), idsOf(pageRows));
    // Compares whole rows, so it also shows that the chosen version is taken complete, with no
    // mixing of local times into the page's row.
    EXPECT_EQ(*composed[2], c.onlyTimes ? local : *pageRows[2]);
    EXPECT_EQ(rows.localRows.count(local.id), c.onlyTimes ? 1u : 0u);
  }
}

TEST_F(ProjectionRowsTest, ARowShownAheadStaysAtTheEndWhileItsTurnGenerates) {
  auto page = pageOf(1, 1, 0);
  // Derived from the conversation and the turn. The published page below is given the same id, and
  // this is how the row shown ahead is recognized as the page's own reply.
  const std::string aheadId = rows.messageId(kConversation, turnId(2), true);
  model::ChatMessage ahead = chatRows->row(message(2, true, "answer 2"), aheadId, false, false);
  // This row is deliberately not put among the local rows. Its provisional entry then has nothing
  // to show, and composing must skip it rather than fail.
  model::ChatMessage lost = chatRows->row(message(3, true, "never shown"), "unrelated", false, false);
  rows.putLocal(ahead);
  rows.provisionalRows.put(ahead.id, {turnId(2), true});
  rows.provisionalRows.put(lost.id, {turnId(3), false});  // no local row: never appended

  // The latest turn is turn 2 while the page's messages end with turn 1, which is the state
  // between the reply being shown and its page being read.
  page.latestTurn = runner::RunnerTurnView{turnId(2), kAccount, RunnerTurnStatus::GENERATING, 8};
  auto composed = rows.compose(page, rows.mapMessages(page));
  EXPECT_EQ(idsOf(composed), (std::vector<std::string>{"human-q1", "agent-a1", ahead.id}));

  // The page now holds the reply: the entry goes and the page's row is used.
  auto published = pageOf(1, 2, 0);
  // Index 3 is the place of answer 2, after question 1, answer 1 and question 2.
  published.messageIds[3] = aheadId;
  published.latestTurn = runner::RunnerTurnView{turnId(2), kAccount, RunnerTurnStatus::PUBLISHED, 9};
  composed = rows.compose(published, rows.mapMessages(published));
  EXPECT_EQ(idsOf(composed), (std::vector<std::string>{"human-q1", "agent-a1", "human-q2", ahead.id}));
  EXPECT_FALSE(rows.provisionalRows.contains(ahead.id));
  EXPECT_TRUE(rows.provisionalRows.contains(lost.id));  // its turn is not on the page
}

// A row for a reply that never came (held back, or ended before any of it came, as a stop or a
// failure ends it) never sorts before the row above it, which may be the device's own row of the
// message, stamped later by the device than the runner stamped the message; a reply that came
// keeps its own time.
TEST_F(ProjectionRowsTest, AReplyThatNeverCameNeverSortsBeforeTheRowAboveIt) {
  struct Kind {
    const char* name;
    void (*make)(model::ChatMessage&);
  };
  const Kind kinds[] = {
      {"withheld", [](model::ChatMessage& m) { m.replyWithheld = true; }},
      {"stopped before its reply",
       [](model::ChatMessage& m) { m.replyFinishReason = model::GenerationFinishReason::MANUAL_STOP; }},
      {"failed before its reply",
       [](model::ChatMessage& m) { m.replyFinishReason = model::GenerationFinishReason::PROVIDER_FAILURE; }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Rows start without text. A row marked as missing also gets the state of the kind under test,
    // so the kinds differ in nothing but how the reply failed to come.
    const auto row = [&](std::string id, std::int64_t at, bool missing) {
      model::ChatMessage m;
      m.id = std::move(id);
      m.timestamp = at;
      if (missing) kind.make(m);
      return m;
    };
    model::ChatMessage answered = row("answered", 1500, false);
    answered.text = "Half an answer";
    // Traced in order: 500 has no row above it and stays; 2000 is a person's message and stays;
    // the missing reply at 1000 is raised to the 2000 above it; the answered one keeps 1500
    // although it is earlier; the last missing reply at 3000 is already later than 1500 and stays.
    const auto composed =
        rows.compose(pageOf(1, 1, 0), shared({row("first", 500, true), row("human", 2000, false),
                                              row("missing", 1000, true), answered, row("later", 3000, true)}));
    std::vector<std::int64_t> times;
    for (const auto& m : composed) times.push_back(m->timestamp);
    EXPECT_EQ(times, (std::vector<std::int64_t>{500, 2000, 2000, 1500, 3000}));
  }
}

TEST_F(ProjectionRowsTest, ExtendedKeepsTheLastFiftyMessagesAndSortsTurns) {
  const auto page = pageOf(1, 30, 0);  // 60 messages
  const runner::RunnerTurnView turn{turnId(31), kAccount, RunnerTurnStatus::GENERATING, 12};
  // Adding one message to 60 makes 61, of which the last 50 are kept. Eleven are dropped, so the
  // page starts at offset 11, and index 11 of the old page is answer 6.
  const auto extended =
      ProjectionRows::extended(page, 12, {{message(31, false, "question 31"), "q31"}}, turn, 1'700'000'123'000);
  EXPECT_EQ(extended.totalMessages, 61);
  EXPECT_EQ(extended.snapshot.messageOffset, 11);
  EXPECT_EQ(extended.snapshot.nextMessageOffset, 61);
  ASSERT_EQ(extended.snapshot.messages.size(), 50u);
  ASSERT_EQ(extended.messageIds.size(), 50u);
  EXPECT_EQ(extended.messageIds.front(), "a6");
  EXPECT_EQ(extended.messageIds.back(), "q31");
  EXPECT_EQ(extended.snapshot.messages.back().text, "question 31");
  EXPECT_EQ(extended.snapshot.revision, 12);
  EXPECT_EQ(extended.snapshot.lastActivityAtMs, 1'700'000'123'000);
  EXPECT_EQ(extended.latestTurn, turn);
  EXPECT_TRUE(std::is_sorted(extended.snapshot.turns.begin(), extended.snapshot.turns.end(),
                             [](const auto& a, const auto& b) { return a.id < b.id; }));
  EXPECT_EQ(extended.snapshot.turns.back(), (runner::RunnerTurnSummary{turnId(31), kAccount, turn.status, 12}));

  // A turn already listed is replaced, and without a last activity the old one stays.
  const runner::RunnerTurnView ended{turnId(31), kAccount, RunnerTurnStatus::FAILED, 13};
  // With no message added there is nothing to trim, so the offset stays at 11, while the entry of
  // turn 31 is replaced in place of being listed twice.
  const auto again = ProjectionRows::extended(extended, 13, {}, ended, std::nullopt);
  EXPECT_EQ(again.snapshot.turns.size(), extended.snapshot.turns.size());
  EXPECT_EQ(again.snapshot.turns.back().status, RunnerTurnStatus::FAILED);
  EXPECT_EQ(again.snapshot.lastActivityAtMs, 1'700'000'123'000);
  EXPECT_EQ(again.snapshot.messageOffset, 11);
}

TEST_F(ProjectionRowsTest, ALostGeneratingTurnIsShownFailed) {
  auto page = pageOf(1, 1, 0);
  page.latestTurn = runner::RunnerTurnView{turnId(2), kAccount, RunnerTurnStatus::GENERATING, 8};
  // The page alone is not enough to call the turn failed: until the turn is noted as lost, the
  // page comes back unchanged.
  EXPECT_EQ(rows.withLocalFailures(page), page);
  rows.lostTurns.insert(turnId(2));
  EXPECT_EQ(rows.withLocalFailures(page).latestTurn->status, RunnerTurnStatus::FAILED);
}

TEST_F(ProjectionRowsTest, LocalTimeNeverSortsBeforeTheRowsOnScreen) {
  // The clock is set well before the time of the page's rows. With an empty screen the clock's own
  // time is used, and with rows the newest row's time takes over, here answer 1 at
  // 1'700'000'001'500.
  clock->set(platform::Instant{platform::Millis{1'600'000'000'000}});
  EXPECT_EQ(rows.localTimestamp(), 1'600'000'000'000);
  rows.messages = ChatRows(rows.mapMessages(pageOf(1, 1, 0)));
  EXPECT_EQ(rows.localTimestamp(), 1'700'000'001'500);
}

TEST_F(ProjectionRowsTest, AStreamedReplyIsReencodedUnlessContentWasSkipped) {
  runner::LiveReply reply;
  reply.events = {runner::reply_event::TextDelta{"Hello, "}, runner::reply_event::TextDelta{"world"}};
  // The replay is fed the same events that the list holds, so the reply has both of its forms in
  // agreement, as a streamed one would.
  for (const auto& event : reply.events) reply.replay.apply(event);
  const auto [text, eventsJson] = ProjectionRows::encodePreview(reply);
  EXPECT_EQ(text, "Hello, world");
  // The stream held text only. The closing result event is added by the encoding, so that the
  // encoded preview reads as a finished reply.
  EXPECT_EQ(runner::RunnerReplyContent::decode(eventsJson).events.back(),
            runner::ReplyEvent{runner::reply_event::Result{}});

  reply.skipped = true;
  try {
    ProjectionRows::encodePreview(reply);
    // Reached only when nothing was thrown, so a silent re-encoding fails the test too.
    ADD_FAILURE() << "a skipped reply was re-encoded";
  } catch (const platform::IllegalArgumentError& error) {
    EXPECT_STREQ(error.what(), "A reply with skipped content is never re-encoded");
  }
}

}  // namespace
}  // namespace vorla::chat::projection_rows_test
