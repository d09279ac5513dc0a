// The notes repository over fakes: what a refresh reads, keeps and publishes, the kept
// snapshot, the chat links, the writes and the moves to the family.
#include <gtest/gtest.h>

#include "shared/note/tests/note_fixtures.hpp"
#include "shared/note/tests/note_repo_fakes.hpp"

namespace vorla::note::note_repo_test {
namespace {

using namespace testing;
using note::testing::failureOf;

// Runs one repository over fakes and, after each step, compares the published state, the calls the
// fakes recorded and the errors thrown or reported. A test puts records into the fakes, calls
// refresh() or a write, and reads the result through readyOf, which turns any state other than
// Ready into a test failure plus an empty static value, so the returned reference stays valid and
// the test goes on. Recorded calls pile up until a test takes or clears them, so a check on a
// later step has to empty them first.
const notes_state::Ready& readyOf(const NotesState& state) {
  static const notes_state::Ready none;
  const auto* ready = std::get_if<notes_state::Ready>(&state);
  if (!ready) {
    ADD_FAILURE() << "not Ready (index " << state.index() << ")";
    return none;
  }
  return *ready;
}

// Each test gets a new world and a repository made without snapshots; tests about the snapshot
// replace it through make(true).
class NoteRepoTest : public ::testing::Test {
 protected:
  // Returns a copy, made before the state value it comes from can go away. A test can therefore
  // keep one and compare it with the state after a later step.
  notes_state::Ready shown() { return readyOf(repo->state().value()); }
  std::vector<std::string> shownIds() { return idsOf(shown().notes); }
  std::string refreshFailure() {
    return failureOf<platform::IoError>([&] { repo->refresh(); });
  }

  NoteRepoWorld world;
  // A reference into world, so it has to be declared after it.
  std::shared_ptr<FakeNoteRecords>& records = world.records;
  // Declared last, so it is built from a complete world and destroyed before the fakes it was made
  // over.
  std::unique_ptr<NoteRepo> repo = world.make(false);
};

// ---- Refresh.

TEST_F(NoteRepoTest, ARefreshFetchesOnlyChangedRevisionsAndDropsWhatIsGone) {
  records->put(note(1, 1));
  records->put(note(2, 1));
  records->put(note(3, 1, kFamily));
  repo->refresh();
  // Each space is listed first, and only then are its new or changed ids read, in one call per
  // space. The personal space comes before the family.
  EXPECT_EQ(records->takeCalls(),
            (std::vector<std::string>{fmt::format("revisions {}", kPersonal),
                                      fmt::format("read {} [{},{}]", kPersonal, noteId(1), noteId(2)),
                                      fmt::format("revisions {}", kFamily),
                                      fmt::format("read {} [{}]", kFamily, noteId(3))}));
  EXPECT_EQ(shownIds(), (std::vector<std::string>{noteId(1), noteId(2), noteId(3)}));

  repo->refresh();
  EXPECT_EQ(records->takeCalls(), (std::vector<std::string>{fmt::format("revisions {}", kPersonal),
                                                            fmt::format("revisions {}", kFamily)}))
      << "unchanged revisions are not fetched";

  // Note 1 is removed; note 2 changes but can no longer be read; note 3 changes.
  records->remove(kPersonal, noteId(1));
  // The listing now says revision 2 while the held record has 1, so the note is read again; that
  // read yields nothing for it.
  records->put(note(2, 2));
  records->unreadable.insert(noteId(2));
  NoteRecord edited = note(3, 2, kFamily);
  edited.payload.text = "edited";
  records->put(edited);
  repo->refresh();
  // Note 1 is gone from the listing. Note 2 is listed but unreadable, so it is dropped rather than
  // left showing revision 1. Only note 3 remains, at its new revision.
  EXPECT_EQ(shown().notes, std::vector<NoteRecord>{edited});
}

// The family note stays at revision 1, yet it is read by both refreshes, unlike a note that is
// shown. The calls are taken once, after the second refresh, so the count covers both.
TEST_F(NoteRepoTest, AFamilySuggestedNoteNeverShowsAndIsReadEveryTime) {
  records->put(note(1, 1, kFamily, NoteState::SUGGESTED));
  records->put(note(2, 1, kPersonal, NoteState::SUGGESTED));
  repo->refresh();
  repo->refresh();
  EXPECT_EQ(shownIds(), std::vector<std::string>{noteId(2)}) << "a personal suggestion shows";
  const std::vector<std::string> calls = records->takeCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), fmt::format("read {} [{}]", kFamily, noteId(1))), 2);
}

