/*
 * Exercises the class that keeps the composer's text, cursor and tool mentions as a draft for each
 * owner and slot. Settling ties the composer to its slot: the first time it brings back what is
 * stored, and later it stores what was typed. A transition changes the slot and handles the drafts
 * of both sides in one step. Some cases call settle directly on the test's thread, while others
 * start the follower or threads of their own and wait for the outcome. The last large case runs
 * the real repository over a store through a quit and a restart.
 */
#include "shared/sharedviewmodel/chat/composer_drafts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::composer_drafts_test {
namespace {

using chat::ChatDraft;
using chat::ChatDraftSlot;
using testing::FakeDraftRepo;
using testing::ownerA;
using testing::ownerB;

model::ToolCapability tool(const std::string& id, const std::string& name) {
  model::ToolCapability capability;
  capability.id = id;
  capability.name = name;
  return capability;
}

ChatDraftSlot conversationSlot(const std::string& id) { return ChatDraftSlot{ChatDraftSlot::Conversation{id}}; }
// The true flag sets this new chat apart from the default slot, so the two keep separate drafts
// under separate keys.
ChatDraftSlot familySlot() { return ChatDraftSlot{ChatDraftSlot::NewChat{true, std::nullopt, std::nullopt}}; }

// The fake repository, except that the put of one chosen text is held on entry, before it
// lands, until the test releases it: a write that is under way while other calls go on.
class HoldingDraftRepo final : public chat::IChatDraftRepo {
 public:
  explicit HoldingDraftRepo(std::shared_ptr<FakeDraftRepo> inner) : inner_(std::move(inner)) {}

  std::optional<chat::DraftOwner> openOwner() const override { return inner_->openOwner(); }
  platform::StateStream<std::optional<chat::DraftOwner>> owner() const override { return inner_->owner(); }
  void awaitAgreement() override { inner_->awaitAgreement(); }
  std::optional<ChatDraft> draft(const chat::DraftOwner& owner, const ChatDraftSlot& slot) const override {
    return inner_->draft(owner, slot);
  }
  void put(const chat::DraftOwner& owner, const ChatDraftSlot& slot, const std::optional<ChatDraft>& draft) override {
    {
      // The lock covers this block alone, so the inner put runs without it. While a put is held,
      // the wait gives the mutex up, which lets release() and puts of other texts go through.
      std::unique_lock lock(mutex_);
      // Holds one put per request: the chosen text is forgotten before the wait, so a second put
      // of the same text passes. A put without a draft, which is a removal, is not held.
      if (held_ && draft && draft->text == *held_) {
        held_.reset();
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_; });
      }
    }
    inner_->put(owner, slot, draft);
  }

  void holdPutOf(const std::string& text) {
    std::lock_guard lock(mutex_);
    held_ = text;
  }
  // Call after holdPutOf() and before release(), which sets the flag back. It has no time limit
  // and returns once the chosen put has arrived and is waiting.
  void waitUntilHolding() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_; });
  }
  // Forgets the chosen text too, so a put that has not arrived yet will pass. That makes it
  // harmless to call more than once, as the cleanup in the threaded case does.
  void release() {
    std::lock_guard lock(mutex_);
    held_.reset();
    holding_ = false;
    changed_.notify_all();
  }

 private:
  std::shared_ptr<FakeDraftRepo> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> held_;
  bool holding_ = false;
};

class ComposerDraftsTest : public ::testing::Test {
 protected:
  // Work in the scope uses the drafts, the state and the repository, so it is stopped and waited
  // for here, before the members are destroyed.
  ~ComposerDraftsTest() override {
    scope.cancel();
    scope.join();
  }

  void build(bool withRepo = true) {
    drafts = std::make_unique<ComposerDrafts>(withRepo ? repo : nullptr,
                                              [this](const std::string& id) { return offered.contains(id); }, scope,
                                              state);
  }

  // Settles the current composer directly, as the follower would.
  void settleNow() { drafts->settle(repo, ComposerDrafts::DraftContent::of(state.value())); }

