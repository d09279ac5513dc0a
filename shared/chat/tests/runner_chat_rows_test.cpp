// Stored runner messages as chat rows, and the rows of a history page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/chat/runner/runner_chat_rows.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/space/conversation_records.hpp"

namespace vorla::chat::runner_chat_rows_test {
namespace {

using runner::RunnerMessage;
using runner::RunnerTurnStatus;

// kAccount is the viewer: rows() and the personal audience in pageOf both receive it, so a message
// by this author counts as the viewer's own.
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
// The one author id for which the name lookup in rows() can return a name; for other ids it
// returns nullopt.
const std::string kMember = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string kConversation = "2d8b5e4a-3f6c-4d7e-8f9a-0b1c2d3e4f5a";
const std::string kTurnA = "6b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d5e";
const std::string kTurnB = "7c3d4e5f-6a7b-4c8d-8e9f-1a2b3c4d5e6f";

// The box is initialized here, before it is handed out. The fixture then uses the same box for
// building rows and for computing expected reply ids, so both sides of a comparison derive ids in
// the same way.
std::shared_ptr<encryption::ICryptoBox> cryptoBox() {
  auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  return crypto;
}

class RunnerChatRowsTest : public ::testing::Test {
 protected:
  // Builds a new RunnerChatRows on each call. The name lookup captures this and reads memberName
  // when it is asked, so a test can change the name between rows; the returned object must not
  // outlive the fixture.
  RunnerChatRows rows() const {
    return RunnerChatRows(
        {kAccount, "personal", "family"}, crypto,
        [this](const std::string& id) { return id == kMember ? memberName : std::nullopt; },
        [](const std::string& id) -> std::optional<model::ToolCapability> {
          // Mail and Drive are the two known capabilities. Their names matter to the mention
          // tests, because the text of a mention has to match the name found here.
          if (id == "connector:mail") return model::ToolCapability{id, "Mail", "", "", std::nullopt};
          if (id == "connector:drive") return model::ToolCapability{id, "Drive", "", "", std::nullopt};
          return std::nullopt;
        });
  }
  // Messages share one fixed createdAtMs, so tests can compare row timestamps with a constant. The
  // turn defaults to kTurnA; a test about a second turn has to pass kTurnB itself.
  static RunnerMessage human(std::string author, std::string text, std::string turn = kTurnA) {
    RunnerMessage message;
    message.turnId = std::move(turn);
    message.authorId = std::move(author);
    message.text = std::move(text);
    message.createdAtMs = 1'700'000'000'000;
    return message;
  }
  // Reuses human() and then sets the assistant flag, so a reply differs from a human message in
  // that flag and its author id. Passing an empty text gives the case that row() refuses.
  static RunnerMessage reply(std::string turn, std::string text = "Answer") {
    RunnerMessage message = human("runner", std::move(text), std::move(turn));
    message.assistant = true;
    return message;
  }

