// The chat screen state: its defaults, the derived members and the reply whose recovery is offered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/model/generation_metadata.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel::chat_ui_state_test {
namespace {

using model::ChatMessage;

// A default state is an untitled new chat with an idle composer. Its title is not pending, because
// that also takes a running reply.
TEST(ChatUiStateTest, InitialStateDerivesAnOpenNewChat) {
  const ChatUiState s;
  EXPECT_FALSE(s.blocksSend());
  EXPECT_TRUE(s.canChooseScope());
  EXPECT_TRUE(s.canChooseAudience());
  EXPECT_TRUE(s.showsAudience());
  EXPECT_TRUE(s.isUntitled());
  EXPECT_FALSE(s.isTitlePending());
  EXPECT_FALSE(s.isReadOnly());
  EXPECT_FALSE(s.canStopReply());
  EXPECT_TRUE(s.isComposerIdle());
  EXPECT_TRUE(s.rest().automaticToolSelection);
  EXPECT_TRUE(s.rest().toolsSupported);
  EXPECT_EQ(s.rest().gateDownloadFraction, 0.0F);
  EXPECT_EQ(s.inputCursor, 0);
  EXPECT_FALSE(s.rest().previewUpgradeModelId.has_value());
  EXPECT_FALSE(s.rest().previewUpgradeDismissed);
}

TEST(ChatUiStateTest, EachConditionAloneBlocksSend) {
  // Lives outside the table because the lambda for the shared review captures it by reference, so
  // it must outlast the loop that calls the lambdas.
  const chat::SharedReplyReview review("c", "t", "a", 1, std::nullopt, std::nullopt, {}, false, false);
  const std::vector<std::pair<std::string, std::function<void(ChatUiState&)>>> cases{
      {"initial history loading", [](ChatUiState& s) { s.editRest().isLoadingInitialHistory = true; }},
      {"history failed", [](ChatUiState& s) { s.editRest().historyLoadFailed = true; }},
      {"kept history", [](ChatUiState& s) { s.editRest().isShowingKeptHistory = true; }},
      {"shared review", [&](ChatUiState& s) { s.editRest().sharedReview = review; }},
      {"command recovery",
       [](ChatUiState& s) {
         s.editRest().commandRecovery = chat::ChatCommandRecovery{"c", "cmd"};
       }},
      {"model missing", [](ChatUiState& s) { s.editRest().isModelMissing = true; }},
      {"model loading", [](ChatUiState& s) { s.editRest().isModelLoading = true; }},
      {"moving to family", [](ChatUiState& s) { s.editRest().isMovingToFamily = true; }},
      {"agent conversation",
       [](ChatUiState& s) {
         s.editRest().agentConversation = AgentConversation{"l", "A", "ic_bot"};
       }},
  };
  for (const auto& [name, apply] : cases) {
    // Each case gets a fresh state, so the one field it sets has to block sending alone. A new
    // blocking condition needs its own row here.
    ChatUiState s;
    apply(s);
    EXPECT_TRUE(s.blocksSend()) << name;
  }
  ChatUiState agent;
  // The agent has no name here: being read-only depends on the agent conversation being present,
  // not on what it carries.
  agent.editRest().agentConversation = AgentConversation{"l", std::nullopt, "ic_bot"};
  EXPECT_TRUE(agent.isReadOnly());
}

TEST(ChatUiStateTest, UntitledUsesTheSystemWhiteSpace) {
  // No-break space, ideographic space and line separator count as blank, while zero width space
  // does not. U+0085 counts as text too, although Unicode lists it as white space, so a general
  // Unicode check in its place would change which titles are untitled.
  const std::vector<std::pair<std::string, bool>> cases{
      {"", true},          {"   ", true},       {"\u00A0", true}, {"\u3000", true},
      {"\t\n\u2028", true}, {"\u200B", false}, {"\u0085", false}, {"x", false},
      {" x ", false},
  };
  for (const auto& [title, untitled] : cases) {
    ChatUiState s;
    s.editRest().conversationName = title;
    EXPECT_EQ(s.isUntitled(), untitled) << title;
  }
  // A pending title needs both a blank name and a running reply. Renaming to "x" ends it although
  // isResponding is still true.
  ChatUiState responding;
  responding.editRest().conversationName = "   ";
  responding.editRest().isResponding = true;
  EXPECT_TRUE(responding.isTitlePending());
  responding.editRest().conversationName = "x";
  EXPECT_FALSE(responding.isTitlePending());
}

TEST(ChatUiStateTest, ComposerIsBusyWithABlankAnAttachmentOrAReply) {
  ChatUiState blank;
  // One space is enough to make the composer busy: the input is not trimmed, unlike the title,
  // where blanks count as empty.
  blank.inputText = " ";
  EXPECT_FALSE(blank.isComposerIdle());
  ChatUiState attached;
  attached.editRest().pendingAttachments.push_back(model::pending_attachment::Document{"d", "a.pdf", {}});
  EXPECT_FALSE(attached.isComposerIdle());
  ChatUiState responding;
  responding.editRest().isResponding = true;
  EXPECT_FALSE(responding.isComposerIdle());
  // The reply is still running, but it answers another member, so this user may not stop it.
  responding.editRest().isReplyToOtherMember = true;
  EXPECT_FALSE(responding.canStopReply());
}

TEST(ChatUiStateTest, AudienceChoiceOfAnExistingConversation) {
  struct Case {
    std::string name;
    bool responding;
    bool moving;
    bool note;
    bool canChoose;
    bool shows;
  };
  // A running reply always rules out choosing the audience. A move to the family does so only
  // without a focused note: moving gives false, moving with a note gives true. The audience stays
  // visible in each row.
  const std::vector<Case> cases{
      {"idle", false, false, false, true, true},
      {"responding", true, false, false, false, true},
      {"moving", false, true, false, false, true},
      {"moving with a note", false, true, true, true, true},
      {"responding with a note", true, false, true, false, true},
  };
  for (const auto& c : cases) {
    ChatUiState s;
    s.editRest().conversationId = "c1";
    s.editRest().messages = {ChatMessage{.id = "m1"}};
    s.editRest().isResponding = c.responding;
    s.editRest().isMovingToFamily = c.moving;
    if (c.note) s.editRest().focusedNote = FocusedNote{"space", "obj", "text", false};
    EXPECT_FALSE(s.canChooseScope()) << c.name;
    EXPECT_EQ(s.canChooseAudience(), c.canChoose) << c.name;
    EXPECT_EQ(s.showsAudience(), c.shows) << c.name;
  }
  // Same id and message as the idle row. Setting isNewChat alone turns the choice off, so a new
  // chat that already has a message can no longer change its audience.
  ChatUiState newChat;
  newChat.editRest().conversationId = "c1";
  newChat.editRest().isNewChat = true;
  newChat.editRest().messages = {ChatMessage{.id = "m1"}};
  EXPECT_FALSE(newChat.canChooseAudience());
}

// A failed reply carries a manual stop as its finish reason; otherwise the reason stays unset,
// which leaves nothing to recover.
ChatMessage reply(std::string id, bool failed) {
  ChatMessage m{.id = std::move(id)};
  if (failed) m.replyFinishReason = model::GenerationFinishReason::MANUAL_STOP;
  return m;
}

TEST(ChatUiStateTest, RecoverableReplyIsTheNewestOwnRowThatFailed) {
  ChatMessage own{.id = "u1", .isCurrentUser = true};
  ChatMessage divider{.id = "d1"};
  divider.isDivider = true;
  ChatMessage member{.id = "f1"};
  member.familyMemberId = "member";
  // Checks the helper first. If a manual stop offered no recovery, the empty results expected
  // below would hold for the wrong reason.
  ASSERT_TRUE(reply("x", true).replyRecoveryKind().has_value());

  EXPECT_EQ(recoverableReplyId({}), std::nullopt);
  // The user's own row is newer than the failed reply, so the search ends there and r1 is no
  // longer offered.
  EXPECT_EQ(recoverableReplyId({reply("r1", true), own}), std::nullopt);
  // Read from the end: f1 belongs to a family member and d1 is a divider, so both are passed over,
  // and r1 is the first row that counts. It failed, so its id is returned.
  EXPECT_EQ(recoverableReplyId({own, reply("r1", true), divider, member}), "r1");
  EXPECT_EQ(recoverableReplyId({own, reply("r1", false)}), std::nullopt);
  EXPECT_EQ(recoverableReplyId({divider, member}), std::nullopt);
}

TEST(ChatUiStateTest, EqualityHashAndTextCoverEveryField) {
  // Builds the state anew on each call, so equality has to come from the field values and not from
  // two copies sharing the same data.
  const auto build = [] {
    ChatUiState s;
    s.editRest().conversationId = "c";
    s.inputText = "hi";
    s.editRest().modelOptions.push_back(
        ChatModelOption{"v", "V", true, true, std::nullopt, inference::ModelBrand::GOOGLE});
    s.editRest().previewUpgradeModelId = "p";
    return s;
  };
  EXPECT_EQ(build(), build());
  EXPECT_EQ(std::hash<ChatUiState>{}(build()), std::hash<ChatUiState>{}(build()));

  ChatUiState chain = build();
  // Changes a field inside a nested record, which shows that the comparison reaches below the top
  // level.
  chain.editRest().secureChain.checking = true;
  EXPECT_NE(chain, build());
  ChatUiState usage = build();
  usage.editRest().contextUsage.usedTokens = 5;
  EXPECT_NE(usage, build());
  ChatUiState dismissed = build();
  dismissed.editRest().previewUpgradeDismissed = true;
  EXPECT_NE(dismissed, build());
  EXPECT_NE(std::hash<ChatUiState>{}(dismissed), std::hash<ChatUiState>{}(build()));

  // Both records hold text containing "private". The printed state must show just their REDACTED
  // form, so that conversation content does not reach whatever the text is written to.
  ChatUiState secret;
  secret.editRest().sharedReview =
      chat::SharedReplyReview("c", "t", "a", 1, "private words", std::nullopt, {}, false, false);
  secret.editRest().commandRecovery =
      chat::ChatCommandRecovery{"c", "cmd", chat::ChatCommandAction::SEND, "more private"};
  const std::string text = secret.toText();
  // rfind with position 0 can match only at the start, so this pins the type name and the order of
  // the first fields.
  EXPECT_EQ(text.rfind("ChatUiState(conversationId=null, targetMessageId=null, messages=[], ", 0), 0U) << text;
  EXPECT_NE(text.find("sharedReview=SharedReplyReview(REDACTED), commandRecovery=ChatCommandRecovery(REDACTED)"),
            std::string::npos);
  EXPECT_EQ(text.find("private"), std::string::npos);
  // The closing parenthesis is part of the match, which keeps previewUpgradeDismissed as the last
  // field printed.
  EXPECT_NE(text.find("agentConversation=null, previewUpgradeModelId=null, previewUpgradeDismissed=false)"),
            std::string::npos);
}

TEST(ChatUiStateTest, SmallRecordsPrintTheirFieldsInOrder) {
  // An empty optional prints as null, strings appear without quotes and enum values by their name.
  EXPECT_EQ(platform::toText(AgentConversation{"l1", std::nullopt, "ic_bot"}),
            "AgentConversation(linkId=l1, agentName=null, iconName=ic_bot)");
  EXPECT_EQ(platform::toText(FocusedNote{"s", "o", "t", true}), "FocusedNote(spaceId=s, objectId=o, text=t, isFamily=true)");
  EXPECT_EQ(platform::toText(ChatModelOption{"v", "V", true, false, "High", inference::ModelBrand::APPLE}),
            "ChatModelOption(id=v, label=V, isActive=true, isInstalled=false, effortLabel=High, brand=APPLE)");
  EXPECT_EQ(platform::toText(ThreadBarStatus{"c", "Trip", true}),
            "ThreadBarStatus(conversationId=c, title=Trip, isReplying=true)");
  // Only the beginning is compared, so the fields inside the settings may change without breaking
  // this check.
  EXPECT_EQ(platform::toText(ChatCapabilityInputs{}).rfind("ChatCapabilityInputs(settings=VorlaSettings(", 0), 0U);
}

TEST(ChatUiStateTest, AudienceNoticesInOrderAndByName) {
  EXPECT_EQ(allAudienceNotices().front(), AudienceNotice::MOVE_TO_FAMILY);
  EXPECT_EQ(allAudienceNotices().back(), AudienceNotice::FAMILY_NOTE_IS_FINAL);
  // The lookup is case-sensitive: the exact enum name is found, while the same kind of name in
  // lower case gives no value.
  EXPECT_EQ(audienceNoticeNamed("MOVE_NOTE_TO_FAMILY"), AudienceNotice::MOVE_NOTE_TO_FAMILY);
  EXPECT_EQ(audienceNoticeNamed("move_to_family"), std::nullopt);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_ui_state_test