  // Replaces the whole text and puts the cursor at its end, counted in bytes. Nothing is stored
  // until a follower or a direct settle sees the new state.
  void type(const std::string& text) {
    state.update([&](ChatUiState s) {
      s.inputText = text;
      s.inputCursor = static_cast<std::int32_t>(text.size());
      return s;
    });
  }

  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  std::shared_ptr<FakeDraftRepo> repo = std::make_shared<FakeDraftRepo>();
  // The tools whose mentions may come back from a stored draft. "secret" is left out, which is
  // what makes its mention invalid in the stored-draft case.
  std::set<std::string> offered{"web", "maps", "mail", "calendar", "notes", "photos", "files", "music"};
  std::unique_ptr<ComposerDrafts> drafts;
};

// Cases whose follower or waiter runs on the pool beside the test's own calls.
using ComposerDraftsThreads = ComposerDraftsTest;

TEST_F(ComposerDraftsTest, TypingInASettledSlotStoresTheComposerForTheOwner) {
  repo->open(ownerA());
  build();
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = ComposerDrafts::defaultSlot();
    return s;
  });
  // The first settle ties the empty composer to the slot. Without it the second one would be a
  // first visit that loads the slot, not an edit that stores it.
  settleNow();
  ASSERT_EQ(drafts->settled()->slot, ComposerDrafts::defaultSlot());

  // A mention's end is exclusive: "@Web" covers 0 to 4, and the full text "@Web hi" has its cursor
  // at 7.
  std::vector<model::DraftToolMention> mentions{{tool("web", "Web"), 0, 4}};
  state.update([&](ChatUiState s) {
    s.inputText = "@Web hi";
    s.inputCursor = 7;
    s.draftMentions = mentions;
    return s;
  });
  settleNow();
  ASSERT_FALSE(repo->puts().empty());
  auto last = repo->puts().back();
  EXPECT_EQ(last.owner, ownerA());
  EXPECT_EQ(last.slot, ComposerDrafts::defaultSlot());
  EXPECT_EQ(last.draft, (ChatDraft{"@Web hi", 7, mentions, 0}));
}

TEST_F(ComposerDraftsTest, StoredDraftComesBackWithValidMentionsOnlyAndItsCursorClamped) {
  // "@Web" shifted by one, an unoffered tool, then seven valid mentions: the first six stay.
  std::string text = "x@Web @Secret @Maps @Mail @Calendar @Notes @Photos @Files @Music";
  auto at = [&](const std::string& word) { return static_cast<std::int32_t>(text.find(word)); };
  auto mention = [&](const std::string& id, const std::string& name) {
    // The range includes the @ sign, hence the added 1. "@Maps" starts at 14 in this text and its
    // name has 4 letters, so the mention runs from 14 to 19.
    return model::DraftToolMention{tool(id, name), at("@" + name), at("@" + name) + static_cast<std::int32_t>(name.size()) + 1};
  };
  std::vector<model::DraftToolMention> stored{{tool("web", "Web"), 0, 4}, mention("secret", "Secret"),
                                              mention("maps", "Maps"),     mention("mail", "Mail"),
                                              mention("calendar", "Calendar"), mention("notes", "Notes"),
                                              mention("photos", "Photos"), mention("files", "Files"),
                                              mention("music", "Music")};
  repo->open(ownerA());
  // The text is 64 characters long, so the stored cursor of 99 has to come back as 64.
  repo->store(ownerA(), conversationSlot("c1"), ChatDraft{text, 99, stored, 5});
  build();
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = conversationSlot("c1");
    return s;
  });
  settleNow();

  auto shown = state.value();
  EXPECT_EQ(shown.inputText, text);
  EXPECT_EQ(shown.inputCursor, static_cast<std::int32_t>(text.size()));
  // Index 0 fails because 0 to 4 covers "x@We", and index 1 because its tool is not offered.
  // Indexes 2 to 7 are the six that stay, from maps to files; music at index 8 is valid but over
  // the limit.
  std::vector<model::DraftToolMention> expected(stored.begin() + 2, stored.begin() + 8);
  EXPECT_EQ(shown.draftMentions, expected);
  ASSERT_EQ(shown.selectedCapabilities.size(), 6U);
  EXPECT_EQ(shown.selectedCapabilities.front().id, "maps");
  EXPECT_EQ(drafts->settled()->slot, conversationSlot("c1"));
}

