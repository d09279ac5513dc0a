#include "shared/space/conversation_history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/strict_parse.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::space::conversation_history_test {
namespace {

using namespace testing_support;

// A family the access does not name at first. It serves as the family that replaces the real one,
// and as a space the reader does not belong to.
constexpr const char* kOtherFamily = "c2222222-2222-4222-8222-222222222222";

class ConversationHistoryTest : public ::testing::Test, public ConversationWorld {
 protected:
  // Listing asks the first function for access together with the hold on the family; the second
  // gives the access alone and counts its reads. Both read current_ at the time of the call, and
  // current_ is initialised last, so a call made while history is being built would come too
  // early.
  ConversationHistoryTest()
      : history(std::make_shared<ConversationHistory>(
            reader, spy,
            [this] {
              std::lock_guard lock(accessMutex);
              return ConversationListAccess{current_, familyHeld};
            },
            [this] {
              std::lock_guard lock(accessMutex);
              ++accessReads;
              // The count is raised first and so starts at 1, which means a changeAccessAtRead of
              // 0 leaves the access alone. The new family stays in current_ for the later reads
              // too.
              if (accessReads == changeAccessAtRead) current_.familyId = kOtherFamily;
              return current_;
            })),
        current_(access) {}

  // The texts of a page's messages.
  static std::vector<std::string> texts(const ConversationHistoryPage& page) {
    std::vector<std::string> out;
    for (const auto& m : page.snapshot.messages) out.push_back(m.text);
    return out;
  }
  // Both ends count: userTexts(71, 120) gives fifty texts, "message 71" to "message 120".
  static std::vector<std::string> userTexts(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) out.push_back("message " + std::to_string(n));
    return out;
  }
  static std::vector<std::string> ids(const std::vector<ListedConversation>& listed) {
    std::vector<std::string> out;
    for (const auto& l : listed) out.push_back(l.summary.conversationId);
    return out;
  }

  // Guards the hold, the read count and the current access whenever history asks for them.
  std::mutex accessMutex;
  bool familyHeld = false;
  int accessReads = 0;
  int changeAccessAtRead = 0;
  std::shared_ptr<ConversationHistory> history;
  ConversationHistoryAccess current_;
};

// ---- pages ----

TEST_F(ConversationHistoryTest, PagesFetchedByIdHoldAtMostFiftyMessages) {
  const std::string conversation = conversationId(1);
  storeConversation(conversation, 120);
  // With this fault the opening does not carry the messages along, so the page has to fetch them
  // by id.
  standIn.setFaults({.truncateMessages = true});
  struct Row {
    std::optional<std::int32_t> before;
    int first, last;  // message numbers, 1-based
    bool hasMore;
  };
  // before is the offset just past the page's last message, and the page reaches back at most
  // fifty from there. 70 covers offsets 20 to 69, which are messages 21 to 70; 30 stops at the
  // first message and gives only thirty; without it the page ends at 120. hasMore tells of
  // messages after the page, so the newest page has none although older ones exist.
  for (const Row& row : {Row{std::nullopt, 71, 120, false}, Row{70, 21, 70, true}, Row{30, 1, 30, true}}) {
    SCOPED_TRACE(row.first);
    const ConversationHistoryPage page = history->page(conversation, row.before);
    EXPECT_EQ(texts(page), userTexts(row.first, row.last));
    EXPECT_EQ(page.snapshot.messageOffset, row.first - 1);
    EXPECT_EQ(page.snapshot.nextMessageOffset, row.last);
    EXPECT_EQ(page.snapshot.hasMore, row.hasMore);
    // Ids run beside the messages: the first id is that of the page's first message, here the
    // user's message and not the reply.
    EXPECT_EQ(page.messageIds.front(), messageObjectId(*world.crypto, conversation, turnId(row.first), false));
    EXPECT_EQ(page.totalMessages, 120);
    EXPECT_EQ(page.rootRecordRevision, 201);
    EXPECT_EQ(page.access, access);
    ASSERT_TRUE(page.latestTurn);
    EXPECT_EQ(page.latestTurn->id, turnId(120));
    EXPECT_FALSE(page.latestTurn->draftHeldBack);
    // The turns are those of the whole conversation, whichever page is asked for.
    EXPECT_EQ(page.snapshot.turns.size(), 120u);
    // Only the ids of the page itself are asked for, so the last batch is as long as the page.
    EXPECT_EQ(idsRead(SpaceRecordKind::MESSAGE_EVENT).back().size(),
              static_cast<std::size_t>(row.last - row.first + 1));
  }
}