  std::shared_ptr<encryption::ICryptoBox> crypto = cryptoBox();
  std::optional<std::string> memberName;
};

// Checks how one stored message becomes a row: the viewer, another family member under several
// known names, and the assistant. The row id is the given message id with a prefix, "human-" or
// "agent-", that follows the assistant flag.
TEST_F(RunnerChatRowsTest, SendersAndInitials) {
  const auto own = rows().row(human(kAccount, "hi"), "m1", false, false);
  EXPECT_EQ(own.id, "human-m1");
  EXPECT_EQ(own.senderName, "You");
  EXPECT_EQ(own.senderInitials, "Y");
  EXPECT_TRUE(own.isCurrentUser);
  EXPECT_EQ(own.familyMemberId, std::nullopt);
  EXPECT_EQ(own.timestamp, 1'700'000'000'000);
  // The exact text is left open; the row just has to carry some formatted time.
  EXPECT_FALSE(own.formattedTimestamp.empty());

  // A missing name and a blank one both fall back to the generic sender with "?" as the initial.
  // For "ada" the initial is upper-cased while the name stays as typed. The last name starts with
  // a four-byte character, and its initial must be all four bytes, since cutting after one byte
  // would leave invalid UTF-8.
  const struct {
    std::optional<std::string> known;
    std::string sender;
    std::string initials;
  } members[] = {
      {std::nullopt, "A family member", "?"},
      {" \t", "A family member", "?"},
      {"ada", "ada", "A"},
      {"\xF0\x9D\x90\x80x", "\xF0\x9D\x90\x80x", "\xF0\x9D\x90\x80"},  // a letter outside the basic plane
  };
  for (const auto& m : members) {
    // Must be set before row() runs, because the lookup reads the field at that moment.
    memberName = m.known;
    const auto row = rows().row(human(kMember, "hello"), "m2", false, true);
    EXPECT_EQ(row.senderName, m.sender);
    EXPECT_EQ(row.senderInitials, m.initials);
    EXPECT_FALSE(row.isCurrentUser);
    // The member's id is kept even when no name is known, so the row can still be tied to its
    // author.
    EXPECT_EQ(row.familyMemberId, kMember);
  }

  // The third argument is true here and false in the other calls, and it is what gives this
  // finished reply its MANUAL_STOP reason. The stored author id "runner" does not show; the sender
  // is the assistant's display name.
  const auto agent = rows().row(reply(kTurnA), "m3", true, false);
  EXPECT_EQ(agent.id, "agent-m3");
  EXPECT_EQ(agent.senderName, "Vorla");
  EXPECT_EQ(agent.senderInitials, "V");
  EXPECT_EQ(agent.replyFinishReason, model::GenerationFinishReason::MANUAL_STOP);
  // An empty reply without events cannot be rebuilt.
  EXPECT_THROW(rows().row(reply(kTurnA, ""), "m4", false, false), platform::IllegalArgumentError);
}

// An attachment id is the message id plus the index in the stored list, not the index among the
// shown ones. Dropping the unsupported entry at index 1 therefore leaves ids m:0, m:2 and m:3, and
// a later attachment keeps its id whatever is left out before it.
TEST_F(RunnerChatRowsTest, AttachmentsKeepTheirPositions) {
  auto message = human(kAccount, "see");
  message.attachments = {runner::RunnerAttachmentImage{"image/png", "AQID"}, runner::RunnerAttachmentUnsupported{},
                         runner::RunnerAttachmentImage{"image/png", "not base64!"},
                         runner::RunnerAttachmentDocument{"notes.txt", "text"}};
  const auto row = rows().row(message, "m", false, false);
  // ASSERT rather than EXPECT, because the lines below index into the vector and would read past
  // its end if attachments were missing.
  ASSERT_EQ(row.attachments.size(), 3u);
  EXPECT_EQ(row.attachments[0].id, "m:0");
  EXPECT_EQ(row.attachments[0].thumbnailBytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(row.attachments[1].id, "m:2");
  // Image data that cannot be decoded still gives an image row. Just the thumbnail is absent, so
  // the reader sees that something was attached.
  EXPECT_EQ(row.attachments[1].kind, model::MessageAttachmentKind::IMAGE);
  EXPECT_EQ(row.attachments[1].thumbnailBytes, std::nullopt);
  EXPECT_EQ(row.attachments[2].id, "m:3");
  EXPECT_EQ(row.attachments[2].fileName, "notes.txt");
}

TEST_F(RunnerChatRowsTest, MentionsCountUtf16UnitsAndMustNameTheirCapability) {
  // "😀" takes two UTF-16 units: "@Mail" spans 3..8 and "@Drive" 13..19.
  auto message = human(kAccount, "\xF0\x9F\x98\x80 @Mail and @Drive");
  // Ranges are half-open. The emoji takes units 0 and 1, a space follows at 2, "@Mail" fills 3 to
  // 7 and ends at 8, and "@Drive" fills 13 to 18 and ends at 19, which is also the length of the
  // text. Each rejected entry breaks one rule, and a bad entry is dropped without affecting the
  // good ones beside it.
  message.mentions = {
      {"connector:drive", 13, 19},  // kept, stored order
      {"connector:mail", 1, 6},     // splits the surrogate pair
      {"connector:mail", 2, 7},     // " @Mai"
      {"connector:nope", 3, 8},     // unknown capability
      {"connector:mail", 8, 3},     // reversed
      {"connector:mail", 13, 40},   // past the end
      {"connector:mail", 13, 19},   // "@Drive" is not "@Mail"
      {"connector:mail", 3, 8},     // kept
  };
  const auto row = rows().row(message, "m", false, false);
  // Two of the eight entries survive. Drive at 13 comes before Mail at 3 because the stored order
  // is kept and nothing is sorted by position.
  ASSERT_EQ(row.mentions.size(), 2u);
  EXPECT_EQ(row.mentions[0].capability.name, "Drive");
  EXPECT_EQ(row.mentions[0].start, 13);
  EXPECT_EQ(row.mentions[1].capability.name, "Mail");
  EXPECT_EQ(row.mentions[1].start, 3);
  EXPECT_TRUE(rows().row(reply(kTurnA), "r", false, false).mentions.empty());
}

// Builds a history page in which messageIds runs parallel to the messages: the message at index 2
// gets "id2". The kind of audience decides whether historyRows may add withheld rows, so the
// family flag is the main switch in these tests.
space::ConversationHistoryPage pageOf(bool family, std::vector<RunnerMessage> messages,
                                      std::vector<runner::RunnerTurnSummary> turns,
                                      std::optional<runner::RunnerTurnView> latest) {
  space::ConversationHistoryPage page;
  page.snapshot.conversationId = kConversation;
  if (family) {
    page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudienceFamily{"family"}};
  } else {
    page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}};
  }
  // Has to run before the messages are moved into the snapshot, since the loop takes its count
  // from them.
  for (std::size_t i = 0; i < messages.size(); ++i) page.messageIds.push_back("id" + std::to_string(i));
  page.snapshot.messages = std::move(messages);
  page.snapshot.turns = std::move(turns);
  page.latestTurn = std::move(latest);
  return page;
}

