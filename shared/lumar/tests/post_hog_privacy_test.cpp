/*
 * Feeds hand-built property maps, exceptions and stack lines to the telemetry filters and checks
 * exactly what comes out. sanitizeProperties takes a map and a PostHogPropertyRules made of four
 * arguments: admitted keys, listed texts per key, keys whose text may be any token, and refused
 * keys. Property maps keep insertion order, so the limit tests can tell which entries survive. The
 * exception and stack tests cover free functions that reduce an error to type names and trimmed
 * frames. The tests share no state.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "platform/core/errors.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_privacy.hpp"

namespace lumar::post_hog_privacy_test {
namespace {

using Json = AnalyticsProperties;

// The same set serves as admitted keys and as token keys, so texts such as "t0" pass without being
// listed.
PostHogPropertyRules tokenRules(std::set<std::string> keys) {
  return PostHogPropertyRules(keys, {}, keys, {});
}

TEST(PostHogPrivacy, EachEntryAndElementTakesOneUnitOfTheBudget) {
  std::set<std::string> keys;
  Json properties = Json::object();
  for (int i = 0; i < 30; ++i) {
    const std::string key = "k" + std::to_string(100 + i);
    keys.insert(key);
    Json list = Json::array();
    for (int j = 0; j < 10; ++j) list.push_back("t" + std::to_string(j));
    properties[key] = list;
  }
  // The budget is 256 units. A full entry costs 1 + 10 = 11, so 23 entries use 253; k123 takes 1
  // more and its list gets the last 2, t0 and t1. The remaining six entries are dropped.
  Json result = sanitizeProperties(properties, tokenRules(keys));
  ASSERT_EQ(result.size(), 24u);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(result["k" + std::to_string(100 + i)].size(), 10u);
  EXPECT_EQ(result["k123"], Json::parse(R"(["t0","t1"])"));
}

TEST(PostHogPrivacy, AtMost64EntriesOfAMapAreExamined) {
  std::set<std::string> keys;
  Json properties = Json::object();
  for (int i = 0; i < 300; ++i) {
    const std::string key = "key" + std::to_string(i);
    keys.insert(key);
    properties[key] = i;
  }
  // The 64 entries spend only 64 units, so it is the entry limit that cuts here and not the
  // budget. Insertion order decides: key0 to key63 stay, and key64 goes although it is admitted.
  Json result = sanitizeProperties(properties, tokenRules(keys));
  EXPECT_EQ(result.size(), 64u);
  EXPECT_TRUE(result.contains("key63"));
  EXPECT_FALSE(result.contains("key64"));
}

TEST(PostHogPrivacy, TextValues) {
  const std::string at256(256, 'a');
  const std::string at257(257, 'a');
  // 128 emoji make 256 units, the longest text that passes, although the string holds 512 bytes. A
  // limit counted in bytes would refuse it, and one counted in code points would let the extra "a"
  // through.
  const std::string emoji128 = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "\xF0\x9F\x98\x80";  // 2 UTF-16 units each
    return s;
  }();
  // Apart from "unlisted", the refused texts are listed too, so their refusal comes from the text
  // checks (length, link, line break, at sign) and not from a missing listing.
  PostHogPropertyRules rules({"listed", "code"},
                             {{"listed", {at256, at257, emoji128, emoji128 + "a", "see https://x", "a\nb", "a\rb",
                                          "mail me: a@b.co", "ok value"}}},
                             {"code"}, {});
  struct Case {
    std::string key;
    std::string value;
    bool passes;
  };
  const Case cases[] = {
      {"listed", at256, true},
      {"listed", at257, false},
      {"listed", emoji128, true},
      {"listed", emoji128 + "a", false},
      {"listed", "see https://x", false},
      {"listed", "a\nb", false},
      {"listed", "a\rb", false},
      {"listed", "mail me: a@b.co", false},
      {"listed", "ok value", true},
      {"listed", "unlisted", false},
      {"code", "Abc_1.2-3", true},
      {"code", "-abc", false},
      {"code", "ab c", false},
      {"code", std::string(128, 'x'), true},
      {"code", std::string(129, 'x'), false},
      {"code", "a@b.co", false},
  };
  // A refused text costs the whole key; it is not shortened or masked. For "code", 128 characters
  // pass and 129 do not, and a dash may stand inside a token but not at its start.
  for (const auto& c : cases) {
    Json result = sanitizeProperties(Json{{c.key, c.value}}, rules);
    EXPECT_EQ(result.contains(c.key), c.passes) << c.key << "=" << c.value;
  }
}

TEST(PostHogPrivacy, KeyChecks) {
  // Admission alone is not enough: six keys are admitted and one survives. "bLOCKED" refuses
  // "Blocked", so refused keys match without regard to case, while a leading digit or a space
  // makes a key malformed.
  PostHogPropertyRules rules({"$EMAIL", "Email", "ok", "Blocked", "1bad", "ok key"}, {}, {}, {"bLOCKED"});
  Json result = sanitizeProperties(
      Json{{"$EMAIL", 1}, {"Email", 1}, {"ok", 1}, {"Blocked", 1}, {"1bad", 1}, {"ok key", 1}, {"other", 1}}, rules);
  EXPECT_EQ(result, (Json{{"ok", 1}}));
}

TEST(PostHogPrivacy, NumbersBooleansAndAbsentValues) {
  PostHogPropertyRules rules({"b", "i", "u", "d", "nan", "inf", "null", "bin"}, {}, {}, {});
  Json input{{"b", true},
             {"i", -5},
             {"u", std::numeric_limits<std::uint64_t>::max()},
             {"d", 1.5},
             {"nan", std::numeric_limits<double>::quiet_NaN()},
             {"inf", std::numeric_limits<double>::infinity()},
             {"null", nullptr},
             {"bin", Json::binary({1, 2})}};
  // The largest unsigned 64-bit value must come back unchanged, so it may not pass through a
  // signed or floating type. NaN, infinity, null and binary values take their key with them.
  EXPECT_EQ(sanitizeProperties(input, rules),
            (Json{{"b", true}, {"i", -5}, {"u", std::numeric_limits<std::uint64_t>::max()}, {"d", 1.5}}));
}

TEST(PostHogPrivacy, NestingStopsAtThreeLevelsAndEmptyCollectionsDropTheirKey) {
  PostHogPropertyRules rules({"m"}, {}, {}, {});
  Json threeDeep{{"m", {{"m", {{"m", {{"m", 1}}}}}}}};
  EXPECT_EQ(sanitizeProperties(threeDeep, rules), threeDeep);
  // One map too many empties the innermost level, and each parent left empty is dropped in turn,
  // so nothing remains of the whole branch.
  Json fourDeep{{"m", {{"m", {{"m", {{"m", {{"m", 1}}}}}}}}}};
  EXPECT_TRUE(sanitizeProperties(fourDeep, rules).empty());
  EXPECT_TRUE(sanitizeProperties(Json{{"m", Json::object()}}, rules).empty());
  EXPECT_TRUE(sanitizeProperties(Json{{"m", Json::array()}}, rules).empty());
  // The inner map is not empty on input; it becomes empty because "other" is not admitted, and
  // then "m" goes as well.
  EXPECT_TRUE(sanitizeProperties(Json{{"m", Json{{"other", 1}}}}, rules).empty());
}

TEST(PostHogPrivacy, NestedNullsAreFilteredBeforeTheBudgetButListNullsTakeAUnit) {
  PostHogPropertyRules rules({"m", "x"}, {}, {}, {});
  // 1 unit for "m" + 254 for the nested entries leaves 1 for "x"; the nested nulls cost nothing.
  Json nested = Json::object();
  for (int i = 0; i < 40; ++i) nested["n" + std::to_string(i)] = nullptr;
  Json input = Json::object();
  input["m"] = nested;
  input["x"] = 1;
  // "m" holds nothing but nulls, so it ends up empty and is dropped, while "x" still gets its
  // unit.
  EXPECT_EQ(sanitizeProperties(input, rules), (Json{{"x", 1}}));

  Json list = Json::array();
  for (int i = 0; i < 64; ++i) list.push_back(nullptr);
  Json four = Json::object();
  // m0 to m2 take 3 * 65 = 195 units, and m3 spends the last 61 on itself and 60 of its nulls. The
  // nulls are paid for but not kept, so the lists end empty and their keys drop too.
  for (int i = 0; i < 4; ++i) four["m" + std::to_string(i)] = list;
  four["x"] = 1;
  PostHogPropertyRules many({"m0", "m1", "m2", "m3", "x"}, {}, {}, {});
  // Four entries of 1 + 64 units each exhaust the 256 before "x".
  EXPECT_TRUE(sanitizeProperties(four, many).empty());
}

struct Outer : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds from the innermost cause outwards; the first IoError gets a null cause, which ends the
// chain. chainOf(2) is IllegalStateError over IoError over IoError.
std::exception_ptr chainOf(int causes) {
  std::exception_ptr cause;
  for (int i = 0; i < causes; ++i) cause = std::make_exception_ptr(platform::IoError("io", cause));
  return std::make_exception_ptr(platform::IllegalStateError("Check failed.", cause));
}

TEST(PostHogPrivacy, ExceptionTypesAndCauses) {
  EXPECT_EQ(privacySafeExceptionType(std::make_exception_ptr(Outer("x"))), "Outer");
  // A thrown int is no std::exception and has no type name to report, so it shares the fallback
  // with a null pointer and with malformed names.
  EXPECT_EQ(privacySafeExceptionType(std::make_exception_ptr(42)), "UnknownException");
  EXPECT_EQ(privacySafeExceptionType(std::exception_ptr()), "UnknownException");
  EXPECT_EQ(privacySafeExceptionType("1abc"), "UnknownException");
  EXPECT_EQ(privacySafeExceptionType(""), "UnknownException");
  EXPECT_EQ(privacySafeExceptionType(std::string(81, 'A')), "UnknownException");
  auto local = [] {
    struct : std::exception {
    } unnamed;
    return std::make_exception_ptr(unnamed);
  }();
  EXPECT_EQ(privacySafeExceptionType(local), "UnknownException");

  EXPECT_EQ(privacySafeExceptionCauseTypes(chainOf(0)), "none");
  EXPECT_EQ(privacySafeExceptionCauseTypes(chainOf(1)), "IoError");
  // The outermost error is not part of its own causes, and of the ten below it only eight are
  // named.
  EXPECT_EQ(privacySafeExceptionCauseTypes(chainOf(10)),
            "IoError,IoError,IoError,IoError,IoError,IoError,IoError,IoError");
  try {
    try {
      throw Outer("inner");
    } catch (...) {
      // Here the cause hangs on std::nested_exception and not on a platform error's cause, so both
      // ways of chaining must be followed.
      std::throw_with_nested(std::logic_error("outer"));
    }
  } catch (...) {
    EXPECT_EQ(privacySafeExceptionCauseTypes(std::current_exception()), "Outer");
  }
}

TEST(PostHogPrivacy, StackFrames) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"3 App 0x1 kfun:com.lumar.chat.Foo#bar(){} + 84 (/Users/dev/src/Foo.src:42:13)",
       "at com.lumar.chat.Foo#bar(Foo.src:42)"},
      {"at com.lumar.chat.Foo.bar(Foo.src:7)", "at com.lumar.chat.Foo.bar(Foo.src:7)"},
      {"#12 0x2 in main (Main.src:10)", "at #12 0x2 in main(Main.src:10)"},
      {"Segment 3 of 5", std::nullopt},
      {"at Foo.bar(Foo.src:0)", "at Foo.bar"},
      {"  at Foo.bar(C:\\src\\Foo.src:9)  ", "at Foo.bar(Foo.src:9)"},
      {"at user@example.com(Foo.src:1)", std::nullopt},
  };
  for (const auto& [line, frame] : cases) EXPECT_EQ(privacySafeStackFrame(line), frame) << line;
}

TEST(PostHogPrivacy, StackTraceSplitsLinesAndCapsFrames) {
  // An element may hold several lines: "\r\n" and a lone "\r" both split, and lines that are no
  // frames vanish without leaving a gap.
  EXPECT_EQ(privacySafeStackTrace({"at A.a(A.src:1)\r\nnoise\rat B.b", "at C.c(C.src:3)"}),
            "at A.a(A.src:1)\nat B.b\nat C.c(C.src:3)");
  EXPECT_EQ(privacySafeStackTrace({"noise", ""}), std::nullopt);
  std::vector<std::string> many(70, "at A.a");
  // Index 64 is the 65th frame, the first one past the cap; 64 kept frames are joined by 63 line
  // breaks.
  many[64] = "at Late.frame";
  auto trace = privacySafeStackTrace(many);
  ASSERT_TRUE(trace);
  EXPECT_EQ(std::count(trace->begin(), trace->end(), '\n'), 63);
  EXPECT_EQ(trace->find("Late"), std::string::npos);
}

}  // namespace
}  // namespace lumar::post_hog_privacy_test
