// The notes view model over stand-in repositories on a virtual clock: the state pipeline (the
// look and what it marks new, the held layout, suggestions, the detail), the note writes with
// their stale-revision retry, the waiting decisions and the waiting sheet, navigation and push
// opens.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/notes_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::notes_view_model_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::NoteKey;
using flowcoordinator::NotesFlowStep;
using flowcoordinator::PushPointer;
using note::NoteState;
using testing::FakeConversationRepo;
using testing::FakeProposals;
using testing::FakeSeenStore;
using testing::FakeSuggestedUpdates;
using testing::noteRecord;
using testing::readyNotes;
using testing::ScriptedNoteRepo;

// 12:00 UTC on 1 June 2026.
const platform::Instant kNow = platform::Instant{std::chrono::milliseconds{1780315200000}};

// A gate a fake waits at until the test opens it (cancellable, never a sleep).
struct Gate {
  // Opening is a latch: no test sets it back to false, so once open, later callers pass straight
  // through.
  platform::MutableStateStream<bool> open{false};
  platform::MutableStateStream<int> arrived{0};
  // Counts the arrival before it waits. A test that sees arrived reach 1 therefore knows the faked
  // call has begun and is held, so it can check the in-between state and then set open to true.
  void pass() {
    arrived.update([](int n) { return n + 1; });
    open.asStateStream().waitUntil([](bool o) { return o; });
  }
};

// Puts a ten-second limit on a blocking wait. The inner lambda returns true just to give the
// optional a value: a wait that ends yields true, a timeout yields an empty optional and so false,
// and the test fails on an assertion where it would otherwise hang.
bool within(const std::function<void()>& wait) {
  return platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
           wait();
           return true;
         }).has_value();
}

// The fixture owns the coordinators, the fakes and the streams that stand for the host, and passes
// them into the view model. make() replaces the view model alone, so whatever a test stored in a
// fake or logged there carries over to the next one.
class NotesViewModelThreads : public ::testing::Test {
 protected:
  NotesViewModelThreads() { make(); }
  ~NotesViewModelThreads() override {
    // The view model goes first because its callbacks capture this fixture and write to its
    // members. The scope that the chat coordinator was given is then cancelled and joined, so its
    // work has ended before the members are destroyed.
    viewModel.reset();
    flowScope.cancel();
    flowScope.join();
  }

  void make(bool withPushes = true) {
    // The old view model is dropped before the new one is built, so two of them don't react to the
    // same streams and fakes at once.
    viewModel.reset();
    NotesSharedViewModel::Collaborators k;
    k.coordinator = notesFlow;
    k.noteChats = noteChats;
    k.conversations = conversations;
    k.seen = seen;
    // The host is three streams the test flips by hand, in the order presented, in front, ready,
    // followed by the callback that asks for the screen to be presented.
    k.host = NotesHost{presented.asStateStream().asFlow(), inFront.asStateStream().asFlow(),
                       ready.asStateStream().asFlow(), [this] {
                         ++presents;
                         // The hook is looked up at call time, so a test can set onPresent after
                         // the view model is built. An empty function would throw when called,
                         // hence the check.
                         if (onPresent) onPresent();
                       }};
    k.analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
    if (withPushes) k.pushOpens = router;
    k.onHeldNoteShown = [this] { ++heldShown; };
    k.familyMemberNames = names.asStateStream().asFlow();
    k.refreshFamily = [this] { familyRefreshes.update([](int n) { return n + 1; }); };
    k.moveChatToFamily = [this](const std::string& id) {
      // The id is logged before the throw, so chatMoves lists attempted moves, the failing one
      // included.
      chatMoves.add(id);
      if (id == failingChat) throw std::runtime_error("not moved");
    };
    k.suggestions = suggestions;
    k.proposals = proposals;
    // This time stays at kNow even when a test advances the virtual clock; the two are
    // independent.
    k.clock = [] { return kNow; };
    // A manual wall clock and a fixed UTC zone keep the day logic independent of the machine's
    // time and zone.
    k.dayClock = std::make_shared<const HomeDayClock>(std::make_shared<platform::ManualWallClock>(kNow),
                                                      [] { return platform::TimeZone::utc(); }, false);
    // Timers started on this scope run on the virtual clock, so a delay passes when the test calls
    // advanceBy, without real waiting.
    k.scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    viewModel = std::make_unique<NotesSharedViewModel>(std::move(k));
  }

