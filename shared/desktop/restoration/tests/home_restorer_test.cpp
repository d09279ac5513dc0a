// The home restoration on the virtual clock: the verdict of a launch, the wait for it (at most
// 30 s), the checks of the conversation and the notes, the replay only over an untouched home,
// the landing place handed back once, the tracking that keeps the point, and a single start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/desktop/restoration/tests/restoration_fixture.hpp"

namespace vorla::desktop::home_restorer_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::ChatFlowState;
using flowcoordinator::ChatFlowStep;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::NoteKey;
using flowcoordinator::NotesFlowState;
using flowcoordinator::NotesFlowStep;
using flowcoordinator::RootStep;
using model::AccountAccessUnavailableReason;
using Verdict = MacRestoreVerdict;
namespace access = model::account_access;
using namespace testing;

TEST(MacHomeRestorer, TheVerdictOfALaunchFollowsTheFirstRuleThatApplies) {
  const model::AccountAccessState ready{access::SpaceReady{kAccount, "d", "s"}};
  const model::AccountAccessState otherReady{access::SpaceReady{"acc-2", "d", "s"}};
  const model::AccountAccessState notEvaluated{access::Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED}};
  const model::AccountAccessState missingKeys{
      access::Unavailable{AccountAccessUnavailableReason::MISSING_KEY_MATERIAL}};
  const model::AccountAccessState revoked{access::Revoked{}};
  const account::AuthState initializing{account::auth_state::Initializing{}};
  const account::AuthState signedOut{account::auth_state::Unauthenticated{}};
  struct Row {
    const char* rule;
    MacHomeLaunch launch;
    std::optional<std::string> pointAccount;
    Verdict expected;
  };
  const std::vector<Row> rows{
      {"1 the root loads", {RootStep::LOADING, signedOut, LoginFlowStep::IDLE, revoked}, kAccount, Verdict::WAIT},
      {"2 the sign-in state initialises", {RootStep::ONBOARDING_FLOW, initializing, LoginFlowStep::IDLE, ready},
       kAccount, Verdict::WAIT},
      {"3 not a home step (onboarding)", {RootStep::ONBOARDING_FLOW, signedIn(), LoginFlowStep::IDLE, ready},
       kAccount, Verdict::GIVE_UP},
      {"4 not signed in", {RootStep::MAIN, signedOut, LoginFlowStep::IDLE, ready}, kAccount, Verdict::GIVE_UP},
      {"5 the account setup failed", {RootStep::SETTINGS_FLOW, signedIn(), LoginFlowStep::ACCOUNT_SETUP_ERROR, ready},
       kAccount, Verdict::GIVE_UP},
      {"6 another account signed in", {RootStep::MAIN, signedIn("acc-2"), LoginFlowStep::IDLE, otherReady},
       kAccount, Verdict::GIVE_UP},
      {"6 the point names no account", {RootStep::MAIN, signedIn(), LoginFlowStep::IDLE, ready}, std::nullopt,
       Verdict::GIVE_UP},
      {"7 no access state", {RootStep::MAIN, signedIn(), LoginFlowStep::IDLE, std::nullopt}, kAccount,
       Verdict::GIVE_UP},
      {"8 the access is not evaluated yet", {RootStep::CONNECTORS_FLOW, signedIn(), LoginFlowStep::IDLE, notEvaluated},
       kAccount, Verdict::WAIT},
      {"9 the account's space is ready", {RootStep::AGENTS_FLOW, signedIn(), LoginFlowStep::PIN_ENTRY, ready},
       kAccount, Verdict::RESTORE},
      {"10 another reason", {RootStep::MAIN, signedIn(), LoginFlowStep::IDLE, missingKeys}, kAccount,
       Verdict::GIVE_UP},
      {"10 revoked", {RootStep::MAIN, signedIn(), LoginFlowStep::IDLE, revoked}, kAccount, Verdict::GIVE_UP},
      {"10 another account's space", {RootStep::MAIN, signedIn(), LoginFlowStep::IDLE, otherReady}, kAccount,
       Verdict::GIVE_UP},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MacHomeRestorer::verdict(row.launch, row.pointAccount), row.expected) << row.rule;
  }
}

