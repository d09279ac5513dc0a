/*
 * Checks how the audience of a chat, private or family, is chosen, and how a conversation or a
 * note is moved to the family. The fixture wires a real ChatAudience and ComposerDrafts to fake
 * repositories and one shared ChatUiState stream. A test puts that state in place, calls the
 * audience, and then reads the state, the toasts and what the fakes recorded. Answers and moves
 * arrive from pool tasks, so assertions on their results come after `waitUntil` or `drain`.
 * `build` has to run before `audience` or `drafts` is used, as both pointers start empty.
 */
#include "shared/sharedviewmodel/chat/chat_audience.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "shared/runner/failures.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::chat_audience_test {
namespace {

using chat::ChatDraftSlot;
using testing::FakeChatRepo;
using testing::FakeConversationRepo;
using testing::FakeDraftRepo;
using testing::FakeNoteChats;

// The slot a new chat is expected to hold once the family is chosen; the tests compare it whole
// with the state's `draftSlot`.
ChatDraftSlot familySlot() { return ChatDraftSlot{ChatDraftSlot::NewChat{true, std::nullopt, std::nullopt}}; }

// The audience's tasks (membership answers, moves) run on the pool beside the test.
class ChatAudienceThreads : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, while the lambdas given to the audience can still reach
  // them through `this`. Cancelling comes first because some tests never complete `membership`,
  // and a task waiting on it would hold up the join.
  ~ChatAudienceThreads() override {
    for (auto* each : {&scope, &flowScope}) {
      each->cancel();
      each->join();
    }
  }

  // May be called again within a test, which replaces both the drafts and the audience. Without
  // membership the check stays an empty function, and a family choice then takes effect inside the
  // `chooseScope` call, with no wait.
  void build(bool withMembership) {
    drafts = std::make_shared<ComposerDrafts>(draftRepo, [](const std::string&) { return true; }, scope, state);
    ChatAudience::FamilyMembershipCheck check;
    // Holds the asking task until the test completes `membership`, so a test decides when the
    // answer arrives.
    if (withMembership) check = [this] { return membership.await(); };
    audience = std::make_unique<ChatAudience>(
        ChatAudience::Collaborators{.scope = scope,
                                    .chatFlow = chatFlow,
                                    .noteChats = noteChats,
                                    .familyMembership = check,
                                    .openFamilyHost = [this] { hostOpened.fetch_add(1); },
                                    .chatRepo = chatRepo,
                                    .conversationRepo = conversationRepo,
                                    .drafts = drafts,
                                    .state = state,
                                    .toasts = &toasts});
  }

  // Puts the state in an unsaved private chat. The flow coordinator is not told, so tests about a
  // note call `startNewChat` on it as well.
  void newChat(const std::string& text = "") {
    state.update([&](ChatUiState s) {
      s.editRest().isNewChat = true;
      s.editRest().draftSlot = ComposerDrafts::defaultSlot();
      s.inputText = text;
      return s;
    });
  }

  // The single row "m1" has no attachments, so the chat counts as one without photos until a test
  // adds some.
  void showConversation(const std::string& id, bool shared = false) {
    state.update([&](ChatUiState s) {
      s.editRest().conversationId = id;
      s.editRest().isNewChat = false;
      s.editRest().isSharedConversation = shared;
      model::ChatMessage row;
      row.id = "m1";
      s.editRest().messages = {row};
      return s;
    });
  }

  std::optional<std::string> toast() const {
    auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    return notice->content().message;
  }

  // The audience of a family member, with `id` listed as a pinned chat.
  void listPinned(const std::string& id) {
    // The answer is given before anything asks for it, so these tests never wait on membership.
    // The pin time matters only by being set: it is what makes a moved chat need pinning again.
    build(true);
    membership.complete(true);
    model::ChatListItem listed;
    listed.id = id;
    listed.pinnedAt = 5;
    conversationRepo->list.set({listed});
  }

  // Waits for every task started so far (no follower runs in these tests).
  void drain() {
    // Joining does not end the scope's use: the membership test drains after each case and then
    // builds a new audience on the same scope.
    platform::withTimeout(std::chrono::seconds(10), [&] { scope.join(); });
  }