  // Returns a copy, so two calls in a row may show two different states. A test that compares
  // several fields of one moment should keep one copy.
  NotesUiState state() const { return viewModel->uiState().value(); }
  bool reaches(const std::function<bool(const NotesUiState&)>& pred) {
    return within([&] { viewModel->uiState().waitUntil(pred); });
  }
  // The pointer leads into the state passed in and is null if no row has the id. With
  // rowOf(state(), ...) that state is a temporary, so the pointer must be used or the row copied
  // within the same statement.
  static const NoteRow* rowOf(const NotesUiState& s, const std::string& objectId) {
    for (const auto& row : s.notes) {
      if (row.objectId == objectId) return &row;
    }
    return nullptr;
  }
  // Waits for the row and returns a copy that stays valid while the state moves on. If the row
  // doesn't come, the expectation fails and an empty row is returned, so the test goes on without
  // a null dereference.
  NoteRow awaitRow(const std::string& objectId) {
    EXPECT_TRUE(reaches([&](const NotesUiState& s) { return rowOf(s, objectId) != nullptr; })) << objectId;
    const auto s = state();
    const NoteRow* row = rowOf(s, objectId);
    return row ? *row : NoteRow{};
  }
  // The home screen in front: a look begins.
  void look() {
    presented.set(true);
    inFront.set(true);
  }
  // Also true before a write has marked its note as busy. Tests therefore wait first for a sign
  // that the work began, such as a gate arrival or a busy id, where that difference matters.
  bool notBusy() {
    return reaches([](const NotesUiState& s) { return s.workingNoteIds.empty(); });
  }
  // The toast manager is shared by the whole process, so a notice left by an earlier step can
  // still be showing here.
  std::string currentToast() const {
    const auto notice = model::ToastManager::shared().toastState().value();
    return notice ? notice->content().message : "";
  }

  // Declaration order matters from here on: members are initialized from top to bottom, and
  // several initializers use members above them. The constructor body, and with it make(), runs
  // after all of them.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  // Takes flowScope, which must therefore be declared above it.
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chat =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<ScriptedNoteRepo> notes = std::make_shared<ScriptedNoteRepo>();
  std::shared_ptr<FakeConversationRepo> conversations = std::make_shared<FakeConversationRepo>();
  // Built from chat, conversations, notes and notesFlow, so it has to stay below all four. The two
  // empty arguments leave its link and failure callbacks unset.
  std::shared_ptr<NoteChats> noteChats = std::make_shared<NoteChats>(chat, conversations, notes, NoteChats::LinkNotes{},
                                                                     NoteChats::OnFailure{}, notesFlow);
  std::shared_ptr<FakeSeenStore> seen = std::make_shared<FakeSeenStore>();
  std::shared_ptr<FakeSuggestedUpdates> suggestions = std::make_shared<FakeSuggestedUpdates>();
  std::shared_ptr<FakeProposals> proposals = std::make_shared<FakeProposals>();
  std::shared_ptr<flowcoordinator::PushOpenRouter> router = std::make_shared<flowcoordinator::PushOpenRouter>();
  platform::MutableStateStream<bool> presented{false};
  platform::MutableStateStream<bool> inFront{false};
  platform::MutableStateStream<bool> ready{false};
  platform::MutableStateStream<std::vector<std::string>> names{std::vector<std::string>{}};
  std::function<void()> onPresent;
  // Atomic because the callbacks that count may run on another thread than the test that reads.
  std::atomic<int> presents{0};
  std::atomic<int> heldShown{0};
  // A stream where the counters above are atomics, so that a test can wait for a refresh to
  // happen.
  platform::MutableStateStream<int> familyRefreshes{0};
  platform::testing::CallLog chatMoves;
  std::string failingChat;
  std::unique_ptr<NotesSharedViewModel> viewModel;
};

// --- The pipeline -------------------------------------------------------------------------

TEST_F(NotesViewModelThreads, BeforeEverySourceHasSpokenTheStateIsTheInitialOne) {
  // The family names never come: nothing is built, whatever else arrives.
  NotesSharedViewModel::Collaborators k;
  k.analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
  k.coordinator = notesFlow;
  k.noteChats = noteChats;
  k.host.presented = presented.asStateStream().asFlow();
  k.familyMemberNames = platform::Flow<std::vector<std::string>>();
  k.scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  NotesSharedViewModel silent(std::move(k));
  notes->notesState.set(readyNotes({noteRecord("p", "n", 1)}));
  presented.set(true);
  // The coordinator moves on to FEED, yet the silent view model must still report IDLE below: the
  // step reaches its state through the same combined pipeline as the notes, and that has produced
  // nothing yet.
  ASSERT_TRUE(within([&] { notesFlow->state().waitUntil([](const auto& s) { return s.currentStep == NotesFlowStep::FEED; }); }));
  const NotesUiState s = silent.uiState().value();
  EXPECT_EQ(s.step, NotesFlowStep::IDLE);
  EXPECT_TRUE(s.isLoading);
  EXPECT_TRUE(s.notes.empty());
  EXPECT_TRUE(s.sections.empty());
  EXPECT_FALSE(s.greeting.has_value());
}