TEST_F(NoteRepoTest, AnotherAccountIsReadInFull) {
  records->put(note(1, 1));
  world.homes->put(noteId(90), 1, "home");
  repo->refresh();
  // Both call lists are emptied here, so what follows shows the second refresh alone.
  records->takeCalls();
  world.homes->calls.clear();
  // Only the account differs: the personal space, the note and its revision 1 stay the same. Held
  // records must not be carried over to another account even when space and revision agree.
  world.setSpaces(NoteSpaces{kOtherAccount, kPersonal, std::nullopt, {}});
  repo->refresh();
  // The new account has no family, so no listing of the family space appears.
  EXPECT_EQ(records->takeCalls(), (std::vector<std::string>{fmt::format("revisions {}", kPersonal),
                                                            fmt::format("read {} [{}]", kPersonal, noteId(1))}));
  EXPECT_EQ(world.homes->calls, (std::vector<std::string>{fmt::format("revisions {}", kPersonal), "read " + noteId(90)}));
  EXPECT_EQ(shown().spaces.accountId, kOtherAccount);
}

TEST_F(NoteRepoTest, OneFailingSpaceKeepsItsRecordsSkipsTheSnapshotLinksAndThenThrows) {
  repo = world.make(true);
  records->put(note(1, 1));
  records->put(note(2, 1, kFamily));
  repo->refresh();
  // Taking the kept snapshots also empties the list, so the later check sees only what the failing
  // refresh stored.
  ASSERT_EQ(world.snapshots->takeKept().size(), 1u);

  NoteRecord linkedNote = note(4, 1);
  linkedNote.payload.sources = {chat(kChatA)};
  records->put(linkedNote);
  records->put(note(2, 2, kFamily));
  records->failRevisions.insert(kFamily);
  // Gives the personal space a chat, so the new note can be linked although the other space fails.
  world.setSpaces(NoteSpaces{kAccount, kPersonal, std::string(kFamily), {{kPersonal, {kChatA}}}});
  // The failing listing does not stop the refresh: it publishes and links what it could read and
  // throws only at the end.
  EXPECT_EQ(refreshFailure(), "listing failed");
  // Note 4 is new from the personal space, while note 2 stays at revision 1 although the records
  // hold revision 2.
  EXPECT_EQ(shown().notes, (std::vector<NoteRecord>{note(1, 1), linkedNote, note(2, 1, kFamily)}))
      << "the family keeps its prior records";
  // A result that is partly old is not stored as the snapshot.
  EXPECT_TRUE(world.snapshots->takeKept().empty());
  EXPECT_EQ(world.takeLinks(), std::vector<std::string>{fmt::format("A P {} {}", kChatA, noteId(4))});
  EXPECT_TRUE(world.failures().empty()) << "the caller gets the error, not the reporter";
}

// With no note to show and a space that failed, the state is Unavailable rather than a Ready with
// an empty list, which would look like an account without notes.
TEST_F(NoteRepoTest, AFirstReadThatYieldsNothingIsUnavailable) {
  for (const bool personalFails : {true, false}) {
    SCOPED_TRACE(personalFails ? "every space fails" : "the personal space is empty, the family fails");
    // A new world for each round, so that no records held from the round before can stand in for
    // the failed read.
    NoteRepoWorld fresh;
    if (personalFails) fresh.records->failRevisions.insert(kPersonal);
    fresh.records->failRevisions.insert(kFamily);
    std::unique_ptr<NoteRepo> first = fresh.make(false);
    EXPECT_THROW(first->refresh(), platform::IoError);
    EXPECT_EQ(first->state().value(), NotesState(notes_state::Unavailable{}));

    fresh.records->failRevisions.clear();
    fresh.records->put(note(1, 1));
    // The same repository recovers on its next good refresh; Unavailable is not final.
    first->refresh();
    EXPECT_EQ(idsOf(readyOf(first->state().value()).notes), std::vector<std::string>{noteId(1)});
  }
}

