/*
 * Checks the pass that replaces source handles such as S1 in Markdown links with the host of the
 * link's URL. Tables of rewritten and unchanged inputs fix the rules, and smaller tests cover the
 * label check and the parsed parts of one link. The last two tests guard the pass's remembered
 * scans: one feeds it very long nested input, the other compares it on random text with a plain
 * walk that scans afresh from every bracket.
 */
#include "app/markdown/source_link_labels.hpp"

#include <gtest/gtest.h>

#include <random>

#include <boost/url/parse.hpp>

namespace vorla::app::source_link_labels_test {
namespace {

TEST(SourceLinkLabelsTest, RewritesSourceHandlesOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"[S3](https://www.example.com/a(b)c)", "[example.com](https://www.example.com/a(b)c)"},
      {"see [ S12 ](https://news.site.org/x).", "see [news.site.org](https://news.site.org/x)."},
      {"[S1](https://WWW.Ex.com)", "[WWW.Ex.com](https://WWW.Ex.com)"},
      {"[S\\1](http://a.com/\\(x\\))", "[a.com](http://a.com/\\(x\\))"},
      {"[S1](https://a.com) and [S2](https://www.b.org/)", "[a.com](https://a.com) and [b.org](https://www.b.org/)"},
      {"[[S1](https://a.com)", "[[S1](https://a.com)"},  // the outer bracket's label holds "[S1"
      {"x [S1](https://[::1]/p)", "x [::1](https://[::1]/p)"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortenedLinkLabels(c.input), c.expected) << c.input;

  // These must come back byte for byte: labels that are no handle, schemes other than http and
  // https, an empty host, images, code, line breaks inside the link, and links that are malformed
  // or unclosed.
  for (const char* same :
       {"[S07](https://a.com)", "[s1](https://a.com)", "[S1a](https://a.com)", "[S1](mailto:x@y.z)",
        "![S1](https://a.com)", "`[S1](https://a.com)`", "```\n[S1](https://a.com)", "~~~\n[S1](https://a.com)",
        "[S1](https://a.com\n)", "[S\n1](https://a.com)", "[S1](https:///x)", "[Words](https://www.a.com)",
        "[S1] (https://a.com)", "[S1](https://a.com", "[ ](https://a.com)", "[S1](ftp://a.com)",
        "[S1](https://a b.com)", "no links here", ""}) {
    EXPECT_EQ(shortenedLinkLabels(same), same) << same;
  }
}

TEST(SourceLinkLabelsTest, WalkResumesAfterTheLinkEvenWhenUnchanged) {
  // The backtick inside the unchanged link does not open a code span.
  EXPECT_EQ(shortenedLinkLabels("[a`b](https://x.com) [S1](https://y.com)"),
            "[a`b](https://x.com) [y.com](https://y.com)");
  // A fence closes and the text after it is rewritten again.
  EXPECT_EQ(shortenedLinkLabels("```[S1](https://a.com)``` [S2](https://b.com)"),
            "```[S1](https://a.com)``` [b.com](https://b.com)");
}

TEST(SourceLinkLabelsTest, SourceLabels) {
  // Digits after the first may lie outside ASCII: U+0663 is the Arabic-Indic three. The first
  // digit cannot be zero.
  for (const char* yes : {"S1", "S12", "S9\u0663"}) EXPECT_TRUE(isSourceLabel(yes)) << yes;
  for (const char* no : {"S", "S0", "S07", "s1", "S1a", "", "1", "S 1"}) EXPECT_FALSE(isSourceLabel(no)) << no;
}

TEST(SourceLinkLabelsTest, InlineLinkParts) {
  auto link = InlineLink::parse("x [ S1 ](https://h.org/a\\(b\\)) y", 2);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->label, "S1");
  EXPECT_EQ(link->writtenDestination, "https://h.org/a\\(b\\)");
  EXPECT_EQ(link->host, "h.org");
  EXPECT_EQ(link->original, "[ S1 ](https://h.org/a\\(b\\))");
  // One past the closing parenthesis: the link starts at 2 and is 28 bytes long.
  EXPECT_EQ(link->endIndex, 30u);
  // The index must point at the opening bracket itself; parsing does not search ahead for one.
  EXPECT_FALSE(InlineLink::parse("x [S1](https://h.org)", 0));
  EXPECT_EQ(shortenedLink("[S1](https://h.org)!", 0), (ShortenedLink{"[h.org](https://h.org)", 19}));
}