TEST_F(NotesViewModelThreads, ALookMarksWhatChangedSinceTheLastLookAndSavesTheRevisionsOnce) {
  // Seen revisions are stored per account under "space/object". Against the notes set next, n is
  // at 5 with 4 seen, m is at 4 with 4 seen, and u has no entry at all.
  seen->stored["acc"] = {{"p/n", 4}, {"p/m", 4}};
  notes->notesState.set(readyNotes({noteRecord("p", "n", 5), noteRecord("p", "m", 4), noteRecord("p", "u", 1)}));
  presented.set(true);
  // Not looking: nothing is new and nothing is saved.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.notes.size() == 3 && s.step == NotesFlowStep::FEED; }));
  // The loop binds to a member of the returned copy, which keeps the whole copy alive until the
  // loop ends.
  for (const auto& row : state().notes) EXPECT_FALSE(row.isNew) << row.objectId;
  EXPECT_EQ(seen->saves.value(), 0);
  // The family is refreshed as soon as the screen is presented; it doesn't wait for a look.
  EXPECT_TRUE(within([&] { familyRefreshes.asStateStream().waitUntil([](int n) { return n == 1; }); }));

  inFront.set(true);
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    const NoteRow* n = rowOf(s, "n");
    return n && n->isNew;
  }));
  EXPECT_FALSE(rowOf(state(), "m")->isNew);  // the revision seen
  EXPECT_TRUE(rowOf(state(), "u")->isNew);   // never seen
  // The save holds the current revision of every note, with m unchanged at 4, and not just those
  // that were new.
  EXPECT_EQ(seen->saved("acc"), (note::SeenRevisions{{"p/n", 5}, {"p/m", 4}, {"p/u", 1}}));
  // Later checks compare with this count, so they measure what each change adds.
  const int saves = seen->saves.value();
  EXPECT_EQ(heldShown, 1);

  // Another party changes m during the look: new in this look. A change that leaves the
  // revisions alone writes nothing.
  notes->put(noteRecord("p", "m", 6));
  // m goes from the saved 4 to 6. The baseline of the look was 4, so m turns new, and the changed
  // revisions cause exactly one more save.
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    const NoteRow* m = rowOf(s, "m");
    return m && m->isNew;
  }));
  EXPECT_EQ(seen->saves.value(), saves + 1);
  names.set({"Ann"});
  // Waiting for the name to show proves that a fresh state went through the pipeline. Only then
  // does an unchanged save count mean that nothing was written.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.familyMemberNames.size() == 1; }));
  EXPECT_EQ(seen->saves.value(), saves + 1);

  // The look ends: nothing is new; the next look starts from what was saved.
  inFront.set(false);
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    // none_of is true for an empty list, so the check for rows keeps a state without notes from
    // passing.
    return !s.notes.empty() && std::none_of(s.notes.begin(), s.notes.end(), [](const NoteRow& r) { return r.isNew; });
  }));
  inFront.set(true);
  // One quiet refresh per look.
  EXPECT_TRUE(within([&] { notes->refreshes.asStateStream().waitUntil([](int n) { return n == 2; }); }));
  // The held-note callback ran in the first look and doesn't run again in the second.
  EXPECT_EQ(heldShown, 1);
}

TEST_F(NotesViewModelThreads, ASaveThatFailsIsLoggedAndTheStatesGoOn) {
  // The fake still counts a save that fails, which is why the test can wait on the counter below.
  seen->failSaves = true;
  notes->notesState.set(readyNotes({noteRecord("p", "n", 1)}));
  look();
  ASSERT_TRUE(within([&] { seen->saves.asStateStream().waitUntil([](int n) { return n >= 1; }); }));
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.notes.size() == 1; }));
  // A second note changes the set of revisions, which gives the view model a reason to save again.
  // Its row showing up proves that the failed save didn't end the pipeline.
  notes->put(noteRecord("p", "o", 1));
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.notes.size() == 2; }));
  // The failed save is tried again with the next revisions.
  EXPECT_GE(seen->saves.value(), 2);
}

TEST_F(NotesViewModelThreads, DuringALookANewNoteJoinsWithoutMovingRowsAndANewLookLaysOutAfresh) {
  // a is at its seen revision 1, while b is at 1 with 0 seen, so b alone counts as new when the
  // look begins.
  seen->stored["acc"] = {{"p/a", 1}, {"p/b", 0}};
  notes->notesState.set(readyNotes({noteRecord("p", "a", 1), noteRecord("p", "b", 1)}));
  look();
  // The look's layout: the new note first.
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    return s.notes.size() == 2 && s.notes[0].objectId == "b" && s.notes[0].isNew;
  }));
  // Another party pins a and a new note c comes: a stays after b, c joins.
  auto pinned = noteRecord("p", "a", 2);
  // On a fresh layout a pinned note would go to the top, so this change tempts the layout to move
  // a above b while the look is still on.
  pinned.payload.pinned = true;
  notes->put(pinned);
  notes->put(noteRecord("p", "c", 1));
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.notes.size() == 3 && rowOf(s, "a")->isPinned; }));
  // Takes one copy of the rows so that begin and end belong to the same vector. An id that isn't
  // there gives the number of rows.
  const auto at = [&](const std::string& id) {
    const auto rows = state().notes;
    return std::find_if(rows.begin(), rows.end(), [&](const NoteRow& r) { return r.objectId == id; }) - rows.begin();
  };
  EXPECT_EQ(at("b"), 0);
  EXPECT_LT(at("b"), at("a"));

  // The next look lays out afresh: pinned first.
  inFront.set(false);
  // The held order is dropped when the look ends, so the pinned note moves up before the next look
  // starts.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return !s.notes.empty() && s.notes[0].objectId == "a"; }));
  inFront.set(true);
  // The second refresh shows that the second look has begun. Without this wait the check below
  // could pass on the state from between the looks.
  ASSERT_TRUE(within([&] { notes->refreshes.asStateStream().waitUntil([](int n) { return n == 2; }); }));
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return !s.notes.empty() && s.notes[0].objectId == "a"; }));
}