  // Polls each millisecond for at most ten seconds. The condition has to be one that stays true or
  // is reached only at the end, since a state that comes and goes between two polls is missed.
  void waitUntil(const std::function<bool()>& done) {
    platform::withTimeout(std::chrono::seconds(10), [&] {
      while (!done()) platform::delay(std::chrono::milliseconds(1));
    });
  }

  platform::Scope scope = platform::Scope::create();
  // Apart from `scope`, so that draining the audience's tasks waits for nothing else.
  platform::Scope flowScope = platform::Scope::create();
  // The one state that the drafts, the audience and the test all read and write.
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  std::shared_ptr<FakeDraftRepo> draftRepo = std::make_shared<FakeDraftRepo>();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<FakeNoteChats> noteChats = std::make_shared<FakeNoteChats>();
  // Starts unanswered. A test that needs several answers assigns a fresh one before each.
  platform::CompletableDeferred<bool> membership;
  // Atomic because the callback that raises it may run on a pool task while the test reads it.
  std::atomic<int> hostOpened{0};
  model::ToastManager toasts;
  // Declared after the state, repositories and toasts they are given, so they are destroyed before
  // them.
  std::shared_ptr<ComposerDrafts> drafts;
  std::unique_ptr<ChatAudience> audience;
};

TEST_F(ChatAudienceThreads, FamilyScopeWaitsForTheMembershipAnswer) {
  struct Case {
    bool member;
    bool restore;
    bool shared;
    int hostOpened;
  };
  // A member gets the family chat. Someone who is not a member is sent to the family host after an
  // own choice, but a restored choice falls back silently, with the host opened zero times.
  for (const auto& c : {Case{true, false, true, 0}, Case{false, false, false, 1}, Case{false, true, false, 0}}) {
    SCOPED_TRACE(testing::ownerA().accountId + (c.member ? " member" : " not a member") + (c.restore ? " restore" : ""));
    membership = platform::CompletableDeferred<bool>();
    hostOpened = 0;
    state.set(ChatUiState{});
    build(true);
    newChat();
    // Read before the choice, so the refused cases can show that choosing raises it by exactly one
    // and the refusal adds nothing.
    auto generation = audience->scopeGeneration();
    audience->chooseScope(true, c.restore);
    // The chat must stay private while the answer is still pending.
    EXPECT_FALSE(state.value().rest().isSharedConversation);
    membership.complete(c.member);
    if (c.member) {
      waitUntil([&] { return state.value().rest().isSharedConversation; });
      EXPECT_EQ(state.value().rest().draftSlot, familySlot());
    } else {
      EXPECT_EQ(audience->scopeGeneration(), generation + 1);
    }
    // The answer's task may still be finishing its move: the next case replaces the audience.
    drain();
    // Checked only after the drain: for a refusal there is no state change to wait for, and the
    // host may be opened by the task itself.
    EXPECT_EQ(state.value().rest().isSharedConversation, c.shared);
    EXPECT_EQ(hostOpened.load(), c.hostOpened);
  }
}

// The order is family, private, then the answer "yes" to the first choice. If that late answer
// were applied, the chat would become shared against the latest choice.
TEST_F(ChatAudienceThreads, AQuickPrivateChoiceDropsTheLateFamilyAnswer) {
  build(true);
  newChat();
  audience->chooseScope(true, false);
  audience->chooseScope(false, false);
  membership.complete(true);
  drain();
  EXPECT_FALSE(state.value().rest().isSharedConversation);
  EXPECT_EQ(state.value().rest().draftSlot, ComposerDrafts::defaultSlot());
}

TEST_F(ChatAudienceThreads, TypedTextFollowsIntoTheFamilySlotAndTheOldDraftGoes) {
  draftRepo->open(testing::ownerA());
  build(false);
  newChat();
  // Settled once with empty text and again with "typed". The assertion that the default slot now
  // holds a draft gives the later check, that it is gone, something to prove.
  drafts->settle(draftRepo, ComposerDrafts::DraftContent::of(state.value()));
  state.update([](ChatUiState s) {
    s.inputText = "typed";
    return s;
  });
  drafts->settle(draftRepo, ComposerDrafts::DraftContent::of(state.value()));
  ASSERT_TRUE(draftRepo->draft(testing::ownerA(), ComposerDrafts::defaultSlot()));

  // No membership check was built, so the state and the stored drafts can be read straight after
  // the call.
  audience->chooseScope(true, false);
  auto s = state.value();
  EXPECT_TRUE(s.rest().isSharedConversation);
  EXPECT_EQ(s.rest().draftSlot, familySlot());
  EXPECT_EQ(s.inputText, "typed");
  EXPECT_FALSE(draftRepo->draft(testing::ownerA(), ComposerDrafts::defaultSlot()));
  EXPECT_EQ(draftRepo->draft(testing::ownerA(), familySlot())->text, "typed");
}

