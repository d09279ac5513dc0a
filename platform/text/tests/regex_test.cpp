/*
 * Pins down Regex: positions in UTF-16 units although the text is UTF-8, groups, replacing,
 * splitting, escaping, and a dialect where \s and \d are ASCII and $ holds only at the end of the
 * text unless an option or inline flag changes that. Several tests are tables of pattern, text and
 * expected result run through one loop; others compare two routes to the same answer, such as
 * findAll with findAllSpans. The rest covers failures raised as RegexError, reuse of one object
 * after such a failure, and sharing it between threads.
 */
#include "platform/text/regex.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/utf16.hpp"

namespace platform::regex_test {
namespace {

using platform::Regex;
using Parts = std::vector<std::string>;

const std::string kEmoji = "\xF0\x9F\x98\x80";  // 😀, two UTF-16 units

TEST(Regex, PositionsAreUtf16Units) {
  Regex digits("[0-9]+");
  auto match = digits.find(kEmoji + "ab12" + kEmoji + "345");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->value, "12");
  // The emoji takes units 0 and 1, a and b take 2 and 3, so the digits start at 4; counted in
  // bytes it would be 6.
  EXPECT_EQ(match->start, 4u);
  EXPECT_EQ(match->end, 6u);

  auto all = digits.findAll(kEmoji + "ab12" + kEmoji + "345");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].value, "345");
  // The first match ends at 6 and the second emoji fills 6 and 7.
  EXPECT_EQ(all[1].start, 8u);
  EXPECT_EQ(all[1].end, 11u);

  EXPECT_EQ(digits.find("a1b22", 2)->value, "22");
  // A start equal to the text's length is valid and finds nothing here; one past it, as on the
  // next line, throws.
  EXPECT_EQ(digits.find("a1b22", 5), std::nullopt);
  EXPECT_THROW(digits.find("a1", 3), platform::IllegalArgumentError);
  // Searching from an index does not move the start of the text.
  EXPECT_EQ(Regex("^b").find("ab", 1), std::nullopt);
  EXPECT_TRUE(Regex("\\bb").findAll("a b", 1).size() == 1);
}

TEST(Regex, GroupsIncludingOnesThatDidNotTakePart) {
  auto match = Regex("(a)|(b)").find("xb");
  ASSERT_TRUE(match);
  // Group 0 is the whole match, so two capturing groups give three entries whether or not they
  // took part.
  ASSERT_EQ(match->groups.size(), 3u);
  EXPECT_EQ(match->groups[0], (platform::RegexGroup{"b", 1, 2}));
  // A group that took no part is nullopt, which keeps it apart from a group that matched an empty
  // string.
  EXPECT_EQ(match->groups[1], std::nullopt);
  EXPECT_EQ(match->groups[2], (platform::RegexGroup{"b", 1, 2}));
}

// Every value and group value is the text its UTF-16 bounds cover, whatever order the bounds
// come in (groups inside a match, a lookbehind group before the match) and on text with pairs,
// ill-formed bytes or a start index inside a pair.
TEST(Regex, ValuesAreTheTextTheirBoundsCover) {
  const std::string pairs = "a" + kEmoji + "b\xC3\xA9" + kEmoji + kEmoji + "c \xE6\x97\xA5" + kEmoji + "d";
  const std::string texts[] = {pairs, pairs + pairs + pairs, "x\xFFy" + pairs + "\xC3"};
  // The lookbehind puts a group before its match and the lookahead puts one after it, so group
  // bounds are not confined to the match. The empty pattern yields empty matches.
  const char* patterns[] = {"((.)(.?))", "(?<=(.))(.)", "(.)(?=(.))", "((\\S+)|(\\s))", "(.(.(.)))", "\\uDE00|.", ""};
  for (const std::string& text : texts) {
    for (const char* pattern : patterns) {
      // Index 2 falls inside a pair in the texts that open with a and the emoji: a is unit 0, the
      // emoji units 1 and 2.
      for (std::size_t start : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(std::string(pattern) + " from " + std::to_string(start));
        // Ill-formed bytes are searched, and come back, as U+FFFD.
        const std::string searched = platform::toValidUtf8(text);
        // Bounds refer to the repaired text, so the cut is made there; the raw bytes would not
        // compare equal to a value holding U+FFFD.
        const auto cut = [&](std::size_t from, std::size_t to) {
          return platform::substringUtf16Lenient(searched, from, to);
        };
        for (const auto& match : Regex(pattern).findAll(text, start)) {
          EXPECT_EQ(match.value, cut(match.start, match.end));
          for (const auto& group : match.groups) {
            if (group) EXPECT_EQ(group->value, cut(group->start, group->end));
          }
        }
        const auto first = Regex(pattern).find(text, start);
        if (first) EXPECT_EQ(first->value, cut(first->start, first->end));
      }
    }
  }
}