TEST_F(NotesViewModelThreads, OfTwoSuggestionsTheFirstIdShowsAndDismissingItShowsTheOther) {
  notes->notesState.set(readyNotes({noteRecord("f", "x", 3)}));
  // u2 is listed before u1, so showing u1 proves that the choice goes by id and not by position in
  // the list.
  suggestions->updates.set(note::SuggestedUpdates{"acc", {testing::suggestedUpdate("u2", "x", "Second"),
                                                          testing::suggestedUpdate("u1", "x", "First")}});
  presented.set(true);
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    const NoteRow* x = rowOf(s, "x");
    return x && x->suggestion && x->suggestion->id == "u1";
  }));
  // Two suggestions for the same note take one place in the waiting list, so the count is 1 and
  // not 2.
  EXPECT_EQ(state().waiting.size(), 1u);
  EXPECT_EQ(state().waitingCount(), 1u);
  viewModel->dismissSuggestion(*rowOf(state(), "x"));
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    const NoteRow* x = rowOf(s, "x");
    return x && x->suggestion && x->suggestion->id == "u2";
  }));

  // For another account, or without a family space, no suggestion shows.
  suggestions->updates.set(note::SuggestedUpdates{"other", {testing::suggestedUpdate("u3", "x")}});
  // The row itself must still be there, so a state that lost the note can't pass as one without a
  // suggestion. u3 also targets x; what rules it out is the account.
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    const NoteRow* x = rowOf(s, "x");
    return x && !x->suggestion;
  }));
}

TEST_F(NotesViewModelThreads, TheDetailOfAnArchivedNoteOffersNoMoveAndAnUnknownKeyIsMissing) {
  // A note in the LET_GO state is listed under archived, and h stays under notes. Having both lets
  // the test compare their details within one state.
  auto gone = noteRecord("p", "g", 2, NoteState::LET_GO);
  auto held = noteRecord("p", "h", 1);
  held.payload.offerMoveToFamily = true;
  notes->notesState.set(readyNotes({gone, held}));
  presented.set(true);
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.archived.size() == 1 && s.notes.size() == 1; }));
  EXPECT_TRUE(state().hasFamily);

  viewModel->open(*rowOf(state(), "h"));
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.detail.has_value(); }));
  EXPECT_TRUE(state().detail->offersMoveToFamily);
  EXPECT_TRUE(state().detail->canMoveToFamily);
  EXPECT_FALSE(state().detail->isArchived);

  viewModel->open(state().archived[0]);
  // The detail of h is already present, so waiting for any detail would return at once; the object
  // id tells the two apart.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.detail && s.detail->note.objectId == "g"; }));
  EXPECT_TRUE(state().detail->isArchived);
  EXPECT_FALSE(state().detail->offersMoveToFamily);
  EXPECT_FALSE(state().detail->canMoveToFamily);

  // Goes through the coordinator because there is no row to open for this key. The state must say
  // that the note is missing, and not just leave the detail empty.
  notesFlow->openNote({"p", "nowhere"});
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.detailMissing && !s.detail; }));
}

// --- Writes -------------------------------------------------------------------------------

TEST_F(NotesViewModelThreads, ASecondWriteOfTheSameNoteWhileTheFirstRunsIsDropped) {
  notes->notesState.set(readyNotes({noteRecord("p", "n", 1)}));
  presented.set(true);
  const NoteRow row = awaitRow("n");
  Gate gate;
  // Stands for the repository's write: it holds at the gate, then returns the record one revision
  // higher, as a stored write would.
  notes->onWrite([&](const std::string&, const note::NoteRecord& record) {
    gate.pass();
    auto written = record;
    ++written.revision;
    return written;
  });
  viewModel->setPinned(row, true);
  // Sent with the same row while the first write is still held. It is dropped, not queued, so
  // nothing more is written after the gate opens.
  viewModel->setPinned(row, true);
  ASSERT_TRUE(within([&] { gate.arrived.asStateStream().waitUntil([](int n) { return n == 1; }); }));
  // Busy notes are listed as "space/object", the same form as the seen revisions.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.workingNoteIds == std::set<std::string>{"p/n"}; }));
  gate.open.set(true);
  ASSERT_TRUE(notBusy());
  // The log entry names the operation, its value, the note and the revision it was sent with. One
  // entry means that one write reached the repository.
  EXPECT_EQ(notes->log.count("setPinned true n r1"), 1);
  EXPECT_FALSE(state().noteUpdateFailed);
}