TEST(MacHomeRestorer, TheListingDecidesOnlyWhenLoadedForTheAccount) {
  const chat::ListedConversations loaded{access::SpaceReady{kAccount, "d", "s"}, {"c1"}, true};
  chat::ListedConversations loading = loaded;
  loading.loaded = false;
  const chat::ListedConversations other{access::SpaceReady{"acc-2", "d", "s"}, {"c1"}, true};
  EXPECT_EQ(MacHomeRestorer::listedDecision(loaded, kAccount, "c1"), true);
  EXPECT_EQ(MacHomeRestorer::listedDecision(loaded, kAccount, "c2"), false);
  EXPECT_EQ(MacHomeRestorer::listedDecision(loading, kAccount, "c1"), std::nullopt);
  EXPECT_EQ(MacHomeRestorer::listedDecision(other, kAccount, "c1"), std::nullopt);
  EXPECT_EQ(MacHomeRestorer::listedDecision(std::nullopt, kAccount, "c1"), std::nullopt);
}

// A restoration over the fixture, started with `text` stored (or nothing).
struct Launch : RestorerFixture {
  MacHomeRestoration restoration;
  int resolves = 0;

  void startWith(const std::optional<std::string>& text) {
    if (text) storeText(*text);
    restoration.start([this] {
      ++resolves;
      return collaborators();
    });
  }
  MacHomeRestorer& restorer() { return *restoration.restorer(); }
  // The restore task has ended (ten seconds at most).
  bool restoreEnds() { return restorer().restoreJob() && completes(restorer().restoreJob()); }
  void listConversations(std::set<std::string> ids) {
    listed.set(chat::ListedConversations{access::SpaceReady{kAccount, "dev", "space"}, std::move(ids), true});
  }
  void holdNotes(std::vector<sharedviewmodel::NoteRow> rows) {
    sharedviewmodel::NotesUiState state;
    state.isLoading = false;
    state.notes = std::move(rows);
    notes.set(state);
  }
  // Waits until the stored text is `text` (absent: the key removed).
  bool storedBecomes(const std::optional<std::string>& text) {
    return awaitFixture([&] { return settings->getString(kKey) == text; });
  }
  bool homeIsBlank() {
    return MacHomeRestorer::isBlankHome(notesFlow->currentState(), chatFlow->currentState(),
                                        chatFlow->isShown().value(), chat.value());
  }
};

constexpr const char* kReadingPoint =
    R"({"chatShown":true,"conversationId":"c1","accountId":"acc-1","readingMessageId":"m2","readingOffset":40.0})";

TEST(MacHomeRestorationThreads, WaitsWhileTheRootLoadsAndGivesUpAfterThirtySeconds) {
  Launch f;
  f.auth.set(signedIn());
  f.access.set(ready());
  f.listConversations({"c1"});
  f.startWith(kReadingPoint);
  ASSERT_TRUE(f.clock->awaitPendingTimers(1));
  f.clock->advanceBy(29999ms);
  EXPECT_TRUE(f.restorer().isRestoring());
  EXPECT_FALSE(f.restorer().restoreJob()->isCompleted());
  // The blank home of this launch leaves the stored point alone meanwhile.
  EXPECT_EQ(f.stored(), kReadingPoint);
  f.clock->advanceBy(1ms);
  ASSERT_TRUE(f.restoreEnds());
  EXPECT_FALSE(f.restorer().isRestoring());
  // The root reaching the main content later replays nothing; the stored point is the
  // present, blank home: none.
  f.root.set(flowcoordinator::RootState{RootStep::MAIN});
  EXPECT_TRUE(f.storedBecomes(std::nullopt));
  EXPECT_TRUE(f.homeIsBlank());
  EXPECT_EQ(f.restorer().reading().landing(), std::nullopt);
}

TEST(MacHomeRestorationThreads, ALaunchIntoOnboardingGivesUpAtOnce) {
  Launch f;
  f.auth.set(account::auth_state::Unauthenticated{});
  f.root.set(flowcoordinator::RootState{RootStep::ONBOARDING_FLOW});
  f.startWith(kReadingPoint);
  ASSERT_TRUE(f.restoreEnds());
  EXPECT_TRUE(f.homeIsBlank());
  EXPECT_TRUE(f.storedBecomes(std::nullopt));
}

