// The chat menu's flags as the main window's states give them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/chat/screen/mac_chat_menu.hpp"
#include "platform/core/values.hpp"

namespace vorla::app::mac_chat_menu_rules_test {
namespace {

using flowcoordinator::NotesFlowStep;
using sharedviewmodel::ChatUiState;

model::ChatMessage message(std::string id, bool divider = false) {
  model::ChatMessage m;
  m.id = std::move(id);
  m.isDivider = divider;
  return m;
}

// Sets pinnedAt only for a pinned item and leaves it unset otherwise; the pinned cases rest on the
// value 1 being enough to make isPinned true.
model::ChatListItem listed(std::string id, bool pinned) {
  model::ChatListItem item;
  item.id = std::move(id);
  if (pinned) item.pinnedAt = 1;
  return item;
}

// A named conversation "c1" with one message, shown over the feed with one input bar.
struct World {
  // The constructor fills in the id, name and message, so a case only has to undo or add what it
  // is about. The chat list starts empty, which is why the plain world has no pin.
  ChatUiState chat;
  bool isChatShown = true;
  NotesFlowStep step = NotesFlowStep::FEED;
  int bars = 1;
  platform::SharedVector<model::ChatListItem> chats;

  World() {
    chat.editRest().conversationId = "c1";
    chat.editRest().conversationName = "Trip";
    chat.editRest().messages = sharedviewmodel::ShownMessages({message("m1")});
  }
  // Builds the inputs anew on each call, with pointers to this world's chat and list, so edits
  // made after construction show in the next result.
  MacChatMenuState flags() const {
    return MacChatMenuInputs{isChatShown, step, &chat, bars, &chats}.flags();
  }
};

// Edits a default state, so a flag the edit doesn't name stays false. That keeps an expected value
// down to the flags that are on.
MacChatMenuState with(std::function<void(MacChatMenuState&)> edit) {
  MacChatMenuState s;
  edit(s);
  return s;
}

// The plain world's flags: all but isPinned, isFamily and canOpenNote.
const MacChatMenuState kPlain = with([](MacChatMenuState& s) {
  s.hasChat = s.canRegenerateTitle = s.canCopyConversation = s.hasComposer = s.canSwitchAudience = true;
});
// Without a chat that the menu acts on: the input bar and the audience.
const MacChatMenuState kComposerOnly = with([](MacChatMenuState& s) { s.hasComposer = s.canSwitchAudience = true; });

TEST(MacChatMenuState, FollowsTheRules) {
  // One row of the table: arrange changes a plain world, and expected is the whole state that must
  // come out, so a flag that flips unexpectedly fails the row too.
  struct Case {
    const char* name;
    std::function<void(World&)> arrange;
    MacChatMenuState expected;
  };
  const std::vector<Case> cases = {
      {"a named chat", [](World&) {}, kPlain},
      {"no chat shown: the composer flags only", [](World& w) { w.isChatShown = false; }, kComposerOnly},
      {"no conversation id", [](World& w) { w.chat.editRest().conversationId.reset(); },
       with([](MacChatMenuState& s) { s.hasComposer = true; })},
      {"unnamed and not editable", [](World& w) { w.chat.editRest().conversationName.clear(); }, kComposerOnly},
      {"unnamed but editable",
       [](World& w) {
         // The empty name alone would leave just kComposerOnly, as in the row before; canEditTitle
         // brings hasChat, the title and the copy flags back.
         w.chat.editRest().conversationName.clear();
         w.chat.editRest().canEditTitle = true;
       },
       kPlain},
      {"pinned in the list",
       [](World& w) {
         // The open chat "c1" stands second, behind an unpinned "c0", so the pin has to be found
         // by id and not by position.
         w.chats = platform::SharedVector<model::ChatListItem>({listed("c0", false), listed("c1", true)});
       },
       with([](MacChatMenuState& s) {
         s = kPlain;
         s.isPinned = true;
       })},
      {"the first matching item counts",
       [](World& w) {
         // Both items have the id "c1". The first is unpinned, so isPinned stays false although a
         // later duplicate is pinned.
         w.chats = platform::SharedVector<model::ChatListItem>({listed("c1", false), listed("c1", true)});
       },
       kPlain},
      {"responding: no title, no audience to choose", [](World& w) { w.chat.editRest().isResponding = true; },
       with([](MacChatMenuState& s) {
         s = kPlain;
         // The other flags keep their kPlain values: the conversation can still be copied and the
         // input bar still counts while a reply is coming.
         s.canRegenerateTitle = s.canSwitchAudience = false;
       })},
      {"generating a title", [](World& w) { w.chat.editRest().isGeneratingTitle = true; },
       with([](MacChatMenuState& s) {
         s = kPlain;
         // Unlike a reply in progress, this blocks only the title; the audience can still be
         // switched.
         s.canRegenerateTitle = false;
       })},
      {"no model", [](World& w) { w.chat.editRest().isModelMissing = true; }, with([](MacChatMenuState& s) {
         s = kPlain;
         s.canRegenerateTitle = false;
       })},
      {"only dividers",
       [](World& w) {
         // The list isn't empty, but dividers hold nothing to copy, so the result is the same as
         // with no messages.
         w.chat.editRest().messages = sharedviewmodel::ShownMessages({message("d1", true), message("d2", true)});
       },
       with([](MacChatMenuState& s) {
         s = kPlain;
         s.canCopyConversation = false;
       })},
      {"a divider, then a message",
       [](World& w) {
         w.chat.editRest().messages = sharedviewmodel::ShownMessages({message("d1", true), message("m1")});
       },
       kPlain},
      {"no messages", [](World& w) { w.chat.editRest().messages = {}; }, with([](MacChatMenuState& s) {
         s = kPlain;
         s.canCopyConversation = false;
       })},
      {"no input bar", [](World& w) { w.bars = 0; }, with([](MacChatMenuState& s) {
         s = kPlain;
         // With bars at 0 the audience goes along with the composer, while the flags about the
         // conversation itself stay.
         s.hasComposer = s.canSwitchAudience = false;
       })},
      {"a family conversation, hidden",
       [](World& w) {
         // isFamily follows the conversation and not its visibility: it stays true here although
         // hiding the chat clears hasChat and what goes with it.
         w.chat.editRest().isSharedConversation = true;
         w.isChatShown = false;
       },
       with([](MacChatMenuState& s) {
         s = kComposerOnly;
         s.isFamily = true;
       })},
      {"over a focused note", [](World& w) { w.step = NotesFlowStep::FOCUS; }, with([](MacChatMenuState& s) {
         s = kPlain;
         s.canOpenNote = true;
       })},
      {"a focused note without the chat",
       [](World& w) {
         // canOpenNote needs both the FOCUS step and a shown chat; with the chat hidden, the step
         // changes nothing.
         w.step = NotesFlowStep::FOCUS;
         w.isChatShown = false;
       },
       kComposerOnly},
  };
  for (const Case& c : cases) {
    // A fresh world for each row, so one row's edits can't reach the next.
    World world;
    c.arrange(world);
    EXPECT_EQ(world.flags(), c.expected) << c.name << ": " << platform::toText(world.flags());
  }
}

// A missing id alone takes canSwitchAudience away, as the table shows; isNewChat gives it back. It
// still depends on an input bar, so setting bars to 0 leaves every flag false.
TEST(MacChatMenuState, ANewChatsAudienceCanBeSwitchedFromTheComposer) {
  World world;
  world.chat.editRest().conversationId.reset();
  world.chat.editRest().conversationName.clear();
  world.chat.editRest().messages = {};
  world.chat.editRest().isNewChat = true;
  EXPECT_EQ(world.flags(), kComposerOnly);
  world.bars = 0;
  EXPECT_EQ(world.flags(), MacChatMenuState{});
}

TEST(MacChatMenuState, NoChatStateGivesAllFalse) {
  // The chat is marked as shown, on a focused note and with two bars, yet the null chat state
  // decides alone. The outer parentheses are needed because the macro would otherwise split its
  // arguments at the commas inside the braces.
  EXPECT_EQ((MacChatMenuInputs{true, NotesFlowStep::FOCUS, nullptr, 2, nullptr}.flags()), MacChatMenuState{});
}

}  // namespace
}  // namespace vorla::app::mac_chat_menu_rules_test