// A stale revision gets one refresh and one more write, never a third.
TEST_F(NotesViewModelThreads, AStaleRevisionIsRetriedOnceOnTheRefreshedNote) {
  struct Case {
    const char* name;
    std::vector<std::string> outcomes;  // per attempt: "stale", "fail" or "ok"
    // The refresh that follows the stale write removes the note, so there is nothing left to retry
    // on.
    bool goneAfterRefresh;
    // Counts every write, the first one included: "stale then success" makes 2.
    int attempts;
    // Whether noteUpdateFailed is expected. A note that is gone after the refresh isn't reported
    // as a failure.
    bool flagged;
  };
  // Two cases end in an "ok" that must stay unused. If a write too many were made, it would
  // succeed and show up in the attempt count, where a shorter list would be read past its end.
  for (const Case& c : std::vector<Case>{{"stale then success", {"stale", "ok"}, false, 2, false},
                                         {"stale then gone", {"stale"}, true, 1, false},
                                         {"stale twice", {"stale", "stale", "ok"}, false, 2, true},
                                         {"another failure", {"fail", "ok"}, false, 1, true}}) {
    SCOPED_TRACE(c.name);
    // The repository is shared by all rounds, so its log has to start empty for the counts below
    // to belong to this case.
    notes->log.clear();
    notes->notesState.set(readyNotes({noteRecord("p", "n", 1)}));
    notes->onRefresh([&] {
      if (c.goneAfterRefresh) notes->remove("n");
    });
    std::atomic<std::size_t> attempt{0};
    notes->onWrite([&](const std::string&, const note::NoteRecord& record) {
      const std::string outcome = c.outcomes[attempt++];
      if (outcome == "stale") std::rethrow_exception(testing::staleRevision());
      if (outcome == "fail") throw std::runtime_error("offline");
      auto written = record;
      ++written.revision;
      written.payload.text = "Written";
      // Publishing the written note is what brings the text "Written" into the state; the wait
      // below relies on it.
      notes->put(written);
      return written;
    });
    // A new view model for each case, so that no failure flag or busy note is carried over.
    make();
    presented.set(true);
    const NoteRow row = awaitRow("n");
    viewModel->setPartDone(row, NotePartRow{"part-1", "Call"}, true);
    // Each outcome shows: the flag, the note gone, or the written note.
    ASSERT_TRUE(reaches([&](const NotesUiState& s) {
      // An empty busy set alone could also be the moment before the write starts, so each case
      // must show its own outcome as well.
      if (!s.workingNoteIds.empty()) return false;
      if (c.flagged) return s.noteUpdateFailed;
      if (c.goneAfterRefresh) return s.notes.empty();
      return !s.notes.empty() && s.notes[0].text == "Written";
    }));
    EXPECT_EQ(attempt, std::size_t(c.attempts));
    // The screen is presented but not in front, so no look adds its own refresh, and the count is
    // that of the retry alone. A failure other than a stale revision causes none.
    EXPECT_EQ(notes->log.count("refresh"), c.outcomes[0] == "stale" ? 1 : 0);
    EXPECT_EQ(state().noteUpdateFailed, c.flagged);
    viewModel->dismissNoteUpdateFailure();
    ASSERT_TRUE(reaches([](const NotesUiState& s) { return !s.noteUpdateFailed; }));
  }
}

TEST_F(NotesViewModelThreads, LettingTheOpenNoteGoLeavesItsDetailOnlyOnceTheWriteSucceeded) {
  notes->notesState.set(readyNotes({noteRecord("p", "n", 1)}));
  presented.set(true);
  const NoteRow row = awaitRow("n");
  viewModel->open(row);
  Gate gate;
  notes->onWrite([&](const std::string&, const note::NoteRecord& record) {
    gate.pass();
    auto written = record;
    ++written.revision;
    written.payload.state = NoteState::LET_GO;
    notes->put(written);
    return written;
  });
  viewModel->letGo(row);
  // The write is now in flight and held, so the FOCUS check below tests the time before success,
  // when the detail must still be open.
  ASSERT_TRUE(within([&] { gate.arrived.asStateStream().waitUntil([](int n) { return n == 1; }); }));
  EXPECT_EQ(notesFlow->currentState().currentStep, NotesFlowStep::FOCUS);
  gate.open.set(true);
  ASSERT_TRUE(within([&] { notesFlow->state().waitUntil([](const auto& s) { return s.currentStep == NotesFlowStep::FEED; }); }));
  // The published LET_GO state moves the note from the list to the archive.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.archived.size() == 1 && s.notes.empty(); }));
}