// Reduces rows to strings so that a whole page can be compared at once. A withheld row and an
// ended reply of the same turn share an id, and the suffix keeps them apart.
std::vector<std::string> ids(const std::vector<model::ChatMessage>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id + (row.replyWithheld ? " withheld" : ""));
  return out;
}

TEST_F(RunnerChatRowsTest, HistoryRowsAddWithheldAndEndedReplies) {
  // A row added for a reply that was never stored has no message id to use, so its id is derived
  // from the conversation and the turn. Stored replies keep their page id, such as "agent-id2",
  // which shows in the lists below which rows were added.
  const std::string replyA = "agent-" + space::messageObjectId(*crypto, kConversation, kTurnA, true);
  const std::string replyB = "agent-" + space::messageObjectId(*crypto, kConversation, kTurnB, true);
  // Stands for having no local reason for how a turn ended, so historyRows has to choose one
  // itself.
  const auto none = [](const std::string&) -> std::optional<model::GenerationFinishReason> { return std::nullopt; };
  // Both turns are denied, but the family page below holds a reply for kTurnB alone, so just
  // kTurnA can get a withheld row.
  const std::vector<runner::RunnerTurnSummary> denied{{kTurnA, kMember, RunnerTurnStatus::DENIED, 2},
                                                      {kTurnB, kAccount, RunnerTurnStatus::DENIED, 3}};

  // A denied family turn without a reply gets a withheld row; one with a reply does not.
  auto family = historyRows(pageOf(true, {human(kMember, "q"), human(kAccount, "r", kTurnB), reply(kTurnB)}, denied, {}),
                            rows(), *crypto, none);
  // The withheld row stands directly after the question of its own turn, not at the end of the
  // page.
  EXPECT_THAT(ids(family), ::testing::ElementsAre("human-id0", replyA + " withheld", "human-id1", "agent-id2"));
  // There is no reply message to take a time from; the row carries the time of the turn's human
  // message.
  EXPECT_EQ(family[1].timestamp, 1'700'000'000'000);

  // A personal page never shows withheld rows.
  auto personal = historyRows(pageOf(false, {human(kMember, "q")}, denied, {}), rows(), *crypto, none);
  EXPECT_THAT(ids(personal), ::testing::ElementsAre("human-id0"));

  // A failed latest turn ends after its last human message, with the local reason or a
  // provider failure.
  runner::RunnerTurnView failed;
  // The turns list of this page stays empty, so the failure is known from latestTurn alone. The
  // turn has two human messages, "b" and "c", and the added row must come after the second.
  failed.id = kTurnB;
  failed.status = RunnerTurnStatus::FAILED;
  const auto page = pageOf(false, {human(kAccount, "a"), human(kAccount, "b", kTurnB), human(kAccount, "c", kTurnB)}, {}, failed);
  auto ended = historyRows(page, rows(), *crypto, none);
  EXPECT_THAT(ids(ended), ::testing::ElementsAre("human-id0", "human-id1", "human-id2", replyB));
  EXPECT_EQ(ended.back().replyFinishReason, model::GenerationFinishReason::PROVIDER_FAILURE);
  // The same page with a local reason: it takes precedence over the provider failure that the
  // FAILED status would give.
  auto stopped = historyRows(page, rows(), *crypto, [](const std::string&) {
    return std::optional(model::GenerationFinishReason::MANUAL_STOP);
  });
  EXPECT_EQ(stopped.back().replyFinishReason, model::GenerationFinishReason::MANUAL_STOP);

  // Messages without an id are not shown.
  auto shorter = page;
  // Three messages remain but one id is left. The failed turn is still the latest one, yet it gets
  // no ended row either, because none of its human messages is shown.
  shorter.messageIds.resize(1);
  EXPECT_THAT(ids(historyRows(shorter, rows(), *crypto, none)), ::testing::ElementsAre("human-id0"));
}