// The highest revision wins, and the greater id breaks a tie: 91 and 92 are both at revision 3, so
// 92 is chosen, and 93 at revision 2 loses despite its id.
TEST_F(NoteRepoTest, TheHomeIsTheNewestRecordReadOnlyWhenItsKeyChanges) {
  world.homes->put(noteId(91), 3, "older id");
  world.homes->put(noteId(92), 3, "greater id");
  world.homes->put(noteId(93), 2, "lower revision");
  repo->refresh();
  ASSERT_TRUE(shown().home);
  EXPECT_EQ(shown().home->home.doc, "greater id");
  world.homes->calls.clear();
  repo->refresh();
  // The homes are listed again, but 92 at revision 3 is already held, so there is no read.
  EXPECT_EQ(world.homes->calls, std::vector<std::string>{fmt::format("revisions {}", kPersonal)});

  // A failure of the homes goes to the reporter and refresh() returns normally, whereas a failed
  // listing of notes is thrown to the caller.
  world.homes->fail = true;
  repo->refresh();
  ASSERT_TRUE(shown().home) << "a failed home read keeps the previous home";
  EXPECT_EQ(shown().home->home.doc, "greater id");
  EXPECT_EQ(world.failures(), std::vector<std::string>{"homes failed"});
}

// Note 5 leads by its pin, although note 4 weighs more. The other three tie on weight: personal 2
// and 3 go by id, and family note 1 comes last although its id is the smallest. The records are
// put in another order than the expected one, so insertion order cannot pass the test.
TEST_F(NoteRepoTest, NotesAreOrderedByPinThenWeightThenSpaceThenId) {
  NoteRecord pinnedLight = note(5, 1);
  pinnedLight.payload.pinned = true;
  NoteRecord heavy = note(4, 1);
  heavy.payload.weight = 10;
  NoteRecord familyTie = note(1, 1, kFamily);
  records->put(pinnedLight);
  records->put(heavy);
  records->put(note(3, 1));
  records->put(note(2, 1));
  records->put(familyTie);
  repo->refresh();
  // The personal space id sorts before the family one.
  EXPECT_EQ(shownIds(), (std::vector<std::string>{noteId(5), noteId(4), noteId(2), noteId(3), noteId(1)}));
}

// ---- The kept snapshot.

TEST_F(NoteRepoTest, WithoutSnapshotsTheStateIsLoadingUntilTheFirstRefresh) {
  EXPECT_EQ(repo->state().value(), NotesState(notes_state::Loading{}));
  // Without spaces no account is ready, and a refresh then ends in NotReady instead of throwing.
  world.setSpaces(std::nullopt);
  repo->refresh();
  EXPECT_EQ(repo->state().value(), NotesState(notes_state::NotReady{}));
  // Without an account the refresh does not initialize the crypto box either.
  EXPECT_EQ(world.crypto->initializeCalls.load(), 0);
}

