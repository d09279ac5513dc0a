/*
 * Checks which names pass as telemetry names and when `prepareTurn` leads to a "prepare" call on a
 * fake chat repository. A test writes the chat state, sets the clock, calls `prepareTurn` and then
 * joins the scope through `prepared` before it looks at the calls. With true (focus) a warm-up
 * ignores the time window, with false (typing) it has to respect it, and neither runs while the
 * chat is busy.
 */
#include "shared/sharedviewmodel/chat/turn_warmup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace vorla::sharedviewmodel::turn_warmup_test {
namespace {

using namespace std::chrono_literals;
using testing::FakeChatRepo;

// A lower-case letter comes first, then letters, digits or underscores. The limit is 48
// characters: 48 pass and 49 fail. The last bad name ends in a two-byte UTF-8 letter.
TEST(TelemetryName, AcceptsOnlyShortLowerCaseAsciiNames) {
  for (const std::string& name : std::vector<std::string>{"get_weather", "a", std::string(48, 'a'), "x9_"}) {
    EXPECT_TRUE(isTelemetryName(name)) << name;
  }
  for (const std::string& name :
       std::vector<std::string>{"Tool", "9x", "_x", "a b", "a-b", "", std::string(49, 'a'), "caf\xc3\xa9"}) {
    EXPECT_FALSE(isTelemetryName(name)) << name;
  }
}

// Warm-ups run on the pool beside the test; the clock is the test's.
class TurnWarmupThreads : public ::testing::Test {
 protected:
  TurnWarmupThreads() {
    chatRepo->preparing = true;
    warmup = std::make_unique<TurnWarmup>(chatRepo, scope, [this] { return now.load(); }, state);
  }
  // Tasks are joined before the members go, since `warmup` is destroyed first and its clock reads
  // `now`.
  ~TurnWarmupThreads() override {
    scope.cancel();
    scope.join();
  }

  void showConversation(std::optional<std::string> id, bool newChat = false) {
    // Copied, not moved: update runs the change again when a follower's write came in between.
    state.update([&](ChatUiState s) {
      s.editRest().conversationId = id;
      s.editRest().isNewChat = newChat;
      return s;
    });
  }
  // Counts from the fixed start, not from the last call: at(5) sets 1'005'000 milliseconds.
  void at(std::int64_t seconds) { now = 1'000'000 + seconds * 1000; }
  // Joining leaves the scope usable, so a test can go on afterwards. The calls add up from the
  // start of the test.
  std::vector<std::string> prepared() {
    platform::withTimeout(10s, [&] { scope.join(); });
    return chatRepo->calls();
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  std::atomic<std::int64_t> now{1'000'000};
  std::unique_ptr<TurnWarmup> warmup;
};

// Warm-ups run at 0, 20 and 45 s. The skipped attempts at 5 and 19 s don't restart the window, or
// the one at 20 s would be skipped too.
TEST_F(TurnWarmupThreads, TypingWarmsOncePerChatWithinTheWindow) {
  showConversation("A");
  at(0);
  warmup->prepareTurn(false);
  at(5);
  warmup->prepareTurn(false);
  EXPECT_EQ(prepared(), (std::vector<std::string>{"prepare A"}));
  at(19);
  warmup->prepareTurn(false);
  at(20);  // the window is strict: 20 s after the last warm-up counts as outside it
  warmup->prepareTurn(false);
  at(45);
  warmup->prepareTurn(false);
  EXPECT_EQ(prepared(), (std::vector<std::string>{"prepare A", "prepare A", "prepare A"}));
}

TEST_F(TurnWarmupThreads, FocusAlwaysWarmsAndStartsTheWindow) {
  showConversation("A");
  warmup->prepareTurn(true);
  at(3);
  warmup->prepareTurn(false);
  EXPECT_EQ(prepared().size(), 1U);
  // Still at 3 s, where typing was just skipped, so only the focus flag lets this one through.
  warmup->prepareTurn(true);
  EXPECT_EQ(prepared().size(), 2U);
}

TEST_F(TurnWarmupThreads, EachChatHasItsOwnKeyAndNewChatsShareTheDraftId) {
  showConversation("A");
  warmup->prepareTurn(false);
  showConversation("B");
  at(2);
  warmup->prepareTurn(false);
  auto draft = warmup->draftConversationId();
  showConversation(std::nullopt, true);
  at(4);
  warmup->prepareTurn(false);
  // A chat that is new although it holds an id is warmed under the draft id, window and all.
  showConversation("C", true);
  at(6);
  warmup->prepareTurn(false);
  // Warm-ups run side by side, so they may reach the repository in any order.
  auto calls = prepared();
  std::sort(calls.begin(), calls.end());
  auto expected = std::vector<std::string>{"prepare A", "prepare B", "prepare " + draft};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(calls, expected);
  // A renewed draft id is a new key.
  warmup->setDraftConversationId("next");
  warmup->prepareTurn(false);
  // The earlier warm-ups were joined above, so the last call can only be this one.
  EXPECT_EQ(prepared().back(), "prepare next");
}

TEST_F(TurnWarmupThreads, NothingWarmsWhileBusyOrWhenTheRepositoryDoesNotPrepare) {
  showConversation("A");
  for (auto set :
       std::vector<void (*)(ChatUiState&)>{[](ChatUiState& s) { s.editRest().isResponding = true; },
                                           [](ChatUiState& s) { s.editRest().isLoadingInitialHistory = true; },
                                           [](ChatUiState& s) { s.editRest().historyLoadFailed = true; }}) {
    // Clears all three flags before setting one, so each is shown to block on its own, even for
    // focus.
    state.update([&](ChatUiState s) {
      s.editRest().isResponding = s.editRest().isLoadingInitialHistory = s.editRest().historyLoadFailed = false;
      set(s);
      return s;
    });
    warmup->prepareTurn(true);
    warmup->prepareTurn(false);
  }
  state.update([](ChatUiState s) {
    s.editRest().isResponding = s.editRest().isLoadingInitialHistory = s.editRest().historyLoadFailed = false;
    return s;
  });
  chatRepo->preparing = false;
  warmup->prepareTurn(true);
  EXPECT_TRUE(prepared().empty());
}

// The call is recorded although it throws, and the scope stays active. At 10 s the window opened
// by the failed attempt still holds, so there is no retry.
TEST_F(TurnWarmupThreads, FailedWarmupIsDroppedAndStillCountsForTheWindow) {
  chatRepo->onPrepare = [](const std::string&) { throw platform::IoError("runner away"); };
  showConversation("A");
  warmup->prepareTurn(false);
  EXPECT_EQ(prepared().size(), 1U);
  EXPECT_TRUE(scope.isActive());
  at(10);
  warmup->prepareTurn(false);
  EXPECT_EQ(prepared().size(), 1U);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::turn_warmup_test
