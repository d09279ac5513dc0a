/*
 * Checks that withConnectorDisplays refreshes the name and logo of connector entries held inside
 * tool-use blocks from a list of connector records. Small builders assemble messages from the
 * inside out, and the tests compare whole messages, so a change to an unrelated field also fails
 * them. One test covers inputs that must come back equal, the other a list where some entries
 * match.
 */
#include <gtest/gtest.h>

#include "shared/model/agent_tool/connector_displays.hpp"

namespace vorla::model::connector_displays_test {
namespace {

dto::Connector connector(std::string id, std::string name, std::optional<std::string> logo = std::nullopt) {
  dto::Connector c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.logoUrl = std::move(logo);
  return c;
}

// The id is given exactly as stored, prefix included. The logo defaults to "old.png" so a test can
// tell a kept logo from a replaced one.
LoadedConnectorPresentation entry(std::string id, std::string name, std::optional<std::string> logo = "old.png") {
  return LoadedConnectorPresentation{std::move(id), std::move(name), "icon", std::move(logo), {{"t", "Tool"}}};
}

ChatMessage messageWith(std::vector<ContentBlock> blocks) {
  ChatMessage message;
  message.id = "m";
  message.contentBlocks = std::move(blocks);
  return message;
}

// Passing nullopt still creates a presentation, just without a connector list, which differs from
// passing an empty list.
content_block::ToolUse toolUse(std::optional<std::vector<LoadedConnectorPresentation>> connectors) {
  content_block::ToolUse use;
  use.toolUseId = "u";
  use.toolName = "load_connectors";
  use.status = ToolUseStatus::COMPLETED;
  ToolPresentation presentation;
  presentation.type = "connectors";
  presentation.connectors = std::move(connectors);
  use.presentation = presentation;
  return use;
}

TEST(ConnectorDisplaysTest, EmptyMetadataOrNoMatchChangesNothing) {
  const std::vector<ChatMessage> messages = {
      messageWith({content_block::Text{"hi", false}, toolUse(std::vector{entry("connector:gmail", "Gmail")})})};
  EXPECT_EQ(withConnectorDisplays(messages, {}), messages);
  EXPECT_EQ(withConnectorDisplays(messages, {connector("slack", "Slack")}), messages);
  // Entries without the "connector:" prefix are never rewritten.
  const std::vector<ChatMessage> bare = {messageWith({toolUse(std::vector{entry("gmail", "Gmail")})})};
  // The ids are equal here, "gmail" on both sides, so the missing prefix is what keeps the old
  // name.
  EXPECT_EQ(withConnectorDisplays(bare, {connector("gmail", "Google Mail")}), bare);
  // Blocks without a presentation or with no connector list stay.
  content_block::ToolUse plain = toolUse(std::nullopt);
  content_block::ToolUse none = toolUse(std::vector<LoadedConnectorPresentation>{});
  // After the reset this block has no presentation at all, while none keeps one whose list is
  // empty.
  plain.presentation.reset();
  const std::vector<ChatMessage> others = {
      messageWith({plain, none, content_block::Thinking{"t", false, 1},
                   content_block::Processing{ProcessingStage::PROCESSING, {}, {}}})};
  EXPECT_EQ(withConnectorDisplays(others, {connector("gmail", "Google Mail")}), others);
}

TEST(ConnectorDisplaysTest, RenamesMatchingEntriesInPlace) {
  const std::vector<ChatMessage> messages = {
      messageWith({content_block::Text{"before", false},
                   toolUse(std::vector{entry("connector:gmail", "Gmail"), entry("connector:slack", "Slack"),
                                       entry("connector:notion", "Notion")})}),
      messageWith({content_block::Text{"other", false}})};
  // With gmail listed twice the later record wins, giving "Google Mail" and "mail.png". The notion
  // record has no logo, so that entry takes the new name but keeps "old.png". Slack has no record
  // and stays as it was.
  auto result = withConnectorDisplays(
      messages, {connector("gmail", "Old Mail", "early.png"), connector("notion", "Notion Docs"),
                 connector("gmail", "Google Mail", "mail.png")});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[1], messages[1]);
  EXPECT_EQ(result[0].contentBlocks[0], messages[0].contentBlocks[0]);
  const auto& rewritten = std::get<content_block::ToolUse>(result[0].contentBlocks[1]);
  EXPECT_EQ(*rewritten.presentation->connectors,
            (std::vector{entry("connector:gmail", "Google Mail", "mail.png"), entry("connector:slack", "Slack"),
                         entry("connector:notion", "Notion Docs", "old.png")}));
  // Everything else of the block and the message is kept.
  auto expected = messages[0];
  // Copying the rewritten list into the original message leaves every other field as it was, so
  // the equality below proves that nothing else changed.
  std::get<content_block::ToolUse>(expected.contentBlocks[1]).presentation->connectors =
      rewritten.presentation->connectors;
  EXPECT_EQ(result[0], expected);
}

}  // namespace
}  // namespace vorla::model::connector_displays_test
