// The notes side's records end to end on the family host: the runner files an action
// proposal in the account's personal space, the repository shows it and decides it through
// the real runner client, and the runner's new revision is read back; a note written by this
// device reads back with the members this build keeps but does not read; the notes repository
// shows a note, links it to its chat, moves it to the family, and a second repository of the
// account finds the family copy by its derived id; a personal message naming a weekday gets,
// besides its reply, the runner's HELD note and the home placing it, which the notes repository
// reads back, also after the stand-ins restart on their saved state.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/random.hpp"
#include "platform/json/json.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/model/account_access.hpp"
#include "shared/note/action_proposal_repo.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/space_home_records.hpp"
#include "shared/note/space_note_records.hpp"
#include "shared/note/tests/note_fixtures.hpp"
#include "shared/runner/failures.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "testing/family/chat_client.hpp"

namespace vorla::localservices::notes_records_end_to_end_test {
namespace {

using platform::OrderedJson;
using namespace std::chrono_literals;

// The four tests share this fixture. Each builds its repositories over the records of an app from
// `start()`, and most callbacks those repositories get for failures and unusable records end in
// `report`. That lets a test finish by expecting `reported()` to be empty, so a problem a
// repository swallows and only passes to a callback still fails it.
class NotesRecordsEndToEndThreads : public ChatClientFixture {
 protected:
  void report(const std::string& what) {
    std::lock_guard lock(mutex);
    reports.push_back(what);
  }
  // Returns a copy taken under the lock, so the caller can compare it while a callback adds
  // another entry.
  std::vector<std::string> reported() {
    std::lock_guard lock(mutex);
    return reports;
  }

  // The notes repository of an app start, over its record stores, with the account's home;
  // `chats` are the personal conversations it knows.
  std::unique_ptr<note::NoteRepo> notesRepo(App& app, std::set<std::string> chats) {
    // The same id names the personal space and keys the chats in `spaces` below; under another key
    // the chats would not belong to the personal space.
    const std::string personal = historyAccess.personalSpaceId;
    auto metadata = app.metadata;
    // Built once and captured by value, so the repository gets these same spaces at every ask. A
    // chat created later is unknown to it, and a test that needs one has to build another
    // repository.
    const note::NoteSpaces spaces{accountId, personal, historyAccess.familyId, {{personal, std::move(chats)}}};
    return std::make_unique<note::NoteRepo>(note::NoteRepo::Collaborators{
        .records = std::make_shared<note::SpaceNoteRecords>(app.reader, app.writer),
        .crypto = client->crypto,
        .spaces = [spaces] { return std::optional(spaces); },
        .scope = repoScope,
        .announced = false,
        .linkNotes =
            [metadata](const std::string& account, const std::string& spaceId, const std::string& conversation,
                       const std::set<std::string>& noteIds) {
              // The repository hands over a set and the store takes a vector, so the ids arrive
              // sorted and without duplicates.
              metadata->linkNotes(account, spaceId, conversation,
                                  std::vector<std::string>(noteIds.begin(), noteIds.end()));
            },
        .onFailure = [this](std::exception_ptr e) { report("failure: " + platform::messageOf(e).value_or("")); },
        .intervalMs = 30000,
        .homes = std::make_shared<note::SpaceHomeRecords>(
            app.reader,
            [this](const platform::IllegalStateError& e) { report(std::string("unusable home: ") + e.what()); })});
  }

  // Sends `text` in a new personal conversation of `app` and waits until its reply is in; the
  // conversation's id and the id of the user's message record.
  std::pair<std::string, std::string> sendAndAwaitReply(App& app, const std::string& text) {
    const std::string conversationId = platform::randomUuidV4();
    const std::int64_t now = platform::systemWallClock().now().time_since_epoch().count();
    // The conversation's record is made before the chat connects to its id.
    app.conversations->create(false, now, conversationId, historyAccess);
    app.chat->connect(conversationId);
    // The turn's id is picked here and not left to the chat, because both record ids of the turn
    // derive from it: with `true` the reply's, with `false` the user's message. The test thus
    // knows which row to wait for before anything is sent.
    const std::string turnId = platform::randomUuidV4();
    const std::string replyRow = "agent-" + space::messageObjectId(*client->crypto, conversationId, turnId, true);
    app.chat->sendToConversation(conversationId, text, {}, {}, {}, turnId, {}, std::nullopt);
    const auto session = app.chat->currentSession();
    // An EXPECT, as gtest's ASSERT macros do a plain return and do not compile in a function with
    // a result. The test goes on after a failure here, hence the null check before `session` is
    // used below.
    EXPECT_TRUE(session);
    const bool replied = platform::withTimeoutOrNull(60s, [&] {
      // Both conditions are needed: the last row must be this turn's reply, and no reply may still
      // be active, or the caller could go on while the row is still being filled. The empty check
      // comes first because `back()` on an empty list is undefined.
      app.chat->messages().waitUntil([&](const auto& shown) {
        return !shown.empty() && shown.back().id == replyRow && !app.chat->isReplyActive();
      });
      // The value only marks success: a timeout gives an empty optional, so `has_value()` tells a
      // reply from 60 s without one.
      return true;
    }).has_value();
    EXPECT_TRUE(replied) << ::testing::PrintToString(rowsOf(*app.chat));
    // The shown row is not the end of the turn; the session is waited for too, so that the caller
    // reads records after its work is over.
    if (session) session->awaitReplyCompletion();
    return {conversationId, space::messageObjectId(*client->crypto, conversationId, turnId, false)};
  }

