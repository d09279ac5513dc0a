// Draft slots and the stored JSON of an account's drafts.
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/chat/drafts/chat_drafts.hpp"

namespace vorla::chat::chat_drafts_test {
namespace {

using Conversation = ChatDraftSlot::Conversation;
using NewChat = ChatDraftSlot::NewChat;

// A key is the slot's kind, then its id or its scope. The two note ids are appended only as a
// pair, so a new chat holding just one of them shares its draft with the new chat of the same
// scope that has no note.
TEST(ChatDraftSlotTest, KeysNameTheSlot) {
  const struct {
    ChatDraftSlot slot;
    std::string key;
  } cases[] = {
      {{Conversation{"c-1"}}, "conversation:c-1"},
      {{NewChat{true, std::nullopt, std::nullopt}}, "new:family"},
      {{NewChat{false, std::nullopt, std::nullopt}}, "new:private"},
      {{NewChat{true, "s", "o"}}, "new:family:s:o"},
      {{NewChat{false, "s", "o"}}, "new:private:s:o"},
      // One note id alone does not name a note.
      {{NewChat{false, "s", std::nullopt}}, "new:private"},
      {{NewChat{true, std::nullopt, "o"}}, "new:family"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slot.key(), c.key) << c.slot.toText();
  // The text form prints the fields as they are: the lone note id that the key drops is still
  // visible here, and a missing one reads null.
  EXPECT_EQ((ChatDraftSlot{NewChat{true, "s", std::nullopt}}.toText()), "NewChat(family=true, noteSpaceId=s, noteObjectId=null)");
  EXPECT_EQ((ChatDraftSlot{Conversation{"c"}}.toText()), "Conversation(conversationId=c)");
}

TEST(CachedDraftsJsonTest, WritesOnlyWhatDiffersFromTheDefaults) {
  CachedDrafts empty{"acc", "space", {}};
  EXPECT_EQ(encodeCachedDrafts(empty), R"({"accountId":"acc","personalSpaceId":"space"})");

  // The mention's 0 and 5 match "@Mail", the first five characters of the second draft's text;
  // that draft's cursor, 8, sits at the end of "@Mail hi".
  model::DraftToolMention mention{model::ToolCapability{"connector:mail", "Mail", "", "", std::nullopt}, 0, 5};
  ChatDraftMap drafts;
  drafts.put("conversation:b", ChatDraft{"plain", 2, {}, 0});
  drafts.put("new:private", ChatDraft{"@Mail hi", 8, {mention}, 1700});
  const CachedDrafts full{"acc", "space", drafts};
  const std::string text = encodeCachedDrafts(full);
  // The closing brace straight after the cursor is the point of this check: it shows that the
  // empty mentions and the zero updatedAt were left out.
  EXPECT_NE(text.find(R"("conversation:b":{"text":"plain","cursor":2})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("mentions":[)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("updatedAt":1700})"), std::string::npos) << text;
  EXPECT_EQ(decodeCachedDrafts(text), full);
  // Key order of the map survives the round trip.
  EXPECT_EQ(decodeCachedDrafts(text)->drafts.begin()->first, "conversation:b");
}

TEST(CachedDraftsJsonTest, ReadsLenientlyButRefusesABrokenDocumentWhole) {
  // Unknown fields are skipped both at the top and inside a draft, and a map key need not look
  // like a slot key. Absent mentions and updatedAt read as empty and 0.
  const auto read = decodeCachedDrafts(
      R"({"accountId":"a","personalSpaceId":"p","extra":1,"drafts":{"any key":{"text":"t","cursor":1,"future":true}}})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->drafts.at("any key"), (ChatDraft{"t", 1, {}, 0}));
  EXPECT_TRUE(decodeCachedDrafts(R"({"accountId":"a","personalSpaceId":"p"})")->drafts.empty());

  // In order: a draft without a cursor, no personalSpaceId, a cursor given as a string, drafts as
  // an array, and text that is not JSON. One bad draft refuses the whole document instead of being
  // dropped from it.
  for (const char* broken : {
           R"({"accountId":"a","personalSpaceId":"p","drafts":{"k":{"text":"t"}}})",
           R"({"accountId":"a","drafts":{}})",
           R"({"accountId":"a","personalSpaceId":"p","drafts":{"k":{"text":"t","cursor":"1"}}})",
           R"({"accountId":"a","personalSpaceId":"p","drafts":[]})",
           "not json",
       }) {
    EXPECT_EQ(decodeCachedDrafts(broken), std::nullopt) << broken;
  }
}

// The first and third values decide; the middle one is the same in all three calls, so nothing
// here depends on it.
TEST(CachedDraftsTest, BelongsOnlyToTheSameAccountAndPersonalSpace) {
  const CachedDrafts drafts{"acc", "space", {}};
  EXPECT_TRUE(drafts.belongsTo({"acc", "key", "space"}));
  EXPECT_FALSE(drafts.belongsTo({"acc", "key", "other-space"}));
  EXPECT_FALSE(drafts.belongsTo({"other", "key", "space"}));
}

}  // namespace
}  // namespace vorla::chat::chat_drafts_test
