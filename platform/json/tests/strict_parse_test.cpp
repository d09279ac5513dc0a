/*
 * Checks the strict parser by feeding it text and comparing the re-serialized value or the kind,
 * key and path of the JsonError. Most rejection cases run through the ordered, unordered and
 * secret forms, which must agree on the kind of error. Further tests cover the depth and member
 * limits, the closed key set checked after parsing, and secret messages that must not repeat the
 * input. The last test damages a valid document one byte at a time and accepts a successful parse
 * or a JsonError, nothing else.
 */
#include "platform/json/strict_parse.hpp"

#include "platform/json/readers.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::JsonError;
using platform::JsonErrorKind;

// Runs fn and returns the JsonError it throws (fails the test when none is thrown).
JsonError errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const JsonError& e) {
    return e;
  }
  ADD_FAILURE() << "no JsonError thrown";
  // Reached only after the failure is recorded; the function still has to return some error.
  return JsonError(JsonErrorKind::Syntax, "none");
}

TEST(StrictParse, AcceptsOneValueAndKeepsKeyOrder) {
  auto value = platform::parseStrict(R"( {"b":1,"a":[true,null,"x",1.5,-2],"c":{}} )");
  // The text must come back with b before a, which a container sorted by key would not give; only
  // the blanks around the document are lost.
  EXPECT_EQ(platform::toJsonText(value), R"({"b":1,"a":[true,null,"x",1.5,-2],"c":{}})");
  EXPECT_EQ(platform::parseStrict("42"), 42);
  // The escape for U+00E9 becomes its two UTF-8 bytes, C3 A9.
  EXPECT_EQ(platform::parseStrict("\"\\u00e9\""), "\xC3\xA9");
  EXPECT_EQ(platform::parseStrictUnordered(R"({"k":[1,{"k":2}]})")["k"][1]["k"], 2);
  // The same key in different objects is no duplicate.
  EXPECT_NO_THROW(platform::parseStrict(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})"));
}

TEST(StrictParse, RejectsWithKindKeyAndPath) {
  // The path is a JSON Pointer to the spot that failed, and the key is set only for duplicates. In
  // the second row the repeated id sits in element 1 of y inside x, hence /x/y/1/id. A slash
  // inside a key is written ~1, so a/b becomes a~1b. After one complete value anything further is
  // TrailingData, so the second object in the fourth row is not looked at for duplicates.
  struct Case {
    std::string text;
    JsonErrorKind kind;
    std::string key;
    std::string path;
  } cases[] = {
      {R"({"a":1,"a":2})", JsonErrorKind::DuplicateKey, "a", "/a"},
      {R"({"x":{"y":[0,{"id":1,"id":1}]}})", JsonErrorKind::DuplicateKey, "id", "/x/y/1/id"},
      {R"([{"a/b":{"k":1,"k":null}}])", JsonErrorKind::DuplicateKey, "k", "/0/a~1b/k"},
      {R"({"a":1} {"a":1})", JsonErrorKind::TrailingData, "", ""},
      {"1 2", JsonErrorKind::TrailingData, "", ""},
      {"{} x", JsonErrorKind::TrailingData, "", ""},
      {"[1,]", JsonErrorKind::Syntax, "", "/1"},
      {"", JsonErrorKind::Syntax, "", ""},
      {"   ", JsonErrorKind::Syntax, "", ""},
      {R"({"a":1)", JsonErrorKind::Syntax, "", ""},
      {"{'a':1}", JsonErrorKind::Syntax, "", ""},
      {"[1] // comment", JsonErrorKind::TrailingData, "", ""},
      {"\"\xFF\"", JsonErrorKind::Syntax, "", ""},  // invalid UTF-8 in a string
      {R"("\ud800")", JsonErrorKind::Syntax, "", ""},  // unpaired surrogate escape
      {R"({"a":[1,{"b":x}]})", JsonErrorKind::Syntax, "", "/a/1/b"},
      {"[0,1e400]", JsonErrorKind::OutOfRange, "", "/1"},
  };
  for (const auto& c : cases) {
    // The ordered form is checked for kind, key and path; the unordered one below for kind alone.
    JsonError error = errorOf([&] { platform::parseStrict(c.text); });
    EXPECT_EQ(error.kind(), c.kind) << c.text << " -> " << error.what();
    EXPECT_EQ(error.key(), c.key) << c.text;
    EXPECT_EQ(error.path(), c.path) << c.text;
    // The unordered and the secret forms apply the same rules.
    EXPECT_EQ(errorOf([&] { platform::parseStrictUnordered(c.text); }).kind(), c.kind) << c.text;
    const JsonError secret = errorOf([&] { platform::parseStrictSecret(c.text); });
    EXPECT_EQ(secret.kind(), c.kind) << c.text;
    EXPECT_EQ(secret.path(), c.path) << c.text;
  }
  // The message carries both the key and the path, and its exact wording is fixed here.
  EXPECT_STREQ(errorOf([] { platform::parseStrict(R"({"a":1,"a":2})"); }).what(), "Duplicate key \"a\" at /a");
}

