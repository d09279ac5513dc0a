#include "platform/datadetector/text_data_detector.hpp"

#include <gtest/gtest.h>

#include "platform/text/utf16.hpp"

namespace platform {
namespace {

struct Found {
  DataDetectorKind kind;
  std::string text;
  std::string url;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << static_cast<int>(found.kind) << ":" << found.text << "->" << found.url;
}

std::vector<Found> detect(const std::string& text) {
  std::vector<Found> out;
  for (const DataDetectorMatch& match : sharedDataDetector()->matches(text)) {
    out.push_back({match.kind, substringUtf16(text, match.start, match.end), match.url.value_or("")});
  }
  return out;
}

TEST(TextDataDetectorTest, FindsLinksMailAndAddresses) {
  using K = DataDetectorKind;
  struct Case {
    std::string input;
    std::vector<Found> expected;
  };
  const Case cases[] = {
      {"see www.example.org.", {{K::link, "www.example.org", "https://www.example.org"}}},
      {"(at https://a.com/x_(y)), ok", {{K::link, "https://a.com/x_(y)", "https://a.com/x_(y)"}}},
      {"mail ann@example.co.uk!", {{K::link, "ann@example.co.uk", "mailto:ann@example.co.uk"}}},
      {"🙂 Go to 1 Main St now", {{K::address, "1 Main St", ""}}},
      {"Ship to 221 Baker Street, London.", {{K::address, "221 Baker Street, London", ""}}},
      {"1600 Pennsylvania Ave, Washington, DC 20500 and http://x.org",
       {{K::address, "1600 Pennsylvania Ave, Washington, DC 20500", ""}, {K::link, "http://x.org", "http://x.org"}}},
      {"Meet 3 May at 10:00", {}},
      {"I have 3 Apples", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(detect(c.input), c.expected) << c.input;
}

TEST(TextDataDetectorTest, OneDetectorPerProcess) {
  EXPECT_EQ(sharedDataDetector(), sharedDataDetector());
  ASSERT_TRUE(sharedDataDetector());
}

}  // namespace
}  // namespace platform
