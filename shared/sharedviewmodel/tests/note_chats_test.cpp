/*
 * Checks how NoteChats ties notes to chats: which chat continues a note, what the chat bar shows,
 * which links are stored and which labels chats get. The fixture wires one NoteChats to real chat
 * and notes flow coordinators and to fake repositories; a test sets the repositories' state
 * streams, calls NoteChats, then reads the result from its return value, the coordinators or the
 * recorded callbacks. Links go out through a callback that records each call and can be told to
 * throw. The threaded tests collect streams in a separate scope, which the fixture stops before
 * its members go away.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace vorla::sharedviewmodel::note_chats_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::NoteKey;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kPersonal = "personal";
constexpr const char* kFamily = "family";

// The text is "about " plus the object id, which lets the label tests name a note by its label.
note::NoteRecord stored(std::string objectId, std::string spaceId = kPersonal,
                        note::NoteState state = note::NoteState::HELD) {
  note::NoteRecord record;
  record.spaceId = std::move(spaceId);
  record.objectId = std::move(objectId);
  record.payload.text = "about " + record.objectId;
  record.payload.state = state;
  return record;
}

// Links the note to a chat from the note's side, through its sources, as opposed to the note ids
// in a chat's row.
note::NoteRecord madeFrom(note::NoteRecord record, std::string conversationId) {
  record.payload.sources.push_back(note::NoteSource{.conversationId = std::move(conversationId)});
  return record;
}

// The defaults give a personal chat without an agent, linked to no note and with the lowest
// activity time used here.
model::ChatListItem chat(std::string id, bool shared = false, std::vector<std::string> noteIds = {},
                         std::int64_t lastActivityAt = 0, std::optional<std::string> agentLinkId = std::nullopt) {
  model::ChatListItem item;
  item.id = std::move(id);
  item.name = "chat " + item.id;
  item.isShared = shared;
  item.noteIds = std::move(noteIds);
  item.lastActivityAt = lastActivityAt;
  item.agentLinkId = std::move(agentLinkId);
  return item;
}

// Passing family as false leaves the family space id unset.
note::NotesState ready(std::vector<note::NoteRecord> notes, bool family = true) {
  note::notes_state::Ready state;
  state.spaces.accountId = "account";
  state.spaces.personalSpaceId = kPersonal;
  if (family) state.spaces.familySpaceId = kFamily;
  state.notes = std::move(notes);
  return state;
}

std::vector<std::string> idsOf(const std::vector<model::ChatListItem>& chats) {
  std::vector<std::string> ids;
  for (const auto& c : chats) ids.push_back(c.id);
  return ids;
}

// One recorded call of the link callback; the defaulted equality lets whole calls be compared.
struct LinkCall {
  std::string accountId;
  std::string spaceId;
  std::string conversationId;
  std::set<std::string> noteIds;
  bool operator==(const LinkCall&) const = default;
};

class NoteChatsTest : public ::testing::Test {
 protected:
  // This body runs before any member is destroyed. The collector lambdas use seen, received and
  // noteChats, so they must have ended by then; cancel alone would not wait for them, which is why
  // join follows.
  ~NoteChatsTest() override {
    collectors.cancel();
    collectors.join();
  }

  // The callback captures the fixture and reads its members at call time, so a test can set
  // linkFailure long after noteChats was built.
  NoteChats::LinkNotes recordLinks() {
    return [this](const std::string& accountId, const std::string& spaceId, const std::string& conversationId,
                  const std::set<std::string>& noteIds) {
      std::lock_guard lock(mutex);
      links.push_back(LinkCall{accountId, spaceId, conversationId, noteIds});
      // The call is recorded before the throw, so linkCalls also contains the ones that failed.
      if (linkFailure) std::rethrow_exception(linkFailure);
    };
  }

  std::vector<LinkCall> linkCalls() {
    std::lock_guard lock(mutex);
    return links;
  }

  // Members are built in the order they are declared. This scope has to precede chatFlow, and the
  // coordinators, repositories and callback state have to precede noteChats, which receives them
  // in its initializer.
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<testing::FakeConversationRepo> conversations = std::make_shared<testing::FakeConversationRepo>();
  std::shared_ptr<testing::FakeNoteRepo> notes = std::make_shared<testing::FakeNoteRepo>();
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  std::mutex mutex;
  std::vector<LinkCall> links;
  std::exception_ptr linkFailure;
  std::vector<std::exception_ptr> failures;
  NoteChats noteChats{chatFlow, conversations, notes, recordLinks(),
                      [this](std::exception_ptr failure) { failures.push_back(failure); }, notesFlow};
  // What the collectors saw: the bar's notes, and (collector, move) pairs.
  platform::MutableStateStream<std::vector<std::optional<NoteKey>>> seen{{}};
  // Both streams are changed through update and awaited through waitUntil, which lets the test
  // thread sleep until the collectors have seen enough.
  platform::MutableStateStream<std::vector<std::pair<int, int>>> received{{}};
  platform::Scope collectors = platform::Scope::create();
};

TEST_F(NoteChatsTest, OnlyChatsOfTheAudienceWithoutAgentAndLinkedToTheNoteContinueNewestFirst) {
  // "fromSource" is linked only through the note's sources; its own row lists no note ids.
  notes->notesState.set(ready({madeFrom(stored("n1"), "fromSource")}));
  conversations->list.set({chat("otherAudience", true, {"n1"}, 50), chat("agent", false, {"n1"}, 60, "link"),
                           chat("older", false, {"n1"}, 10), chat("fromSource", false, {}, 30),
                           chat("unrelated", false, {"n2"}, 40), chat("tied", false, {"n1"}, 30)});
  // "agent" has the latest activity (60) but belongs to an agent, and "otherAudience" (50) is
  // shared, so both drop out. "unrelated" (40) lists only n2. "fromSource" and "tied" are equal at
  // 30 and keep their list order, then "older" follows with 10.
  EXPECT_THAT(idsOf(noteChats.continuableChatsAbout({kPersonal, "n1"}, false)),
              ElementsAre("fromSource", "tied", "older"));
  EXPECT_THAT(idsOf(noteChats.continuableChatsAbout({kPersonal, "n1"}, true)), ElementsAre("otherAudience"));
  // Without the loaded note, only the rows' note ids link it.
  notes->notesState.set(note::notes_state::Loading{});
  EXPECT_THAT(idsOf(noteChats.continuableChatsAbout({kPersonal, "n1"}, false)), ElementsAre("tied", "older"));
}

TEST_F(NoteChatsTest, OpenSelectsTheNewestContinuableChatOrStartsOneAndAlwaysSetsTheShownFlag) {
  notes->notesState.set(ready({stored("n1")}));
  // "eleven" is listed second but has the larger activity time, so picking the first match would
  // give the wrong chat.
  conversations->list.set({chat("ten", false, {"n1"}, 36000000), chat("eleven", false, {"n1"}, 39600000)});
  const NoteKey key{kPersonal, "n1"};
  // The chat is shown first so that opening with the last argument false has something to clear.
  chatFlow->show();
  noteChats.open(key, false, false);
  EXPECT_EQ(chatFlow->currentState().conversationId, "eleven");
  EXPECT_EQ(chatFlow->noteFocus().value(), key);
  EXPECT_FALSE(chatFlow->isShown().value());

  const std::int64_t revision = chatFlow->currentState().newChatRevision;
  // No shared chat is linked to the note, so this call falls through to a new shared draft and
  // raises the revision by exactly one.
  noteChats.open(key, true, true);
  const flowcoordinator::ChatFlowState state = chatFlow->currentState();
  EXPECT_EQ(state.currentStep, flowcoordinator::ChatFlowStep::NEW_CHAT);
  EXPECT_TRUE(state.isSharedDraft);
  EXPECT_EQ(state.note, key);
  EXPECT_EQ(state.newChatRevision, revision + 1);
  EXPECT_TRUE(chatFlow->isShown().value());

  noteChats.hideChat();
  EXPECT_FALSE(noteChats.chatShown().value());
  // The chat was hidden just above, so the flag checked below has to come from openConversation
  // itself.
  noteChats.openConversation("ten", "m3", key);
  EXPECT_EQ(chatFlow->currentState().conversationId, "ten");
  EXPECT_EQ(chatFlow->currentState().targetMessageId, "m3");
  EXPECT_TRUE(noteChats.chatShown().value());
}

TEST_F(NoteChatsTest, ResetBarStartsAFreshPersonalChatUnlessTheBarIsOne) {
  // Starts from the opposite of what resetBar should leave: a shared draft about a family note,
  // shown.
  noteChats.startNew({kFamily, "n1"}, true);
  EXPECT_TRUE(chatFlow->isShown().value());
  noteChats.resetBar();
  EXPECT_TRUE(chatFlow->isFeedBar());
  EXPECT_FALSE(chatFlow->currentState().isSharedDraft);
  EXPECT_FALSE(chatFlow->isShown().value());
  const std::int64_t revision = chatFlow->currentState().newChatRevision;
  // The bar is already a fresh personal chat, so the second reset must change nothing. An
  // unchanged revision proves that no further chat was started.
  noteChats.resetBar();
  EXPECT_EQ(chatFlow->currentState().newChatRevision, revision);
}

TEST_F(NoteChatsTest, ASecondAnswerWhileOneWaitsIsRefusedAndTheFirstStays) {
  const NoteKey key{kPersonal, "n1"};
  chatFlow->startNewChat(false, key, true);
  EXPECT_TRUE(noteChats.answer(key, "q1", "first"));
  // There is one slot for a waiting answer. A refusal returns false and leaves q1 with its text in
  // place.
  EXPECT_FALSE(noteChats.answer(key, "q2", "second"));
  const auto pending = chatFlow->requestedAnswer().value();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->partId, "q1");
  EXPECT_EQ(pending->text, "first");
  // Consuming takes the very request that was read, and this frees the slot for q2.
  ASSERT_TRUE(chatFlow->consumeAnswerRequest(pending));
  EXPECT_TRUE(noteChats.answer(key, "q2", "second"));
}

TEST_F(NoteChatsTest, DismissingTheNoteLeavesOnlyThatNotesDetail) {
  const NoteKey shown{kPersonal, "n1"};
  notesFlow->openNote(shown);
  // The notes side shows n1 while the chat is about n2. Dismissing n2 clears the chat's focus and
  // its waiting answer, but must leave the n1 detail open.
  chatFlow->startNewChat(false, NoteKey{kPersonal, "n2"}, true);
  noteChats.answer(NoteKey{kPersonal, "n2"}, "q1", "text");
  noteChats.dismissNote();
  EXPECT_EQ(notesFlow->currentState().currentStep, flowcoordinator::NotesFlowStep::FOCUS);
  EXPECT_EQ(chatFlow->noteFocus().value(), std::nullopt);
  EXPECT_EQ(chatFlow->requestedAnswer().value(), nullptr);

  // Now the chat is about the note that is open, so the same call also returns the notes flow to
  // the feed.
  chatFlow->startNewChat(false, shown, true);
  noteChats.dismissNote();
  EXPECT_EQ(notesFlow->currentState().currentStep, flowcoordinator::NotesFlowStep::FEED);
  EXPECT_EQ(chatFlow->noteFocus().value(), std::nullopt);
}

TEST_F(NoteChatsTest, AFamilyMessageCarriesOnlyTheIdOfAFamilyNote) {
  // A message that is not shared carries its note's id in any case, even before the notes are
  // loaded.
  EXPECT_THAT(noteChats.submitNoteIds(false, {kFamily, "n1"}), ElementsAre("n1"));
  EXPECT_THAT(noteChats.submitNoteIds(true, {kFamily, "n1"}), IsEmpty());  // not loaded yet
  // The loaded state holds no notes at all, only the space ids. That is enough, since the test is
  // whether the note's space is the family space, not whether the note exists.
  notes->notesState.set(ready({}));
  EXPECT_THAT(noteChats.submitNoteIds(true, {kPersonal, "n1"}), IsEmpty());
  EXPECT_THAT(noteChats.submitNoteIds(true, {kFamily, "n1"}), ElementsAre("n1"));
  EXPECT_THAT(noteChats.submitNoteIds(false, {kPersonal, "n1"}), ElementsAre("n1"));
}

TEST_F(NoteChatsTest, ASentMessageLinksItsChatToANoteOfItsAudienceOnce) {
  noteChats.linkSent("c1", false, {kPersonal, "n1"});  // not loaded: nothing
  notes->notesState.set(ready({stored("n1"), stored("f1", kFamily)}));
  // This row already lists n1, so sending in "listed" needs no new link.
  conversations->list.set({chat("listed", false, {"n1"})});
  // Each of these three calls fails a different condition: a shared chat with a personal note, a
  // personal chat with a family note, and a link that the row already has.
  noteChats.linkSent("c1", true, {kPersonal, "n1"});
  noteChats.linkSent("c1", false, {kFamily, "f1"});
  noteChats.linkSent("listed", false, {kPersonal, "n1"});
  EXPECT_THAT(linkCalls(), IsEmpty());

  noteChats.linkSent("c1", false, {kPersonal, "n1"});
  // The repeat is dropped although no row lists c1, because the first call left c1 with n1 in the
  // local links.
  noteChats.linkSent("c1", false, {kPersonal, "n1"});
  noteChats.linkSent("c2", true, {kFamily, "f1"});
  EXPECT_THAT(linkCalls(), ElementsAre(LinkCall{"account", kPersonal, "c1", {"n1"}},
                                       LinkCall{"account", kFamily, "c2", {"f1"}}));
  EXPECT_EQ(noteChats.localLinks().value(), (NoteLinks{{"c1", {"n1"}}, {"c2", {"f1"}}}));
  EXPECT_THAT(failures, IsEmpty());
}

TEST_F(NoteChatsTest, AFailedLinkIsReportedAndLeavesTheLocalLinksWhileACancellationPasses) {
  notes->notesState.set(ready({stored("n1")}));
  // The link callback throws this on the next call; linkSent has to catch it and pass it to the
  // failure callback.
  linkFailure = std::make_exception_ptr(std::runtime_error("a 257th note"));
  EXPECT_NO_THROW(noteChats.linkSent("c1", false, {kPersonal, "n1"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(platform::messageOf(failures[0]), "a 257th note");
  // A failed link must not stay in the local links. If it did, the same pair would count as linked
  // and the call further down would never reach the callback again.
  EXPECT_THAT(noteChats.localLinks().value(), IsEmpty());

  // Cancellation is not a failure to report: it has to pass through to the caller, so failures
  // still holds one entry, and no local link is left behind either.
  linkFailure = std::make_exception_ptr(platform::CancellationError());
  EXPECT_THROW(noteChats.linkSent("c1", false, {kPersonal, "n1"}), platform::CancellationError);
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_THAT(noteChats.localLinks().value(), IsEmpty());
}

TEST_F(NoteChatsTest, PrivateNotesAreTheHeldPersonalNotesLinkedToTheChat) {
  // Three notes qualify, each by another route: the chat's row, the note's sources and a local
  // link. The others fail on space, on state (suggested or let go) or for want of a link.
  notes->notesState.set(ready({stored("byRow"), stored("family", kFamily), stored("proposed", kPersonal, note::NoteState::SUGGESTED),
                               stored("letGo", kPersonal, note::NoteState::LET_GO), madeFrom(stored("bySource"), "c1"),
                               stored("local"), stored("other")}));
  conversations->list.set({chat("c1", false, {"byRow", "family", "proposed", "letGo"})});
  noteChats.linkSent("c1", false, {kPersonal, "local"});
  // The keys come in the order of the loaded notes, which is why "bySource" stands before "local".
  EXPECT_THAT(noteChats.privateNotesFrom("c1"),
              ElementsAre(NoteKey{kPersonal, "byRow"}, NoteKey{kPersonal, "bySource"}, NoteKey{kPersonal, "local"}));
  EXPECT_THAT(noteChats.privateNotesFrom("nowhere"), IsEmpty());
  // The row and the local link still exist, but without loaded notes there is no state or space to
  // judge by, so the result is empty.
  notes->notesState.set(note::notes_state::Unavailable{});
  EXPECT_THAT(noteChats.privateNotesFrom("c1"), IsEmpty());
}

TEST_F(NoteChatsTest, TheNoteIsFoundByItsKeyAmongTheLoadedNotes) {
  EXPECT_EQ(noteChats.note({kPersonal, "n1"}), std::nullopt);
  // Both notes have the object id "n1" and the family one comes first, so a lookup by object id
  // alone would return the wrong record.
  notes->notesState.set(ready({stored("n1", kFamily), stored("n1")}));
  ASSERT_TRUE(noteChats.note({kPersonal, "n1"}));
  EXPECT_EQ(noteChats.note({kPersonal, "n1"})->spaceId, kPersonal);
  EXPECT_EQ(noteChats.note({kPersonal, "n2"}), std::nullopt);
  // Compares pointers: the accessor hands back the same repository, not another with equal
  // contents.
  EXPECT_EQ(noteChats.notes(), notes);
}

TEST(NoteLabels, LabelAChatWithTheFirstHeldNoteOfItsAudience) {
  // The personal chat lists p1 before p2, while the loaded notes hold p2 before p1, so the two
  // orders can be told apart.
  const std::vector<model::ChatListItem> chats = {chat("personal", false, {"proposed", "f1", "p1", "p2"}),
                                                  chat("family", true, {"p1", "f1"}), chat("local", false),
                                                  chat("none", false, {"unknown"})};
  const note::NotesState state = ready({stored("proposed", kPersonal, note::NoteState::SUGGESTED), stored("f1", kFamily),
                                        stored("p2"), stored("p1"), stored("p3")});
  // The order of the loaded notes decides: "personal" skips the suggested note and the family
  // note, then takes p2. "local" gets its label from the link map alone, and "none" has no entry,
  // since its id matches no note.
  EXPECT_EQ(noteLabels(chats, state, {{"local", {"p3"}}}),
            (std::map<std::string, std::string>{{"personal", "about p2"}, {"family", "about f1"}, {"local", "about p3"}}));
  EXPECT_THAT(noteLabels(chats, std::nullopt, {}), IsEmpty());
  EXPECT_THAT(noteLabels(chats, note::notes_state::Loading{}, {}), IsEmpty());
  EXPECT_THAT(noteLabels(chats, ready({stored("p1", kPersonal, note::NoteState::LET_GO)}), {}), IsEmpty());
}

using NoteChatsThreads = NoteChatsTest;

TEST_F(NoteChatsThreads, TheBarKeepsTheFocusedNoteExceptInAnAgentConversationWithoutRepeats) {
  const NoteKey key{kPersonal, "n1"};
  conversations->list.set({chat("agent", false, {}, 0, "link"), chat("plain")});
  chatFlow->startNewChat(false, key, true);
  collectors.launch([&] {
    noteChats.barNoteToKeep().collect([&](const std::optional<NoteKey>& note) {
      seen.update([&](std::vector<std::optional<NoteKey>> values) {
        values.push_back(note);
        return values;
      });
    });
  });
  // Waits until that many values were seen. A time-out gives no value, so the test fails instead
  // of hanging.
  const auto reaches = [&](std::size_t count) {
    return platform::withTimeoutOrNull(60s, [&] {
             return seen.waitUntil([&](const auto& values) { return values.size() >= count; });
           }).has_value();
  };
  ASSERT_TRUE(reaches(1));
  // Every change waits for the value before it to be collected. Otherwise the agent's empty value
  // could be replaced by the key before the collector looked, and it would be missing from the
  // sequence.
  chatFlow->selectConversation("agent", std::nullopt, key, true);
  ASSERT_TRUE(reaches(2));
  chatFlow->selectConversation("plain", std::nullopt, key, true);
  ASSERT_TRUE(reaches(3));
  // The list changes but the kept note does not. If the key were sent again, it would count as the
  // fourth value and the final sequence would end in the key instead of nothing.
  conversations->list.set({chat("agent", false, {}, 0, "link"), chat("plain"), chat("new")});
  chatFlow->clearNoteFocus();
  ASSERT_TRUE(reaches(4));
  EXPECT_THAT(seen.value(), ElementsAre(key, std::nullopt, key, std::nullopt));
}

TEST_F(NoteChatsThreads, OfTwoAnswersAtOnceExactlyOneIsPlaced) {
  const NoteKey key{kPersonal, "n1"};
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> placed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        if (noteChats.answer(key, "q" + std::to_string(t), "text")) ++placed;
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(placed.load(), 1) << "round " << round;
    // Empties the slot for the next round; with an answer still waiting, both threads would be
    // refused and placed would be 0.
    ASSERT_TRUE(chatFlow->consumeAnswerRequest(chatFlow->requestedAnswer().value()));
  }
}

TEST_F(NoteChatsThreads, EachConfirmedMoveReachesOneCollectorInTheOrderSent) {
  constexpr int kMoves = 400;
  for (int collector = 0; collector < 3; ++collector) {
    collectors.launch([&, collector] {
      noteChats.confirmedMoves().collect([&](const NoteMove& move) {
        // The object id carries the move's number, which is what the order check below compares.
        const int index = std::stoi(move.key.objectId);
        received.update([&](std::vector<std::pair<int, int>> values) {
          values.emplace_back(collector, index);
          return values;
        });
      });
    });
  }
  // Sending starts without waiting for the collectors to be ready, so moves sent early have to be
  // kept for them.
  std::thread sender([&] {
    for (int i = 0; i < kMoves; ++i) noteChats.confirmMove({kPersonal, std::to_string(i)}, {"c" + std::to_string(i)});
  });
  sender.join();
  const auto all = platform::withTimeoutOrNull(60s, [&] {
    return received.waitUntil([&](const auto& values) { return values.size() >= kMoves; });
  });
  ASSERT_TRUE(all.has_value());
  // More than 400 entries would mean that a move reached several collectors; the set below then
  // names the one that did.
  EXPECT_EQ(all->size(), static_cast<std::size_t>(kMoves));
  std::set<int> moves;
  std::map<int, int> lastOfCollector;
  for (const auto& [collector, move] : *all) {
    EXPECT_TRUE(moves.insert(move).second) << "move " << move << " twice";
    const auto last = lastOfCollector.find(collector);
    if (last != lastOfCollector.end()) {
      // Order is checked per collector only, since the three append independently. Collector 0 may
      // see 0, 3 and collector 1 may see 1, 2, but none may go backwards.
      EXPECT_LT(last->second, move) << "collector " << collector;
    }
    lastOfCollector[collector] = move;
  }
  EXPECT_EQ(moves.size(), static_cast<std::size_t>(kMoves));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::note_chats_test
