// The first message end to end: after the family host is set up on the stand-ins, a personal
// conversation created by the space conversation directory is driven through the concurrent
// chat repository over real runner chat repositories (the real runner client, command journal
// and history reader). The reply streams in and is committed from the proven stream; the
// local runner stores the turn as signed, sealed space records, which a fresh repository reads
// back as the same rows.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/random.hpp"
#include "platform/core/errors.hpp"
#include "platform/time/clock.hpp"
#include "testing/family/chat_client.hpp"

namespace vorla::localservices::runner_chat_end_to_end_test {
namespace {

using namespace std::chrono_literals;

class RunnerChatEndToEndThreads : public ChatClientFixture {};

TEST_F(RunnerChatEndToEndThreads, HelloIsAnsweredFromTheProvenStreamAndReadsBackFromTheRunnersRecords) {
  App& app = start();
  const std::string conversationId = platform::randomUuidV4();
  const std::int64_t now = platform::systemWallClock().now().time_since_epoch().count();
  const auto created = app.conversations->create(false, now, conversationId, historyAccess);
  EXPECT_EQ(created.second.spaceId, historyAccess.personalSpaceId);
  EXPECT_EQ(created.second.recordRevision, std::optional<std::int64_t>(1));

  app.chat->connect(conversationId);
  EXPECT_TRUE(rowsOf(*app.chat).empty());
  const int pagesBeforeSend = app.history->pages.load();
  EXPECT_GE(pagesBeforeSend, 1);

  const std::string turnId = platform::randomUuidV4();
  const std::string humanRow = "human-" + space::messageObjectId(*client->crypto, conversationId, turnId, false);
  const std::string replyRow = "agent-" + space::messageObjectId(*client->crypto, conversationId, turnId, true);
  app.chat->sendToConversation(conversationId, "Hello", {}, {}, {}, turnId, {}, std::nullopt);
  // The user's row is there as soon as the send returns.
  auto rows = rowsOf(*app.chat);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), humanRow + ": Hello");

  const auto session = app.chat->currentSession();
  ASSERT_TRUE(session);
  const bool ended = platform::withTimeoutOrNull(60s, [&] {
    app.chat->messages().waitUntil([&](const auto& shown) {
      return shown.size() == 2 && shown.back().id == replyRow && !app.chat->isReplyActive();
    });
    return true;
  }).has_value();
  ASSERT_TRUE(ended) << ::testing::PrintToString(rowsOf(*app.chat));
  session->awaitReplyCompletion();
  const std::string replyText = ScriptedReply().replyText();
  const std::vector<std::string> expected{humanRow + ": Hello", replyRow + ": " + replyText};
  EXPECT_EQ(rowsOf(*app.chat), expected);
  // Committed from the stream: nothing was read from the history after the send.
  EXPECT_EQ(app.history->pages.load(), pagesBeforeSend);
  const auto identity = runnerRepo->savedCommandIdentity(accountId, historyAccess.familyId, deviceKeyId);
  ASSERT_TRUE(identity);
  EXPECT_EQ(app.journal->pending(*identity, conversationId), std::nullopt);

  // The runner stored the turn: the root and both messages, announced at the store's revisions.
  const auto root = standIns.spaces().stored(historyAccess.personalSpaceId, conversationId);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->revision, 3);  // created by the device, then the submit and the turn's end
  for (bool assistant : {false, true}) {
    EXPECT_TRUE(standIns.spaces().stored(historyAccess.personalSpaceId,
                                         space::messageObjectId(*client->crypto, conversationId, turnId, assistant)));
  }

  // As after a restart: a fresh repository opens the conversation from the history alone.
  App& again = start();
  again.chat->connect(conversationId);
  EXPECT_EQ(rowsOf(*again.chat), expected);
  EXPECT_GE(again.history->pages.load(), 1);
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