TEST_F(NoteRepoTest, AKeptSnapshotShowsUntilAnAccountIsRead) {
  const NoteSpaces spaces{kAccount, kPersonal, std::string(kFamily), {}};
  NoteRecord letGo = note(1, 1, kPersonal, NoteState::LET_GO);
  NoteRecord copy = note(2, 1, kFamily);
  // The id has to be the derived one: a let-go note and its family copy are paired by this id
  // alone.
  copy.objectId = NoteRepo::familyCopyId(*world.crypto, letGo.objectId, kFamily);
  HomeRecord home;
  home.objectId = noteId(90);
  home.revision = 4;
  // Has to be set before make(true), as the new repository takes the snapshot from here.
  world.snapshots->stored = notes_state::Ready{spaces, {copy, letGo}, {}, home};
  repo = world.make(true);
  // The test waits for the state to turn Ready instead of relying on the snapshot being shown when
  // make returns.
  repo->state().waitUntil([](const NotesState& s) { return std::holds_alternative<notes_state::Ready>(s); });
  // A refresh would put the personal note before the family one, so this order shows that the
  // snapshot is not sorted again.
  EXPECT_EQ(shown().notes, (std::vector<NoteRecord>{copy, letGo})) << "in the snapshot's order";
  EXPECT_EQ(shown().movedToFamily, (std::map<std::string, std::string>{{letGo.objectId, copy.objectId}}));

  world.setSpaces(std::nullopt);
  repo->refresh();
  EXPECT_EQ(shownIds(), (std::vector<std::string>{copy.objectId, letGo.objectId})) << "no account: still shown";

  world.setSpaces(spaces);
  records->put(note(3, 1));
  repo->refresh();
  // The first real read replaces the whole snapshot: its two notes are not among the records, so
  // they disappear instead of being merged in.
  EXPECT_EQ(shownIds(), std::vector<std::string>{noteId(3)});
  // From here a missing account gives NotReady, while before the first read it left the snapshot
  // on show.
  world.setSpaces(std::nullopt);
  repo->refresh();
  EXPECT_EQ(repo->state().value(), NotesState(notes_state::NotReady{}));
  repo->refresh();
  EXPECT_EQ(repo->state().value(), NotesState(notes_state::NotReady{})) << "the snapshot is not shown again";
}

// The load error reaches the reporter once and is not thrown by refresh(). The state then goes the
// same way as with no snapshot.
TEST_F(NoteRepoTest, AFailingKeptLoadIsReportedAndCountsAsNone) {
  world.snapshots->failKept = true;
  repo = world.make(true);
  world.setSpaces(std::nullopt);
  repo->refresh();
  EXPECT_EQ(repo->state().value(), NotesState(notes_state::NotReady{}));
  EXPECT_EQ(world.failures(), std::vector<std::string>{"cache unreadable"});
}

// ---- Chat links.

TEST_F(NoteRepoTest, HeldNotesAreLinkedToTheirOwnSpacesChatsOncePerRevision) {
  // Expected links for the held note: chat A once although it is named twice, and chat C. Chat X
  // belongs to the family's chats, and the connector source is no chat. The let-go and the
  // suggested note name chat A too but get no link.
  world.setSpaces(NoteSpaces{kAccount, kPersonal, std::string(kFamily), {{kPersonal, {kChatA, kChatC}}, {kFamily, {kChatX}}}});
  NoteRecord held = note(1, 1);
  held.payload.sources = {chat(kChatA), chat(kChatX), chat(kChatA), chat(kChatC), connectorSource()};
  NoteRecord letGo = note(2, 1, kPersonal, NoteState::LET_GO);
  letGo.payload.sources = {chat(kChatA)};
  NoteRecord suggested = note(3, 1, kPersonal, NoteState::SUGGESTED);
  suggested.payload.sources = {chat(kChatA)};
  for (const NoteRecord& record : {held, letGo, suggested}) records->put(record);
  const std::vector<std::string> both{fmt::format("A P {} {}", kChatA, noteId(1)),
                                      fmt::format("A P {} {}", kChatC, noteId(1))};
  repo->refresh();
  EXPECT_EQ(world.takeLinks(), both);
  repo->refresh();
  EXPECT_TRUE(world.takeLinks().empty()) << "the same revision is linked once";
  // A new revision makes the note due again, and all its chats are linked anew, not just added
  // ones.
  held.revision = 2;
  records->put(held);
  repo->refresh();
  EXPECT_EQ(world.takeLinks(), both);
}