TEST(Regex, MatchesAndFlags) {
  EXPECT_TRUE(Regex("[a-z]+").matches("abc"));
  EXPECT_FALSE(Regex("[a-z]+").matches("abc1"));
  EXPECT_TRUE(Regex("[a-z]+").containsMatchIn("1abc"));
  EXPECT_FALSE(Regex("stra\xC3\x9F" "e").containsMatchIn("STRASSE"));
  // Case is ignored beyond ASCII too: é is two bytes in UTF-8 and still meets É.
  EXPECT_TRUE(Regex("\xC3\xA9t\xC3\xA9", {.ignoreCase = true}).matches("\xC3\x89T\xC3\x89"));  // été / ÉTÉ
  EXPECT_TRUE(Regex("^b$", {.multiline = true}).containsMatchIn("a\nb\nc"));
  EXPECT_FALSE(Regex("^b$").containsMatchIn("a\nb\nc"));
  EXPECT_TRUE(Regex("a.b", {.dotMatchesAll = true}).matches("a\nb"));
  EXPECT_FALSE(Regex("a.b").matches("a\nb"));
  EXPECT_TRUE(Regex("a.b*", {.literal = true}).matches("a.b*"));
  EXPECT_TRUE(Regex("\\p{L}+").matches("\xCE\xB1\xCE\xB2"));  // Unicode classes: αβ
  EXPECT_TRUE(Regex(".").matches(kEmoji));                   // one code point, not one unit
}

TEST(Regex, Replace) {
  Regex word("[a-z]+");
  // The callback sees positions in the input, not in the output built so far: ab, a space, the
  // two-unit emoji and another space put cd at 6.
  EXPECT_EQ(word.replace("ab " + kEmoji + " cd", [](const platform::RegexMatch& m) {
    return platform::toUpperCase(m.value) + std::to_string(m.start);
  }),
            "AB0 " + kEmoji + " CD6");
  EXPECT_EQ(word.replace("12", [](const platform::RegexMatch&) { return std::string("x"); }), "12");
  EXPECT_EQ(Regex("(\\w)(\\d)").replace("a1 b2", "$2$1"), "1a 2b");
  // In a template a backslash makes the dollar literal, so no group number is looked for after it.
  EXPECT_EQ(Regex("\\d").replace("a1", "\\$"), "a$");
  EXPECT_EQ(Regex("\\d").replaceFirst("1 2 3", "#"), "# 2 3");
  // Empty matches: one between every pair of characters, never inside a surrogate pair.
  EXPECT_EQ(Regex("").replace("a" + kEmoji, "-"), "-a-" + kEmoji + "-");
  // A replacement that looks like a group reference is literal in the computed form.
  EXPECT_EQ(word.replace("ab", [](const platform::RegexMatch&) { return std::string("$1\\"); }), "$1\\");
}

