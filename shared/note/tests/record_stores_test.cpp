// The home, note and action proposal stores over the real record reader: listings and batch
// sizes against a backend that records what it is asked, and records read back from the
// record procedures' stand-in, sealed and signed as the device or the family's runner would.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/note/action_proposal_records.hpp"
#include "shared/note/home_codec.hpp"
#include "shared/note/space_home_records.hpp"
#include "shared/note/space_note_records.hpp"
#include "shared/note/suggested_update_repo.hpp"
#include "shared/note/tests/note_fixtures.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::note::record_stores_test {
namespace {

using space::SpaceRecordKind;
using space::testing_support::kFamily;
using space::testing_support::kPersonal;

// The account the listing tests ask as. The reader's account callback returns it too, and every
// listed record carries it in both account fields.
constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";

// Record n (1 to 65535) of a listing; ids sort in n's order.
std::string recordId(int n) { return fmt::format("a6000000-0000-4000-8000-{:012x}", n); }

// Gives the ids of records 1 to `count` in listing order, so record n sits at index n - 1; a count
// of zero gives an empty list.
std::vector<std::string> recordIds(int count) {
  std::vector<std::string> ids;
  for (int n = 1; n <= count; ++n) ids.push_back(recordId(n));
  return ids;
}

// Lists `count` top-level records of the asked kind in pages of the asked size, a cursor after
// every full page that more records follow; finds none of the records asked for by id.
class RecordingBackend final : public space::ISpaceRecordBackend {
 public:
  // Set by a test before it lists. Pages are computed from it on each call, so it can change
  // between two listings.
  int count = 0;
  std::vector<space::SpaceRecordDirectoryQuery> listings;
  std::vector<std::vector<std::string>> reads;

  // Serves one page from `count` alone and logs the query first, so a test can see how many pages
  // a store asked for and with which kind, space and parent.
  space::SpaceRecordDirectory directory(const std::string&, const space::SpaceRecordDirectoryQuery& query) override {
    listings.push_back(query);
    space::SpaceRecordDirectory page;
    int n = 1;
    if (query.after) {
      const std::vector<std::string> ids = recordIds(count);
      // The cursor is the last id already served. With record 100 as cursor, its index is 99 and
      // the next page starts at 99 + 2 = 101. A cursor that is not in the list gives count + 2,
      // hence an empty page without a cursor.
      n = static_cast<int>(std::find(ids.begin(), ids.end(), *query.after) - ids.begin()) + 2;
    }
    // Ends at the limit or at the last record, and leaves n on the first record not served, which
    // the cursor check below depends on.
    for (; n <= count && static_cast<std::int32_t>(page.records.size()) < query.limit; ++n) {
      // The revision is n itself, so a test can tell from the revision map that each id kept its
      // own value.
      page.records.push_back({query.spaceId, recordId(n), encryption::wireValue(query.kind), std::nullopt, 1, n,
                              kAccount, kAccount});
    }
    // With 200 records and a limit of 100, the second page leaves n at 201, so no cursor follows
    // although the page is full. With 201 records that page names record 200. Reading the last
    // record relies on a limit of at least one.
    if (n <= count) page.nextAfter = page.records.back().objectId;
    return page;
  }
  space::SpaceRecordBatch recordsByIds(const std::string&, const std::string&, SpaceRecordKind,
                                       const std::vector<std::string>& objectIds) override {
    // Logs the ids of each call as one batch. The empty answer means nothing has to be decrypted,
    // so these reads show batching alone.
    reads.push_back(objectIds);
    return {};
  }

  space::ConversationOpenResponse conversationOpen(const std::string&, const std::string&,
                                                   const std::optional<std::vector<std::string>>&,
                                                   const std::optional<std::string>&) override {
    // Listing and reading by ids need none of the remaining calls. A store that reached one would
    // meet an exception instead of an invented answer.
    throw std::logic_error("not used");
  }
  space::ConversationRevisionPage conversationRevisions(const std::string&, const std::string&,
                                                        const std::optional<std::string>&, std::int32_t) override {
    throw std::logic_error("not used");
  }
  std::optional<space::DeviceSpaceEnvelope> envelope(const std::string&, const std::string&, std::int64_t) override {
    throw std::logic_error("not used");
  }
  std::optional<space::EncryptedSpaceRecord> record(const std::string&, const std::string&,
                                                    const std::string&) override {
    throw std::logic_error("not used");
  }
};

// Runs the four stores over one real reader and the recording backend. Nothing here is sealed or
// opened, which is why the reader can do without device access and two stores without a writer.
class RecordListingTest : public ::testing::Test {
 protected:
  // The reader already holds this object by the time the body runs, since member initializers come
  // first; it shares the pointer, so initializing here still reaches it.
  RecordListingTest() {
    crypto->initialize();
  }

