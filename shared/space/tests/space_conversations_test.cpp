/*
 * Checks how SpaceConversations turns listings into entries, creates conversations, and ties
 * renames, pins and clean-up to the caller's access. Listings come from a scripted history, while
 * writes go through real metadata, history and deletion stores to the backing store, whose calls
 * and records the tests inspect. The current access is what resolve() returns; a test replaces it
 * with resolveTo() to act out an access that changed under the caller. Expected failures are
 * compared as values through failureOf, where "none" means that nothing was thrown. Two tests need
 * no fixture: the mapping of turn states and the updates of a single entry.
 */
#include "shared/space/space_conversations.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/strict_parse.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/space/tests/conversation_world.hpp"
#include "shared/space/thread_turn_state.hpp"

namespace vorla::space::space_conversations_test {
namespace {

using namespace testing_support;
using model::ThreadTurnState;
using runner::RunnerTurnStatus;

constexpr const char* kOtherAccount = "a2222222-2222-4222-8222-222222222222";
// Belongs to neither space of the fixture's access, so it serves both as a space to refuse and as
// a changed family.
constexpr const char* kForeignSpace = "b9999999-9999-4999-8999-999999999999";

// Listings as scripted, with the calls of the id form.
class ScriptedHistory final : public IConversationHistory {
 public:
  ConversationListing listConversations() override { return listing; }
  std::vector<ListedConversation> listConversations(const ConversationHistoryAccess&, const std::string& spaceId,
                                                    const std::vector<std::string>& ids) override {
    // Returns the scripted answer whatever was asked, so a test can hand back ids or spaces that
    // the caller must refuse.
    asked.emplace_back(spaceId, ids);
    return answer;
  }
  ConversationHistoryPage page(const std::string&, std::optional<std::int32_t>) override {
    // Nothing tested here may read pages; a call would surface as an unexpected failure.
    throw std::logic_error("not read here");
  }

  ConversationListing listing;
  std::vector<ListedConversation> answer;
  std::vector<std::pair<std::string, std::vector<std::string>>> asked;
};

// Audience and space are set independently, so a caller can build a pair that does not match. The
// summary's revision 4 differs from the record's revision 5, which makes a mix-up of the two
// visible.
ListedConversation listed(const std::string& id, const std::string& space, bool family = false) {
  ListedConversation out;
  out.summary.conversationId = id;
  out.summary.audience = family ? runner::RunnerAudience{runner::RunnerAudienceFamily{kFamily}}
                                : runner::RunnerAudience{runner::RunnerAudiencePersonal{"unused"}};
  out.summary.revision = 4;
  out.summary.createdAtMs = 1500;
  out.summary.lastActivityAtMs = 2000;
  out.spaceId = space;
  out.recordRevision = 5;
  out.labels = ConversationMetadata{.conversationId = id};
  return out;
}

class SpaceConversationsTest : public ::testing::Test, public ConversationWorld {
 protected:
  // Two histories are in play: conversations lists from the scripted one, while deletions works on
  // the real one that reads through reader. The members are initialised in declaration order, so
  // conversations comes last, after the stores it is given.
  SpaceConversationsTest()
      : scripted(std::make_shared<ScriptedHistory>()),
        metadata(std::make_shared<ConversationMetadataStore>(
            reader, writer, spy, [](const std::string&) { return std::string(kPersonal); })),
        history(std::make_shared<ConversationHistory>(reader, spy, nullptr, [this] { return resolve(); })),
        deletions(std::make_shared<ConversationDeletionStore>(
            ConversationDeletionStore::Collaborators{.history = history,
                                                     .writer = writer,
                                                     .procedures = rpc,
                                                     .devices = devices,
                                                     .ownWrites = [](const std::string&, const OwnWrite&) {},
                                                     .currentAccount = currentAccount()})),
        conversations(scripted, metadata, deletions, writer, [this] { return resolve(); }) {}

  // Counts each lookup, so a test can tell whether an access passed in was used or a new one was
  // resolved. It shares its lock with resolveTo(), so an access is not read while it is being
  // replaced.
  ConversationHistoryAccess resolve() {
    std::lock_guard lock(resolvedMutex);
    ++resolutions;
    return resolved;
  }
  void resolveTo(ConversationHistoryAccess next) {
    std::lock_guard lock(resolvedMutex);
    resolved = std::move(next);
  }