TEST(Regex, SplitKeepsEmptyParts) {
  struct Case {
    std::string pattern, text;
    // Zero sets no limit. Otherwise it caps the number of parts, and the last one keeps the rest
    // uncut: with 2, a,b,c,d gives a and b,c,d; with 1 the text comes back whole.
    std::size_t limit;
    Parts parts;
  } cases[] = {
      {",", "a,b,,c,", 0, {"a", "b", "", "c", ""}},
      {",", ",a", 0, {"", "a"}},
      {",", "", 0, {""}},
      {",", "abc", 0, {"abc"}},
      {",", "a,b,c,d", 2, {"a", "b,c,d"}},
      {",", "a,b,c", 1, {"a,b,c"}},
      {"\\s+", " a  b ", 0, {"", "a", "b", ""}},
      {"", "ab", 0, {"", "a", "b", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).split(c.text, c.limit), c.parts) << c.pattern << " / " << c.text;
}

TEST(Regex, ErrorsAndEscaping) {
  EXPECT_THROW(Regex("(unclosed"), platform::RegexError);
  EXPECT_THROW(Regex("[z-a]"), platform::RegexError);
  // The third literal contains \E, which would close a plain \Q...\E quotation early and leave the
  // rest to be read as pattern.
  for (std::string literal : {"a.b*c", "(x)[y]{2}", "back\\Eslash\\Q", "$1 ^|?+"}) {
    EXPECT_TRUE(Regex(Regex::escape(literal)).matches(literal)) << literal;
  }
  EXPECT_FALSE(Regex(Regex::escape("a.c")).matches("abc"));
}

// The system's dialect: ASCII classes and an end anchor at the very end of the text.
TEST(RegexDialect, AsciiClassesAndEndOfText) {
  const std::string nbsp = "\xC2\xA0";               // U+00A0
  const std::string arabicThree = "\xD9\xA3";        // U+0663
  // U+0661 and U+0665, so the iPhone row that uses them differs from the matching row above it
  // only in the script and value of its digits.
  const std::string arabicOneFive = "\xD9\xA1\xD9\xA5";
  struct Case {
    std::string pattern, text;
    // The pattern must cover the whole text, so one character can decide a row: [\d]+ takes 1 and
    // 2 but not the U+0663 after them.
    bool wholeMatch;
  } cases[] = {
      {"\\s", nbsp, false},
      {"\\s", "\x0B", true},
      {"\\s+", " \t\n\x0B\f\r", true},
      {"\\S", nbsp, true},
      {"\\d", arabicThree, false},
      {"\\D", arabicThree, true},
      {"\\d+", "0123456789", true},
      {"(iPhone|iPad)\\d+,\\d+", "iPhone15,2", true},
      {"(iPhone|iPad)\\d+,\\d+", "iPhone" + arabicOneFive + ",2", false},
      {"[\\s\\S]+", "a\nb" + nbsp, true},
      {"[\\d]+", "12" + arabicThree, false},
      {"[^\\d]", arabicThree, true},
      {"[^\\S]", "\t", true},
      {"[^\\S]", nbsp, false},
      {"[^\\s@]+", "ab" + nbsp, true},
      // Kept as written: an escaped backslash, quoted text, properties, sets of the other kind.
      {"\\\\d", "\\d", true},
      {"\\Q\\d$\\E", "\\d$", true},
      {"\\p{Nd}", arabicThree, true},
      {"[\\p{Zs}]", nbsp, true},
      {"[]\\d]+", "]1", true},
      {"[a$]+", "$a", true},
      {"(?#\\d)a", "a", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex(c.pattern).matches(c.text), c.wholeMatch) << c.pattern << " / " << c.text;
  }

  EXPECT_EQ(Regex("[^\\s@]+").find("ab\tc")->value, "ab");
  EXPECT_EQ(Regex("[\\s\\S]+").find("a\nb")->value, "a\nb");
  // Many engines also let $ match before a final line break; here the newline after a is enough to
  // rule the match out.
  EXPECT_EQ(Regex("a$").find("a\n"), std::nullopt);
  EXPECT_EQ(Regex("a$").find("a")->start, 0u);
  // The closing parenthesis follows $ directly, and the anchor must still mean the end of the
  // text: only the second a counts.
  EXPECT_EQ(Regex("(a$)").findAll("a\na").size(), 1u);
  // Multi-line mode, by option or inline flag, keeps the line ends; the flag ends with its group.
  EXPECT_EQ(Regex("a$", {.multiline = true}).findAll("a\na").size(), 2u);
  // The text a\na has an a before the line break and another at the end, so the count tells which
  // $ was in force: two for line ends, one for the end of the text.
  EXPECT_EQ(Regex("(?m)a$").findAll("a\na").size(), 2u);
  EXPECT_EQ(Regex("(?m:a$)").findAll("a\na").size(), 2u);
  // The flag covers only x inside its group. The $ in the other alternative lies outside, so it
  // holds at the end of the text alone.
  EXPECT_EQ(Regex("(?m:x)|a$").findAll("a\na").size(), 1u);
  EXPECT_EQ(Regex("(?m)(?-m)a$").findAll("a\na").size(), 1u);
  EXPECT_EQ(Regex("(?:(?m)x)|a$").findAll("a\na").size(), 1u);
  // In free-spacing mode a comment is skipped whole, even with a bracket in it.
  EXPECT_EQ(Regex("(?x) a \\s # [ comment\n b $").findAll("a b\n").size(), 0u);
  // \s takes the vertical tab and b ends the text, so this matches where the trailing newline
  // above prevented it. The literal is split because b would otherwise extend the hex escape.
  EXPECT_EQ(Regex("(?x) a \\s # [ comment\n b $").findAll("a\x0B" "b").size(), 1u);
  // Replacement texts are not patterns.
  EXPECT_EQ(Regex("\\d").replace("a1", "\\s$0"), "as1");
}

TEST(RegexDialect, UnicodeClassesOnRequest) {
  const std::string nbsp = "\xC2\xA0";
  const platform::RegexOptions unicode{.unicodeClasses = true};
  EXPECT_TRUE(Regex("\\s", unicode).matches(nbsp));
  EXPECT_TRUE(Regex("\\d", unicode).matches("\xD9\xA3"));
  EXPECT_TRUE(Regex("[^\\s@]+", unicode).matches("ab"));
  // The same set accepts ab with a no-break space in the ASCII table above; with Unicode classes
  // that space is white space, so the negated set refuses it.
  EXPECT_FALSE(Regex("[^\\s@]+", unicode).matches("a" + nbsp));
  // The end anchor stays the dialect's.
  EXPECT_EQ(Regex("a$", unicode).find("a\n"), std::nullopt);
  // A literal pattern is never rewritten.
  EXPECT_TRUE(Regex("\\d$", {.literal = true}).matches("\\d$"));
}

TEST(RegexDialect, ErrorOffsetsPointIntoTheCallersPattern) {
  struct Case {
    std::string pattern;
    // Counted in UTF-16 units of the pattern as the caller wrote it, line breaks included. In
    // these rows the error is reported at the pattern's end: the emoji, \d and the parenthesis
    // make 2 + 2 + 1 = 5.
    std::size_t offset;
  } cases[] = {
      {"\\d(", 3},
      {"(", 1},
      {"\\s\\s\\d{2,1}", 11},
      {"\\d\nx\\s(", 7},
      {"\\d\r\nx\\s(", 8},
      {kEmoji + "\\d(", 5},
  };
  for (const auto& c : cases) {
    try {
      Regex regex(c.pattern);
      // Reached only when the constructor accepts the pattern, which would otherwise let the row
      // pass without checking anything.
      ADD_FAILURE() << c.pattern;
    } catch (const platform::RegexError& e) {
      EXPECT_EQ(e.patternOffset(), c.offset) << c.pattern;
      // The message must carry the same number as patternOffset(), so the two cannot drift apart.
      EXPECT_NE(std::string(e.what()).find("at offset " + std::to_string(c.offset)), std::string::npos) << e.what();
    }
  }
}

TEST(RegexDialect, TimeLimitRaisesInsteadOfNoMatch) {
  // The nested repetition can divide 30 letters in 2^29 ways, and the final ! makes $ fail for
  // each of them, so plain backtracking runs far past 50 milliseconds.
  const std::string text = std::string(30, 'a') + "!";
  const Regex bounded("(a+)+$", {.timeLimit = std::chrono::milliseconds(50)});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(bounded.find(text), platform::RegexError);
  EXPECT_THROW(bounded.matches(text), platform::RegexError);
  EXPECT_THROW(bounded.findAll(text), platform::RegexError);
  EXPECT_THROW(bounded.replace(text, "x"), platform::RegexError);
  EXPECT_THROW(bounded.split(text), platform::RegexError);
  // Generous: the point is that it ends, not how soon.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  try {
    bounded.find(text);
  } catch (const platform::RegexError& e) {
    EXPECT_STREQ(e.what(), "Regular expression match ran over its time limit");
    // This failure comes from matching, not from reading the pattern, so there is no place in the
    // pattern to point to.
    EXPECT_EQ(e.patternOffset(), std::nullopt);
  }
  // Within the limit nothing changes.
  const Regex quick("a+!", {.timeLimit = std::chrono::milliseconds(1000)});
  EXPECT_EQ(quick.replace("aa! a!", "x"), "x x");
  EXPECT_EQ(quick.replaceFirst("aa! a!", "x"), "x a!");
}