  // Mirrors the backend's rule that record n has revision n.
  std::map<std::string, std::int64_t> expectedRevisions(int count) {
    std::map<std::string, std::int64_t> out;
    for (int n = 1; n <= count; ++n) out[recordId(n)] = n;
    return out;
  }
  // The size of each batch asked for, in call order, since the log was last cleared.
  std::vector<std::size_t> readSizes() {
    std::vector<std::size_t> sizes;
    for (const auto& ids : backend->reads) sizes.push_back(ids.size());
    return sizes;
  }

  // Members are built in declaration order: backend and crypto have to come before the reader, and
  // the reader before the stores that take it.
  std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  // The device access is a null pointer and skipped records are dropped without a trace, so this
  // reader suits tests in which no record comes back.
  std::shared_ptr<space::SpaceRecordReader> reader = std::make_shared<space::SpaceRecordReader>(
      backend, std::shared_ptr<family::IFamilyDeviceAccess>(), crypto,
      std::make_shared<space::testing_support::FakeRecordLists>(),
      [](const space::SkippedRecordException&) {}, [] { return std::optional<std::string>(kAccount); });
  // Messages from the homes and proposals stores, which share this one list.
  std::vector<std::string> unusable;
  SpaceHomeRecords homes{reader, [this](const platform::IllegalStateError& e) { unusable.push_back(e.what()); }};
  SpaceNoteRecords notes{reader, nullptr};
  SpaceActionProposalRecords proposals{reader,
                                       [this](const platform::IllegalStateError& e) { unusable.push_back(e.what()); }};
  SpaceSuggestedUpdateRecords suggestions{reader, nullptr};
};

// Lists each store at nothing, at an ordinary size and at exactly its limit, then at one record
// more. The limits differ, 200 for homes and 5000 for the other three, while the page size is 100
// throughout.
TEST_F(RecordListingTest, EachStoreListsItsKindUpToItsPageLimit) {
  using Revisions = std::function<std::map<std::string, std::int64_t>()>;
  const struct {
    const char* name;
    Revisions revisions;
    SpaceRecordKind kind;
    std::vector<int> counts;  // the last is the most it lists
    const char* tooMany;
  } stores[] = {
      {"homes", [&] { return homes.revisions(kAccount, kPersonal); }, SpaceRecordKind::HOME, {0, 150, 200},
       "Too many homes"},
      {"notes", [&] { return notes.revisions(kAccount, kPersonal); }, SpaceRecordKind::NOTE, {0, 250, 5000},
       "Too many notes"},
      {"proposals", [&] { return proposals.revisions(kAccount, kPersonal); }, SpaceRecordKind::ACTION_PROPOSAL,
       {0, 250, 5000}, "Too many action proposals"},
      {"suggestions", [&] { return suggestions.revisions(kAccount, kPersonal); }, SpaceRecordKind::SUGGESTED_UPDATE,
       {0, 250, 5000}, "Too many suggested updates"},
  };
  for (const auto& store : stores) {
    SCOPED_TRACE(store.name);
    const int most = store.counts.back();
    for (const int count : store.counts) {
      backend->count = count;
      backend->listings.clear();
      EXPECT_EQ(store.revisions(), expectedRevisions(count)) << count;
      // Rounds up to whole pages, with at least one call even for an empty space: 0 records take 1
      // page, 150 take 2, 200 take 2 and 5000 take 50.
      EXPECT_EQ(backend->listings.size(), std::max<std::size_t>(1, (static_cast<std::size_t>(count) + 99) / 100));
      for (const auto& listing : backend->listings) {
        EXPECT_EQ(listing.kind, store.kind);
        EXPECT_EQ(listing.spaceId, kPersonal);
        // No parent in the query means that top-level records are asked for.
        EXPECT_EQ(listing.parentId, std::nullopt);
      }
    }
    // One more record: the last allowed page names a cursor, and the next page is never asked for.
    backend->count = most + 1;
    backend->listings.clear();
    try {
      // The result does not matter; reaching the next line means that no limit was enforced.
      store.revisions();
      ADD_FAILURE() << "listed past the limit";
    } catch (const platform::IllegalStateError& e) {
      EXPECT_STREQ(e.what(), store.tooMany);
    }
    // For homes, 201 records give 200 / 100 = 2 calls: the cursor on the second page is enough to
    // know there are too many. The other stores stop after 50.
    EXPECT_EQ(backend->listings.size(), static_cast<std::size_t>(most / 100));
  }
}

// Covers both edges of batching: no ids means no call at all, and an exact multiple of 100 must
// not end in an empty batch.
TEST_F(RecordListingTest, ReadsGoInBatchesOfAHundredAndNoneForNoIds) {
  EXPECT_TRUE(notes.read(kAccount, kPersonal, {}).empty());
  EXPECT_TRUE(proposals.read(kAccount, kPersonal, {}).empty());
  EXPECT_TRUE(backend->reads.empty());

  EXPECT_TRUE(notes.read(kAccount, kPersonal, recordIds(250)).empty());
  EXPECT_EQ(readSizes(), (std::vector<std::size_t>{100, 100, 50}));
  // Batches keep the order of the ids given, so the second starts at record 101 and the third ends
  // at record 250.
  EXPECT_EQ(backend->reads[1].front(), recordId(101));
  EXPECT_EQ(backend->reads[2].back(), recordId(250));
  backend->reads.clear();
  EXPECT_TRUE(proposals.read(kAccount, kPersonal, recordIds(200)).empty());
  EXPECT_EQ(readSizes(), (std::vector<std::size_t>{100, 100}));
  backend->reads.clear();
  EXPECT_TRUE(suggestions.read(kAccount, kPersonal, {}).empty());
  EXPECT_TRUE(suggestions.read(kAccount, kPersonal, recordIds(101)).empty());
  EXPECT_EQ(readSizes(), (std::vector<std::size_t>{100, 1}));
  backend->reads.clear();
  // A home is read singly, as a batch of one id.
  EXPECT_EQ(homes.read(kAccount, kPersonal, recordId(1)), std::nullopt) << "an id the backend does not have";
  EXPECT_EQ(backend->reads, (std::vector<std::vector<std::string>>{{recordId(1)}}));
  // An id without a record is an ordinary absence, so it is not reported as an unusable record.
  EXPECT_TRUE(unusable.empty());
}

// ---- records read back ----

class RecordStoresTest : public ::testing::Test, public space::testing_support::ConversationWorld {
 protected:
  // The runner is declared before the family because the family list is built with it. The family
  // is then added to the world's lists, so that the reader can accept records signed by this
  // runner.
  RecordStoresTest()
      : runner(world.factory.runner(1)),
        family(world.factory.familyList(kFamily, world.accountList, world.device, runner)) {
    world.lists->addFamily(family);
  }