namespace vorla::app::mac_chat_menu_rules_test {
namespace {

TEST(MacMenuState, EveryFlagIsFalseUnlessTheMainWindowIsKeyAndTheAppReady) {
  World world;
  // A running reply, together with canGoHome below, gives the flags a reason to be true, so the
  // two empty results can come only from the window and readiness arguments.
  world.chat.editRest().isResponding = true;
  MacChatMenuInputs inputs{world.isChatShown, world.step, &world.chat, world.bars, &world.chats};
  inputs.canGoHome = true;
  EXPECT_EQ(inputs.menuState(false, true), MacMenuState{});  // the quick-chat panel in front
  EXPECT_EQ(inputs.menuState(true, false), MacMenuState{});
  const MacMenuState state = inputs.menuState(true, true);
  EXPECT_TRUE(state.canGoBack);
  EXPECT_TRUE(state.canStopReply);
  // The step is FEED here, but the shown chat keeps the notes refresh off.
  EXPECT_FALSE(state.refreshesNotes);
  EXPECT_EQ(state.chat, inputs.flags());
}

TEST(MacMenuState, TheNotesFeedRefreshesWhileNoChatIsShown) {
  World world;
  world.isChatShown = false;
  // Set so that a false canStopReply is due to the hidden chat and not to the lack of a reply.
  world.chat.editRest().isResponding = true;
  const MacMenuState state = MacChatMenuInputs{false, NotesFlowStep::FEED, &world.chat, 1, nullptr}.menuState(true, true);
  EXPECT_TRUE(state.refreshesNotes);
  EXPECT_FALSE(state.canStopReply);  // no chat shown
  EXPECT_FALSE(state.canGoBack);
}

// Back follows the feed's own canGoHome (its chat card meant to be up, or a path beyond the
// root), not whether the notes state still shows the chat while the card closes.
TEST(MacMenuState, BackFollowsWhetherTheFeedCanReturnHome) {
  World world;
  struct Case {
    bool isChatShown;
    bool canGoHome;
  };
  // All four pairs, so that canGoBack is seen to match canGoHome both with and without a shown
  // chat.
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    MacChatMenuInputs inputs{c.isChatShown, NotesFlowStep::FOCUS, &world.chat, 1, nullptr};
    inputs.canGoHome = c.canGoHome;
    // On failure the two values print as digits: "01" means chat hidden, canGoHome true.
    EXPECT_EQ(inputs.menuState(true, true).canGoBack, c.canGoHome) << c.isChatShown << c.canGoHome;
    EXPECT_FALSE(inputs.menuState(false, true).canGoBack);
  }
}

}  // namespace
}  // namespace vorla::app::mac_chat_menu_rules_test
