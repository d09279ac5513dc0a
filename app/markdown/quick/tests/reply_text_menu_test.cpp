/*
 * Checks the menu a reply's text offers: which items appear for each combination of present
 * actions, and which callback runs when an item is picked by its identifier. Titles and
 * identifiers are compared as literal text, so changing either in the menu fails here.
 */
#include "app/markdown/quick/reply_text_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorla::app::reply_text_menu_test {
namespace {

std::vector<std::string> titles(const std::vector<MarkdownMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.title.toStdString() + "=" + item.identifier);
  return out;
}

TEST(ReplyTextMenuTest, ItemsFollowTheActionsPresent) {
  EXPECT_EQ(titles(ReplyTextMenu::contextMenu(false, false, false)),
            (std::vector<std::string>{"Copy Message=vorla.reply.copy", "Share\u2026=vorla.reply.share"}));
  EXPECT_EQ(titles(ReplyTextMenu::contextMenu(true, true, true)),
            (std::vector<std::string>{"Copy Message=vorla.reply.copy", "Share\u2026=vorla.reply.share",
                                      "Helpful=vorla.reply.helpful", "Not Helpful=vorla.reply.notHelpful",
                                      "Report\u2026=vorla.reply.report"}));
  // The second flag alone brings "Not Helpful" without "Helpful", so the two ratings are
  // independent.
  EXPECT_EQ(titles(ReplyTextMenu::contextMenu(false, true, false)),
            (std::vector<std::string>{"Copy Message=vorla.reply.copy", "Share\u2026=vorla.reply.share",
                                      "Not Helpful=vorla.reply.notHelpful"}));
}

TEST(ReplyTextMenuTest, AChosenItemRunsItsActionOnly) {
  std::vector<std::string> ran;
  // The callbacks share `ran` by reference, so it must outlive the actions built from them.
  auto recorder = [&](const char* name) { return [&ran, name] { ran.emplace_back(name); }; };
  const ReplyMenuActions all{recorder("copy"), recorder("share"), recorder("rateUp"), recorder("rateDown"),
                             recorder("report")};
  // An empty callback is an absent action: choosing "vorla.reply.helpful" here must run nothing.
  const ReplyMenuActions basic{recorder("copy"), recorder("share"), {}, {}, {}};
  struct Case {
    std::optional<ReplyMenuActions> actions;
    const char* identifier;
    std::vector<std::string> ran;
  };
  // Identifiers match exactly, so a trailing space is enough to run nothing; so does a menu
  // without actions.
  const Case cases[] = {
      {all, "vorla.reply.notHelpful", {"rateDown"}},
      {all, "vorla.reply.copy", {"copy"}},
      {all, "vorla.reply.report", {"report"}},
      {all, "x", {}},
      {all, "vorla.reply.copy ", {}},
      {basic, "vorla.reply.helpful", {}},
      {std::nullopt, "vorla.reply.copy", {}},
  };
  for (const Case& c : cases) {
    ran.clear();
    ReplyTextMenu menu;
    menu.setActions(c.actions);
    menu.menuItemChosen(c.identifier);
    EXPECT_EQ(ran, c.ran) << c.identifier;
  }
  // The index counts from 0 in the full list of five items; an unknown identifier gives 5, one
  // past the last.
  EXPECT_EQ(replyMenuItemIndex("vorla.reply.share"), 1);
  EXPECT_EQ(replyMenuItemIndex("anything"), 5);
}

}  // namespace
}  // namespace vorla::app::reply_text_menu_test