// A personal turn the person stopped before any of its reply came ends with a stopped reply row,
// whether the page knows its status from the latest turn or from the conversation's turns; a
// stopped turn that has its reply, a denied one and a family one get no such row.
TEST_F(RunnerChatRowsTest, APersonalTurnCancelledBeforeItsReplyEndsStopped) {
  const std::string replyB = "agent-" + space::messageObjectId(*crypto, kConversation, kTurnB, true);
  const auto none = [](const std::string&) -> std::optional<model::GenerationFinishReason> { return std::nullopt; };
  // The first of two ways a page can know a turn's status; the second is the summary list built
  // below. The cases use one and leave the other empty, so each way is tested alone.
  const auto latest = [](RunnerTurnStatus status) {
    runner::RunnerTurnView turn;
    turn.id = kTurnB;
    turn.status = status;
    return std::optional(turn);
  };
  const auto summary = [](RunnerTurnStatus status) {
    return std::vector<runner::RunnerTurnSummary>{{kTurnB, kAccount, status, 3}};
  };
  // kTurnA is answered and kTurnB is not, which shows that a row is added for the right turn and
  // that an answered turn is left as it is.
  const std::vector<RunnerMessage> unanswered{human(kAccount, "a"), reply(kTurnA), human(kAccount, "b", kTurnB)};
  auto answered = unanswered;
  answered.push_back(reply(kTurnB, "Part"));
  // The name is more than a label: the loop expects a manually stopped last row exactly when it
  // starts with "cancelled". A new or renamed case has to follow that rule.
  struct Case {
    const char* name;
    space::ConversationHistoryPage page;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"cancelled latest turn", pageOf(false, unanswered, {}, latest(RunnerTurnStatus::CANCELLED)),
       {"human-id0", "agent-id1", "human-id2", replyB}},
      {"cancelled turn of the history", pageOf(false, unanswered, summary(RunnerTurnStatus::CANCELLED), {}),
       {"human-id0", "agent-id1", "human-id2", replyB}},
      {"cancelled with its reply", pageOf(false, answered, {}, latest(RunnerTurnStatus::CANCELLED)),
       {"human-id0", "agent-id1", "human-id2", "agent-id3"}},
      {"denied", pageOf(false, unanswered, {}, latest(RunnerTurnStatus::DENIED)), {"human-id0", "agent-id1", "human-id2"}},
      {"still generating", pageOf(false, unanswered, {}, latest(RunnerTurnStatus::GENERATING)),
       {"human-id0", "agent-id1", "human-id2"}},
      {"family", pageOf(true, unanswered, {}, latest(RunnerTurnStatus::CANCELLED)),
       {"human-id0", "agent-id1", "human-id2", replyB + " withheld"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = historyRows(c.page, rows(), *crypto, none);
    EXPECT_EQ(ids(shown), c.ids);
    // Reads the last row, so every case must show at least one. In "cancelled with its reply" that
    // row is the stored partial reply, and it too must report a manual stop.
    const auto kind = shown.back().replyRecoveryKind();
    EXPECT_EQ(kind == model::ReplyRecoveryKind::MANUALLY_STOPPED, std::string(c.name).starts_with("cancelled"));
    // True for the first two cases. The family case ends in the same id but has the withheld
    // suffix, so it does not match.
    if (c.ids.back() == replyB) {
      EXPECT_EQ(shown.back().timestamp, 1'700'000'000'000);
      EXPECT_FALSE(isSettledReply(shown.back())) << "a reply that never came is not kept as one";
    }
  }
}

// The base reply passes, and the variants change its state, id or text to show what makes a reply
// unsettled. A blank reply is not settled, nor is a blank one that was stopped by hand.
TEST(SettledReplyTest, OnlyFinishedRepliesOfTheAssistant) {
  model::ChatMessage reply;
  reply.id = "agent-x";
  reply.text = "Answer";
  EXPECT_TRUE(isSettledReply(reply));
  auto streaming = reply;
  streaming.isStreaming = true;
  auto human = reply;
  human.id = "human-x";
  auto blank = reply;
  blank.text = " \n";
  auto stopped = blank;
  stopped.replyFinishReason = model::GenerationFinishReason::MANUAL_STOP;
  auto failed = blank;
  failed.replyFinishReason = model::GenerationFinishReason::PROVIDER_FAILURE;
  EXPECT_FALSE(isSettledReply(streaming));
  EXPECT_FALSE(isSettledReply(human));
  EXPECT_FALSE(isSettledReply(blank));
  EXPECT_FALSE(isSettledReply(stopped));
  // A blank reply that ended in a provider failure does count as settled, unlike the stopped one
  // with the same blank text. The finish reason decides here, not the text.
  EXPECT_TRUE(isSettledReply(failed));
  EXPECT_FALSE(isSettledReply(withheldReplyRow("x", 1)));
  // Compares the whole set, so adding or removing a withdrawn status makes this fail.
  EXPECT_EQ(WithdrawnTurnStatuses(), (std::set{RunnerTurnStatus::DENIED, RunnerTurnStatus::CANCELLED}));
}

}  // namespace
}  // namespace vorla::chat::runner_chat_rows_test