TEST_F(NoteRepoTest, AFailedLinkSkipsTheRestOfItsNoteAndIsTriedAgain) {
  world.setSpaces(NoteSpaces{kAccount, kPersonal, std::nullopt, {{kPersonal, {kChatA, kChatC}}}});
  for (int n : {1, 2}) {
    NoteRecord record = note(n, 1);
    record.payload.sources = {chat(kChatA), chat(kChatC)};
    records->put(record);
  }
  // The failure is used up by one attempt: note 1's link to chat A fails, and note 2's link to the
  // same chat then succeeds.
  world.failLinks.insert(kChatA);
  repo->refresh();
  // The list holds attempts, so the failed one is in it. Chat C is missing for note 1, because the
  // failure ended that note's turn, but not the refresh.
  EXPECT_EQ(world.takeLinks(), (std::vector<std::string>{fmt::format("A P {} {}", kChatA, noteId(1)),
                                                         fmt::format("A P {} {}", kChatA, noteId(2)),
                                                         fmt::format("A P {} {}", kChatC, noteId(2))}));
  EXPECT_EQ(world.failures(), std::vector<std::string>{"link failed"});
  repo->refresh();
  // Note 2 was linked in full and is left alone. Note 1 starts again from its first chat at an
  // unchanged revision.
  EXPECT_EQ(world.takeLinks(), (std::vector<std::string>{fmt::format("A P {} {}", kChatA, noteId(1)),
                                                         fmt::format("A P {} {}", kChatC, noteId(1))}));
}

// ---- Moves to the family.

class NoteRepoMoveTest : public NoteRepoTest {
 protected:
  // Fills the fields a move must clear or filter, so a copy that took them over would differ from
  // the expected one. The refresh makes the repository hold the note, and taking the calls leaves
  // only the move's own writes to check.
  void SetUp() override {
    personal.payload.sources = {chat(kChatA), chat(kChatB), connectorSource()};
    personal.payload.wake = 1'800'000'000'000;
    personal.payload.wakeBasis = {NoteWakeBasis{}};
    personal.payload.suggestedAt = "2026-12-01T10:00:00Z";
    personal.payload.offerMoveToFamily = true;
    personal.payload.weight = 3;
    NotePart part;
    part.id = "p1";
    part.text = "buy milk";
    part.sources = {chat(kChatB), chat(kChatA)};
    personal.payload.parts = {part};
    personal.preserved = Json::object({{"event", Json::object({{"title", "Dentist"}})}, {"other", 1}});
    records->put(personal);
    repo->refresh();
    records->takeCalls();
  }

  NoteRecord personal = note(1, 1);
  std::string copyId = "7eab27aa-b6ea-8991-a45b-8634a2ecb53a";
};

