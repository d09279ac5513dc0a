/*
 * Checks the plain values behind the notes screen: how a chat list item becomes a
 * NoteConversation, what a fresh NotesUiState holds and prints, and how its waiting count and
 * emptiness follow from its lists. The tests build values directly and need no flows, threads or
 * repositories.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/core/values.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::sharedviewmodel::notes_ui_state_test {
namespace {

// The shared flag is true so that its arrival in the conversation's third value can be told from a
// default false.
model::ChatListItem chat(std::optional<std::string> agentLinkId) {
  model::ChatListItem item;
  item.id = "c1";
  item.name = "Trip plans";
  item.isShared = true;
  item.agentLinkId = std::move(agentLinkId);
  return item;
}

TEST(NoteConversation, TakesTheChatsFieldsAndTheIconOfItsAgentsHost) {
  // "prefixed" and "suffixed" contain a known host without being equal to it, and both get the
  // general icon, so a match on part of the host would fail here.
  const std::map<std::string, std::string> hosts = {
      {"claude", "claude.ai"}, {"chatgpt", "chatgpt.com"}, {"prefixed", "app.claude.ai"},
      {"suffixed", "chatgpt.com.example"}, {"other", "example.org"}};
  struct Case {
    std::optional<std::string> link;
    std::optional<std::string> icon;
  };
  // No link gives no icon at all, while a link missing from the host table still gives "ic_bot".
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"claude", "agent_logo_claude"}, {"chatgpt", "agent_logo_chatgpt"},
      {"prefixed", "ic_bot"},       {"suffixed", "ic_bot"},           {"other", "ic_bot"},
      {"missing", "ic_bot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteConversation(chat(c.link), hosts), (NoteConversation{"c1", "Trip plans", true, c.icon}))
        << c.link.value_or("no link");
  }
}

TEST(NotesUiState, TheInitialStateAndItsTextFormPrintAbsentValuesAsNull) {
  const NotesUiState initial;
  EXPECT_TRUE(initial.isLoading);
  EXPECT_EQ(initial, NotesUiState{});
  // The whole text is compared, so adding, renaming or reordering a printed field means changing
  // this string too.
  EXPECT_EQ(platform::toText(initial),
            "NotesUiState(step=IDLE, isLoading=true, isUnavailable=false, sections=[], notes=[], archived=[], "
            "waiting=[], waitingChats=[], proposals=[], proposalError=null, noteUpdateFailed=false, "
            "opensWaiting=false, detail=null, detailMissing=false, hasFamily=false, familyMemberNames=[], "
            "workingNoteIds=[], isChatShown=false, greeting=null, hasMailOrCalendar=false)");
  NotesUiState changed = initial;
  changed.workingNoteIds.insert("p/n1");
  EXPECT_NE(changed, initial);
  EXPECT_EQ(platform::toText(NoteConversation{"c1", "Trip", false, std::nullopt}),
            "NoteConversation(conversationId=c1, title=Trip, isFamily=false, agentIcon=null)");
}

// What waits counts the waiting notes, the chats to review and only the awaiting proposals.
TEST(NotesUiState, TheWaitingCountAndTheEmptyFeedFollowTheLists) {
  NotesUiState state;
  EXPECT_FALSE(state.hasWaitingContent());
  // A fresh state is still loading, yet it already counts as holding nothing.
  EXPECT_TRUE(state.holdsNothingYet());
  EXPECT_EQ(state.waitingCount(), 0u);

  // Keeps the default status, which is the one that counts as awaiting.
  ProposalCard awaiting;
  ProposalCard running;
  running.status = ProposalCardStatus::RUNNING;
  state.proposals = {awaiting, running};
  EXPECT_TRUE(state.hasWaitingContent());
  EXPECT_EQ(state.waitingCount(), 1u);
  state.proposals = {running};
  EXPECT_TRUE(state.hasWaitingContent());  // a running card still shows among the waiting items
  EXPECT_EQ(state.waitingCount(), 0u);

  state.waiting = {NoteRow{}, NoteRow{}};
  state.waitingChats = {model::ChatListItem{}};
  // Two notes and one chat make 3; the running proposal still in the list adds nothing.
  EXPECT_EQ(state.waitingCount(), 3u);
  state.archived = {NoteRow{}};
  EXPECT_FALSE(state.holdsNothingYet());
}

}  // namespace
}  // namespace vorla::sharedviewmodel::notes_ui_state_test
