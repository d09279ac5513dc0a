/*
 * Runs short texts through TextDataDetector and compares the matches, in order, with what each
 * text should give. detect() turns a match into its kind, the piece of text its UTF-16 range cuts
 * out, and its address or telephone number, so a wrong range shows up as wrong text. The table of
 * cases uses one shared US detector, the region test builds a British one beside it, and the last
 * test looks at the process-wide instance.
 */
#include "platform/datadetector/text_data_detector.hpp"

#include <gtest/gtest.h>

#include "platform/text/utf16.hpp"

namespace platform::text_data_detector_test {
namespace {

struct Found {
  DataDetectorKind kind;
  std::string text;
  std::string url;
  bool operator==(const Found&) const = default;
};

// Googletest prints a mismatch through this: an address reads as "2:1 Main St->", the kind as its
// enum number and nothing after the arrow.
std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << static_cast<int>(found.kind) << ":" << found.text << "->" << found.url;
}

// Telephone matches carry the number as read in place of an address.
std::vector<Found> detect(const std::string& text, const DataDetector& detector) {
  std::vector<Found> out;
  for (const DataDetectorMatch& match : detector.matches(text)) {
    out.push_back({match.kind, substringUtf16(text, match.start, match.end),
                   match.kind == DataDetectorKind::phoneNumber ? match.phoneNumber.value_or("") : match.url.value_or("")});
  }
  return out;
}

std::vector<Found> detect(const std::string& text) {
  static const TextDataDetector detector("US");
  return detect(text, detector);
}

TEST(TextDataDetectorTest, FindsLinksMailAndAddresses) {
  using K = DataDetectorKind;
  struct Case {
    std::string input;
    std::vector<Found> expected;
  };
  // In the second row the raw match ends in "(y)),": the comma goes, then one ")" because two of
  // them face a single "(", and the other stays. The emoji rows put multi-byte characters ahead of
  // a match: an emoji is four bytes but two UTF-16 units, so byte offsets would cut out the wrong
  // text.
  const Case cases[] = {
      {"see www.example.org.", {{K::link, "www.example.org", "https://www.example.org"}}},
      {"(at https://a.com/x_(y)), ok", {{K::link, "https://a.com/x_(y)", "https://a.com/x_(y)"}}},
      {"go www.a.com/r?u=http://b.org now",
       {{K::link, "www.a.com/r?u=http://b.org", "https://www.a.com/r?u=http://b.org"}}},
      {"mail ann@example.co.uk!", {{K::link, "ann@example.co.uk", "mailto:ann@example.co.uk"}}},
      {"🙂 Go to 1 Main St now", {{K::address, "1 Main St", ""}}},
      {"Ship to 221 Baker Street, London.", {{K::address, "221 Baker Street, London", ""}}},
      {"1600 Pennsylvania Ave, Washington, DC 20500 and http://x.org",
       {{K::address, "1600 Pennsylvania Ave, Washington, DC 20500", ""}, {K::link, "http://x.org", "http://x.org"}}},
      {"Call +44 (20) 7946-0958 or www.example.org",
       {{K::phoneNumber, "+44 (20) 7946-0958", "+44 (20) 7946-0958"},
        {K::link, "www.example.org", "https://www.example.org"}}},
      {"\xF0\x9F\x99\x82\xF0\x9F\x99\x82 call (650) 253-0000, caf\xC3\xA9 +1 650-253-0001!",
       {{K::phoneNumber, "(650) 253-0000", "(650) 253-0000"}, {K::phoneNumber, "+1 650-253-0001", "+1 650-253-0001"}}},
      {"Order 12345 costs 10.50 on 2024-05-03, code 1234567", {}},
      {"Meet 3 May at 10:00", {}},
      {"I have 3 Apples", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(detect(c.input), c.expected) << c.input;
}

TEST(TextDataDetectorTest, ALongRunOfClosingParenthesesIsTrimmedInOnePass) {
  // Recounting the parentheses for every trimmed ")" took longer than the test's time limit here.
  const std::string text = "see https://a.org/(x)" + std::string(600'000, ')') + " now";
  // 600,001 closing parentheses face one "(", so trimming stops after 600,000, when the counts are
  // equal.
  EXPECT_EQ(detect(text), (std::vector<Found>{{DataDetectorKind::link, "https://a.org/(x)", "https://a.org/(x)"}}));
}

TEST(TextDataDetectorTest, NationalNumbersFollowTheRegion) {
  const TextDataDetector british("GB");
  EXPECT_EQ(detect("ring 020 7946 0958 today", british),
            (std::vector<Found>{{DataDetectorKind::phoneNumber, "020 7946 0958", "020 7946 0958"}}));
  // Without a country code the same digits are read by US rules, under which they are no valid
  // number.
  EXPECT_TRUE(detect("ring 020 7946 0958 today").empty());
  // Only the length is checked, as the region itself depends on the machine's locale.
  EXPECT_EQ(TextDataDetector::defaultRegion().size(), 2u);
}

TEST(TextDataDetectorTest, OneDetectorPerProcess) {
  EXPECT_EQ(sharedDataDetector(), sharedDataDetector());
  // Two null pointers would also compare equal above, so this shows that a detector was made.
  ASSERT_TRUE(sharedDataDetector());
}

}  // namespace
}  // namespace platform::text_data_detector_test