TEST_F(NoteRepoMoveTest, AMoveWritesTheCopyThenLetsThePersonalNoteGo) {
  // A fixed id catches a change in the derivation that comparing two computed ids would miss.
  // Copies already stored under the old id would no longer be found.
  ASSERT_EQ(NoteRepo::familyCopyId(*world.crypto, personal.objectId, kFamily), copyId) << "the known answer";
  const NoteRecord copy = repo->moveToFamily(personal, {kChatA});
  // The number after @ is the revision a write is based on, 0 for a record that does not exist
  // yet. The copy goes first, so a failure between the two writes leaves the personal note in
  // place instead of losing it.
  EXPECT_EQ(records->writes(), (std::vector<std::string>{fmt::format("write {} {} @0", kFamily, copyId),
                                                         fmt::format("write {} {} @1", kPersonal, noteId(1))}));
  NotePayload expected = personal.payload;
  // Of chat A, chat B and the connector only the chat passed to the move stays; the part's
  // sources, B then A, are cut down the same way.
  expected.sources = {chat(kChatA)};
  expected.wake.reset();
  expected.wakeBasis.clear();
  expected.suggestedAt.reset();
  expected.offerMoveToFamily = false;
  expected.parts[0].sources = {chat(kChatA)};
  EXPECT_EQ(copy.spaceId, kFamily);
  EXPECT_EQ(copy.objectId, copyId);
  EXPECT_EQ(copy.revision, 1);
  EXPECT_EQ(copy.payload, expected);
  // Neither the event nor the other preserved content of the personal note goes to the family.
  EXPECT_EQ(copy.preserved, Json::object());

  const std::optional<NoteRecord> stored = records->find(kPersonal, noteId(1));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->payload.state, NoteState::LET_GO);
  EXPECT_EQ(stored->payload.sources, personal.payload.sources) << "the personal note keeps every source";
  EXPECT_EQ(shown().movedToFamily, (std::map<std::string, std::string>{{noteId(1), copyId}}));
  EXPECT_EQ(shown().notes.size(), 2u);

  // Again with the note as it is now: nothing written, the copy returned as stored.
  NoteRecord changedInFamily = *records->find(kFamily, copyId);
  // Revision 5 with another text makes the copy differ from what a new move would write, so
  // overwriting it would show.
  changedInFamily.revision = 5;
  changedInFamily.payload.text = "edited in the family";
  records->put(changedInFamily);
  records->takeCalls();
  // The stored note is already let go and its copy exists, so repeating a finished move is
  // harmless.
  EXPECT_EQ(repo->moveToFamily(*stored, {kChatA}), changedInFamily);
  EXPECT_TRUE(records->writes().empty());

  // Again at the old revision: the copy is found, the personal rewrite refused.
  EXPECT_THROW(repo->moveToFamily(personal, {kChatA}), model::AccountRpcException);
  EXPECT_EQ(records->writes(), std::vector<std::string>{fmt::format("write {} {} @1", kPersonal, noteId(1))});
}

// An empty list means that no chat may be named, not that there is no filter.
TEST_F(NoteRepoMoveTest, AMoveWithNoChatsKeepsNoSources) {
  const NoteRecord copy = repo->moveToFamily(personal, {});
  EXPECT_TRUE(copy.payload.sources.empty());
  EXPECT_TRUE(copy.payload.parts[0].sources.empty());
}

TEST_F(NoteRepoMoveTest, MovesThatCannotBeMadeWriteNothing) {
  NoteRecord excluded = personal;
  excluded.excludedContent = true;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { repo->moveToFamily(excluded, {}); }),
            "Note holds content this build does not read");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { repo->moveToFamily(note(2, 1, kFamily), {}); }),
            "Only a personal note moves to the family");
  // No refresh follows, so the move goes by the spaces as they are now, not by those last
  // published.
  world.setSpaces(NoteSpaces{kAccount, kPersonal, std::nullopt, {}});
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { repo->moveToFamily(personal, {}); }),
            "No family to move the note to");
  world.setSpaces(std::nullopt);
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { repo->moveToFamily(personal, {}); }),
            "No account is ready");
  // Each refusal comes before the first write, so no copy is left behind without its personal note
  // being let go.
  EXPECT_TRUE(records->writes().empty());
}

TEST_F(NoteRepoTest, MovedNotesNeedTheirFamilyCopyAndAFamily) {
  const std::string otherFamily = "c2222222-2222-4222-8222-222222222222";
  // The family is part of the derivation, so a copy in one family is not taken for a move to
  // another.
  EXPECT_NE(NoteRepo::familyCopyId(*world.crypto, noteId(1), kFamily),
            NoteRepo::familyCopyId(*world.crypto, noteId(1), otherFamily));

  NoteRecord letGo = note(1, 1, kPersonal, NoteState::LET_GO);
  NoteRecord held = note(2, 1);
  NoteRecord letGoWithoutCopy = note(3, 1, kPersonal, NoteState::LET_GO);
  // Both notes get a copy under their derived id, but only the first is let go. The third note is
  // let go and has no copy. Just the first meets both conditions for a move.
  for (const NoteRecord& personal : {letGo, held}) {
    NoteRecord copy = note(0, 1, kFamily);
    copy.objectId = NoteRepo::familyCopyId(*world.crypto, personal.objectId, kFamily);
    records->put(copy);
    records->put(personal);
  }
  records->put(letGoWithoutCopy);
  repo->refresh();
  EXPECT_EQ(shown().movedToFamily,
            (std::map<std::string, std::string>{{noteId(1), NoteRepo::familyCopyId(*world.crypto, noteId(1), kFamily)}}));

  // Reset because the earlier refresh and the ids computed above may have counted already.
  world.crypto->initializeCalls = 0;
  world.setSpaces(NoteSpaces{kOtherAccount, kPersonal, std::nullopt, {}});
  repo->refresh();
  EXPECT_TRUE(shown().movedToFamily.empty());
  EXPECT_EQ(world.crypto->initializeCalls.load(), 0) << "without a family the box is not used";
}

