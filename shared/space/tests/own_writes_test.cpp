/*
 * Checks how a write is folded into a map of known conversation revisions. The helpers build root
 * and label writes, and applyOwnWrite is compared with the complete expected map, so a change to a
 * neighbouring entry would show too. A write takes effect where the revision it replaced is the
 * one the map holds; otherwise the map comes back as it was. The remaining tests fix equality,
 * hashing and printed text.
 */
#include "shared/space/own_writes.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::space::own_writes_test {
namespace {

// A null before means a creation and a null after a deletion. Both null together serves just the
// printing test.
OwnWrite root(std::optional<std::int64_t> before, std::optional<std::int64_t> after, std::string id = "c") {
  return OwnWrite{OwnRootWrite{"s", std::move(id), before, after}};
}
// Here after is not optional, so a labels write cannot express a deletion.
OwnWrite labels(std::optional<std::int64_t> before, std::int64_t after, std::string id = "c") {
  return OwnWrite{OwnLabelsWrite{"s", std::move(id), before, after}};
}

TEST(OwnWriteTest, EqualityIncludesTheMemberType) {
  OwnWrite a = root(4, 5);
  OwnWrite b = labels(4, 5);
  // Space, conversation and revisions are all the same; the kind of write alone makes them
  // unequal.
  EXPECT_NE(a, b);
  EXPECT_EQ(a, root(4, 5));
  EXPECT_EQ(std::hash<OwnWrite>{}(a), std::hash<OwnWrite>{}(root(4, 5)));
  EXPECT_EQ(b.after(), std::optional<std::int64_t>(5));
  EXPECT_EQ(a.spaceId(), "s");
  EXPECT_EQ(platform::toText(root(std::nullopt, std::nullopt)),
            "OwnRootWrite(spaceId=s, conversationId=c, before=null, after=null)");
  EXPECT_EQ(platform::toText(b), "OwnLabelsWrite(spaceId=s, conversationId=c, before=4, after=5)");
  EXPECT_EQ(platform::toText(ConversationRevisions{3, std::nullopt}), "ConversationRevisions(root=3, labels=null)");
}

TEST(ApplyOwnWriteTest, MatchesTheRevisionsItReplaced) {
  // A key with a null value is a conversation that is present with unknown revisions, which is not
  // the same as an absent key. "other" has a known root and no labels.
  const KnownRevisions known{{"c", ConversationRevisions{7, 2}},
                             {"unknown", std::nullopt},
                             {"other", ConversationRevisions{1, std::nullopt}}};
  struct Case {
    const char* name;
    OwnWrite write;
    KnownRevisions expected;
  };
  // A root write 7 to 8 turns {7, 2} into {8, 2}, and labels 2 to 3 turn it into {7, 3}. First
  // labels, null to 1, fit "other" but not "c", which already has labels 2. A creation needs the
  // key to be absent, so even the null entry blocks it.
  const Case cases[] = {
      {"delete of root 7 removes it", root(7, std::nullopt),
       KnownRevisions{{"unknown", std::nullopt}, {"other", ConversationRevisions{1, std::nullopt}}}},
      {"delete expecting root 8 changes nothing", root(8, std::nullopt), known},
      {"a write keeps the labels",
       root(7, 8),
       KnownRevisions{{"c", ConversationRevisions{8, 2}},
                      {"unknown", std::nullopt},
                      {"other", ConversationRevisions{1, std::nullopt}}}},
      {"a creation of a present conversation changes nothing", root(std::nullopt, 1), known},
      {"a creation of an unknown-revision conversation changes nothing", root(std::nullopt, 1, "unknown"), known},
      {"a creation of an absent conversation adds it",
       root(std::nullopt, 1, "new"),
       KnownRevisions{{"c", ConversationRevisions{7, 2}},
                      {"unknown", std::nullopt},
                      {"other", ConversationRevisions{1, std::nullopt}},
                      {"new", ConversationRevisions{1, std::nullopt}}}},
      {"a root write of a conversation without revisions changes nothing", root(7, 8, "unknown"), known},
      {"labels matching", labels(2, 3),
       KnownRevisions{{"c", ConversationRevisions{7, 3}},
                      {"unknown", std::nullopt},
                      {"other", ConversationRevisions{1, std::nullopt}}}},
      {"first labels of a conversation without labels",
       labels(std::nullopt, 1, "other"),
       KnownRevisions{{"c", ConversationRevisions{7, 2}},
                      {"unknown", std::nullopt},
                      {"other", ConversationRevisions{1, 1}}}},
      {"labels not matching", labels(std::nullopt, 1), known},
      {"labels of unknown revisions", labels(std::nullopt, 1, "unknown"), known},
      {"labels of an absent conversation", labels(std::nullopt, 1, "absent"), known},
  };
  // Each case starts from the same constant map, so the order of the cases does not matter.
  for (const auto& c : cases) EXPECT_EQ(applyOwnWrite(known, c.write), c.expected) << c.name;
}

TEST(WatchedSpaceTest, PrintsItsMap) {
  WatchedSpace watched{"a", {{"s", KnownRevisions{{"c", ConversationRevisions{1, std::nullopt}}, {"d", std::nullopt}}}}};
  EXPECT_EQ(platform::toText(watched),
            "WatchedSpace(accountId=a, shown={s={c=ConversationRevisions(root=1, labels=null), d=null}})");
}

}  // namespace
}  // namespace vorla::space::own_writes_test