TEST_F(NotesViewModelThreads, MovingANoteMovesItsPrivateChatsOnceAndSaysWhichStayed) {
  auto personal = noteRecord("p", "n", 1);
  // The note has four source chats, of which c9 is already shared with the family. c1, c2 and c3
  // are the private ones that can move.
  for (const char* id : {"c1", "c2", "c3", "c9"}) {
    note::NoteSource source;
    source.conversationId = id;
    personal.payload.sources.push_back(source);
  }
  notes->notesState.set(readyNotes({personal}));
  std::vector<model::ChatListItem> chats;
  for (const char* id : {"c1", "c2", "c3", "c9"}) {
    model::ChatListItem chat;
    chat.id = id;
    chat.name = id;
    chat.isShared = std::string(id) == "c9";
    chats.push_back(chat);
  }
  conversations->list.set(chats);
  // The move callback throws for c2, so c1 and c3 move and c2 stays private.
  failingChat = "c2";
  // The first family write meets a stale revision; the retry writes the family copy.
  std::atomic<int> attempt{0};
  notes->onWrite([&](const std::string&, const note::NoteRecord& record) {
    if (attempt++ == 0) std::rethrow_exception(testing::staleRevision());
    auto copy = record;
    // The family copy is a new object in another space, so the open detail has to follow it to the
    // key f/n-family.
    copy.spaceId = "f";
    copy.objectId = "n-family";
    copy.revision = 1;
    return copy;
  });
  presented.set(true);
  viewModel->open(awaitRow("n"));
  // Three and not four: the shared c9 has nothing to move.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.detail && s.detail->movableChats.size() == 3; }));
  viewModel->moveToFamily(state().detail->note, true, {"c7"});
  ASSERT_TRUE(within([&] {
    notesFlow->state().waitUntil([](const auto& s) { return s.note == NoteKey{"f", "n-family"}; });
  }));
  ASSERT_TRUE(notBusy());
  // The note is written twice, but each chat is moved once: the retry repeats the note write and
  // not the chat moves. The failure of c2 doesn't stop c3.
  EXPECT_EQ(chatMoves.calls(), (std::vector<std::string>{"c1", "c2", "c3"}));
  // The ids sent are the moved c1 and c3, the c7 passed by the caller and the already shared c9;
  // c2 is left out. Both attempts say r1 because the refresh didn't change the note's revision.
  EXPECT_EQ(notes->log.count("moveToFamily c1 c3 c7 c9 n r1"), 2);
  EXPECT_EQ(conversations->calls(), std::vector<std::string>{"fetch"});
  EXPECT_EQ(currentToast(), "Some chats couldn\u2019t move to your family, so they stay private.");
  EXPECT_EQ(model::ToastManager::shared().toastState().value()->content().icon, "alert_circle");
  EXPECT_FALSE(state().noteUpdateFailed);

  // A move the chat confirmed for a note no screen shows: the toast, and nothing moves.
  noteChats->confirmMove({"p", "unknown"}, {"c1"});
  ASSERT_TRUE(within([&] {
    // The toast about the chats may still be showing, so the wait checks the message and not just
    // that there is a notice.
    model::ToastManager::shared().toastState().waitUntil([](const model::ToastNotice& notice) {
      return notice && notice->content().message == "Couldn\u2019t move this note to your family. Try again.";
    });
  }));
  EXPECT_EQ(chatMoves.calls().size(), 3u);
}

TEST_F(NotesViewModelThreads, AnAnswerNeedsAQuestionTextAHeldNoteAndNoAnswerWaiting) {
  // A suggested note is listed under waiting, not under notes. It is used to show that such a note
  // takes no answer even when part and text are fine.
  auto suggested = noteRecord("p", "s", 1, NoteState::SUGGESTED);
  notes->notesState.set(readyNotes({noteRecord("p", "n", 1), suggested}));
  presented.set(true);
  const NoteRow held = awaitRow("n");
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.waiting.size() == 1; }));
  const NoteRow suggestedRow = state().waiting[0];
  NotePartRow question{"q", "Which day?"};
  // The ask list is what makes a part a question; the step below has none and is refused.
  question.ask = std::vector<std::string>{"Mon", "Tue"};
  const NotePartRow step{"s1", "Call"};
  // Blank text counts as no answer. None of the three refusals may leave an answer waiting, or the
  // valid call after them would be refused too.
  EXPECT_FALSE(viewModel->answerPart(held, question, "   "));
  EXPECT_FALSE(viewModel->answerPart(held, step, "Mon"));
  EXPECT_FALSE(viewModel->answerPart(suggestedRow, question, "Mon"));
  EXPECT_TRUE(viewModel->answerPart(held, question, "  Mon "));
  ASSERT_NE(chat->requestedAnswer().value(), nullptr);
  // The answer is trimmed on its way to the chat: "  Mon " arrives as "Mon".
  EXPECT_EQ(chat->requestedAnswer().value()->text, "Mon");
  // The first answer still waits for the chat.
  EXPECT_FALSE(viewModel->answerPart(held, question, "Tue"));
}

// --- Waiting decisions --------------------------------------------------------------------

TEST_F(NotesViewModelThreads, ApplyingASuggestionTwiceRunsOneTaskAndKeepsTheNoteBusyUntilItEnds) {
  notes->notesState.set(readyNotes({noteRecord("f", "x", 3)}));
  suggestions->updates.set(note::SuggestedUpdates{"acc", {testing::suggestedUpdate("u1", "x")}});
  presented.set(true);
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return rowOf(s, "x") && rowOf(s, "x")->suggestion; }));
  const NoteRow row = *rowOf(state(), "x");
  Gate gate;
  // Holds the repository call open, so the second apply comes while the first task is still
  // running.
  suggestions->onCall = [&](const std::string&) { gate.pass(); };
  viewModel->applySuggestion(row);
  viewModel->applySuggestion(row);
  // The note stays listed as busy while the task is held, which is also the proof that the task
  // started before the gate opens.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.workingNoteIds.contains("f/x"); }));
  gate.open.set(true);
  ASSERT_TRUE(notBusy());
  EXPECT_EQ(suggestions->log.count("apply u1"), 1);
  EXPECT_EQ(notes->log.count("refresh"), 1);  // the notes show the change
  EXPECT_FALSE(state().noteUpdateFailed);
}