TEST(MacHomeRestorationThreads, ReopensTheConversationAtItsMessageAndHandsTheOffsetBackOnce) {
  Launch f;
  f.listConversations({"c1", "c2"});
  f.startWith(kReadingPoint);
  // Still loading: waits.
  ASSERT_TRUE(f.clock->awaitPendingTimers(1));
  f.readyLaunch();
  ASSERT_TRUE(f.restoreEnds());
  const ChatFlowState chat = f.chatFlow->currentState();
  EXPECT_EQ(chat.currentStep, ChatFlowStep::CHATTING);
  EXPECT_EQ(chat.conversationId, "c1");
  EXPECT_EQ(chat.targetMessageId, "m2");
  EXPECT_TRUE(f.chatFlow->isShown().value());
  EXPECT_EQ(f.notesFlow->currentState(), NotesFlowState{});
  // The point of the restored home is the one restored.
  EXPECT_TRUE(f.storedBecomes(kReadingPoint));
  // The chat screen opens the conversation and lands on the message once.
  f.chat.set(chatOf("c1", {"m1", "m2"}));
  EXPECT_EQ(f.restoration.landingOffsetMessageId("m2"), 40.0);
  EXPECT_EQ(f.restoration.landingOffsetMessageId("m2"), 0.0);
}

TEST(MacHomeRestorationThreads, ADeletedConversationOpensNoChatButTheHeldNoteStillOpens) {
  Launch f;
  f.readyLaunch();
  f.listConversations({"c-other"});
  f.holdNotes({noteRow("s1", "n1")});
  f.startWith(R"({"noteSpaceId":"s1","noteObjectId":"n1","chatShown":true,"conversationId":"c-gone",)"
              R"("chatNoteSpaceId":"s1","chatNoteObjectId":"n9","accountId":"acc-1"})");
  ASSERT_TRUE(f.restoreEnds());
  EXPECT_EQ(f.notesFlow->currentState(), (NotesFlowState{NotesFlowStep::FOCUS, NoteKey{"s1", "n1"}}));
  EXPECT_EQ(f.chatFlow->currentState(), ChatFlowState{});
  EXPECT_FALSE(f.chatFlow->isShown().value());
  EXPECT_EQ(f.restorer().reading().landing(), std::nullopt);
}

TEST(MacHomeRestorationThreads, AShownNewChatStartsAgainWithItsHeldNoteOnly) {
  Launch f;
  f.readyLaunch();
  f.holdNotes({noteRow("s1", "n1")});
  f.startWith(R"({"chatShown":true,"familyDraft":true,"chatNoteSpaceId":"s1","chatNoteObjectId":"n1",)"
              R"("accountId":"acc-1"})");
  ASSERT_TRUE(f.restoreEnds());
  const ChatFlowState chat = f.chatFlow->currentState();
  EXPECT_EQ(chat.currentStep, ChatFlowStep::NEW_CHAT);
  EXPECT_EQ(chat.newChatRevision, 1);
  EXPECT_TRUE(chat.isSharedDraft);
  EXPECT_EQ(f.chatFlow->noteFocus().value(), (NoteKey{"s1", "n1"}));
  EXPECT_TRUE(f.chatFlow->isShown().value());
  EXPECT_TRUE(f.scopeRestores.empty());
}

TEST(MacHomeRestorationThreads, AHiddenFamilyDraftRestoresTheFamilyScopeUnlessItsNoteOpens) {
  struct Row {
    const char* what;
    std::vector<sharedviewmodel::NoteRow> held;
    std::vector<bool> scopeRestores;
    NotesFlowState notes;
  };
  const std::vector<Row> rows{
      {"no held note", {noteRow("s1", "other")}, {true}, NotesFlowState{}},
      {"the note held (in the archive)", {}, {}, NotesFlowState{NotesFlowStep::FOCUS, NoteKey{"s1", "n1"}}},
  };
  for (const Row& row : rows) {
    Launch f;
    f.readyLaunch();
    sharedviewmodel::NotesUiState state;
    state.isLoading = false;
    state.notes = row.held;
    if (row.held.empty()) state.archived = {noteRow("s1", "n1")};
    f.notes.set(state);
    f.startWith(R"({"noteSpaceId":"s1","noteObjectId":"n1","familyDraft":true,"accountId":"acc-1"})");
    ASSERT_TRUE(f.restoreEnds()) << row.what;
    EXPECT_EQ(f.scopeRestores, row.scopeRestores) << row.what;
    EXPECT_EQ(f.notesFlow->currentState(), row.notes) << row.what;
    EXPECT_EQ(f.chatFlow->currentState(), ChatFlowState{}) << row.what;
  }
}