  std::mutex resolvedMutex;
  // Starts equal to the access that tests pass in, so the two agree until resolveTo() is called.
  ConversationHistoryAccess resolved = access;
  std::atomic<int> resolutions{0};
  std::shared_ptr<ScriptedHistory> scripted;
  std::shared_ptr<ConversationMetadataStore> metadata;
  std::shared_ptr<ConversationHistory> history;
  std::shared_ptr<ConversationDeletionStore> deletions;
  SpaceConversations conversations;
};

TEST(ThreadTurnStateTest, EveryStatusHasItsListState) {
  struct Row {
    RunnerTurnStatus status;
    ThreadTurnState state;
    bool titleFollows;
  };
  // PUBLISHED, DENIED and CANCELLED all become ENDED in the list. Only the second mapping keeps
  // them apart: the title follows a published turn or one awaiting review, but not a denied or
  // cancelled one.
  for (const Row& row : {Row{RunnerTurnStatus::GENERATING, ThreadTurnState::GENERATING, false},
                         Row{RunnerTurnStatus::AWAITING_REVIEW, ThreadTurnState::AWAITING_REVIEW, true},
                         Row{RunnerTurnStatus::FAILED, ThreadTurnState::FAILED, false},
                         Row{RunnerTurnStatus::PUBLISHED, ThreadTurnState::ENDED, true},
                         Row{RunnerTurnStatus::DENIED, ThreadTurnState::ENDED, false},
                         Row{RunnerTurnStatus::CANCELLED, ThreadTurnState::ENDED, false}}) {
    EXPECT_EQ(threadTurnStateOf(row.status), row.state);
    EXPECT_EQ(isPublishedOrAwaitingReview(row.status), row.titleFollows);
  }
}

TEST_F(SpaceConversationsTest, AnEntryShowsTheRowOfAListedConversation) {
  struct Row {
    const char* name;
    std::function<void(ListedConversation&)> change;
    std::function<void(const SpaceConversationEntry&)> expect;
  };
  // Each row alters a fresh personal listing through change and checks the resulting entry through
  // expect. What a row leaves alone keeps the values set by listed().
  const Row rows[] = {
      {"a blank name under a generated title",
       [](ListedConversation& l) {
         // U+3000 is the ideographic space, so blank covers more than ASCII white space. A blank
         // name counts as no name: the generated title is shown and renamed is false.
         l.labels.title = " \t\u3000";
         l.summary.title = "Generated";
       },
       [](const SpaceConversationEntry& e) {
         EXPECT_EQ(e.row.name, "Generated");
         EXPECT_EQ(e.renamed, false);
         EXPECT_EQ(e.title, "Generated");
       }},
      {"no name at all", [](ListedConversation&) {},
       [](const SpaceConversationEntry& e) {
         EXPECT_EQ(e.row.name, "");
         // 1500 ms after the epoch keeps its fraction, while 2000 ms is written without one.
         EXPECT_EQ(e.row.createdAt, "1970-01-01T00:00:01.500Z");
         EXPECT_EQ(e.row.lastActivityAt, "1970-01-01T00:00:02Z");
         EXPECT_EQ(e.row.pinnedAt, std::nullopt);
         // Without a latest turn there is no state, and both flags that depend on it are false.
         EXPECT_EQ(e.row.turnState, std::nullopt);
         EXPECT_FALSE(e.row.turnIsMine);
         EXPECT_FALSE(e.row.titleFollows);
       }},
      {"the user's name, pin and notes",
       [](ListedConversation& l) {
         l.labels.title = "Mine";
         l.labels.pinnedAtMs = 1500;
         l.labels.noteIds = {"a9000000-0000-4000-8000-000000000001"};
         l.labelsRevision = 3;
         // A missing creation time must become an empty text in the row, not the epoch.
         l.summary.createdAtMs.reset();
       },
       [](const SpaceConversationEntry& e) {
         EXPECT_EQ(e.row.name, "Mine");
         EXPECT_EQ(e.renamed, true);
         EXPECT_EQ(e.row.pinnedAt, "1970-01-01T00:00:01.500Z");
         EXPECT_EQ(e.row.noteIds, (std::vector<std::string>{"a9000000-0000-4000-8000-000000000001"}));
         EXPECT_EQ(e.row.createdAt, "");
         // Three separate revisions meet in one entry: 3 from the labels, 5 from the record and 4
         // from the conversation's summary.
         EXPECT_EQ(e.labelsRevision, 3);
         EXPECT_EQ(e.recordRevision, 5);
         EXPECT_EQ(e.row.revision, 4);
       }},
      {"another member's turn awaiting review",
       [](ListedConversation& l) {
         // The account in the turn differs from the reader's, so the turn is not marked as the
         // reader's own, yet its state and title still count.
         l.summary.latestTurn =
             runner::RunnerTurnSummary{turnId(1), kOtherAccount, RunnerTurnStatus::AWAITING_REVIEW, 2};
       },
       [](const SpaceConversationEntry& e) {
         EXPECT_EQ(e.row.turnState, ThreadTurnState::AWAITING_REVIEW);
         EXPECT_FALSE(e.row.turnIsMine);
         EXPECT_TRUE(e.row.titleFollows);
       }},
      {"the reader's own denied turn",
       [this](ListedConversation& l) {
         l.summary.latestTurn = runner::RunnerTurnSummary{turnId(1), accountId, RunnerTurnStatus::DENIED, 2};
       },
       [](const SpaceConversationEntry& e) {
         EXPECT_EQ(e.row.turnState, ThreadTurnState::ENDED);
         EXPECT_TRUE(e.row.turnIsMine);
         EXPECT_FALSE(e.row.titleFollows);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ListedConversation l = listed(conversationId(1), kPersonal);
    row.change(l);
    const SpaceConversationEntry entry = SpaceConversations::entryOf(access, l);
    EXPECT_EQ(entry.spaceId, kPersonal);
    EXPECT_FALSE(entry.shared);
    row.expect(entry);
  }

  const SpaceConversationEntry shared = SpaceConversations::entryOf(access, listed(conversationId(2), kFamily, true));
  EXPECT_TRUE(shared.shared);
  EXPECT_FALSE(shared.row.isShared) << "the list sets it when it shows the row";
  // Audience and space must agree in both directions: a family conversation in the personal space
  // is refused, and so is a personal one in the family's space.
  EXPECT_EQ(failureOf([&] { SpaceConversations::entryOf(access, listed(conversationId(2), kPersonal, true)); }),
            state());
  EXPECT_EQ(failureOf([&] { SpaceConversations::entryOf(access, listed(conversationId(1), kFamily)); }), state());
  ConversationHistoryAccess alone = access;
  // Without a family id there is nothing to match a family conversation against, which shows as an
  // argument failure and not as the state failure of a mismatch.
  alone.familyId.reset();
  EXPECT_EQ(failureOf([&] { SpaceConversations::entryOf(alone, listed(conversationId(2), kFamily, true)); }),
            argument("Required value was null."));
}

TEST_F(SpaceConversationsTest, AListingBecomesADirectoryOfDistinctEntries) {
  scripted->listing = ConversationListing{
      access, {listed(conversationId(1), kPersonal), listed(conversationId(2), kFamily, true)}, true};
  const SpaceConversationDirectory directory = conversations.list();
  ASSERT_EQ(directory.entries.size(), 2u);
  EXPECT_EQ(directory.entries[1].row.id, conversationId(2));
  EXPECT_TRUE(directory.familyHeld);

  const model::codec::RecordJson json;
  const std::string text = json.encodeToString(directory);
  // familyHeld is left out of the stored text, so it reads back as false. It is set by hand below
  // so that the comparison covers the other fields.
  EXPECT_EQ(text.find("familyHeld"), std::string::npos);
  SpaceConversationDirectory readBack = json.decodeFromString<SpaceConversationDirectory>(text);
  EXPECT_FALSE(readBack.familyHeld);
  readBack.familyHeld = true;
  EXPECT_EQ(readBack, directory);
  EXPECT_THROW(json.decodeFromString<SpaceConversationEntry>(
                   R"({"row":{"id":"x","name":"","created_at":"","last_activity_at":""},"spaceId":"s"})"),
               std::exception)
      << "\"shared\" is required";
  // The optional fields are accepted as explicit nulls, and a null renamed stays unset instead of
  // turning into false.
  EXPECT_EQ(json.decodeFromString<SpaceConversationEntry>(
                    R"({"row":{"id":"x","name":"","created_at":"","last_activity_at":""},"spaceId":"s","shared":true,)"
                    R"("title":null,"renamed":null,"recordRevision":null})")
                .renamed,
            std::nullopt);

  // The same id twice makes the whole listing fail; the duplicate is neither merged nor skipped.
  scripted->listing.conversations.push_back(listed(conversationId(1), kPersonal));
  EXPECT_EQ(failureOf([&] { conversations.list(); }), state());
}

TEST_F(SpaceConversationsTest, EntriesMustBeWhatWasAsked) {
  const std::vector<std::string> asked{conversationId(1), conversationId(2)};
  struct Row {
    const char* name;
    std::vector<ListedConversation> answer;
    Failure expected;
  };
  // An answer may leave out ids that were asked for and may come in another order, but it must not
  // hold a foreign id, a duplicate or a conversation from another space.
  const Row rows[] = {
      {"nothing", {}, {"none", ""}},
      {"what was asked", {listed(conversationId(2), kPersonal), listed(conversationId(1), kPersonal)}, {"none", ""}},
      {"an id not asked for", {listed(conversationId(3), kPersonal)}, state()},
      {"one id twice", {listed(conversationId(1), kPersonal), listed(conversationId(1), kPersonal)}, state()},
      {"another space's conversation", {listed(conversationId(1), kFamily, true)}, state()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scripted->answer = row.answer;
    std::vector<SpaceConversationEntry> entries;
    EXPECT_EQ(failureOf([&] { entries = conversations.entries(access, kPersonal, asked); }), row.expected);
    if (row.expected.kind == "none") {
      ASSERT_EQ(entries.size(), row.answer.size());
      // The answer's order is kept, not that of the question: asked for 1 and 2 and answered with
      // 2 and 1, the entries are 2 and 1.
      for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].row.id, row.answer[i].summary.conversationId);
    }
  }
  // Counted before the two refused calls. The space is checked against the access first, so
  // neither the history nor the stored records may be read for a foreign one.
  const std::size_t calls = scripted->asked.size();
  EXPECT_EQ(failureOf([&] { conversations.entries(access, kForeignSpace, asked); }), argument());
  EXPECT_EQ(failureOf([&] { conversations.labels(access, kForeignSpace, asked); }), argument());
  EXPECT_EQ(scripted->asked.size(), calls);
  EXPECT_TRUE(standIn.calls("records_by_ids").empty());
}

TEST_F(SpaceConversationsTest, ANewConversationIsARootAtRevisionOne) {
  const auto [used, entry] = conversations.create(false, 1500, conversationId(1), std::nullopt);
  EXPECT_EQ(used, access);
  EXPECT_EQ(entry.spaceId, kPersonal);
  EXPECT_FALSE(entry.shared);
  EXPECT_EQ(entry.recordRevision, 1);
  EXPECT_EQ(entry.renamed, std::nullopt);
  EXPECT_EQ(entry.labelsRevision, std::nullopt);
  EXPECT_EQ(entry.row.createdAt, "1970-01-01T00:00:01.500Z");
  EXPECT_EQ(entry.row.lastActivityAt, entry.row.createdAt);
  // The row's revision stays unset although the root is written with revision 0.
  EXPECT_EQ(entry.row.revision, std::nullopt);
  // The write names 0 as the expected record revision, and the stored record then has revision 1.
  // The "revision" inside the root's content is a different number and starts at 0.
  EXPECT_EQ(standIn.calls("record_put").at(0).at("p_expected_record_revision"), 0);
  const auto root =
      reader->readCurrent(accountId, kPersonal, conversationId(1), [](const SpaceRecordMetadata& m, const Bytes& p) {
        EXPECT_EQ(m.revision, 1);
        return platform::parseStrict(textOf(p));
      });
  // The result is empty when no record was found; in that case the check inside the callback above
  // may not have run at all.
  ASSERT_TRUE(root);
  // A personal conversation records the family id too, which fits the refusal to create one for an
  // account without a family.
  EXPECT_EQ(root->at("family_id"), kFamily);
  EXPECT_EQ(root->at("audience"), (OrderedJson{{"kind", "personal"}, {"account_id", accountId}}));
  EXPECT_EQ(root->at("revision"), 0);
  EXPECT_EQ(root->at("created_at_ms"), 1500);

  // A generated title later replaces the empty name of the new entry.
  EXPECT_EQ(entry.withTitleSaved("Generated").row.name, "Generated");
}

TEST_F(SpaceConversationsTest, CreatingChoosesItsAccessAndRefusesWhatItCannotWrite) {
  ConversationHistoryAccess alone = access;
  alone.familyId.reset();
  struct Row {
    const char* name;
    bool shared;
    std::int64_t now;
    std::optional<ConversationHistoryAccess> known;
    ConversationHistoryAccess resolvedAs;
    Failure expected;
    int resolutions;
    const char* space;
  };
  // An access passed in is used without a lookup only for a shared conversation and only if it has
  // a family: 0 resolutions, even though resolve() would return one without. In the other rows the
  // access is resolved once. Creation times must be above 0 and at most 2^53 - 1, so 2^53 is
  // refused. A null space means that nothing may be stored.
  const Row rows[] = {
      {"personal without a family", false, 10, std::nullopt, alone,
       argument("Create or join a family before starting a conversation"), 1, nullptr},
      {"created at 0", false, 0, std::nullopt, access, argument(), 1, nullptr},
      {"created at 2^53", false, kMaxSafeInteger + 1, std::nullopt, access, argument(), 1, nullptr},
      {"created at 2^53 - 1", false, kMaxSafeInteger, std::nullopt, access, {"none", ""}, 1, kPersonal},
      {"shared with a known family", true, 10, access, alone, {"none", ""}, 0, kFamily},
      {"shared with a known access without family", true, 10, alone, access, {"none", ""}, 1, kFamily},
      {"personal with a known access", false, 10, access, access, {"none", ""}, 1, kPersonal},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    resolveTo(row.resolvedAs);
    resolutions = 0;
    // A new id for each row, so a record left by an earlier row cannot pass for this one's.
    const std::string id = conversationId(++n);
    EXPECT_EQ(failureOf([&] { conversations.create(row.shared, row.now, id, row.known); }), row.expected);
    EXPECT_EQ(resolutions.load(), row.resolutions);
    if (row.space != nullptr) {
      EXPECT_TRUE(standIn.stored(row.space, id));
    } else {
      // Looking in the personal space is enough, since the refused rows all ask for a personal
      // conversation.
      EXPECT_FALSE(standIn.stored(kPersonal, id));
    }
  }
}

TEST_F(SpaceConversationsTest, RenamesAndPinsHoldOnlyForTheCurrentAccess) {
  const SpaceConversationEntry entry = conversations.create(false, 1500, conversationId(1), std::nullopt).second;
  conversations.rename(access, entry, "Mine");
  EXPECT_EQ(metadata->read(accountId, kPersonal, conversationId(1)).title, "Mine");
  conversations.pin(access, entry, 1500);
  // A pin without a time removes the pin.
  conversations.pin(access, entry, std::nullopt);
  EXPECT_EQ(metadata->read(accountId, kPersonal, conversationId(1)).pinnedAtMs, std::nullopt);

  // The access changed while the store wrote: the write stands, the caller hears of it.
  ConversationHistoryAccess changed = access;
  changed.familyId = kForeignSpace;
  // The hook swaps the access once the record has been written. The check before the write
  // therefore still passes, and the one after it finds the difference.
  standIn.afterCall("record_put", [&] { resolveTo(changed); });
  EXPECT_EQ(failureOf([&] { conversations.rename(access, entry, "Changed"); }), state());
  EXPECT_EQ(metadata->read(accountId, kPersonal, conversationId(1)).title, "Changed");

  // Found before the write: nothing written.
  standIn.afterCall("record_put", [] {});
  const std::size_t writes = standIn.calls("record_put").size();
  EXPECT_EQ(failureOf([&] { conversations.pin(access, entry, 7); }), state());
  resolveTo(access);
  // The flag says shared while the space is still the personal one, so the entry does not fit even
  // an access that is current.
  SpaceConversationEntry misplaced = entry;
  misplaced.shared = true;
  EXPECT_EQ(failureOf([&] { conversations.rename(access, misplaced, "Elsewhere"); }), state());
  ConversationHistoryAccess alone = access;
  alone.familyId.reset();
  resolveTo(alone);
  EXPECT_EQ(failureOf([&] { conversations.rename(alone, misplaced, "Elsewhere"); }),
            argument("Required value was null."));
  // Covers all three refusals above: each came before a write.
  EXPECT_EQ(standIn.calls("record_put").size(), writes);
}

TEST_F(SpaceConversationsTest, FinalisationCoversTheSpacesOfTheCurrentAccess) {
  conversations.finalizeExpired(access);
  ConversationHistoryAccess alone = access;
  alone.familyId.reset();
  resolveTo(alone);
  conversations.finalizeExpired(alone);
  std::vector<std::string> spaces;
  for (const OrderedJson& call : standIn.calls("conversation_finalize_deletes"))
    spaces.push_back(call.at("p_space_id"));
  // The access with a family leads to two calls, personal space first and then the family's; the
  // one without leads to a single call for the personal space.
  EXPECT_EQ(spaces, (std::vector<std::string>{kPersonal, kFamily, kPersonal}));
  // The current access now has no family, so the old one is stale and is refused before any call;
  // the count stays at 3.
  EXPECT_EQ(failureOf([&] { conversations.finalizeExpired(access); }), state());
  EXPECT_EQ(standIn.calls("conversation_finalize_deletes").size(), 3u);

  // Deletion and undo go to the deletion store.
  resolveTo(access);
  conversations.create(false, 10, conversationId(1), std::nullopt);
  const ConversationDeleteReceipt receipt = conversations.deleteConversation(conversationId(1));
  EXPECT_FALSE(standIn.stored(kPersonal, conversationId(1)));
  conversations.undo(receipt);
  // Undo brings the record back at revision 2, one above the revision 1 it was created with, and
  // does not restore the old number.
  EXPECT_EQ(standIn.stored(kPersonal, conversationId(1))->revision, 2);
}

TEST(SpaceConversationEntryTest, UpdatesKeepWhatTheyDoNotConcern) {
  // An entry with a name chosen by the user, renamed being true, over a generated title. Each
  // update below starts from a copy and must leave the other fields alone.
  SpaceConversationEntry entry;
  entry.row.id = conversationId(1);
  entry.row.name = "Mine";
  entry.row.noteIds = {"a9000000-0000-4000-8000-000000000001"};
  entry.title = "Generated";
  entry.renamed = true;
  entry.recordRevision = 4;

  // The user's name stays in the row; the new title is only kept for the time when that name is
  // cleared.
  const SpaceConversationEntry titled = entry.withTitleSaved("Newer");
  EXPECT_EQ(titled.row.name, "Mine");
  EXPECT_EQ(titled.title, "Newer");

  // A blank name drops the user's own and falls back to the generated title. Since renamed is now
  // false, the next generated title replaces the name in the row.
  const SpaceConversationEntry cleared = entry.withRename("  ");
  EXPECT_EQ(cleared.row.name, "Generated");
  EXPECT_EQ(cleared.renamed, false);
  EXPECT_EQ(cleared.withTitleSaved("Newer").row.name, "Newer");

  // The labels bring no note ids, yet the entry keeps its own. Name, pin and labels revision are
  // taken over, while the record's revision 4 is untouched.
  const SpaceConversationEntry labelled =
      entry.withLabels(RevisedLabels{ConversationMetadata{2, conversationId(1), "Labelled", 1500, {}}, 6});
  EXPECT_EQ(labelled.row.name, "Labelled");
  EXPECT_EQ(labelled.row.pinnedAt, "1970-01-01T00:00:01.500Z");
  EXPECT_EQ(labelled.labelsRevision, 6);
  EXPECT_EQ(labelled.row.noteIds, entry.row.noteIds);
  EXPECT_EQ(labelled.recordRevision, 4);

  // With renamed unset the entry cannot tell who chose the name, so a generated title does not
  // overwrite "Typed". It would fill an empty name, as it does for a newly created conversation.
  SpaceConversationEntry untitled = entry;
  untitled.title.reset();
  untitled.renamed.reset();
  untitled.row.name = "Typed";
  EXPECT_EQ(untitled.withTitleSaved("Generated").row.name, "Typed") << "a name of unknown origin stays";
  // Clearing the name with no generated title to fall back on leaves it empty.
  EXPECT_EQ(untitled.withRename("").row.name, "");
}

}  // namespace
}  // namespace vorla::space::space_conversations_test