TEST(SourceLinkLabelsTest, HostileLinesCostLinearTime) {
  // Each of these took from tens of seconds to many minutes when every "[" or "(" read to the
  // end of its line again.
  auto repeated = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
  };
  constexpr std::size_t kTimes = 100'000;
  // The first text never closes a destination, the second puts every opening bracket before a
  // single close, and the third nests destinations fully.
  for (const std::string& same : {repeated("[a](", kTimes), repeated("[", kTimes) + "](x)",
                                  repeated("[a](", kTimes) + repeated(")", kTimes)}) {
    EXPECT_EQ(shortenedLinkLabels(same), same);
  }
  // Only the innermost of the nested links is a URL; the outer ones hold "](" and are not.
  const std::string nested = repeated("[S1](http://x", kTimes) + repeated(")", kTimes);
  const std::string expected = repeated("[S1](http://x", kTimes - 1) + "[x](http://x" + repeated(")", kTimes);
  EXPECT_EQ(shortenedLinkLabels(nested), expected);
  // The nested case relies on a destination holding "](" not being a URI. This confirms it for the
  // path, query, fragment, user info and the text right after an IPv6 host.
  for (const char* notUrl : {"http://a.com/x](y", "http://a.com/?q=](", "http://a.com/#](", "http://[::1]/](x",
                             "http://u](@a.com/", "https://[::1]x](y"}) {
    EXPECT_FALSE(boost::urls::parse_uri(notUrl)) << notUrl;
  }
}

// The same walk, scanning afresh from every bracket: the remembered scans must not change a byte.
std::string referenceWalk(std::string_view text) {
  std::string out;
  std::string_view fence;
  bool inCodeSpan = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // An open fence is tested first, so its content is copied untouched until the same
    // three-character marker returns; "~~~" does not close "```".
    if (!fence.empty()) {
      if (text.substr(i).starts_with(fence)) {
        out.append(fence);
        i += 3;
        fence = {};
      } else {
        out.push_back(text[i++]);
      }
      continue;
    }
    std::string_view rest = text.substr(i);
    // Must precede the single backtick test, or "```" would count as three toggles of the code
    // span.
    if (rest.starts_with("```") || rest.starts_with("~~~")) {
      fence = rest.substr(0, 3);
      out.append(fence);
      i += 3;
      continue;
    }
    if (text[i] == '`') {
      inCodeSpan = !inCodeSpan;
    } else if (text[i] == '[' && !inCodeSpan && (i == 0 || text[i - 1] != '!')) {
      if (auto link = shortenedLink(text, i)) {
        out.append(link->replacement);
        // Jumping past the whole link means a backtick inside it toggles nothing.
        i = link->endIndex;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

TEST(SourceLinkLabelsTest, MatchesTheFreshScanOnRandomText) {
  const std::string_view pieces[] = {"[", "]", "(", ")", "\\", "\n", "`", "~", "!", "S1", "S0", " ", "http://[::1]",
                                     "https://www.a.com", "http://b.org/x", "mailto:q", "a", "```", "~~~"};
  // The fixed seed and the plain remainder, instead of a library distribution, give the same texts
  // on every run, so a failure can be repeated.
  std::mt19937 random(48);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 30);
    for (int k = 0; k < count; ++k) text.append(pieces[random() % std::size(pieces)]);
    ASSERT_EQ(shortenedLinkLabels(text), referenceWalk(text)) << text;
  }
}

}  // namespace
}  // namespace vorla::app::source_link_labels_test