  void store(SpaceRecordKind kind, const std::string& id, const std::string& body, bool byRunner,
             std::int64_t revision = 1) {
    standIn.put(world.factory.seal(world.metadata(kPersonal, id, kind, std::nullopt, 1, revision),
                                   space::testing_support::RecordWorld::payload(body),
                                   byRunner ? world.factory.runnerSigner(runner, kFamily, family.head)
                                            : world.signer()));
  }
  // Changes one member of a valid proposal, so a refusal can come from nothing but the summary.
  static std::string proposalBody(const std::string& summary) {
    Json object = testing::proposalJson();
    object["summary"] = summary;
    return platform::toJsonText(object);
  }

  // Copies the list under the mutex that the callbacks below also take.
  std::vector<std::string> unusableSoFar() {
    std::lock_guard lock(noticeMutex);
    return unusable;
  }

  localservices::TestRunner runner;
  encryption::VerifiedFamily family;
  // Filled by the proposals and homes callbacks alike, in the order the records are met.
  std::vector<std::string> unusable;
  SpaceActionProposalRecords proposals{reader, [this](const platform::IllegalStateError& e) {
                                         std::lock_guard lock(noticeMutex);
                                         unusable.push_back(e.what());
                                       }};
  SpaceHomeRecords homes{reader, [this](const platform::IllegalStateError& e) {
                           std::lock_guard lock(noticeMutex);
                           unusable.push_back(e.what());
                         }};
  SpaceNoteRecords notes{reader, writer};
  SpaceSuggestedUpdateRecords suggestions{reader, writer};
};

// Spreads five records over 250 ids so that each batch holds at least one. Two come back, two are
// reported by the store for their body, and one is left out earlier, by the reader, for its
// signer. A bad record must not cost the others in its batch.
TEST_F(RecordStoresTest, AProposalThatBreaksTheContractIsLeftOutAndReportedOnce) {
  store(SpaceRecordKind::ACTION_PROPOSAL, recordId(5), proposalBody("first"), true);
  store(SpaceRecordKind::ACTION_PROPOSAL, recordId(150), proposalBody(" "), true);
  store(SpaceRecordKind::ACTION_PROPOSAL, recordId(160), "not JSON", true);
  store(SpaceRecordKind::ACTION_PROPOSAL, recordId(170), proposalBody("by a device"), false);
  store(SpaceRecordKind::ACTION_PROPOSAL, recordId(240), proposalBody("last"), true, 4);

  const std::vector<ActionProposalRecord> read = proposals.read(accountId, kPersonal, recordIds(250));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].objectId, recordId(5));
  EXPECT_EQ(read[0].payload.summary, "first");
  EXPECT_EQ(read[1].objectId, recordId(240));
  EXPECT_EQ(read[1].revision, 4);
  EXPECT_EQ(read[1].spaceId, kPersonal);
  // Records 150 and 160, in id order: a blank summary parses but breaks a rule, while the other
  // text is not JSON at all.
  EXPECT_EQ(unusableSoFar(), (std::vector<std::string>{"Action proposal summary outside its rule",
                                                       "Action proposal could not be decoded"}));
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped an unreadable record: kind 20, signer_not_allowed"}))
      << "the reader leaves out a proposal a device signed";
  std::vector<std::size_t> sizes;
  for (const auto& ids : idsRead(SpaceRecordKind::ACTION_PROPOSAL)) sizes.push_back(ids.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
  // The listing still counts all five, because it goes by the directory and not by what can be
  // used.
  EXPECT_EQ(proposals.revisions(accountId, kPersonal).size(), 5u);
}