TEST_F(NotesViewModelThreads, AFailedDismissalShowsTheCardAgainAndAsksForTheSheetForAMinute) {
  notes->notesState.set(readyNotes({noteRecord("p", "n", 1)}));
  proposals->proposals.set(note::ActionProposals{"acc", {testing::openProposal("a1")}});
  // Each decision fails in the repository, so the card that was dismissed has to come back.
  proposals->onDecide = [](note::ProposalDecision) { throw std::runtime_error("runner offline"); };
  look();
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.proposals.size() == 1 && s.step == NotesFlowStep::FEED; }));
  const ProposalCard card = state().proposals[0];
  EXPECT_EQ(card.status, ProposalCardStatus::AWAITING);

  viewModel->dismissProposal(card);
  // All three must hold in one state: the card is back, the error names the dismissal, and the
  // sheet is asked for.
  ASSERT_TRUE(reaches([](const NotesUiState& s) {
    return s.proposals.size() == 1 && s.proposalError == ProposalDecisionError::DISMISS && s.opensWaiting;
  }));
  // A minute on the scope's clock, then the request is forgotten.
  // The day clock waits for the evening too.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  // 59 of the 60 seconds: the request must still stand. The one second added below reaches the
  // limit exactly.
  clock->advanceBy(59s);
  EXPECT_TRUE(state().opensWaiting);
  clock->advanceBy(1s);
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return !s.opensWaiting; }));
  // The error outlives the request for the sheet; it goes when it is dismissed.
  EXPECT_EQ(state().proposalError, ProposalDecisionError::DISMISS);
  viewModel->dismissProposalError();
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return !s.proposalError; }));

  // Again, and the sheet opens: the request is fulfilled at once; on a note's detail the sheet
  // never opens.
  viewModel->dismissProposal(state().proposals[0]);
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.opensWaiting; }));
  notesFlow->openNote({"p", "n"});
  // On the detail the request is hidden, not dropped: it shows again once the feed is back. The
  // clock isn't advanced here, so the minute can't run out.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.step == NotesFlowStep::FOCUS && !s.opensWaiting; }));
  notesFlow->showFeed();
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.step == NotesFlowStep::FEED && s.opensWaiting; }));
  viewModel->waitingOpened();
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return !s.opensWaiting; }));
  // Both dismissals reached the repository; the first failure doesn't block a second try on the
  // same card.
  EXPECT_EQ(proposals->log.count("dismiss a1"), 2);
}

// --- Navigation and pushes ----------------------------------------------------------------

TEST_F(NotesViewModelThreads, APushOpensTheWaitingSheetAChatOrANoteOnceTheHostIsReady) {
  const std::string space = "8a0f2a64-5b8e-4f7a-9a55-0d6f7a1c2b3d";
  notes->notesState.set(readyNotes({noteRecord("p", "n", 1)}));
  proposals->proposals.set(note::ActionProposals{"acc", {testing::openProposal("a1")}});
  presented.set(true);
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.proposals.size() == 1; }));
  // The router's pending pointer becomes empty once the view model has consumed it, so this is the
  // sign that a push was dealt with.
  const auto handled = [&] {
    return within([&] { router->pendingOpen().waitUntil([](const auto& p) { return !p.has_value(); }); });
  };
  // First clears whatever is still pending, then sends the pointer as a payload of strings,
  // numbers included. The ASSERT inside leaves this lambda on failure, not the whole test.
  const auto pending = [&](PushPointer pointer) {
    router->consumePointer(router->pendingOpen().value().value_or(pointer));
    // The router takes pointers from payloads; the test sets its pending pointer through one.
    platform::Json payload = platform::Json::object();
    payload["v"] = "1";
    payload["space_id"] = pointer.spaceId;
    payload["object_id"] = pointer.objectId;
    payload["record_kind"] = std::to_string(pointer.recordKind);
    payload["code"] = std::to_string(pointer.codeWire);
    ASSERT_TRUE(router->openData(payload));
  };
  const std::string proposalId = "1b2c3d4e-0000-4000-8000-000000000020";

  // Before the host is ready the pointer waits.
  pending(PushPointer{space, proposalId, 20, 5});
  // The chat is shown beforehand so that the later check can see it being hidden by the push.
  chat->show();
  EXPECT_TRUE(router->pendingOpen().value().has_value());
  ready.set(true);
  ASSERT_TRUE(handled());
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return !s.isChatShown; }));
  EXPECT_EQ(notesFlow->currentState().currentStep, NotesFlowStep::FEED);
  EXPECT_EQ(presents, 1);
  // The sheet is asked for the awaiting cards and the pushed proposal, after a refresh.
  inFront.set(true);
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.opensWaiting; }));
  EXPECT_GE(proposals->log.count("refresh"), 1);

  // The proposal code on a note pointer: the sheet, not the note.
  viewModel->waitingOpened();
  pending(PushPointer{space, "2b2c3d4e-0000-4000-8000-000000000012", 12, 5});
  ASSERT_TRUE(handled());
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.opensWaiting; }));
  EXPECT_EQ(notesFlow->currentState().currentStep, NotesFlowStep::FEED);

  // A conversation: shown in the chat, the notes flow untouched.
  const std::string conversationId = "3b2c3d4e-0000-4000-8000-000000000001";
  pending(PushPointer{space, conversationId, 1, 2});
  ASSERT_TRUE(handled());
  // The chat is already on the conversation when the pointer counts as handled, so no further wait
  // is needed.
  EXPECT_EQ(chat->currentState().conversationId, conversationId);
  EXPECT_TRUE(chat->isShown().value());
  EXPECT_EQ(notesFlow->currentState().currentStep, NotesFlowStep::FEED);

  // A note: opened by key before it is loaded, the chat hidden, the notes refreshed.
  const std::string noteId = "4b2c3d4e-0000-4000-8000-000000000012";
  // Earlier steps may already have refreshed the notes, so the wait below looks for a count above
  // this one.
  const int refreshes = notes->refreshes.value();
  pending(PushPointer{space, noteId, 12, 1});
  ASSERT_TRUE(handled());
  EXPECT_EQ(notesFlow->currentState(), (flowcoordinator::NotesFlowState{NotesFlowStep::FOCUS, NoteKey{space, noteId}}));
  EXPECT_FALSE(chat->isShown().value());
  ASSERT_TRUE(within([&] { notes->refreshes.asStateStream().waitUntil([&](int n) { return n > refreshes; }); }));

  // A pointer replaced while it is handled stays pending and is handled next.
  const std::string newer = "5b2c3d4e-0000-4000-8000-000000000012";
  // The flag sits behind a shared pointer because std::function needs a callable that can be
  // copied and an atomic can't be. exchange returns the earlier value, so the first call goes on
  // and later ones return; otherwise handling the new pointer would push it again each time.
  onPresent = [&, once = std::make_shared<std::atomic<bool>>(false)] {
    if (once->exchange(true)) return;
    platform::Json payload = platform::Json::object();
    payload["v"] = "1";
    payload["space_id"] = space;
    payload["object_id"] = newer;
    payload["record_kind"] = "12";
    payload["code"] = "1";
    router->openData(payload);
  };
  // Handling this pointer presents the host, and the hook then puts the newer one in its place.
  // Clearing the pending pointer without comparing it would lose the newer note.
  pending(PushPointer{space, noteId, 1, 2});
  ASSERT_TRUE(within([&] {
    notesFlow->state().waitUntil([&](const auto& s) { return s.note == NoteKey{space, newer}; });
  }));
  ASSERT_TRUE(handled());
}