TEST_F(ChatAudienceThreads, ConversationWithPhotosOnlyToasts) {
  build(true);
  showConversation("c1");
  state.update([](ChatUiState s) {
    // The rows are copied out, changed and put back as a whole.
    auto rows = s.rest().messages.toVector();
    rows[0].attachments.push_back(model::MessageAttachment{});
    s.editRest().messages = std::move(rows);
    return s;
  });
  audience->chooseAudience(true);
  EXPECT_EQ(toast(), "Chats with photos can’t move to your family yet.");
  EXPECT_FALSE(state.value().rest().audienceNotice.has_value());
}

TEST_F(ChatAudienceThreads, ConfirmedMoveRunsOnceMovesNotesAndRepinsTheChat) {
  listPinned("c1");
  noteChats->privateNotes = {{"space-p", "n1"}};
  // Keeps the move open inside the repository call, so the second confirmation falls while the
  // first is still running.
  platform::CompletableDeferred<void> moving;
  chatRepo->onMoveToFamily = [&](const std::string&) { moving.await(); };
  showConversation("c1");

  audience->chooseAudience(true);
  waitUntil([&] { return state.value().rest().audienceNotice == AudienceNotice::MOVE_TO_FAMILY; });
  // One private note belongs to the chat, hence a count of 1 in the notice.
  EXPECT_EQ(state.value().rest().movableNotes, 1);
  audience->confirmMoveToFamily(true);
  EXPECT_TRUE(state.value().rest().isMovingToFamily);
  audience->confirmMoveToFamily(true);
  moving.complete();
  waitUntil([&] { return !state.value().rest().isMovingToFamily; });
  // One fetch and one pin, though the move was confirmed twice. The flag falls only after both,
  // which lets the list be read right after the wait.
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"fetch", "pin c1 true"}));
  ASSERT_EQ(noteChats->moves().size(), 1U);
  // The second part of a recorded move is the set of chat ids that go with the notes.
  EXPECT_EQ(noteChats->moves()[0].second, std::set<std::string>{"c1"});
  EXPECT_FALSE(toast().has_value());
}

TEST_F(ChatAudienceThreads, AMovedChatWhosePinTheStoreRefusedSaysSo) {
  listPinned("c1");
  // Only the pin is refused; the move itself succeeds, so the toast speaks of pinning and not of
  // moving.
  conversationRepo->pinAccepted = false;
  showConversation("c1");
  audience->chooseAudience(true);
  waitUntil([&] { return state.value().rest().audienceNotice == AudienceNotice::MOVE_TO_FAMILY; });
  audience->confirmMoveToFamily(false);
  waitUntil([&] { return toast().has_value() && !state.value().rest().isMovingToFamily; });
  EXPECT_EQ(toast(), "Couldn\u2019t pin this chat. Try again.");
  EXPECT_EQ(toasts.toastState().value()->content().icon, "alert_circle");
}

// A failed move is said in the chat itself (its alert line, with the cause when one can be
// named) as well as by a toast, and ends the move.
class FailedMoveThreads : public ChatAudienceThreads, public ::testing::WithParamInterface<int> {};