TEST(Regex, SpansOfUtf16TextAgreeWithFindAll) {
  struct Case {
    const char* pattern;
    platform::RegexOptions options;
    std::string text;
  };
  // The rows cover groups that take no part, empty matches, positions after a surrogate pair,
  // options, and an empty text that yields no match and so no spans.
  const Case cases[] = {
      {"(a)|(b)", {}, "xaby" + kEmoji + "b"},
      {"x*", {}, "axxb" + kEmoji},
      {"(?<=^|\\s)(\\w+)(@)?", {}, "one two@ three " + kEmoji + "four"},
      {"\\d+$", {}, "12 34\n"},
      {"CAF\u00c9", {.ignoreCase = true}, "caf\u00e9 Caf\u00c9"},
      {"[^\\s]+", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const Regex regex(c.pattern, c.options);
    const auto matches = regex.findAll(c.text);
    const auto spans = regex.findAllSpans(platform::toUtf16(c.text));
    // Spans come in one flat list, group 0 first within each match. With (a)|(b) the stride is 3,
    // so group 2 of match 1 is at 1 * 3 + 2 = 5.
    const std::size_t stride = regex.groupCount() + 1;
    // Must stop the test on a mismatch, because the loops below index spans by the number of
    // matches.
    ASSERT_EQ(spans.size(), matches.size() * stride);
    for (std::size_t m = 0; m < matches.size(); ++m) {
      for (std::size_t g = 0; g < stride; ++g) {
        const auto& group = matches[m].groups[g];
        const auto& span = spans[m * stride + g];
        if (group) {
          EXPECT_EQ(span, (platform::RegexSpan{group->start, group->end}));
        } else {
          // A flat list of plain spans has no nullopt, so a pair of npos marks a group that took
          // no part; an empty group would have equal, real bounds.
          EXPECT_EQ(span, (platform::RegexSpan{std::u16string_view::npos, std::u16string_view::npos}));
        }
      }
    }
  }
}

TEST(Regex, CallsAfterAFailureOrAStartIndexStartAfresh) {
  const Regex bounded("(a+)+$", {.timeLimit = std::chrono::milliseconds(50)});
  const std::string slow = std::string(30, 'a') + "!";
  // Each round times out first and then uses the same object, so anything left over from the
  // failed call would spoil the next two results or the following round.
  for (int round = 0; round < 3; ++round) {
    EXPECT_THROW(bounded.findAll(slow), platform::RegexError);
    EXPECT_EQ(bounded.findAll("aa").size(), 1u);
    EXPECT_TRUE(bounded.matches("aaa"));
  }
  const Regex anchored("^b");
  EXPECT_TRUE(anchored.findAll("ab", 1).empty());
  // The call before searched from index 1. Here ^ must hold at 0 of a new text, so neither the
  // earlier start nor the earlier text may linger.
  EXPECT_EQ(anchored.findAllSpans(u"b").size(), 1u);
  EXPECT_TRUE(anchored.find("ab", 1) == std::nullopt);
  EXPECT_TRUE(anchored.containsMatchIn("b"));
}

TEST(RegexDialect, StackOverflowRaises) {
  // Each repetition of a group holding an alternative leaves a backtrack state.
  const Regex deep("(?:a|b)*c");
  // The text has no c, so false would look like a normal answer; running out of room for backtrack
  // states has to be raised as an error instead.
  EXPECT_THROW(deep.matches(std::string(2'000'000, 'a')), platform::RegexError);
}

TEST(RegexThreads, SharedAcrossThreads) {
  const Regex regex("(\\d+)-(\\d+)");
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock. They are read after the
  // joins, which make the writes visible here.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string text = std::to_string(t) + "-" + std::to_string(i);
        auto match = regex.find(text);
        // The expected number differs on each pass, so a result mixed up with another thread's
        // search would normally miss the count.
        if (match && match->groups[2]->value == std::to_string(i)) ++ok[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok, std::vector<int>(4, 200));
}

}  // namespace
}  // namespace platform::regex_test