TEST_F(NotesViewModelThreads, NavigationMovesTheFlowsAndRefreshAndAwaitReturnsWhenEveryRefreshFails) {
  notes->notesState.set(readyNotes({noteRecord("f", "x", 1)}));
  presented.set(true);
  const NoteRow row = awaitRow("x");
  // The row being there doesn't mean that the step has reached the state, so it is awaited
  // separately before navigation starts.
  ASSERT_TRUE(reaches([](const NotesUiState& s) { return s.step == NotesFlowStep::FEED; }));
  // With no detail open and no chat shown, back leaves the flow on the feed.
  viewModel->back();
  EXPECT_EQ(notesFlow->currentState().currentStep, NotesFlowStep::FEED);
  viewModel->open(row);
  EXPECT_EQ(notesFlow->currentState(), (flowcoordinator::NotesFlowState{NotesFlowStep::FOCUS, NoteKey{"f", "x"}}));
  viewModel->openConversation(NoteConversation{"c1", "Plans", true});
  // A conversation opened from a note's detail keeps that note as the chat's focus.
  EXPECT_EQ(chat->noteFocus().value(), (NoteKey{"f", "x"}));
  EXPECT_TRUE(chat->isShown().value());
  viewModel->closeChat();
  EXPECT_FALSE(chat->isShown().value());
  viewModel->startChat(row);
  EXPECT_TRUE(chat->isShown().value());
  // The row belongs to the family space "f", so the new chat starts as a shared draft.
  EXPECT_TRUE(chat->currentState().isSharedDraft);
  viewModel->back();
  viewModel->openConversation("c2", "m7");
  EXPECT_EQ(chat->currentState().targetMessageId, std::optional<std::string>("m7"));
  // Opened by id after going back, the conversation no longer carries the earlier note as its
  // focus.
  EXPECT_EQ(chat->noteFocus().value(), std::nullopt);
  viewModel->showFeed();
  EXPECT_FALSE(chat->isShown().value());
  // All the navigation above led to a single call of the host's present callback.
  EXPECT_EQ(presents, 1);

  notes->onRefresh([] { throw std::runtime_error("offline"); });
  suggestions->onRefresh = [] { throw std::runtime_error("offline"); };
  proposals->onRefresh = [] { throw std::runtime_error("offline"); };
  // Returning at all is part of the test: all three refreshes throw, and none of the errors may
  // reach the caller. The log counts below show that one failure didn't keep the others from being
  // tried.
  viewModel->refreshAndAwait();
  EXPECT_GE(notes->log.count("refresh"), 1);
  EXPECT_GE(suggestions->log.count("refresh"), 1);
  EXPECT_GE(proposals->log.count("refresh"), 1);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::notes_view_model_test