TEST_F(ComposerDraftsThreads, EditsBeforeTheOwnerOpensStartOneWaiterThatSettlesOnAgreement) {
  repo->ownerState.set(ownerA());  // loaded but not open yet
  repo->store(ownerA(), ComposerDrafts::defaultSlot(), ChatDraft{"kept", 2, {}, 0});
  build();
  drafts->follow();
  // The follower is running and no owner is open, so several of these edits may find that they
  // have to wait. The waiter count of 1 at the end shows that they share one wait.
  for (int i = 0; i < 5; ++i) type("edit " + std::to_string(i));
  settleNow();
  EXPECT_TRUE(drafts->awaitingAgreement());
  EXPECT_TRUE(repo->puts().empty());

  // The owner is opened before the agreement is given. In the other order the waiter could wake,
  // find no open owner and have nothing to settle for.
  repo->setOpenOwner(ownerA());
  repo->agreed.set(true);
  // The follower may settle the slot itself once the owner is open, before the waiter has
  // returned from its wait and let go of the flag: wait for both.
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (!drafts->settled()->slot || drafts->awaitingAgreement()) platform::delay(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(repo->waiters(), 1);
  EXPECT_EQ(drafts->settled()->owner, ownerA());
}

TEST_F(ComposerDraftsTest, SeedTransitionRemovesTheOldSlotsDraftWithoutSavingIntoIt) {
  repo->open(ownerA());
  build();
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = ComposerDrafts::defaultSlot();
    return s;
  });
  settleNow();
  type("typed here");
  settleNow();
  // Marks where the transition's own writes begin, since the earlier settle has already stored
  // "typed here" in the old slot.
  auto putsBefore = repo->puts().size();

  drafts->transition([](ComposerDrafts::Switch& change, const ChatUiState& s) {
    // The text in the last argument is the seed: it replaces the composer's text and goes with it
    // to the new slot. "carried" has 7 letters, which is where the cursor ends up.
    return change.moveTo(s, s, conversationSlot("c9"), std::string("carried"));
  });
  auto puts = repo->puts();
  ASSERT_GT(puts.size(), putsBefore);
  EXPECT_EQ(puts[putsBefore], (FakeDraftRepo::Put{ownerA(), ComposerDrafts::defaultSlot(), std::nullopt}));
  // A later put with text for the old slot would bring back the draft that was just removed, so
  // the whole rest of the list is checked and not just its first entry.
  for (auto i = putsBefore; i < puts.size(); ++i) {
    EXPECT_FALSE(puts[i].slot == ComposerDrafts::defaultSlot() && puts[i].draft.has_value());
  }
  auto shown = state.value();
  EXPECT_EQ(shown.rest().draftSlot, conversationSlot("c9"));
  EXPECT_EQ(shown.inputText, "carried");
  EXPECT_EQ(shown.inputCursor, 7);
  EXPECT_EQ(drafts->settled()->slot, conversationSlot("c9"));
  EXPECT_EQ(drafts->switches(), 0);
}

TEST_F(ComposerDraftsTest, MovingWithoutSeedStoresTheOldSlotAndShowsTheNewOne) {
  repo->open(ownerA());
  repo->store(ownerA(), familySlot(), ChatDraft{"family words", 3, {}, 0});
  build();
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = ComposerDrafts::defaultSlot();
    return s;
  });
  settleNow();
  type("private words");
  drafts->transition([](ComposerDrafts::Switch& change, const ChatUiState& s) {
    // The current state still holds the words that belong to the old slot, while the cleared copy
    // is what the new slot starts from. "private words" was typed after the last settle, so the
    // transition itself has to store it.
    ChatUiState base = s;
    base.inputText.clear();
    return change.moveTo(s, base, familySlot(), std::nullopt);
  });
  EXPECT_EQ(repo->draft(ownerA(), ComposerDrafts::defaultSlot())->text, "private words");
  EXPECT_EQ(state.value().inputText, "family words");
  EXPECT_EQ(state.value().inputCursor, 3);
  EXPECT_EQ(drafts->settled()->slot, familySlot());
}