// Three bodies, three outcomes: a valid home is returned, version 0 is ignored without a report,
// and a blank text is reported. Both refusals look the same to the caller, so the report list is
// what tells them apart.
TEST_F(RecordStoresTest, AHomeIsReadIgnoredOrReportedByItsBody) {
  const HomeDoc doc{1, "The week ahead", {}};
  store(SpaceRecordKind::HOME, recordId(1), R"({"version":1,"doc":"The week ahead","based_on":[]})", false, 2);
  store(SpaceRecordKind::HOME, recordId(2), R"({"version":0})", true);
  store(SpaceRecordKind::HOME, recordId(3), R"({"version":1,"doc":" ","based_on":[]})", false);
  EXPECT_EQ(homes.read(accountId, kPersonal, recordId(1)), (HomeRecord{recordId(1), 2, doc, false}));
  EXPECT_EQ(homes.read(accountId, kPersonal, recordId(2)), std::nullopt) << "signed by the runner, ignored by its version";
  EXPECT_TRUE(unusableSoFar().empty());
  EXPECT_EQ(homes.read(accountId, kPersonal, recordId(3)), std::nullopt);
  EXPECT_EQ(unusableSoFar(), (std::vector<std::string>{"Home outside the record contract"}));
  // The listing includes the ignored and the refused home with their revisions.
  EXPECT_EQ(homes.revisions(accountId, kPersonal),
            (std::map<std::string, std::int64_t>{{recordId(1), 2}, {recordId(2), 1}, {recordId(3), 1}}));
  // The reader accepted all three; the store alone decided against two of them.
  EXPECT_TRUE(skipped.empty());
}