// ---- Rewrites.

TEST_F(NoteRepoTest, RewritesChangeOneThingAndAreShownAtTheirNewRevision) {
  NoteRecord merged = note(1, 4);
  merged.payload.mergedInto = noteId(9);
  merged.payload.state = NoteState::LET_GO;
  merged.payload.version = NotePayload::VERSION_WITH_COVER;
  NotePart part;
  part.id = "p1";
  NoteRecord withPart = note(2, 1);
  withPart.payload.parts = {part};
  withPart.payload.version = NotePayload::VERSION_WITH_PARTS;
  NoteRecord suggested = note(3, 1, kPersonal, NoteState::SUGGESTED);
  suggested.payload.suggestedAt = "2026-12-01T10:00:00Z";
  for (const NoteRecord& record : {merged, withPart, suggested}) records->put(record);
  repo->refresh();

  // Restoring undoes the merge as well as the let-go, and the version does not stay at the one the
  // merged note carried.
  const NoteRecord restored = repo->restore(merged);
  EXPECT_EQ(restored.revision, 5);
  EXPECT_FALSE(restored.payload.mergedInto);
  EXPECT_EQ(restored.payload.state, NoteState::HELD);
  EXPECT_LT(restored.payload.version, NotePayload::VERSION_WITH_COVER);

  // An unknown part id is no error: the payload stays equal, yet the revision goes from 1 to 2.
  const NoteRecord unknownPart = repo->setPartState(withPart, "no-such-part", NotePartState::DONE);
  EXPECT_EQ(unknownPart.payload, withPart.payload);
  EXPECT_EQ(unknownPart.revision, 2);
  EXPECT_EQ(records->find(kPersonal, noteId(2))->revision, 2) << "written all the same";

  // Takes the record returned by the write before; withPart is still at revision 1 and would be
  // refused.
  const NoteRecord pinned = repo->setPinned(unknownPart, true);
  EXPECT_EQ(shown().notes.front(), pinned) << "the state shows it at once";

  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { repo->track(withPart); }),
            "Only a suggested note is tracked");
  const NoteRecord letGo = repo->letGo(suggested);
  EXPECT_EQ(letGo.payload.state, NoteState::LET_GO);
  EXPECT_FALSE(letGo.payload.suggestedAt);
  EXPECT_EQ(letGo.updatedBy, kAccount);
}

TEST_F(NoteRepoTest, ARefusedRewriteChangesNothingShown) {
  records->put(note(1, 1));
  repo->refresh();
  const notes_state::Ready before = shown();
  // Revision 0 against the stored 1: the store refuses the write, and the published state must not
  // have been changed ahead of it.
  NoteRecord stale = note(1, 0);
  EXPECT_THROW(repo->setPinned(stale, true), model::AccountRpcException);
  EXPECT_EQ(shown(), before);

  NoteRecord excluded = note(1, 1);
  excluded.excludedContent = true;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { repo->letGo(excluded); }),
            "Note holds content this build does not read");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { repo->letGo(note(1, 1, kOther)); }),
            "Note is not in this account's spaces");
  // The excluded and the foreign note are turned down before any write is tried.
  EXPECT_EQ(records->writes().size(), 1u) << "only the refused write was tried";
}