TEST_F(RunnerChatEndToEndThreads, WithoutTheGrantsKeyTheRunnerRefusesAndWritesNothing) {
  App& app = start();
  const std::string conversationId = platform::randomUuidV4();
  const std::int64_t now = platform::systemWallClock().now().time_since_epoch().count();
  app.conversations->create(false, now, conversationId, historyAccess);
  app.chat->connect(conversationId);
  // The grant is revoked behind the app's back: the runner has no key for the space.
  standIns.familySetup().setGrant(accountId, HostStandIns::kEnrollment, nullptr);

  EXPECT_ANY_THROW(
      app.chat->sendToConversation(conversationId, "Hello", {}, {}, {}, platform::randomUuidV4(), {}, std::nullopt));
  const auto root = standIns.spaces().stored(historyAccess.personalSpaceId, conversationId);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->revision, 1);
  bool refused = false;
  for (const auto& entry : standIns.runner().log())
    refused = refused || entry.outcome == "200 error authority_unavailable";
  EXPECT_TRUE(refused);
}


// A family reply waits for its asker's review in her personal space. Without the grant's key the
// runner could never hold it there: the message is refused at once and nothing is written, so
// the family's chat is left free for everyone rather than busy with a turn that cannot end.
TEST_F(RunnerChatEndToEndThreads, AFamilyMessageWithoutTheGrantsKeyIsRefusedAndLeavesTheChatFree) {
  App& app = start();
  ASSERT_TRUE(historyAccess.familyId);
  const std::string familyId = *historyAccess.familyId;
  const std::string conversationId = platform::randomUuidV4();
  const std::int64_t now = platform::systemWallClock().now().time_since_epoch().count();
  app.conversations->create(true, now, conversationId, historyAccess);
  app.chat->connect(conversationId);
  standIns.familySetup().setGrant(accountId, HostStandIns::kEnrollment, nullptr);

  EXPECT_ANY_THROW(app.chat->sendToConversation(conversationId, "Hello family", {}, {}, {}, platform::randomUuidV4(),
                                                {}, std::nullopt));
  const auto root = standIns.spaces().stored(familyId, conversationId);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->revision, 1);
  EXPECT_FALSE(app.chat->isReplyActive());
  bool refused = false;
  for (const auto& entry : standIns.runner().log())
    refused = refused || (entry.operation == "submit" && entry.outcome == "200 error authority_unavailable");
  EXPECT_TRUE(refused);
}

// A family conversation: the root a member's device writes in the family's space is taken over
// by the family's runner, which answers; the reply waits for its asker, whose device shares it
// by itself since nothing in it is personal; the turn is kept as records of that space, sealed
// under the family space key the runner's own envelope opens, and a fresh repository reads them
// back.
TEST_F(RunnerChatEndToEndThreads, AFamilyHelloIsAnsweredAndKeptInTheFamilySpace) {
  App& app = start();
  ASSERT_TRUE(historyAccess.familyId);
  const std::string familyId = *historyAccess.familyId;
  const std::string conversationId = platform::randomUuidV4();
  const std::int64_t now = platform::systemWallClock().now().time_since_epoch().count();
  const auto created = app.conversations->create(true, now, conversationId, historyAccess);
  EXPECT_EQ(created.second.spaceId, familyId);
  app.chat->connect(conversationId);

  const std::string turnId = platform::randomUuidV4();
  const std::string humanRow = "human-" + space::messageObjectId(*client->crypto, conversationId, turnId, false);
  const std::string replyRow = "agent-" + space::messageObjectId(*client->crypto, conversationId, turnId, true);
  app.chat->sendToConversation(conversationId, "Hello family", {}, {}, {}, turnId, {}, std::nullopt);
  // The reply waits for its asker. Nothing in it is personal, so the review is never offered to
  // the person: it is shown as being shared, and the device shares it without one.
  const auto review = platform::withTimeoutOrNull(60s, [&] {
    return platform::first(app.chat->displayState(),
                           [](const chat::ChatDisplayState& shown) { return shown.sharedReview.has_value(); })
        .sharedReview;
  });
  ASSERT_TRUE(review && *review) << ::testing::PrintToString(rowsOf(*app.chat));
  EXPECT_EQ((*review)->turnId, turnId);
  EXPECT_TRUE((*review)->sharing);
  const bool ended = platform::withTimeoutOrNull(60s, [&] {
    app.chat->messages().waitUntil([&](const auto& shown) {
      return shown.size() == 2 && shown.back().id == replyRow && !app.chat->isReplyActive();
    });
    return true;
  }).has_value();
  ASSERT_TRUE(ended) << ::testing::PrintToString(rowsOf(*app.chat));
  const std::vector<std::string> expected{humanRow + ": Hello family", replyRow + ": " + ScriptedReply().replyText()};
  EXPECT_EQ(rowsOf(*app.chat), expected);

  const auto root = standIns.spaces().stored(familyId, conversationId);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->revision, 4);  // created by the device, the submit, the draft held, the acceptance
  for (bool assistant : {false, true}) {
    EXPECT_TRUE(standIns.spaces().stored(familyId, space::messageObjectId(*client->crypto, conversationId, turnId, assistant)));
  }
  EXPECT_FALSE(standIns.spaces().stored(historyAccess.personalSpaceId, conversationId));

  App& again = start();
  again.chat->connect(conversationId);
  EXPECT_EQ(rowsOf(*again.chat), expected);
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

