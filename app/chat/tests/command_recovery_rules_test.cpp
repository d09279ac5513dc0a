// The command recovery card's wording by action and when it quotes the command's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/command_recovery_rules.hpp"

namespace vorla::app::chat::command_recovery_rules_test {
namespace {

using vorla::chat::ChatCommandAction;
using vorla::chat::ChatCommandRecovery;

// The expected values are whole wordings (title, explanation, button label, icon), so a change to
// any one part fails its row. DENY and CANCEL carry identical rows on purpose: both are worded as
// discarding. REFRESH is the row without the notReceived sentence, because it sends nothing.
TEST(CommandRecoveryWording, EachActionDiscardingAndCancellingAlike) {
  const std::string notReceived = "Your host may not have received it. Retrying won\u2019t do it twice.";
  const std::vector<std::pair<ChatCommandAction, CommandRecoveryWording>> rows = {
      {ChatCommandAction::SEND, {"Your message wasn\u2019t confirmed", notReceived, "Retry", "ic_alert_circle"}},
      {ChatCommandAction::ACCEPT, {"Sharing wasn\u2019t confirmed", notReceived, "Retry sharing", "ic_alert_circle"}},
      {ChatCommandAction::DENY, {"Discarding wasn\u2019t confirmed", notReceived, "Retry discarding", "ic_alert_circle"}},
      {ChatCommandAction::CANCEL,
       {"Discarding wasn\u2019t confirmed", notReceived, "Retry discarding", "ic_alert_circle"}},
      {ChatCommandAction::REFRESH,
       {"Refresh this conversation", "Reload to see its latest state. Nothing is sent again.", "Refresh",
        "ic_refresh_cw"}},
      {ChatCommandAction::RETRY, {"Trying again wasn\u2019t confirmed", notReceived, "Try again", "ic_alert_circle"}},
  };
  // Compares counts, so an action added to allChatCommandActions() without a row here stops the
  // test before the loop.
  ASSERT_EQ(rows.size(), vorla::chat::allChatCommandActions().size());
  for (const auto& [action, wording] : rows) EXPECT_EQ(commandRecoveryWording(action), wording);

  CommandRecoveryRules rules;
  // The rules object takes the action's name as a variant and answers with a map keyed by field
  // name.
  EXPECT_EQ(rules.wording(QStringLiteral("REFRESH")).value("badgeIcon").toString(), "ic_refresh_cw");
  // An unknown name and an invalid variant both give an empty map, not a fallback wording.
  EXPECT_TRUE(rules.wording(QStringLiteral("NOPE")).isEmpty());
  EXPECT_TRUE(rules.wording(QVariant()).isEmpty());
}

TEST(CommandRecoveryShowsText, NotWhenTheUsersOwnMessageShowsIt) {
  const auto message = [](std::string id, std::string text, bool own) {
    model::ChatMessage m;
    m.id = std::move(id);
    m.text = std::move(text);
    m.isCurrentUser = own;
    return m;
  };
  sharedviewmodel::ChatUiState state;
  // A default state has no pending recovery, so there is nothing to quote.
  EXPECT_FALSE(commandRecoveryShowsText(state));
  state.editRest().commandRecovery = ChatCommandRecovery{"c", "k", ChatCommandAction::SEND, std::nullopt, std::nullopt};
  // A recovery without text is not quoted either.
  EXPECT_FALSE(commandRecoveryShowsText(state));
  state.editRest().commandRecovery->text = "Plan the trip";
  EXPECT_TRUE(commandRecoveryShowsText(state));  // no messages at all

  // The assistant saying the same words does not count; the user's own message does.
  state.editRest().messages = sharedviewmodel::ShownMessages(
      std::vector<model::ChatMessage>{message("a", "Plan the trip", false), message("b", "Plan the trip!", true)});
  // The user's message differs by one exclamation mark, so it does not count as showing the text.
  EXPECT_TRUE(commandRecoveryShowsText(state));
  state.editRest().messages = sharedviewmodel::ShownMessages(
      std::vector<model::ChatMessage>{message("a", "Hello", true), message("b", "Plan the trip", true)});
  // The match is the second message; the user's unrelated "Hello" before it does not matter.
  EXPECT_FALSE(commandRecoveryShowsText(state));
}

}  // namespace
}  // namespace vorla::app::chat::command_recovery_rules_test