TEST(MacHomeRestorationThreads, UnfinishedListsCountAsNothingAfterFifteenSeconds) {
  Launch f;
  f.readyLaunch();
  // The listing stays unloaded and the notes keep loading.
  f.listed.set(chat::ListedConversations{access::SpaceReady{kAccount, "dev", "space"}, {"c1"}, false});
  f.startWith(R"({"noteSpaceId":"s1","noteObjectId":"n1","chatShown":true,"conversationId":"c1","accountId":"acc-1"})");
  // The conversation lookup, then the notes lookup, each gives up after 15 s. The lookup's
  // time limit is set before it reads the listing, once the verdict's limit is gone.
  ASSERT_TRUE(f.awaitFixture([&] { return f.listingCollections == 1; }));
  for (int lookup = 0; lookup < 2; ++lookup) {
    ASSERT_TRUE(f.clock->awaitPendingTimers(1));
    f.clock->advanceBy(14999ms);
    EXPECT_FALSE(f.restorer().restoreJob()->isCompleted());
    // The limit fires (and is gone) as the clock reaches it.
    f.clock->advanceBy(1ms);
  }
  ASSERT_TRUE(f.restoreEnds());
  // A shown chat for a conversation not found: no chat; no note held: none opened.
  EXPECT_TRUE(f.homeIsBlank());
}

TEST(MacHomeRestorationThreads, AHomeTouchedDuringTheWaitIsWrittenAndNothingIsReplayed) {
  Launch f;
  f.listConversations({"c1"});
  f.holdNotes({noteRow("s1", "n1")});
  f.startWith(kReadingPoint);
  ASSERT_TRUE(f.clock->awaitPendingTimers(1));
  // The user opens a note while the launch still loads: written at once.
  f.notesFlow->openNote(NoteKey{"s1", "n1"});
  EXPECT_TRUE(f.storedBecomes(R"({"noteSpaceId":"s1","noteObjectId":"n1"})"));
  f.readyLaunch();
  ASSERT_TRUE(f.restoreEnds());
  EXPECT_EQ(f.chatFlow->currentState(), ChatFlowState{});
  EXPECT_FALSE(f.chatFlow->isShown().value());
  EXPECT_EQ(f.restorer().reading().landing(), std::nullopt);
  // The point at the restore's end: the present home, for the ready account.
  EXPECT_TRUE(f.storedBecomes(R"({"noteSpaceId":"s1","noteObjectId":"n1","accountId":"acc-1"})"));
}

TEST(MacHomeRestorationThreads, APointWithoutAccountIsNotRestoredButTrackingReplacesIt) {
  Launch f;
  f.readyLaunch();
  f.listConversations({"c1"});
  f.startWith(R"({"chatShown":true,"conversationId":"c1"})");
  ASSERT_TRUE(f.restoreEnds());
  EXPECT_TRUE(f.homeIsBlank());
  EXPECT_TRUE(f.storedBecomes(std::nullopt));
  f.chatFlow->show();
  EXPECT_TRUE(f.storedBecomes(R"({"chatShown":true,"accountId":"acc-1"})"));
}