TEST(StrictParse, DepthBound) {
  // Depth counts open containers: the outer object is level 1, so with a limit of 1 it may hold
  // scalars but no object or array.
  platform::StrictParseOptions flat{.maxDepth = 1};
  EXPECT_NO_THROW(platform::parseStrict(R"({"a":1,"b":"x"})", flat));
  EXPECT_NO_THROW(platform::parseStrict("[1,2]", flat));
  JsonError error = errorOf([&] { platform::parseStrict(R"({"a":1,"b":[2]})", flat); });
  EXPECT_EQ(error.kind(), JsonErrorKind::TooDeep);
  // The path names the member whose value opened the level too many.
  EXPECT_EQ(error.path(), "/b");

  // A limit of 0 leaves room for scalars only; even an empty array is a level.
  platform::StrictParseOptions scalarOnly{.maxDepth = 0};
  EXPECT_NO_THROW(platform::parseStrict("true", scalarOnly));
  EXPECT_EQ(errorOf([&] { platform::parseStrict("[]", scalarOnly); }).kind(), JsonErrorKind::TooDeep);

  // Deep nesting within the bound, and a very deep document without one, parse without recursion trouble.
  std::string deep = std::string(10000, '[') + std::string(10000, ']');
  // No limit is passed, so 10000 nested arrays must parse; a parser that recursed once for each
  // level could run out of stack here.
  EXPECT_NO_THROW(platform::parseStrict(deep));
  EXPECT_EQ(errorOf([&] { platform::parseStrict(deep, {.maxDepth = 64}); }).kind(), JsonErrorKind::TooDeep);
}

TEST(StrictParse, MemberBound) {
  // The limit applies to each container by itself. This object holds four keys in total but no
  // more than two at either level, so it passes.
  const platform::StrictParseOptions two{.maxMembers = 2};
  EXPECT_NO_THROW(platform::parseStrict(R"({"a":1,"seen":{"x":1,"y":2}})", two));
  EXPECT_NO_THROW(platform::parseStrict("[[1,2],[3]]", two));
  // The path names the container that is too full, not the member that overflowed it: in the last
  // case element 1 of list holds three numbers, giving /list/1.
  struct Case {
    const char* text;
    const char* path;
  };
  for (const Case& c : {Case{R"({"a":1,"b":2,"c":3})", ""}, Case{R"({"seen":{"x":1,"y":2,"z":3}})", "/seen"},
                        Case{"[1,2,3]", ""}, Case{R"({"list":[[1],[1,2,3]]})", "/list/1"}}) {
    const JsonError error = errorOf([&] { platform::parseStrict(c.text, two); });
    EXPECT_EQ(error.kind(), JsonErrorKind::OutOfRange) << c.text << " -> " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.text;
    EXPECT_EQ(errorOf([&] { platform::parseStrictSecret(c.text, two); }).kind(), JsonErrorKind::OutOfRange);
  }
  EXPECT_STREQ(errorOf([&] { platform::parseStrict(R"({"seen":{"x":1,"y":2,"z":3}})", two); }).what(),
               "More than 2 members at /seen");
  // The refusal comes as the member is read: what follows it is not parsed (here, not even valid).
  EXPECT_EQ(errorOf([&] { platform::parseStrict(R"([1,2,3,)", two); }).kind(), JsonErrorKind::OutOfRange);
}