  std::mutex mutex;
  std::vector<std::string> reports;
  // Given to each repository built in these tests. Declared last, it is destroyed before `mutex`
  // and `reports`, which the callbacks write to.
  platform::Scope repoScope = platform::Scope::create();
};

// The shared runner reads this fixed time (a Wednesday morning in Berlin) while it lives.
class FixedRunnerTime {
 public:
  FixedRunnerTime(LocalRunner& runner, const char* iso) : runner_(runner), zone_(platform::TimeZone::of("Europe/Berlin")) {
    const std::int64_t ms = platform::parseInstant(iso).time_since_epoch().count();
    // The clock returns one captured number, so no time passes for the runner however long the
    // test takes, and the expected wake times are exact.
    runner_.setClock([ms] { return ms; });
  }
  // The runner is shared by every test of the program, so a fixed clock left behind would reach
  // later tests. This sets the wall clock, not whatever clock was there before; the time zone goes
  // back when `zone_` is destroyed, right after this body.
  ~FixedRunnerTime() {
    runner_.setClock([] { return platform::systemWallClock().now().time_since_epoch().count(); });
  }

 private:
  LocalRunner& runner_;
  platform::ScopedTimeZoneOverride zone_;
};

// Follows one proposal through its revisions: filed at 1, approved at 2, then refused decisions
// that must leave both the repository's state and the stored record at 2.
TEST_F(NotesRecordsEndToEndThreads, TheRunnersProposalIsShownApprovedAndReadAtItsNewRevision) {
  App& app = start();
  const std::string proposalId = platform::randomUuidV4();
  OrderedJson body = note::testing::proposalJson();
  body["summary"] = "Reply to the school about Friday";
  EXPECT_EQ(standIns.runner().fileProposal(accountId, HostStandIns::kEnrollment, proposalId, body), 1);

  auto records = std::make_shared<note::SpaceActionProposalRecords>(
      app.reader, [this](const platform::IllegalStateError& e) { report(std::string("unusable: ") + e.what()); });
  const note::NoteSpaces spaces{accountId, historyAccess.personalSpaceId, historyAccess.familyId, {}};
  note::ActionProposalRepo repo(
      records,
      [&app](const std::string& id, std::int64_t expected, runner::RunnerProposalDecision decision) {
        // The decision goes out with the revision the user saw, which is what lets the runner
        // refuse one made on an outdated view.
        return app.runnerClient->actionProposal(id, expected, decision);
      },
      [spaces] { return std::optional(spaces); }, repoScope,
      [this](std::exception_ptr e) { report("failure: " + platform::messageOf(e).value_or("")); });

  repo.refresh();
  const note::ActionProposals shown = repo.state().value();
  ASSERT_EQ(shown.all.size(), 1u);
  // A copy, not a reference: it has to stay at revision 1 after the approval, to serve as the
  // stale proposal further down.
  const note::ActionProposalRecord open = shown.all.front();
  EXPECT_EQ(open.objectId, proposalId);
  EXPECT_EQ(open.revision, 1);
  EXPECT_EQ(open.payload.state, note::ActionProposalState::OPEN);
  EXPECT_EQ(open.payload.decidedAt, std::nullopt);

  repo.decide(open, note::ProposalDecision::APPROVE);
  // Read straight after `decide` with no refresh in between, so `decide` itself must have brought
  // the runner's new revision into the state.
  const note::ActionProposalRecord approved = repo.state().value().all.at(0);
  EXPECT_EQ(approved.revision, 2);
  EXPECT_EQ(approved.payload.state, note::ActionProposalState::APPROVED);
  ASSERT_TRUE(approved.payload.decidedAt);
  // Approving changes the state and sets the decision time; what was proposed stays word for word.
  EXPECT_EQ(approved.payload.summary, open.payload.summary);
  EXPECT_EQ(approved.payload.arguments, open.payload.arguments);
  EXPECT_EQ(standIns.spaces().stored(historyAccess.personalSpaceId, proposalId)->revision, 2);

  // The revision the user saw is stale now, and a proposal the runner never filed is none:
  // both refused, nothing changes.
  note::ActionProposalRecord unknown = open;
  unknown.objectId = platform::randomUuidV4();
  const struct {
    note::ActionProposalRecord proposal;
    const char* code;
  } refused[] = {{open, "state_conflict"}, {unknown, "invalid_request"}};
  // The first case sends revision 1 while 2 is stored and gets `state_conflict`. The second has a
  // fresh random id that matches no record and gets `invalid_request`.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.code);
    try {
      repo.decide(r.proposal, note::ProposalDecision::DISMISS);
      ADD_FAILURE() << "the decision was accepted";
    } catch (const note::ActionProposalException& e) {
      // Must stop here on null, since rethrowing a null exception pointer is undefined. A cause of
      // another type than the one caught below escapes and fails the test as well.
      ASSERT_NE(e.cause(), nullptr);
      try {
        std::rethrow_exception(e.cause());
      } catch (const runner::RunnerClientException& cause) {
        EXPECT_EQ(cause.code(), r.code);
      }
    }
  }
  EXPECT_EQ(repo.state().value().all, std::vector<note::ActionProposalRecord>{approved});
  EXPECT_EQ(standIns.spaces().stored(historyAccess.personalSpaceId, proposalId)->revision, 2);
  // The refusals reached the caller as exceptions and were not also sent to the failure callback.
  EXPECT_EQ(reported(), std::vector<std::string>{});
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

TEST_F(NotesRecordsEndToEndThreads, ANoteReadsBackWithItsPreservedMembersAndAStaleWriteIsRefused) {
  App& app = start();
  note::SpaceNoteRecords notes(app.reader, app.writer);
  const std::string noteId = platform::randomUuidV4();
  note::NotePayload payload = note::testing::minimalPayload();
  payload.text = "Pick up the parcel before Saturday";
  const note::Json preserved{{"later_member", {{"kept", true}}}};
  // The 0 is the revision the writer expects to replace, and 0 stands for a record that does not
  // exist yet; the write then makes revision 1.
  notes.write(accountId, historyAccess.personalSpaceId, noteId, 0, payload, preserved);

  const std::vector<note::NoteRecord> read = notes.read(accountId, historyAccess.personalSpaceId, {noteId});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].revision, 1);
  EXPECT_EQ(read[0].payload, payload);
  // The unread members come back beside the payload, not inside it, so a later write can pass them
  // on again and not drop them.
  EXPECT_EQ(read[0].preserved, preserved);
  EXPECT_EQ(read[0].createdBy, accountId);
  EXPECT_EQ(notes.revisions(accountId, historyAccess.personalSpaceId).at(noteId), 1);