TEST(MacHomeRestorationThreads, ABurstOfReadingReportsWritesTheLatestPlaceNotAFileEach) {
  Launch f;
  f.access.set(ready());
  std::vector<std::string> ids;
  for (int i = 0; i < 50; ++i) ids.push_back("m" + std::to_string(i));
  f.chatFlow->selectConversation("c1", std::nullopt, std::nullopt, true);
  f.chat.set(chatOf("c1", ids));
  // The first write (the shown conversation) is held in the settings file's rename.
  std::mutex gate;
  std::condition_variable opened;
  bool entered = false;
  bool released = false;
  f.settings->setBeforeRenameHook([&] {
    std::unique_lock lock(gate);
    if (entered) return;
    entered = true;
    opened.notify_all();
    opened.wait(lock, [&] { return released; });
  });
  f.startWith(std::nullopt);
  {
    std::unique_lock lock(gate);
    ASSERT_TRUE(opened.wait_for(lock, 10s, [&] { return entered; }));
  }
  for (int i = 0; i < 50; ++i) f.restoration.readingPlaceVisibleIds({ids[i]}, false, 10.0 + i);
  {
    std::lock_guard lock(gate);
    released = true;
  }
  opened.notify_all();
  // The file holds the latest place once its write has been heard: the shown conversation's
  // write and that one, no more.
  const std::string latest =
      R"({"chatShown":true,"conversationId":"c1","accountId":"acc-1","readingMessageId":"m49","readingOffset":59.0})";
  EXPECT_TRUE(f.awaitFixture([&] { return f.writes >= 2 && f.settings->getString(kKey) == latest; }));
  f.settings->setBeforeRenameHook(nullptr);
  std::lock_guard lock(f.mutex);
  EXPECT_EQ(f.writes, 2);
}

// What the window's keyboard waits on: pending while a stored point is restored, then whether
// the chat came back; the process's restoration tells the restorer's phase.
TEST(MacHomeRestorationThreads, ThePhaseTellsWhetherTheRestoreShowedTheChat) {
  struct Row {
    const char* what;
    std::optional<std::string> stored;
    bool onboarding;
    MacRestorePhase ends;
  };
  const Row rows[] = {
      {"nothing stored", std::nullopt, false, MacRestorePhase::SETTLED},
      {"the conversation listed", kReadingPoint, false, MacRestorePhase::CHAT_SHOWN},
      {"the conversation gone from the list",
       R"({"chatShown":true,"conversationId":"c-gone","accountId":"acc-1"})", false, MacRestorePhase::SETTLED},
      {"a shown new chat", R"({"chatShown":true,"accountId":"acc-1"})", false, MacRestorePhase::CHAT_SHOWN},
      {"a launch into onboarding", kReadingPoint, true, MacRestorePhase::SETTLED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Launch f;
    EXPECT_EQ(f.restoration.phase().value(), MacRestorePhase::SETTLED);
    f.listConversations({"c1"});
    if (row.onboarding) {
      f.auth.set(account::auth_state::Unauthenticated{});
      f.root.set(flowcoordinator::RootState{RootStep::ONBOARDING_FLOW});
    }
    f.startWith(row.stored);
    if (row.stored) {
      if (!row.onboarding) {
        ASSERT_TRUE(f.clock->awaitPendingTimers(1));
        EXPECT_EQ(f.restoration.phase().value(), MacRestorePhase::PENDING);
        f.readyLaunch();
      }
      ASSERT_TRUE(f.restoreEnds());
    }
    EXPECT_EQ(f.restoration.phase().value(), row.ends);
    EXPECT_EQ(f.restorer().phase().value(), row.ends);
  }
}

TEST(MacHomeRestorationThreads, OnlyTheFirstStartReadsAndLaunchesAndFreezeCountsOnlyOnceStarted) {
  Launch f;
  f.restoration.freeze();
  f.storeText(R"({"chatShown":true})");
  f.startWith(std::nullopt);
  MacHomeRestorer* first = &f.restorer();
  const auto job = first->restoreJob();
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(f.restoreEnds());
  // Freezing before the start left the store writable: the restore's end removed the point.
  EXPECT_TRUE(f.storedBecomes(std::nullopt));
  f.startWith(R"({"familyDraft":true,"accountId":"acc-1"})");
  EXPECT_EQ(f.resolves, 1);
  EXPECT_EQ(&f.restorer(), first);
  EXPECT_EQ(f.restorer().restoreJob(), job);
  EXPECT_FALSE(f.restorer().isRestoring());
  f.restoration.freeze();
  EXPECT_TRUE(f.restorer().store().isFrozen());
}

}  // namespace
}  // namespace vorla::desktop::home_restorer_test