TEST_F(NoteRepoTest, HoldsComparesTheStoredPayloadAndEvent) {
  NoteRecord stored = note(1, 1);
  stored.preserved = Json::object({{"event", Json::object({{"title", "Dentist"}})}});
  records->put(stored);
  EXPECT_FALSE(repo->holds(kPersonal, noteId(2), stored.payload, std::nullopt)) << "missing";
  // Without an event only the payload is compared, so this holds although the stored note has one.
  // No refresh has run, so the answer does not depend on the published state.
  EXPECT_TRUE(repo->holds(kPersonal, noteId(1), stored.payload, std::nullopt));
  EXPECT_TRUE(repo->holds(kPersonal, noteId(1), stored.payload, Json::object({{"title", "Dentist"}})));
  EXPECT_FALSE(repo->holds(kPersonal, noteId(1), stored.payload, Json::object({{"title", "Other"}})));
  NotePayload different = stored.payload;
  different.text = "different";
  EXPECT_FALSE(repo->holds(kPersonal, noteId(1), different, std::nullopt));
  // A space outside the account throws, so that it is not mistaken for a note that is merely
  // missing.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { repo->holds(kOther, noteId(1), stored.payload, std::nullopt); }),
            "Note is not in this account's spaces");
}

// ---- Conditional writes.

TEST_F(NoteRepoTest, WriteIfUnchangedWritesOnlyOverTheRevisionItWasBasedOn) {
  NoteRecord stored = note(1, 8);
  stored.preserved = Json::object({{"event", Json::object({{"title", "Dentist"}})}, {"other", 1}});
  records->put(stored);
  repo->refresh();
  NotePayload edit = stored.payload;
  edit.text = "edited";

  // Based on 7 while 8 is stored: the mismatch is noticed before writing and gives false, not an
  // exception.
  EXPECT_FALSE(repo->writeIfUnchanged(kPersonal, noteId(1), 7, edit, std::nullopt));
  EXPECT_TRUE(records->writes().empty());

  EXPECT_TRUE(repo->writeIfUnchanged(kPersonal, noteId(1), 8, edit, std::nullopt));
  NoteRecord written = *records->find(kPersonal, noteId(1));
  EXPECT_EQ(written.revision, 9);
  // Passing no event keeps the stored one; the next write passes an event, which replaces it.
  EXPECT_EQ(written.preserved, Json::object({{"event", Json::object({{"title", "Dentist"}})}}))
      << "only the event is kept";
  EXPECT_EQ(shown().notes, std::vector<NoteRecord>{written});

  EXPECT_TRUE(repo->writeIfUnchanged(kPersonal, noteId(1), 9, edit, Json::object({{"title", "Gym"}})));
  EXPECT_EQ(records->find(kPersonal, noteId(1))->preserved, Json::object({{"event", Json::object({{"title", "Gym"}})}}));

  // The base revision 10 is the stored one by now (8, 9, 10), so the refusal comes from the write
  // itself. A 409 for a changed record counts as a lost race and gives false, while the 403 below
  // is thrown on.
  records->refuseWrite = std::make_exception_ptr(model::AccountRpcException(409, "record_changed"));
  EXPECT_FALSE(repo->writeIfUnchanged(kPersonal, noteId(1), 10, edit, std::nullopt));
  records->refuseWrite = std::make_exception_ptr(model::AccountRpcException(403, "forbidden"));
  EXPECT_THROW(repo->writeIfUnchanged(kPersonal, noteId(1), 10, edit, std::nullopt), model::AccountRpcException);

  NotePayload suggestion = edit;
  suggestion.state = NoteState::SUGGESTED;
  // The 403 is still set on the fake, so getting the argument error shows that the fit is checked
  // before any write.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [&] { repo->writeIfUnchanged(kFamily, noteId(1), 0, suggestion, std::nullopt); }),
            "Note does not fit its space");
}

}  // namespace
}  // namespace vorla::note::note_repo_test