TEST_F(ConversationHistoryTest, PagesOfCarriedMessagesStartAtTheFirst) {
  const std::string conversation = conversationId(1);
  storeConversation(conversation, 80);
  // The limit of fifty does not apply to messages the opening already carried: all eighty come
  // back, and before only cuts off the end.
  EXPECT_EQ(texts(history->page(conversation, std::nullopt)), userTexts(1, 80));
  EXPECT_EQ(texts(history->page(conversation, 10)), userTexts(1, 10));
  EXPECT_EQ(history->page(conversation, 80).snapshot.nextMessageOffset, 80);
  EXPECT_TRUE(idsRead(SpaceRecordKind::MESSAGE_EVENT).empty()) << "carried messages are not fetched again";

  const std::size_t opened = standIn.calls("conversation_open").size();
  // 80 is accepted because it equals the number of messages; 81 lies past the end. That is known
  // only once the conversation has been opened, so this refusal costs one call.
  EXPECT_EQ(failureOf([&] { history->page(conversation, 81); }), argument());
  EXPECT_EQ(standIn.calls("conversation_open").size(), opened + 1);
  // The first id has the right shape but an upper-case letter, which is not the canonical form.
  for (const std::string& id : {std::string("E5000000-0000-4000-8000-000000000001"), std::string("not an id")}) {
    EXPECT_EQ(failureOf([&] { history->page(id, std::nullopt); }), argument());
  }
  EXPECT_EQ(failureOf([&] { history->page(conversation, -1); }), argument());
  EXPECT_EQ(standIn.calls("conversation_open").size(), opened + 1) << "refused before any call";

  // A page id without a carried record.
  standIn.remove(kPersonal, messageObjectId(*world.crypto, conversation, turnId(80), false));
  EXPECT_EQ(failureOf([&] { history->page(conversation, std::nullopt); }), argument("Required value was null."));
}

TEST_F(ConversationHistoryTest, AVanishedMessageIsReadAgainAtMostThreeTimes) {
  const std::string conversation = conversationId(1);
  storeConversation(conversation, 120);
  standIn.setFaults({.truncateMessages = true});
  const std::string lastId = messageObjectId(*world.crypto, conversation, turnId(120), false);
  // Copied before the removal, so that the very same record can be put back later.
  const EncryptedSpaceRecord last = *standIn.stored(kPersonal, lastId);
  standIn.remove(kPersonal, lastId);

  EXPECT_EQ(failureOf([&] { history->page(conversation, std::nullopt); }),
            state("Conversation changed during history read"));
  // Each attempt opens the conversation afresh, and after the third the missing message becomes a
  // failure.
  EXPECT_EQ(standIn.calls("conversation_open").size(), 3u);

  // Back after the first fetch: the second opening reads the page.
  standIn.afterCall("records_by_ids", [&] { standIn.put(last); });
  EXPECT_EQ(texts(history->page(conversation, std::nullopt)), userTexts(71, 120));
  EXPECT_EQ(standIn.calls("conversation_open").size(), 5u);
}