// An expected revision of 0 means that the record must not exist yet, so the write lands at
// revision 1.
TEST_F(RecordStoresTest, NotesAreWrittenAtTheNextRevisionAndUnreadableOnesLeftOut) {
  NotePayload payload = testing::minimalPayload();
  payload.text = "Call the plumber";
  // Content kept beside the payload; it has to come back unchanged with the note.
  const Json preserved = Json{{"event", Json{{"toolkit", "gcal"}, {"id", "e1"}, {"start", "2026-12-24"}}}};
  notes.write(accountId, kPersonal, recordId(1), 0, payload, preserved);
  store(SpaceRecordKind::NOTE, recordId(2), R"({"version":1})", false);
  // The unreadable id is asked for first, to show that it does not stop the one after it.
  const std::vector<NoteRecord> read = notes.read(accountId, kPersonal, {recordId(2), recordId(1)});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].objectId, recordId(1));
  EXPECT_EQ(read[0].revision, 1);
  EXPECT_EQ(read[0].payload, payload);
  EXPECT_EQ(read[0].preserved, preserved);
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped an unreadable record: kind 12, unreadable"}));

  // A payload the contract refuses reaches no procedure.
  const std::size_t puts = standIn.calls("record_put").size();
  NotePayload blank = testing::minimalPayload();
  blank.text = " ";
  EXPECT_THROW(notes.write(accountId, kPersonal, recordId(3), 0, blank, Json::object()),
               platform::IllegalArgumentError);
  EXPECT_EQ(standIn.calls("record_put").size(), puts);
  // One status call in the whole test fits the one accepted write, so the refused payload did not
  // get that far either.
  EXPECT_EQ(standIn.calls("space_status").size(), 1u);
}

// Suggestions live in the personal space, shared changes in the family space. Both go through this
// store, and both refuse to land on a record that already exists.
TEST_F(RecordStoresTest, SuggestionsAreWrittenBackAndASharedChangeIsWrittenOnlyOnce) {
  SuggestedUpdatePayload payload;
  payload.familySpaceId = kFamily;
  payload.noteId = recordId(9);
  payload.baseRevision = 3;
  payload.change = "Moved to Friday";
  payload.preview = testing::minimalPayload();
  payload.sources = {testing::conversationSource()};
  payload.createdAt = "2026-12-19T09:30:00Z";
  // A decided suggestion is read back like an open one: the store does not filter by state.
  payload.state = SuggestedUpdateState::DISMISSED;
  suggestions.write(accountId, kPersonal, recordId(1), 0, payload);
  store(SpaceRecordKind::SUGGESTED_UPDATE, recordId(2), R"({"version":1})", false);
  const std::vector<SuggestedUpdateRecord> read = suggestions.read(accountId, kPersonal, {recordId(2), recordId(1)});
  ASSERT_EQ(read.size(), 1u) << "the one that does not decode is left out";
  EXPECT_EQ(read[0], (SuggestedUpdateRecord{kPersonal, recordId(1), 1, payload, false}));
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped an unreadable record: kind 15, unreadable"}));
  EXPECT_EQ(suggestions.revisions(accountId, kPersonal),
            (std::map<std::string, std::int64_t>{{recordId(1), 1}, {recordId(2), 1}}));
  try {
    // Expects no record, but the write above left revision 1, so this must be refused in the form
    // that `recordChanged` recognizes.
    suggestions.write(accountId, kPersonal, recordId(1), 0, payload);
    ADD_FAILURE() << "wrote over a newer revision";
  } catch (...) {
    EXPECT_TRUE(NoteRepo::recordChanged(std::current_exception()));
  }

  const SharedChangePayload change{1, recordId(9), "Moved to Friday", accountId, recordId(1)};
  suggestions.createSharedChange(accountId, kFamily, recordId(3), change);
  const std::optional<space::EncryptedSpaceRecord> posted = standIn.stored(kFamily, recordId(3));
  ASSERT_TRUE(posted);
  // The shared change is stored as kind 16, at its first revision and without a parent.
  EXPECT_EQ(posted->kind, 16);
  EXPECT_EQ(posted->revision, 1);
  EXPECT_EQ(posted->parentId, std::nullopt);
  try {
    // Even an identical payload is refused the second time; the id decides, not the content.
    suggestions.createSharedChange(accountId, kFamily, recordId(3), change);
    ADD_FAILURE() << "a second shared change at the same id";
  } catch (...) {
    EXPECT_TRUE(NoteRepo::recordChanged(std::current_exception())) << "it must exist before";
  }
}

}  // namespace
}  // namespace vorla::note::record_stores_test