TEST_F(ComposerDraftsTest, SigningOutDropsTheSettledSlotAndLeavesTheComposer) {
  repo->open(ownerA());
  build();
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = ComposerDrafts::defaultSlot();
    return s;
  });
  settleNow();
  type("still here");
  repo->open(std::nullopt);
  settleNow();
  EXPECT_FALSE(drafts->settled()->slot.has_value());
  // The slot is let go but the last owner is remembered, which is what a later owner is compared
  // with.
  EXPECT_EQ(drafts->settled()->owner, ownerA());
  EXPECT_EQ(state.value().inputText, "still here");
}

TEST_F(ComposerDraftsTest, ConversationSlotIsHeldBackAfterAnOwnerChangeAndANewChatIsRefilled) {
  repo->open(ownerA());
  repo->store(ownerB(), conversationSlot("c1"), ChatDraft{"b's draft", 0, {}, 0});
  repo->store(ownerB(), ComposerDrafts::defaultSlot(), ChatDraft{"b's new chat", 0, {}, 0});
  build();
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = conversationSlot("c1");
    s.inputText = "a's text";
    return s;
  });
  settleNow();
  // Both owners have a slot for the id c1. After the change the second owner's draft is neither
  // shown nor settled, and the settled owner stays the first one for as long as the composer is in
  // that conversation.
  repo->open(ownerB());
  settleNow();
  EXPECT_EQ(state.value().inputText, "a's text");
  EXPECT_EQ(drafts->settled()->owner, ownerA());

  state.update([](ChatUiState s) {
    s.editRest().draftSlot = ComposerDrafts::defaultSlot();
    return s;
  });
  // A new chat belongs to no conversation, so leaving c1 ends the hold: the second owner's draft
  // replaces the text left over from the first.
  settleNow();
  EXPECT_EQ(state.value().inputText, "b's new chat");
  EXPECT_EQ(drafts->settled()->owner, ownerB());
}

TEST_F(ComposerDraftsTest, AgentConversationLoadsAndStoresNothing) {
  repo->open(ownerA());
  // The fake's store() bypasses the list of recorded puts, so the empty list at the end speaks for
  // the writes of the drafts alone.
  repo->store(ownerA(), conversationSlot("agent"), ChatDraft{"stored", 0, {}, 0});
  build();
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = conversationSlot("agent");
    s.editRest().agentConversation = AgentConversation{"link", std::nullopt, "robot"};
    return s;
  });
  settleNow();
  type("read only");
  settleNow();
  EXPECT_EQ(state.value().inputText, "read only");
  EXPECT_TRUE(repo->puts().empty());
}

TEST_F(ComposerDraftsTest, WithoutRepositoryNothingIsStoredAndTheSlotStays) {
  build(false);
  drafts->follow();
  // Without a repository, following does not hand out the default slot as it does with one. A
  // transition still applies its change of state, so the slot can be moved.
  EXPECT_FALSE(state.value().rest().draftSlot.has_value());
  drafts->transition([](ComposerDrafts::Switch& change, const ChatUiState& s) {
    return change.moveTo(s, s, conversationSlot("c2"), std::nullopt);
  });
  EXPECT_EQ(state.value().rest().draftSlot, conversationSlot("c2"));
}