TEST_F(ConversationHistoryTest, RepliesOfASharedConversationNeedTheAskersAccept) {
  const std::string conversation = conversationId(1);
  OrderedJson root = familyRoot(rootJson(conversation, 1));
  // The reply has an object id of its own, derived from the same turn with the last argument true,
  // and the root must list it for the page to include it.
  root["message_ids"].push_back(messageObjectId(*world.crypto, conversation, turnId(1), true));
  storeRoot(root, kFamily);
  storeMessage(conversation, 1, kFamily);
  struct Row {
    const char* name;
    std::optional<runner::RunnerAcceptProof> accept;
    Failure expected;
  };
  // The Accept has to cover the text of the reply itself. One made over another text fails as a
  // signature error, which is told apart from having none.
  const Row rows[] = {
      {"an Accept over the reply", acceptOf(conversation, 1, replyText), {"none", ""}},
      {"no Accept", std::nullopt, state("Shared reply without the asker's Accept")},
      {"an Accept over another text", acceptOf(conversation, 1, "another reply"), {"signature", "bad_signature"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row stores the reply anew under the same id, so the rows do not depend on each other.
    storeMessage(conversation, 1, kFamily, true, row.accept, 1);
    const Failure failure = failureOf([&] {
      const ConversationHistoryPage page = history->page(conversation, std::nullopt);
      EXPECT_EQ(texts(page), (std::vector<std::string>{"message 1", replyText}));
    });
    EXPECT_EQ(failure.kind, row.expected.kind) << failure;
    // The message is compared only for the failure history raises itself; the other rows are told
    // by their kind.
    if (row.expected.kind == "state") {
      EXPECT_EQ(failure.message, row.expected.message);
    }
  }

  // The same reply in a personal conversation is read without an Accept.
  const std::string personal = conversationId(2);
  OrderedJson personalRoot = rootJson(personal, 1);
  personalRoot["message_ids"].push_back(messageObjectId(*world.crypto, personal, turnId(1), true));
  storeRoot(personalRoot);
  storeMessage(personal, 1);
  storeMessage(personal, 1, kPersonal, true, std::nullopt, 1);
  // Compare the row without an Accept above: the same reply is refused in the family space and
  // read here.
  EXPECT_EQ(texts(history->page(personal, std::nullopt)), (std::vector<std::string>{"message 1", replyText}));
}

TEST_F(ConversationHistoryTest, TheReadersOwnTurnAwaitingReviewShowsItsDraft) {
  const std::string conversation = conversationId(1);
  OrderedJson root = rootJson(conversation, 1);
  root["turns"][turnId(1)]["status"] = "awaiting_review";
  storeRoot(root);
  storeMessage(conversation, 1);
  // The draft is not part of the root. It lies in a record whose id is derived from the
  // conversation and the account, so each account has its own.
  const std::string privateId = privateRecordObjectId(*world.crypto, conversation, accountId);
  OrderedJson draft{{"generation", 1}, {"grant_revision", 1}, {"revision", 1}, {"text", "the draft"}};
  OrderedJson current{{"version", 2},
                      {"conversation_id", conversation},
                      {"account_id", accountId},
                      {"drafts", OrderedJson{{turnId(1), draft}}},
                      {"receipts", OrderedJson::object()}};
  OrderedJson newer = current;
  newer["version"] = 3;
  OrderedJson stale = current;
  // The draft's generation no longer fits the turn, which the first row shows to match generation
  // 1.
  stale["drafts"][turnId(1)]["generation"] = 2;

  struct Row {
    const char* name;
    OrderedJson body;
    std::optional<std::string> draft;
    bool heldBack;
  };
  // draftHeldBack marks a private record of a version that is not read. A draft of another
  // generation simply counts as no draft, so both the text and the flag stay unset.
  for (const Row& row : {Row{"a draft of the turn", current, "the draft", false},
                         Row{"a binding of version 3", newer, std::nullopt, true},
                         Row{"a draft of another generation", stale, std::nullopt, false}}) {
    SCOPED_TRACE(row.name);
    standIn.put(seal(kPersonal, privateId, SpaceRecordKind::PRIVATE_CONVERSATION, std::nullopt, 1, bytesOf(row.body)));
    const ConversationHistoryPage page = history->page(conversation, std::nullopt);
    ASSERT_TRUE(page.latestTurn);
    EXPECT_EQ(page.latestTurn->privateDraft, row.draft);
    // The hash is present exactly when the text is.
    EXPECT_EQ(page.latestTurn->draftSha256.has_value(), row.draft.has_value());
    EXPECT_EQ(page.latestTurn->draftHeldBack, row.heldBack);
  }
}

// ---- listings ----

// The account form reads its spaces, and in each chunk the roots and the labels, side by side.
class ConversationListingThreads : public ConversationHistoryTest {};

TEST_F(ConversationListingThreads, TheAccountsConversationsAreListedByIdWithTheirLabels) {
  // Roots are stored in the order 3, 1, 2 and across both spaces, so the order of the listing can
  // come neither from storage nor from the space.
  storeRoot(rootJson(conversationId(3), 0));
  storeRoot(rootJson(conversationId(1), 2));
  storeRoot(familyRoot(rootJson(conversationId(2), 0)), kFamily);
  // The unknown key "future" must not keep the labels from being read.
  storeLabels(
      conversationId(1),
      OrderedJson{{"conversation_id", conversationId(1)}, {"title", "Named"}, {"pinned_at_ms", 5000}, {"future", true}},
      kPersonal, 4);
  // Labels kept under another conversation are not this one's.
  storeLabels(conversationId(3), OrderedJson{{"conversation_id", conversationId(1)}}, kPersonal, 1, conversationId(1));

  const ConversationListing listing = history->listConversations();
  EXPECT_EQ(ids(listing.conversations),
            (std::vector<std::string>{conversationId(1), conversationId(2), conversationId(3)}));
  EXPECT_FALSE(listing.familyHeld);
  EXPECT_EQ(listing.access, access);

  const ListedConversation& named = listing.conversations[0];
  EXPECT_EQ(named.spaceId, kPersonal);
  EXPECT_EQ(named.recordRevision, 201);
  EXPECT_EQ(named.labels.title, "Named");
  EXPECT_EQ(named.labels.pinnedAtMs, 5000);
  // This is the revision of the label record, separate from the 201 of the root.
  EXPECT_EQ(named.labelsRevision, 4);
  EXPECT_EQ(named.summary.latestTurn->id, turnId(2));
  EXPECT_EQ(named.summary.preview, "");
  EXPECT_EQ(named.summary.createdAtMs, 1000);
  EXPECT_EQ(listing.conversations[1].spaceId, kFamily);
  const ListedConversation& bare = listing.conversations[2];
  // A conversation without labels of its own is still listed, with labels that hold nothing but
  // its id and no labels revision.
  EXPECT_EQ(bare.labels, (ConversationMetadata{.conversationId = conversationId(3)}));
  EXPECT_EQ(bare.labelsRevision, std::nullopt);
  EXPECT_FALSE(bare.summary.latestTurn);
}

TEST_F(ConversationListingThreads, AHeldFamilyIsNotListed) {
  storeRoot(rootJson(conversationId(1), 0));
  storeRoot(familyRoot(rootJson(conversationId(2), 0)), kFamily);
  familyHeld = true;
  ConversationListing listing = history->listConversations();
  EXPECT_EQ(ids(listing.conversations), (std::vector<std::string>{conversationId(1)}));
  EXPECT_TRUE(listing.familyHeld);
  // The held family is not even asked for; its conversations are not fetched and then dropped.
  for (const OrderedJson& call : standIn.calls("record_list")) EXPECT_EQ(call.at("p_space_id"), kPersonal);

  // Without a family, holding it changes nothing.
  current_.familyId.reset();
  listing = history->listConversations();
  EXPECT_EQ(ids(listing.conversations), (std::vector<std::string>{conversationId(1)}));
  EXPECT_FALSE(listing.familyHeld);
}

// 250 ids are cut into 100, 100 and 50, and the labels are read in as many batches as the roots.
TEST_F(ConversationListingThreads, ManyConversationsAreReadAHundredAtATime) {
  for (int n = 1; n <= 250; ++n) storeRoot(rootJson(conversationId(n), 0));
  EXPECT_EQ(history->listConversations().conversations.size(), 250u);
  std::vector<std::size_t> sizes;
  for (const auto& chunk : idsRead(SpaceRecordKind::CONVERSATION)) sizes.push_back(chunk.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
  EXPECT_EQ(idsRead(SpaceRecordKind::CONVERSATION_METADATA).size(), 3u) << "labels beside every chunk";
}

// The same id in both spaces is a contradiction that fails the whole listing, unlike a single
// unreadable root, which is left out.
TEST_F(ConversationListingThreads, OneConversationInBothSpacesFailsTheListing) {
  storeRoot(rootJson(conversationId(1), 0));
  storeRoot(familyRoot(rootJson(conversationId(1), 0)), kFamily);
  EXPECT_EQ(failureOf([&] { history->listConversations(); }), state());
}

TEST_F(ConversationListingThreads, ARootOutsideTheSpaceItsAudienceNamesIsLeftOut) {
  // This root has a personal audience but lies in the family space. It is left out and reported
  // once, while its neighbour is still listed.
  storeRoot(rootJson(conversationId(1), 0), kFamily);
  storeRoot(familyRoot(rootJson(conversationId(2), 0)), kFamily);
  EXPECT_EQ(ids(history->listConversations().conversations), (std::vector<std::string>{conversationId(2)}));
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped an unreadable record: kind 1, unreadable"}));
}

TEST_F(ConversationHistoryTest, TheIdFormReadsTheAskedConversationsOfOneSpace) {
  storeRoot(rootJson(conversationId(1), 0));
  storeRoot(rootJson(conversationId(2), 0));
  storeRoot(rootJson(conversationId(3), 0));
  // The result keeps the order asked for, not the order of ids. The repeated 2 is asked for once,
  // and 9, which is not stored, is missing without a failure.
  const auto listed = history->listConversations(
      access, kPersonal, {conversationId(2), conversationId(1), conversationId(2), conversationId(9)});
  EXPECT_EQ(ids(listed), (std::vector<std::string>{conversationId(2), conversationId(1)}));
  EXPECT_EQ(idsRead(SpaceRecordKind::CONVERSATION),
            (std::vector<std::vector<std::string>>{{conversationId(2), conversationId(1), conversationId(9)}}));

  const std::size_t calls = standIn.calls("records_by_ids").size();
  EXPECT_TRUE(history->listConversations(access, kPersonal, {}).empty());
  // Three refusals: a space that is neither of the reader's, an id not in canonical form, and an
  // access whose family is also its personal space. The last is a state failure, since the access
  // itself is inconsistent.
  EXPECT_EQ(failureOf([&] { history->listConversations(access, kOtherFamily, {conversationId(1)}); }), argument());
  EXPECT_EQ(failureOf([&] { history->listConversations(access, kPersonal, {"C5000000-0000-4000-8000-000000000001"}); }),
            argument());
  ConversationHistoryAccess same = access;
  same.familyId = kPersonal;
  EXPECT_EQ(failureOf([&] { history->listConversations(same, kPersonal, {conversationId(1)}); }), state());
  // An empty request and the refused ones are settled before anything is sent.
  EXPECT_EQ(standIn.calls("records_by_ids").size(), calls) << "no call for any of these";
}

// ---- deletion preparation ----

TEST_F(ConversationHistoryTest, ADeletionCancelsTheBusyTurnAndKeepsEveryOtherKey) {
  for (const char* busy : {"generating", "awaiting_review"}) {
    SCOPED_TRACE(busy);
    OrderedJson root = rootJson(conversationId(1), 2, 7);
    root["turns"][turnId(1)]["status"] = busy;
    // Keys that the rewrite does not know, here in a turn and at the top of the root, have to come
    // through unchanged.
    root["turns"][turnId(1)]["hint"] = "kept";
    root["future"] = OrderedJson{{"x", 1}};
    storeRoot(root);
    const PreparedConversationDeletion prepared = history->prepareDeletion(conversationId(1));

    // Built from the stored root with three values changed, so the comparison fails if the rewrite
    // drops or alters anything else. The root goes from revision 7 to 8, and the cancelled turn
    // takes the root's new revision.
    OrderedJson expected = root;
    expected["revision"] = 8;
    expected["turns"][turnId(1)]["status"] = "cancelled";
    expected["turns"][turnId(1)]["revision"] = 8;
    EXPECT_EQ(platform::parseStrict(textOf(prepared.plaintext)), expected);
    EXPECT_EQ(prepared.metadata.revision, 8);
    EXPECT_EQ(prepared.access, access);
  }
}

TEST_F(ConversationHistoryTest, ADeletionIsRefusedForWhatItCannotRewrite) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    Failure expected;
  };
  const std::string id = conversationId(1);
  // The rows run in order on one conversation, and each starts from what the last one left. The
  // two revision rows mark the limit: 2^53 - 3 can still be raised by one to 2^53 - 2, while a
  // root already at 2^53 - 2 is refused.
  const Row rows[] = {
      {"version 3",
       [&] {
         OrderedJson root = rootJson(id, 1);
         root["version"] = 3;
         storeRoot(root);
       },
       state("Conversation holds content this build does not read")},
      {"revision 2^53 - 3", [&] { storeRoot(rootJson(id, 1, 9'007'199'254'740'989)); }, {"none", ""}},
      {"revision 2^53 - 2", [&] { storeRoot(rootJson(id, 1, 9'007'199'254'740'990)); }, state()},
      {"in neither space", [&] { standIn.remove(kPersonal, id); }, state()},
      {"in both spaces",
       [&] {
         // The row before removed the personal root, so it is stored again beside the family one.
         storeRoot(rootJson(id, 1));
         storeRoot(familyRoot(rootJson(id, 1)), kFamily);
       },
       state()},
      {"two busy turns",
       [&] {
         // Takes away the family root left by the row before; otherwise the refusal would come
         // from the conversation being in both spaces and not from its two busy turns.
         standIn.remove(kFamily, id);
         OrderedJson root = rootJson(id, 2);
         root["turns"][turnId(1)]["status"] = "generating";
         root["turns"][turnId(2)]["status"] = "awaiting_review";
         storeRoot(root);
       },
       state()},
      {"the family changed meanwhile",
       [&] {
         storeRoot(rootJson(id, 1));
         // The next read of the access is accessReads + 1 and still gives the old family; the
         // second gives another. The preparation has to notice the difference between the two. The
         // changed family stays in place, so this row comes last.
         changeAccessAtRead = accessReads + 2;
       },
       state()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    EXPECT_EQ(failureOf([&] { history->prepareDeletion(id); }), row.expected);
  }
  const std::size_t calls = standIn.calls("record_get").size();
  EXPECT_EQ(failureOf([&] { history->prepareDeletion("not an id"); }), argument());
  // The id is checked before the root is looked for in either space.
  EXPECT_EQ(standIn.calls("record_get").size(), calls);
}

}  // namespace
}  // namespace vorla::space::conversation_history_test