  try {
    // The very same write again: the record is at 1 now, so expecting 0 is stale even though the
    // content is identical.
    notes.write(accountId, historyAccess.personalSpaceId, noteId, 0, payload, preserved);
    ADD_FAILURE() << "a stale write was accepted";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.reason(), "record_changed");
  }
  EXPECT_EQ(notes.read(accountId, historyAccess.personalSpaceId, {noteId}).at(0).revision, 1);
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

TEST_F(NotesRecordsEndToEndThreads, ANoteIsShownLinkedToItsChatAndMovedToTheFamily) {
  App& app = start();
  const std::string& personal = historyAccess.personalSpaceId;
  const std::string family = *historyAccess.familyId;
  const std::string conversationId = platform::randomUuidV4();
  const std::string otherChat = platform::randomUuidV4();
  auto records = std::make_shared<note::SpaceNoteRecords>(app.reader, app.writer);
  auto homes = std::make_shared<note::SpaceHomeRecords>(
      app.reader, [this](const platform::IllegalStateError& e) { report(std::string("unusable home: ") + e.what()); });
  // The lambda copies the string behind the `personal` reference, and it answers the personal
  // space whatever it is asked.
  auto metadata = std::make_shared<space::ConversationMetadataStore>(
      app.reader, app.writer, client->crypto, [personal](const std::string&) { return personal; });
  // Only `conversationId` is listed as known. `otherChat` is left out on purpose, so the note
  // below has one source in a known chat and one outside it.
  const note::NoteSpaces spaces{accountId, personal, family, {{personal, {conversationId}}}};
  auto makeRepo = [&] {
    return std::make_unique<note::NoteRepo>(note::NoteRepo::Collaborators{
        .records = records,
        .crypto = client->crypto,
        .spaces = [spaces] { return std::optional(spaces); },
        .scope = repoScope,
        .announced = false,
        .linkNotes =
            [metadata](const std::string& account, const std::string& spaceId, const std::string& conversation,
                       const std::set<std::string>& noteIds) {
              metadata->linkNotes(account, spaceId, conversation,
                                  std::vector<std::string>(noteIds.begin(), noteIds.end()));
            },
        .onFailure = [this](std::exception_ptr e) { report("failure: " + platform::messageOf(e).value_or("")); },
        .intervalMs = 30000,
        // No `snapshots`: nothing is kept on the device here.
        .homes = homes});
  };

  const std::string noteId = platform::randomUuidV4();
  note::NotePayload payload = note::testing::minimalPayload();
  payload.text = "Book the swimming lessons";
  note::NoteSource fromChat;
  fromChat.conversationId = conversationId;
  fromChat.messageIds = {platform::randomUuidV4()};
  note::NoteSource fromOther;
  fromOther.conversationId = otherChat;
  fromOther.messageIds = {platform::randomUuidV4()};
  // Two sources, so that the move can be seen to keep one and drop the other.
  payload.sources = {fromChat, fromOther};
  records->write(accountId, personal, noteId, 0, payload, note::Json::object());

  std::unique_ptr<note::NoteRepo> repo = makeRepo();
  repo->refresh();
  const note::NotesState first = repo->state().value();
  const auto* ready = std::get_if<note::notes_state::Ready>(&first);
  ASSERT_NE(ready, nullptr);
  ASSERT_EQ(ready->notes.size(), 1u);
  const note::NoteRecord shown = ready->notes.front();
  EXPECT_EQ(shown.payload, payload);
  // Nothing but `refresh` has run on the repository so far, so the link was made by it through the
  // `linkNotes` callback.
  EXPECT_EQ(metadata->read(accountId, personal, conversationId).noteIds, std::vector<std::string>{noteId})
      << "the link reached the conversation's labels";

  // The second argument limits which sources go along: of `fromChat` and `fromOther` only the
  // first is in the set, so the family copy does not carry the other chat's ids.
  const note::NoteRecord copy = repo->moveToFamily(shown, {conversationId});
  EXPECT_EQ(copy.spaceId, family);
  // The copy's id follows from the note's id and the family space's id alone, so it can be worked
  // out again without a stored link between the two.
  EXPECT_EQ(copy.objectId, note::NoteRepo::familyCopyId(*client->crypto, noteId, family));
  EXPECT_EQ(copy.payload.sources, std::vector<note::NoteSource>{fromChat});
  // The personal original is not deleted; it stays in its space, marked LET_GO.
  EXPECT_EQ(records->read(accountId, personal, {noteId}).at(0).payload.state, note::NoteState::LET_GO);
  const std::map<std::string, std::string> moved{{noteId, copy.objectId}};
  EXPECT_EQ(std::get<note::notes_state::Ready>(repo->state().value()).movedToFamily, moved);

  std::unique_ptr<note::NoteRepo> second = makeRepo();
  // This repository shares the record stores with the first but none of its state, so an equal
  // `movedToFamily` must have been worked out from the records.
  second->refresh();
  const note::notes_state::Ready again = std::get<note::notes_state::Ready>(second->state().value());
  EXPECT_EQ(again.movedToFamily, moved);
  // The let-go original and the family copy both count.
  EXPECT_EQ(again.notes.size(), 2u);
  EXPECT_EQ(reported(), std::vector<std::string>{});
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

TEST_F(NotesRecordsEndToEndThreads, AMessageNamingAWeekdayGetsAHeldNoteOnTheHomeThatARestartKeeps) {
  // Set before the app starts and any message is sent, so the runner reads every weekday from
  // Wednesday, 10:00 in Berlin.
  const FixedRunnerTime wednesday(standIns.runner(), "2026-12-23T09:00:00Z");
  const std::string& personal = historyAccess.personalSpaceId;
  App& app = start();
  const auto sent = sendAndAwaitReply(app, "Dentist Thursday at 3");
  const std::string dentistChat = sent.first;
  const std::string dentistMessage = sent.second;
  // Names no weekday, so it must add nothing: the single note expected below also proves that.
  sendAndAwaitReply(app, "Hello");

  // One HELD note of the message's text, waking at 18:00 in Berlin the evening before, from
  // that message; the home places it.
  const auto readBack = [&](App& from) {
    // A new repository for each reading, so what it returns comes from the stored records and not
    // from an earlier reading's state.
    std::unique_ptr<note::NoteRepo> repo = notesRepo(from, {dentistChat});
    repo->refresh();
    const note::NotesState state = repo->state().value();
    const auto* ready = std::get_if<note::notes_state::Ready>(&state);
    // Throws, as a lambda with a result cannot use ASSERT; gtest reports the exception as a
    // failure with the state in its text.
    if (ready == nullptr) throw std::runtime_error("notes not ready: " + platform::toText(state));
    return *ready;
  };
  const note::notes_state::Ready first = readBack(app);
  ASSERT_EQ(first.notes.size(), 1u);
  const note::NoteRecord dentist = first.notes.front();
  EXPECT_EQ(dentist.spaceId, personal);
  EXPECT_EQ(dentist.revision, 1);
  EXPECT_EQ(dentist.payload.text, "Dentist Thursday at 3");
  EXPECT_EQ(dentist.payload.state, note::NoteState::HELD);
  ASSERT_TRUE(dentist.payload.wake);
  // Thursday is the 24th, so the evening before is the 23rd at 18:00 in Berlin, which is one hour
  // ahead of UTC in winter: 17:00Z.
  EXPECT_EQ(platform::formatInstant(platform::Instant{platform::Millis{*dentist.payload.wake}}),
            "2026-12-23T17:00:00Z");
  const std::vector<note::NoteSource> sources{
      note::NoteSource{dentistChat, {dentistMessage}, std::nullopt, std::nullopt, std::nullopt}};
  EXPECT_EQ(dentist.payload.sources, sources);
  EXPECT_FALSE(dentist.excludedContent);
  ASSERT_TRUE(first.home);
  EXPECT_EQ(first.home->revision, 1);
  EXPECT_EQ(first.home->home.doc, "## Coming up\n<Note id=\"" + dentist.objectId + "\"/>");
  // The home names the note together with the revision it was built from, here 1.
  const std::vector<note::HomeBasis> basedOn{note::HomeBasis{personal, dentist.objectId, 1}};
  EXPECT_EQ(first.home->home.basedOn, basedOn);
  EXPECT_EQ(app.metadata->read(accountId, personal, dentistChat).noteIds, std::vector<std::string>{dentist.objectId})
      << "the note is linked to the chat it came from";

  // The stand-ins stop and start again on their saved state (as text): the note and the home
  // are still there, and the next weekday message is placed after the first.
  standIns.spaces().loadState(OrderedJson::parse(standIns.spaces().saveState().dump()));
  // Going through `dump` and `parse` leaves only what survives as text, as a state file would, and
  // shares no object with the old state.
  standIns.runner().loadState(OrderedJson::parse(standIns.runner().saveState().dump()));
  App& again = start();
  const note::notes_state::Ready restarted = readBack(again);
  EXPECT_EQ(restarted.notes, first.notes);
  EXPECT_EQ(restarted.home, first.home);

  // Lower case on purpose: the weekday is recognised all the same. Friday is the 25th, so this
  // note wakes on the 24th at 17:00Z.
  sendAndAwaitReply(again, "Swimming on friday");
  const note::notes_state::Ready second = readBack(again);
  ASSERT_EQ(second.notes.size(), 2u);
  const auto swimming = std::find_if(second.notes.begin(), second.notes.end(),
                                     [](const note::NoteRecord& n) { return n.payload.text == "Swimming on friday"; });
  // Has to stop the test when nothing was found, because the lines below dereference the iterator.
  ASSERT_NE(swimming, second.notes.end());
  ASSERT_TRUE(swimming->payload.wake);
  EXPECT_EQ(platform::formatInstant(platform::Instant{platform::Millis{*swimming->payload.wake}}),
            "2026-12-24T17:00:00Z");
  ASSERT_TRUE(second.home);
  // The home is one record that is revised, not a new one for each note: same id, revision 2, with
  // the new note's line added after the old text.
  EXPECT_EQ(second.home->objectId, first.home->objectId);
  EXPECT_EQ(second.home->revision, 2);
  EXPECT_EQ(second.home->home.doc, first.home->home.doc + "\n<Note id=\"" + swimming->objectId + "\"/>");
  // Placing the second note rewrote the home only; the first note's record was not touched.
  EXPECT_EQ(standIns.spaces().stored(personal, dentist.objectId)->revision, 1);
  EXPECT_EQ(reported(), std::vector<std::string>{});
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorla::localservices::notes_records_end_to_end_test
