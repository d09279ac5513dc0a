/*
 * Parses short JSON texts, then checks the sorted copy through its serialized text and the
 * comparison through a table of pairs.
 */
#include "platform/json/member_order.hpp"

#include <gtest/gtest.h>

#include "platform/json/strict_parse.hpp"

namespace {

using platform::OrderedJson;
using platform::parseStrict;

TEST(SortedByUtf16KeysTest, SortsObjectsAtEveryDepthAndKeepsArrays) {
  // U+1F600 is a surrogate pair in UTF-16 (0xD83D...), below U+FF21 (full-width A); in UTF-8 and
  // code point order it comes after.
  auto value = parseStrict(R"({"b":1,"\uFF21":2,"\uD83D\uDE00":3,"a":{"z":[{"y":1,"x":2},3],"c":null}})");
  // The keys' first code units are 0x61, 0x62, 0xD83D and 0xFF21, in that order. Inside "a", "c"
  // moves before "z", while the array keeps its object ahead of 3.
  EXPECT_EQ(platform::toJsonText(platform::sortedByUtf16Keys(value)),
            "{\"a\":{\"c\":null,\"z\":[{\"x\":2,\"y\":1},3]},\"b\":1,\"\xF0\x9F\x98\x80\":3,\"\xEF\xBC\xA1\":2}");
  EXPECT_EQ(platform::sortedByUtf16Keys(OrderedJson(5)), OrderedJson(5));
  EXPECT_EQ(platform::toJsonText(platform::sortedByUtf16Keys(parseStrict("[3,1,2]"))), "[3,1,2]");
}

TEST(EqualIgnoringMemberOrderTest, ComparesObjectsAsMapsAndArraysInOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The rows cover reordered members, differing sizes, equal sizes with a different key, array
  // order, mixed kinds and scalars.
  const Case cases[] = {
      {R"({"a":1,"b":{"c":[1,{"d":2,"e":3}]}})", R"({"b":{"c":[1,{"e":3,"d":2}]},"a":1})", true},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
      {"[1,2]", "[2,1]", false},
      {"[1,2]", "[1,2,3]", false},
      {R"({"a":[]})", R"({"a":{}})", false},
      {R"({"a":"1"})", R"({"a":1})", false},
      {"null", "null", true},
      {"5", "5.0", true},
  };
  for (const auto& c : cases) {
    // Each pair runs both ways because the function loops over its first argument: {"a":1} finds
    // its whole content in {"a":1,"b":2}, so only the size check tells them apart.
    EXPECT_EQ(platform::equalIgnoringMemberOrder(parseStrict(c.a), parseStrict(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(platform::equalIgnoringMemberOrder(parseStrict(c.b), parseStrict(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