TEST_F(ComposerDraftsThreads, FollowerGivesTheDefaultSlotAndStoresTyping) {
  repo->open(ownerA());
  build();
  drafts->follow();
  // Read without waiting: the default slot must be set by the time follow() returns. Settling
  // happens later in the scope, which is why it is polled for below.
  EXPECT_EQ(state.value().rest().draftSlot, ComposerDrafts::defaultSlot());
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (!drafts->settled()->slot) platform::delay(std::chrono::milliseconds(1));
  });
  type("hello");
  platform::withTimeout(std::chrono::seconds(10), [&] {
    for (;;) {
      auto stored = repo->draft(ownerA(), ComposerDrafts::defaultSlot());
      // Compares the text and not just the presence of a draft, because the follower may have
      // stored an earlier state of the composer first.
      if (stored && stored->text == "hello") return;
      platform::delay(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(repo->draft(ownerA(), ComposerDrafts::defaultSlot())->text, "hello");
}

TEST_F(ComposerDraftsThreads, AStoreUnderWayWhenTheNewChatBecomesAConversationLeavesTheNextNewChatEmpty) {
  auto holding = std::make_shared<HoldingDraftRepo>(repo);
  repo->open(ownerA());
  drafts = std::make_unique<ComposerDrafts>(holding, nullptr, scope, state);
  state.update([](ChatUiState s) {
    s.editRest().draftSlot = ComposerDrafts::defaultSlot();
    return s;
  });
  drafts->settle(holding, ComposerDrafts::DraftContent::of(state.value()));
  type("first");
  // The follower settles "first" and is writing it when Return is pressed.
  auto typed = ComposerDrafts::DraftContent::of(state.value());
  holding->holdPutOf("first");
  std::thread follower([&] { drafts->settle(holding, typed); });
  std::thread conversation;
  // Covers an early exit, such as a timeout that throws: destroying a thread that is still
  // joinable ends the process. The held put is released first, because the follower cannot finish
  // without it. Being declared after both threads, this guard is destroyed before them.
  struct Joined {
    HoldingDraftRepo& holding;
    std::thread& follower;
    std::thread& conversation;
    ~Joined() {
      holding.release();
      if (follower.joinable()) follower.join();
      if (conversation.joinable()) conversation.join();
    }
  } joined{*holding, follower, conversation};
  holding->waitUntilHolding();

  // The send empties the composer, then the new chat becomes its own conversation.
  state.update([](ChatUiState s) {
    s.inputText.clear();
    s.inputCursor = 0;
    return s;
  });
  conversation = std::thread([&] {
    drafts->transition([](ComposerDrafts::Switch& change, const ChatUiState& current) {
      auto next = current;
      // Reports the move from the new chat to the conversation without moveTo(), so the drafts
      // learn which slot was left while the next state is built by hand.
      change.record(std::nullopt, current.rest().draftSlot, conversationSlot("c1"));
      next.editRest().draftSlot = conversationSlot("c1");
      return next;
    });
  });
  auto cleared = FakeDraftRepo::Put{ownerA(), ComposerDrafts::defaultSlot(), std::nullopt};
  // The conversation's writes either went through beside the held write or wait for it.
  platform::withTimeout(std::chrono::seconds(10), [&] {
    // Releasing before either condition holds could let the follower finish before the transition
    // has begun to write, and the two would not overlap at all. What must not happen is that
    // "first" lands after the removal and stays in the default slot.
    for (;;) {
      auto puts = repo->puts();
      if (drafts->waitingWrites() > 0 || std::find(puts.begin(), puts.end(), cleared) != puts.end()) return;
      platform::delay(std::chrono::milliseconds(1));
    }
  });
  holding->release();
  follower.join();
  conversation.join();

  auto kept = repo->draft(ownerA(), ComposerDrafts::defaultSlot());
  // The text after the check is evaluated only when the check fails, so the draft is not read when
  // there is none.
  EXPECT_FALSE(kept.has_value()) << "the new chat's draft: " << kept->text;
  EXPECT_EQ(state.value().rest().draftSlot, conversationSlot("c1"));
  EXPECT_EQ(drafts->settled()->slot, conversationSlot("c1"));
  // Ctrl+N: the next new chat shows what is stored for it.
  drafts->transition([](ComposerDrafts::Switch& change, const ChatUiState& current) {
    auto base = current;
    base.inputText.clear();
    return change.moveTo(current, base, ComposerDrafts::defaultSlot(), std::nullopt);
  });
  EXPECT_EQ(state.value().inputText, "");
}

// The quit ends the scope while the follower is still storing an earlier state: the keys it
// has not followed yet are stored as the scope ends.
TEST_F(ComposerDraftsThreads, KeysTheFollowerHasNotFollowedWhenTheScopeEndsAreStored) {
  auto holding = std::make_shared<HoldingDraftRepo>(repo);
  repo->open(ownerA());
  drafts = std::make_unique<ComposerDrafts>(holding, nullptr, scope, state);
  drafts->follow();
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (!drafts->settled()->slot) platform::delay(std::chrono::milliseconds(1));
  });
  holding->holdPutOf("Ben round 3");
  type("Ben round 3");
  holding->waitUntilHolding();
  // The follower is stuck inside the put of the earlier text, so it cannot have followed this
  // state yet.
  type("Ben round 3 typed before quit");
  // Cancelled before the put is released, so the follower comes back to a scope that is already
  // ending. The longer text then depends on the store made as the scope ends, and the join waits
  // for that.
  scope.cancel();
  holding->release();
  scope.join();
  auto kept = repo->draft(ownerA(), ComposerDrafts::defaultSlot());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->text, "Ben round 3 typed before quit");
}

