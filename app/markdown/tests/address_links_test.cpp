/*
 * Checks that addresses in plain text become map links while code, existing links and
 * angle-bracket spans stay as written. A fake detector reports listed strings, so the results
 * don't depend on a platform's own recognition. The second test compares protectedSpans with a
 * regular expression on random texts.
 */
#include "app/markdown/address_links.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::app::address_links_test {
namespace {

// Reports every occurrence of the given address texts (UTF-16 ranges), in order.
class FakeAddressDetector : public platform::DataDetector {
 public:
  explicit FakeAddressDetector(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {}
  std::vector<platform::DataDetectorMatch> matches(std::string_view text) const override {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const std::string& address : addresses_) {
      // The search resumes one byte after a match's start, so overlapping occurrences are reported
      // too.
      for (std::size_t at = text.find(address); at != std::string_view::npos; at = text.find(address, at + 1)) {
        found.emplace_back(at, at + address.size());
      }
    }
    // Matches were gathered address by address; sorting puts them in text order.
    std::sort(found.begin(), found.end());
    std::vector<platform::DataDetectorMatch> out;
    for (auto [start, end] : found) {
      // Byte offsets become UTF-16 indexes: in "é 🙂 1 Main St" the address starts at byte 8 but at
      // index 5.
      out.push_back({platform::DataDetectorKind::address, *platform::utf16IndexOfUtf8Offset(text, start),
                     *platform::utf16IndexOfUtf8Offset(text, end), std::nullopt, std::nullopt});
    }
    return out;
  }

 private:
  std::vector<std::string> addresses_;
};

TEST(AddressLinksTest, LinksPlainAddressesOnly) {
  // The detector also reports addresses holding a line feed, "_" or "*"; these must stay unlinked
  // although they were found.
  FakeAddressDetector detector({"1 Main St", "2 Elm Rd", "3 Oak\nAve", "4 Pine_Ln", "5 *Bay* Ct", "9Way"});
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Go to 1 Main St now", "Go to [1 Main St](https://maps.apple.com/?q=1%20Main%20St) now"},
      {"1 Main St, then 2 Elm Rd.",
       "[1 Main St](https://maps.apple.com/?q=1%20Main%20St), then [2 Elm Rd](https://maps.apple.com/?q=2%20Elm%20Rd)."},
      {"é 🙂 1 Main St", "é 🙂 [1 Main St](https://maps.apple.com/?q=1%20Main%20St)"},
  };
  for (const Case& c : cases) EXPECT_EQ(linkedAddresses(c.input, &detector), c.expected) << c.input;
  // The "~~~~" fence is never closed, yet it still protects the address after it.
  for (const char* same : {"```\n1 Main St\n```", "~~~~\n1 Main St", "`1 Main St`", "[1 Main St](https://x)",
                           "<http://a/9Way>", "3 Oak\nAve", "4 Pine_Ln", "5 *Bay* Ct", "nothing here", ""}) {
    EXPECT_EQ(linkedAddresses(same, &detector), same) << same;
  }
  EXPECT_EQ(linkedAddresses("Go to 1 Main St", nullptr), "Go to 1 Main St");
  EXPECT_EQ(linkedAddresses("Go to 1 Main St `2 Elm Rd`"),
            "Go to [1 Main St](https://maps.apple.com/?q=1%20Main%20St) `2 Elm Rd`");
}

TEST(AddressLinksTest, ProtectedSpansMatchThePattern) {
  // The backreference closes a fence with the same run that opened it, and "$" lets an unclosed
  // fence count too. Inline code stops at a line feed, while a link's label and destination may
  // run over one.
  const platform::Regex pattern(R"((`{3,}|~{3,})[\s\S]*?(?:\1|$)|`[^`\n]*`|\[[^\]]*\]\([^)]*\)|<[^>\s]*>)");
  const std::string_view pieces[] = {"`", "``", "```", "~", "~~~", "[", "]", "(", ")", "<", ">", " ", "\n", "a", "é"};
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 random(205);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 24);
    for (int k = 0; k < count; ++k) text.append(pieces[random() % std::size(pieces)]);
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (const platform::RegexMatch& match : pattern.findAll(text)) {
      // Regex matches are UTF-16 indexes while the spans are byte offsets; the "é" among the
      // pieces makes the two differ.
      expected.emplace_back(*platform::utf8OffsetOfUtf16Index(text, match.start),
                            *platform::utf8OffsetOfUtf16Index(text, match.end));
    }
    ASSERT_EQ(protectedSpans(text), expected) << text;
  }
}

}  // namespace
}  // namespace vorla::app::address_links_test