TEST(StrictParse, ClosedKeySet) {
  auto value = platform::parseStrict(R"({"id":"a","version":1,"extra":true,"more":1})");
  // The list says which keys may appear, not which must: "unused" is not in the document and
  // nothing is thrown.
  EXPECT_NO_THROW(platform::requireOnlyKeys(value, {"id", "version", "extra", "more", "unused"}));
  JsonError error = errorOf([&] { platform::requireOnlyKeys(value, {"id", "version"}); });
  EXPECT_EQ(error.kind(), JsonErrorKind::UnknownKey);
  EXPECT_EQ(error.key(), "extra");  // the first one, in document order
  EXPECT_STREQ(error.what(), "Unknown key \"extra\"");

  // A value that is not an object is WrongType, while an empty object passes even with an empty
  // list.
  EXPECT_EQ(errorOf([] { platform::requireOnlyKeys(platform::Json::array(), {"a"}); }).kind(),
            JsonErrorKind::WrongType);
  EXPECT_NO_THROW(platform::requireOnlyKeys(platform::Json::object(), {}));
}

TEST(StrictParse, SecretFormReadsTheSameAndQuotesNoInput) {
  const platform::SecretJson value = platform::parseStrictSecret(R"( {"b":1,"key":"s3cr3t-text","c":[true,null,1.5]} )");
  EXPECT_EQ(platform::toJsonText(value), R"({"b":1,"key":"s3cr3t-text","c":[true,null,1.5]})");
  EXPECT_EQ(platform::readField<platform::SecretString>(value, "key"), "s3cr3t-text");
  EXPECT_EQ(platform::readField<std::int64_t>(value, "b"), 1);
  EXPECT_EQ(errorOf([&] { platform::requireOnlyKeys(value, {"b", "c"}); }).kind(), JsonErrorKind::UnknownKey);
  // The ordinary form quotes the last token read; the secret form does not.
  for (const std::string& text : {std::string(R"({"key":"s3cr3t-text)"), std::string("{\"key\":\"s3cr3t-text\x01\"}")}) {
    // Checks first that the ordinary message does quote the text. Without this, the secret check
    // below could pass merely because the input never caused any quoting.
    const std::string ordinary = errorOf([&] { platform::parseStrict(text); }).what();
    EXPECT_NE(ordinary.find("s3cr3t"), std::string::npos) << ordinary;
    const std::string message = errorOf([&] { platform::parseStrictSecret(text); }).what();
    EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
  }
}

TEST(JsonText, CompactAndNeverFailsOnBadUtf8) {
  platform::OrderedJson value = {{"z", 1}, {"a", "caf\xC3\xA9"}, {"bad", "x\xFFy"}};
  // The valid C3 A9 pair is kept as it is, while the lone FF byte becomes EF BF BD, the UTF-8 form
  // of the replacement character U+FFFD.
  EXPECT_EQ(platform::toJsonText(value), "{\"z\":1,\"a\":\"caf\xC3\xA9\",\"bad\":\"x\xEF\xBF\xBDy\"}");
}

}  // namespace

namespace {

// Any corruption of a valid document either still parses or fails as a JsonError; no other
// exception escapes and nothing crashes.
TEST(StrictParse, CorruptedInputOnlyEverFailsAsJsonError) {
  const std::string valid = R"({"id":"a-1","n":[1,-2.5e3,true,null],"o":{"k":"\u00e9\ud83d\ude00"}})";
  // Mixes structural characters, pieces of numbers and literals, control characters and two bytes
  // that break UTF-8: FF never occurs in it, and C3 needs a continuation byte after it.
  const std::string replacements = std::string("{}[]\",:\\ 0-.eEtfnu\x01\x7F") + "\xFF\xC3";
  for (std::size_t i = 0; i < valid.size(); ++i) {
    for (char replacement : replacements) {
      std::string text = valid;
      text[i] = replacement;
      try {
        // The intact document is exactly two levels deep, so a replacement that opens another
        // level also exercises the depth limit.
        platform::parseStrict(text, {.maxDepth = 2});
      } catch (const JsonError&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "position " << i << ": " << e.what();
      }
    }
    try {
      // Each prefix lacks at least the closing brace of the outer object, so none can be a
      // complete document; with i at 0 the text is empty.
      platform::parseStrict(valid.substr(0, i));
      ADD_FAILURE() << "a cut document parsed: " << valid.substr(0, i);
    } catch (const JsonError&) {
    }
  }
}

}  // namespace