// A private chat with a reply moved to the family: the device accepts the reply with its list
// signing key, and the runner writes the chat into the family's space and takes it out of the
// personal one, its labels there too; a fresh repository reads it from the family's space.
TEST_F(RunnerChatEndToEndThreads, APrivateChatMovedToTheFamilyIsKeptInTheFamilySpace) {
  App& app = start();
  ASSERT_TRUE(historyAccess.familyId);
  const std::string familyId = *historyAccess.familyId;
  const std::string conversationId = platform::randomUuidV4();
  const std::int64_t now = platform::systemWallClock().now().time_since_epoch().count();
  const auto created = app.conversations->create(false, now, conversationId, historyAccess);
  app.conversations->rename(created.first, created.second, "Garden plans");
  const std::string labels =
      space::ConversationMetadataStore::labelsObjectId(*client->crypto, conversationId, historyAccess.personalSpaceId);
  EXPECT_TRUE(standIns.spaces().stored(historyAccess.personalSpaceId, labels));
  app.chat->connect(conversationId);
  const std::string turnId = platform::randomUuidV4();
  app.chat->sendToConversation(conversationId, "Hello", {}, {}, {}, turnId, {}, std::nullopt);
  const bool ended = platform::withTimeoutOrNull(60s, [&] {
    app.chat->messages().waitUntil([&](const auto& shown) { return shown.size() == 2 && !app.chat->isReplyActive(); });
    return true;
  }).has_value();
  ASSERT_TRUE(ended) << ::testing::PrintToString(rowsOf(*app.chat));
  app.chat->currentSession()->awaitReplyCompletion();
  const auto rows = rowsOf(*app.chat);

  app.chat->moveToFamily(conversationId);
  const auto moved = standIns.spaces().stored(familyId, conversationId);
  ASSERT_TRUE(moved);
  for (bool assistant : {false, true}) {
    const std::string id = space::messageObjectId(*client->crypto, conversationId, turnId, assistant);
    EXPECT_TRUE(standIns.spaces().stored(familyId, id));
    EXPECT_FALSE(standIns.spaces().stored(historyAccess.personalSpaceId, id));
  }
  EXPECT_FALSE(standIns.spaces().stored(historyAccess.personalSpaceId, conversationId));
  EXPECT_FALSE(standIns.spaces().stored(historyAccess.personalSpaceId, labels));

  App& again = start();
  again.chat->connect(conversationId);
  EXPECT_EQ(rowsOf(*again.chat), rows);
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

// A chat deleted and brought back by its undo goes on as before: the deletion's last write of
// the root moved the conversation's revision on, and the runner answers the next message at the
// revision the restored root holds. Whichever way the message comes: the same client opening
// the chat again, another client of the account, or a client started anew after the runner
// restarted from its saved state; and a reply still waiting for its review when the chat was
// deleted is over (the deletion cancelled it), so it holds the chat for nobody.
TEST_F(RunnerChatEndToEndThreads, AChatRestoredByUndoTakesTheNextMessage) {
  enum class Then { Reopened, AnotherClient, AfterRestarts };
  struct Case {
    const char* name;
    bool family;
    Then then;
    bool reviewWaits = false;  // the first reply waits for the person's review
  };
  const Case cases[] = {
      {"personal, reopened", false, Then::Reopened},
      {"personal, another client", false, Then::AnotherClient},
      {"personal, after restarts", false, Then::AfterRestarts},
      {"family, reopened", true, Then::Reopened},
      {"personal, its reply waiting for review, reopened", false, Then::Reopened, true},
  };
  App& app = start();
  ASSERT_TRUE(historyAccess.familyId);
  // The reply to the turn is the chat's last row, and nothing more is coming.
  const auto answered = [&](App& on, const std::string& conversationId, const std::string& turnId) {
    const std::string replyRow = "agent-" + space::messageObjectId(*client->crypto, conversationId, turnId, true);
    const bool ended = platform::withTimeoutOrNull(60s, [&] {
      on.chat->messages().waitUntil([&](const auto& shown) {
        return !shown.empty() && shown.back().id == replyRow && !on.chat->isReplyActive();
      });
      return true;
    }).has_value();
    if (ended) on.chat->currentSession()->awaitReplyCompletion();
    return ended;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string conversationId = platform::randomUuidV4();
    const std::int64_t now = platform::systemWallClock().now().time_since_epoch().count();
    const auto created = app.conversations->create(c.family, now, conversationId, historyAccess);
    const std::string spaceId = created.second.spaceId;
    app.chat->connect(conversationId);
    ScriptedReply first;
    first.awaitReview = c.reviewWaits;
    standIns.runner().scriptReply(first);
    const std::string hello = platform::randomUuidV4();
    app.chat->sendToConversation(conversationId, "Hello", {}, {}, {}, hello, {}, std::nullopt);
    if (c.reviewWaits) {
      // The runner has written the turn's end: the root as created, submitted, then ended.
      const bool held = platform::withTimeoutOrNull(60s, [&] {
        for (;;) {
          const auto root = standIns.spaces().stored(spaceId, conversationId);
          if (root && root->revision >= 3) return true;
          platform::delay(std::chrono::milliseconds(1));
        }
      }).has_value();
      ASSERT_TRUE(held) << ::testing::PrintToString(rowsOf(*app.chat));
      standIns.runner().scriptReply(ScriptedReply());
    } else {
      ASSERT_TRUE(answered(app, conversationId, hello)) << ::testing::PrintToString(rowsOf(*app.chat));
    }

    // As the chat list deletes: the chat is closed first, then deleted, then undone.
    app.chat->closeConversation(conversationId);
    const space::ConversationDeleteReceipt receipt = app.conversations->deleteConversation(conversationId);
    EXPECT_FALSE(standIns.spaces().stored(spaceId, conversationId));
    app.conversations->undo(receipt);
    const auto restored = standIns.spaces().stored(spaceId, conversationId);
    ASSERT_TRUE(restored);
    EXPECT_EQ(std::optional(restored->revision), receipt.revision);

    App* sender = &app;
    if (c.then == Then::AnotherClient) sender = &start();
    if (c.then == Then::AfterRestarts) {
      standIns.runner().loadState(standIns.runner().saveState());
      sender = &start();
    }
    sender->chat->connect(conversationId);
    const std::string turnId = platform::randomUuidV4();
    const std::size_t logged = standIns.runner().log().size();
    bool sent = false;
    try {
      sender->chat->sendToConversation(conversationId, "Again", {}, {}, {}, turnId, {}, std::nullopt);
      sent = true;
    } catch (const std::exception& refused) {
      std::string answers;
      const auto log = standIns.runner().log();
      for (std::size_t i = logged; i < log.size(); ++i) answers += " " + log[i].operation + ": " + log[i].outcome + ";";
      ADD_FAILURE() << "the message was refused (" << platform::shortTypeName(refused)
                    << "), the runner answered" << answers;
    }
    if (sent) EXPECT_TRUE(answered(*sender, conversationId, turnId)) << ::testing::PrintToString(rowsOf(*sender->chat));
    sender->chat->closeConversation(conversationId);
    if (sender != &app) app.chat->closeConversation(conversationId);
  }
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorla::localservices::runner_chat_end_to_end_test
