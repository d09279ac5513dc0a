#include "shared/sharedviewmodel/chat/returned_drafts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "shared/sharedviewmodel/chat/chat_composer.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace vorla::sharedviewmodel::returned_drafts_test {
namespace {

using testing::FakeChatRepo;

chat::ChatDisplayState returned(std::optional<std::string> conversationId, std::optional<std::string> draft) {
  chat::ChatDisplayState display;
  display.conversationId = std::move(conversationId);
  display.returnedDraft = std::move(draft);
  return display;
}

class ReturnedDraftsTest : public ::testing::Test {
 protected:
  void show(std::optional<std::string> conversationId, std::string text = "") {
    // Copied, not moved: update runs the change again when a follower's write came in between.
    state.update([&](ChatUiState s) {
      s.editRest().conversationId = conversationId;
      s.inputText = text;
      s.inputCursor = 0;
      return s;
    });
  }
  // The current toast as "message | icon", cleared so the next one shows on its own.
  std::optional<std::string> takeToast() {
    auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    toasts.dismissToast();
    return notice->content().message + " | " + notice->content().icon;
  }

  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  model::ToastManager toasts;
  ReturnedDrafts drafts{chatRepo, state, toasts};
};

const std::string kNotSent = "Message was not sent. Please try again. | alert_circle";

TEST_F(ReturnedDraftsTest, ADraftReturnedWhileTypingWaitsForTheEmptyComposer) {
  show("c1", "typing");
  const auto display = returned("c1", "hé 👋");
  drafts.restoreReturnedDraft(display);
  EXPECT_EQ(takeToast(), kNotSent);
  EXPECT_EQ(state.value().inputText, "typing");
  EXPECT_EQ(chatRepo->count("clear hé 👋"), 0);

  // Offered again while the composer still holds text: no second toast, still not restored.
  drafts.restoreReturnedDraft(display);
  EXPECT_EQ(takeToast(), std::nullopt);
  EXPECT_EQ(state.value().inputText, "typing");

  show("c1");
  drafts.restoreReturnedDraft(display);
  EXPECT_EQ(takeToast(), std::nullopt);
  EXPECT_EQ(state.value().inputText, "hé 👋");
  EXPECT_EQ(state.value().inputCursor, 5);  // UTF-16 units: the emoji counts two
  EXPECT_EQ(chatRepo->count("clear hé 👋"), 1);

  // Offered once more before the repository dropped it: the composer is no longer empty.
  drafts.restoreReturnedDraft(display);
  EXPECT_EQ(chatRepo->count("clear hé 👋"), 1);
}

// The draft comes back into the empty composer while the person types: the field reports keys on
// the text it showed before (empty), one or more of them, perhaps some that reached the chat
// first. Their text goes on after the draft on a line of its own, never into it, the caret at
// the end of their own typing, where the next key goes on.
TEST_F(ReturnedDraftsTest, TypingReportedAfterTheDraftCameBackGoesOnAfterIt) {
  struct Edit {
    std::string base;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Edit> reported;
  };
  const Case cases[] = {
      {"one edit", {{"", "abc"}}},
      {"key by key", {{"", "a"}, {"a", "ab"}, {"ab", "abc"}}},
  };
  ChatComposer composer(chatRepo, nullptr, state);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show("c1");
    drafts.restoreReturnedDraft(returned("c1", "Hello"));
    ASSERT_EQ(state.value().inputText, "Hello");
    for (const auto& edit : c.reported)
      composer.applyEdit(edit.base, edit.text, static_cast<std::int32_t>(edit.text.size()));
    EXPECT_EQ(state.value().inputText, "Hello\nabc");
    EXPECT_EQ(state.value().inputCursor, 9);
    // The field shows the composer now; the next key goes on after the person's own text.
    composer.applyEdit("Hello\nabc", "Hello\nabcd", 10);
    EXPECT_EQ(state.value().inputText, "Hello\nabcd");
    drafts.restoreReturnedDraft(returned("c1", std::nullopt));
    takeToast();
  }
}

TEST_F(ReturnedDraftsTest, ADraftOfAnotherConversationWaitsUntilItIsShown) {
  show("c1");
  const auto other = returned("c2", "elsewhere");
  drafts.restoreReturnedDraft(other);
  EXPECT_EQ(takeToast(), std::nullopt);
  EXPECT_EQ(state.value().inputText, "");
  EXPECT_TRUE(chatRepo->calls().empty());

  show("c2");
  drafts.restoreReturnedDraft(other);
  EXPECT_EQ(takeToast(), kNotSent);
  EXPECT_EQ(state.value().inputText, "elsewhere");
  EXPECT_EQ(chatRepo->calls(), std::vector<std::string>{"clear elsewhere"});

  // A new chat takes a draft returned for no conversation.
  show(std::nullopt);
  drafts.restoreReturnedDraft(returned(std::nullopt, "fresh"));
  EXPECT_EQ(state.value().inputText, "fresh");
}

TEST_F(ReturnedDraftsTest, EachNewDraftIsAnnouncedAndNoDraftResetsTheMemory) {
  show("c1", "typing");
  drafts.restoreReturnedDraft(returned("c1", "one"));
  EXPECT_EQ(takeToast(), kNotSent);
  drafts.restoreReturnedDraft(returned("c1", "two"));
  EXPECT_EQ(takeToast(), kNotSent);
  drafts.restoreReturnedDraft(returned("c1", std::nullopt));
  drafts.restoreReturnedDraft(returned("c1", "two"));
  EXPECT_EQ(takeToast(), kNotSent);
  // Attachments or a running reply also keep the composer from being empty.
  show("c1");
  state.update([](ChatUiState s) {
    s.editRest().isResponding = true;
    return s;
  });
  drafts.restoreReturnedDraft(returned("c1", "two"));
  EXPECT_EQ(state.value().inputText, "");
  EXPECT_TRUE(chatRepo->calls().empty());
}

// The user types while the draft is restored: whichever update wins, the draft is either in
// the composer and cleared from the repository once, or left in the repository untouched.
TEST(ReturnedDraftsThreads, TheDraftIsClearedOnlyWhenItsRestoreWon) {
  constexpr int kSteps = 40;
  constexpr int kTypedAt = kSteps / 2;
  std::set<std::string> outcomes;
  for (int run = 0; run < 200; ++run) {
    auto chatRepo = std::make_shared<FakeChatRepo>();
    ChatUiState shown;
    shown.editRest().conversationId = "c1";
    platform::MutableStateStream<ChatUiState> state{shown};
    model::ToastManager toasts;
    ReturnedDrafts drafts{chatRepo, state, toasts};
    std::atomic<int> progress{0};
    // Other fields change all along; halfway the user types into the empty composer.
    std::thread typist([&] {
      for (int i = 0; i < kSteps; ++i) {
        state.update([&](ChatUiState s) {
          s.editRest().isSyncing = !s.rest().isSyncing;
          if (i == kTypedAt && s.inputText.empty()) s.inputText = "typed";
          return s;
        });
        progress.store(i + 1);
      }
    });
    while (progress.load() < run % kSteps) std::this_thread::yield();
    drafts.restoreReturnedDraft(returned("c1", "draft"));
    typist.join();
    const auto text = state.value().inputText;
    outcomes.insert(text);
    EXPECT_EQ(chatRepo->count("clear draft"), text == "draft" ? 1 : 0) << "run " << run;
    EXPECT_TRUE(text == "draft" || text == "typed") << "run " << run;
  }
  // Both orders happened.
  EXPECT_EQ(outcomes, (std::set<std::string>{"draft", "typed"}));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::returned_drafts_test