TEST_P(FailedMoveThreads, IsSaidInTheChatAndEndsTheMove) {
  const struct {
    std::exception_ptr failure;
    std::string shown;
  } cases[] = {
      {std::make_exception_ptr(std::runtime_error("refused")), "Couldn’t move this chat to your family. Try again."},
      {std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::AUTHORIZATION)),
       "Couldn’t move this chat to your family. Try again. Your family’s host refused this device for this chat. Open "
       "Settings → Vodora & Devozovu → Family host."},
  };
  // The parameter is an index into the table above, so a new row also needs its index in the
  // instantiation below.
  const auto& c = cases[GetParam()];
  build(false);
  // The exception is copied into the callback, which stays in the repository after this table has
  // gone.
  chatRepo->onMoveToFamily = [failure = c.failure](const std::string&) { std::rethrow_exception(failure); };
  showConversation("c1");
  audience->chooseAudience(true);
  waitUntil([&] { return state.value().rest().audienceNotice == AudienceNotice::MOVE_TO_FAMILY; });
  audience->confirmMoveToFamily(false);
  // The move runs on the pool: the flag may not be raised yet when the wait begins, so the toast
  // marks the end of the move.
  waitUntil([&] { return toast().has_value() && !state.value().rest().isMovingToFamily; });
  EXPECT_EQ(toast(), "Couldn’t move this chat to your family. Try again.");
  // The toast is the same in both cases; only the chat's own line adds the cause, and a plain
  // runtime error has none to name.
  EXPECT_EQ(state.value().rest().sendFailure, std::optional(c.shown));
  // A failed move neither fetches the list nor pins.
  EXPECT_TRUE(conversationRepo->calls().empty());
}

INSTANTIATE_TEST_SUITE_P(PlainAndHostRefusal, FailedMoveThreads, ::testing::Values(0, 1));

TEST_F(ChatAudienceThreads, FamilyConversationStaysOneAndConfirmingOnlyClearsTheNotice) {
  build(true);
  showConversation("c1", true);
  // Choosing private for a shared chat cannot undo the sharing, so the notice offers nothing to
  // move and the count is 0.
  audience->chooseAudience(false);
  EXPECT_EQ(state.value().rest().audienceNotice, AudienceNotice::FAMILY_IS_FINAL);
  EXPECT_EQ(state.value().rest().movableNotes, 0);
  audience->confirmMoveToFamily(true);
  EXPECT_FALSE(state.value().rest().audienceNotice.has_value());
  EXPECT_FALSE(state.value().rest().isMovingToFamily);
}

TEST_F(ChatAudienceThreads, PersonalNoteNoticeConfirmedHandsTheNoteOn) {
  build(true);
  note::notes_state::Ready ready;
  ready.spaces = note::NoteSpaces{"account", "space-p", "space-f", {}};
  noteChats->repo->notesState.set(ready);
  flowcoordinator::NoteKey note{"space-p", "n1"};
  // The note lies in "space-p", so choosing the family asks first. In the next test it lies in
  // "space-f" and the choice goes through without a confirmation.
  chatFlow->startNewChat(false, note, std::nullopt);
  newChat();
  audience->chooseAudience(true);
  EXPECT_EQ(state.value().rest().audienceNotice, AudienceNotice::MOVE_NOTE_TO_FAMILY);
  audience->confirmMoveToFamily(false);
  EXPECT_FALSE(state.value().rest().audienceNotice.has_value());
  ASSERT_EQ(noteChats->moves().size(), 1U);
  // The set is empty because no conversation is open yet: the note moves alone.
  EXPECT_EQ(noteChats->moves()[0], std::make_pair(note, std::set<std::string>{}));
}

TEST_F(ChatAudienceThreads, NoteChatContinuesInTheChosenAudienceCarryingTheText) {
  build(true);
  note::notes_state::Ready ready;
  ready.spaces = note::NoteSpaces{"account", "space-p", "space-f", {}};
  noteChats->repo->notesState.set(ready);
  model::ChatListItem earlier;
  earlier.id = "family-chat";
  // Offers an earlier chat about the note, so the flow goes to "family-chat" instead of starting
  // another.
  noteChats->continuable = {earlier};
  flowcoordinator::NoteKey note{"space-f", "n2"};
  chatFlow->startNewChat(false, note, std::nullopt);
  newChat("about it");
  audience->chooseAudience(true);
  EXPECT_EQ(chatFlow->state().value().conversationId, "family-chat");
  EXPECT_EQ(audience->takeCarriedText(), "about it");
  // Taking the text also clears it, so it cannot be put into a second chat.
  EXPECT_EQ(audience->takeCarriedText(), std::nullopt);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_audience_test