// The drafts as the quit leaves them, with the real repository over a store: the composer's
// follower and the repository run in scopes of one graph, which the quit cancels and joins
// right after the last key. A new repository over what was written shows the draft again.
TEST(ComposerDraftsQuitThreads, WhatWasTypedRightBeforeTheQuitIsThereAfterARestart) {
  class Store final : public chat::IChatDraftStore {
   public:
    std::optional<chat::CachedDrafts> readDrafts(const chat::DraftOwner&) override {
      std::lock_guard lock(mutex);
      return stored;
    }
    // Replaces the earlier drafts as a whole, so the last write decides what a restart finds. The
    // mutex is needed because the repository may write from its scope while the test polls the
    // counter.
    void writeDrafts(const chat::DraftOwner& owner, const chat::ChatDraftMap& drafts) override {
      std::lock_guard lock(mutex);
      stored = chat::CachedDrafts{owner.accountId, owner.personalSpaceId, drafts};
      ++writes;
    }
    std::mutex mutex;
    std::optional<chat::CachedDrafts> stored;
    int writes = 0;
  };
  struct Row {
    const char* name;
    ChatDraftSlot slot;
    std::string kept;             // stored before the start
    std::string writtenFirst;     // typed, then written by the write delay
    std::string typedBeforeQuit;  // typed key by key right before the quit
  };
  const std::vector<Row> rows{
      {"a new chat", ComposerDrafts::defaultSlot(), "", "", "Draft typed right before quitting"},
      {"a batch written, more keys after it", conversationSlot("c1"), "", "Ben round 3 typed", " before quit"},
      {"a kept draft typed on", conversationSlot("c2"), "Kept draft", "", " more words"},
  };
  const auto owner = ownerA();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Time stands still unless the test advances it. In the rows with nothing written first, the
    // write delay therefore never runs out, and the text can reach the store only through the
    // quit.
    auto clock = std::make_shared<platform::VirtualClock>();
    auto store = std::make_shared<Store>();
    if (!row.kept.empty()) {
      chat::ChatDraftMap kept;
      kept.put(row.slot.key(), ChatDraft{row.kept, 0, {}, 1});
      store->stored = chat::CachedDrafts{owner.accountId, owner.personalSpaceId, kept};
    }
    platform::MutableStateStream<account::AccountAccessStatePtr> access{
        std::make_shared<const model::AccountAccessState>(owner)};
    platform::Channel<chat::ListedConversations> listings{platform::kUnlimited};
    // The repository and the drafts each get a child scope of this job, so one cancel ends both,
    // and the join covers the final store of the drafts as well as the repository's write.
    auto graph = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    auto repo = std::make_shared<chat::ChatDraftRepo>(store, access.asStateStream(), listings.receiveAsFlow(),
                                                      platform::Scope::child(graph.job()),
                                                      [] { return std::int64_t{1000}; });
    // The repository has to have opened the owner before the composer is followed; otherwise the
    // first settle would find no open owner to load the kept draft for.
    repo->owner().waitUntil([&](const auto& o) { return o == owner; });
    ChatUiState opened;
    opened.editRest().draftSlot = row.slot;
    platform::MutableStateStream<ChatUiState> composer{opened};
    ComposerDrafts drafts(repo, nullptr, platform::Scope::child(graph.job()), composer);
    drafts.follow();
    platform::withTimeout(std::chrono::seconds(10), [&] {
      while (!drafts.settled()->slot) platform::delay(std::chrono::milliseconds(1));
    });
    ASSERT_EQ(composer.value().inputText, row.kept);
    // Appends to what is shown, so a kept draft is typed on. Each key is an update of its own, and
    // the follower may be behind by any number of them when the quit comes.
    const auto typeKeys = [&](const std::string& keys) {
      for (char key : keys) {
        composer.update([&](ChatUiState s) {
          s.inputText += key;
          s.inputCursor = static_cast<std::int32_t>(s.inputText.size());
          return s;
        });
      }
    };
    if (!row.writtenFirst.empty()) {
      typeKeys(row.writtenFirst);
      platform::withTimeout(std::chrono::seconds(10), [&] {
        // Compares with the typed part alone, so a row that writes first must have no kept text.
        // The middle row is the one that does this.
        while (repo->draft(owner, row.slot).value_or(ChatDraft{}).text != row.writtenFirst) {
          platform::delay(std::chrono::milliseconds(1));
        }
      });
      // The timer has to be pending before time moves. If the clock were advanced first, a delay
      // that starts later would not run out and the write would not come.
      ASSERT_TRUE(clock->awaitPendingTimers(1));
      clock->advanceBy(chat::ChatDraftRepo::WRITE_DELAY);
      platform::withTimeout(std::chrono::seconds(10), [&] {
        for (;;) {
          {
            std::lock_guard lock(store->mutex);
            if (store->writes > 0) return;
          }
          platform::delay(std::chrono::milliseconds(1));
        }
      });
    }
    typeKeys(row.typedBeforeQuit);
    // Follows the last key with no wait, since a wait would give the follower time to catch up and
    // hide the case under test.
    graph.cancel();
    graph.job()->joinNonCancellable();

    const std::string expected = row.kept + row.writtenFirst + row.typedBeforeQuit;
    std::optional<chat::CachedDrafts> written;
    {
      std::lock_guard lock(store->mutex);
      written = store->stored;
    }
    // Records the failure and goes on, so that one failing row does not keep the later ones from
    // running.
    if (!written) {
      ADD_FAILURE() << "nothing written";
      continue;
    }
    auto restart = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    // The restart reads a copy in a store of its own, so it sees what was written and nothing that
    // the first repository held in memory.
    auto reread = std::make_shared<Store>();
    reread->stored = written;
    chat::ChatDraftRepo restarted(reread, access.asStateStream(), listings.receiveAsFlow(), restart);
    restarted.owner().waitUntil([&](const auto& o) { return o == owner; });
    const auto shown = restarted.draft(owner, row.slot);
    // Ended before the result is looked at, so that leaving the row early does not leave the
    // second repository running.
    restart.cancel();
    restart.job()->joinNonCancellable();
    if (!shown) {
      ADD_FAILURE() << "no draft after the restart";
      continue;
    }
    EXPECT_EQ(shown->text, expected);
    // The cursor must follow the text: the kept draft was stored with its cursor at 0, and after "
    // more words" the 21 characters of "Kept draft more words" put it at 21.
    EXPECT_EQ(shown->cursor, static_cast<std::int32_t>(expected.size()));
  }
}

TEST(ComposerDraftsValues, HeldBackAndTextForm) {
  auto conversation = std::optional<ChatDraftSlot>(conversationSlot("c"));
  auto newChat = std::optional<ChatDraftSlot>(ComposerDrafts::defaultSlot());
  // The flag makes a predicate over slots. It holds back just one combination here, the flag set
  // and a conversation slot; a new chat or no slot passes even with the flag set.
  EXPECT_FALSE(ComposerDrafts::heldBack(false)(conversation));
  EXPECT_FALSE(ComposerDrafts::heldBack(true)(newChat));
  EXPECT_FALSE(ComposerDrafts::heldBack(true)(std::nullopt));
  EXPECT_TRUE(ComposerDrafts::heldBack(true)(conversation));

  ComposerDrafts::DraftContent content{std::nullopt, "hi", 2, {}, true};
  // A missing slot prints as null and an empty mention list as [], so the text form is defined for
  // content that has no slot yet.
  EXPECT_EQ(content.toText(), "DraftContent(slot=null, text=hi, cursor=2, mentions=[], readOnly=true)");
  EXPECT_EQ(ComposerDrafts::Settled{}.toText().rfind("Settled(slot=null, owner=", 0), 0U);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::composer_drafts_test
