/*
 * Checks that detector matches become note links with the right address, that their ranges count
 * UTF-16 units, and that text and links come out as escaped HTML. Some cases feed made-up matches
 * through a scripted detector, so kinds and ranges are exact; others call noteLinks without a
 * detector and depend on the real one. Later cases go on through linkedText to richTextOf, or
 * build the LinkedText by hand.
 */
#include "app/links/note_link.hpp"

#include <gtest/gtest.h>

#include "platform/text/utf16.hpp"

namespace vorla::app::note_link_test {
namespace {

using platform::DataDetectorKind;
using platform::DataDetectorMatch;

// Replays the same matches whatever text it is given, so each test must work out ranges that fit
// its own text.
class ScriptedDetector : public platform::DataDetector {
 public:
  explicit ScriptedDetector(std::vector<DataDetectorMatch> matches) : matches_(std::move(matches)) {}
  std::vector<DataDetectorMatch> matches(std::string_view) const override { return matches_; }

 private:
  std::vector<DataDetectorMatch> matches_;
};

TEST(NoteLinkTest, EachKindBecomesItsAddress) {
  // In UTF-16 units "visit" covers 27 to 32, the street 33 to 42 and the emoji 43 to 45, so a
  // range starting at 44 falls between the emoji's two halves.
  const std::string text = "Call +44 (20) 7946-0958 or visit 1 Main St 🙂 x";
  ScriptedDetector detector({
      {DataDetectorKind::phoneNumber, 5, 23, std::nullopt, "+44 (20) 7946-0958"},
      {DataDetectorKind::address, 33, 42, std::nullopt, std::nullopt},
      {DataDetectorKind::phoneNumber, 0, 4, std::nullopt, std::nullopt},  // no number: left out
      {DataDetectorKind::link, 27, 32, std::nullopt, std::nullopt},       // no address: left out
      {DataDetectorKind::address, 44, 45, std::nullopt, std::nullopt},    // splits the emoji
  });
  EXPECT_EQ(noteLinks(text, &detector),
            (std::vector<NoteLinkMatch>{{5, 23, {"+44 (20) 7946-0958", "tel:+442079460958"}},
                                        {33, 42, {"1 Main St", "https://maps.apple.com/?q=1%20Main%20St"}}}));
  EXPECT_TRUE(noteLinks(text, nullptr).empty());
}

TEST(NoteLinkTest, RealDetectorFindsLinksAfterAnEmoji) {
  // The emoji is two UTF-16 units but four bytes, so byte offsets would fail the substring check
  // below. The date must yield no link.
  const std::string text = "🙂 see www.example.org or mail a@b.io; Meet 3 May at 10:00";
  auto links = noteLinks(text);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].link, (NoteLink{"www.example.org", "https://www.example.org"}));
  EXPECT_EQ(platform::substringUtf16(text, links[0].start, links[0].end), "www.example.org");
  EXPECT_EQ(links[1].link, (NoteLink{"a@b.io", "mailto:a@b.io"}));
  EXPECT_TRUE(noteLinks("Meet 3 May at 10:00").empty());
}

TEST(NoteLinkTest, RealDetectorReadsTelephoneNumbers) {
  const std::string text = "Call +44 (20) 7946-0958 or www.example.org";
  auto links = noteLinks(text);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].link, (NoteLink{"+44 (20) 7946-0958", "tel:+442079460958"}));
  EXPECT_EQ(links[1].link, (NoteLink{"www.example.org", "https://www.example.org"}));
  // After an emoji (two UTF-16 units) the ranges still fit the text.
  const std::string emoji = "\xF0\x9F\x98\x80 +44 (20) 7946-0958 www.example.org";
  auto shifted = noteLinks(emoji);
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(platform::substringUtf16(emoji, shifted[0].start, shifted[0].end), "+44 (20) 7946-0958");
  EXPECT_EQ(platform::substringUtf16(emoji, shifted[1].start, shifted[1].end), "www.example.org");
}

TEST(NoteLinkTest, ManyLinksInALongTextAreFoundAndLinked) {
  // Placing every range from the start of the text again took minutes here.
  constexpr std::size_t kLinks = 150'000;
  std::string text;
  std::vector<DataDetectorMatch> matches;
  for (std::size_t i = 0; i < kLinks; ++i) {
    // Each round adds five bytes but four UTF-16 units, so round 1 has its "ab" at 6 to 8.
    text += "\xC3\xA9 ab";
    matches.push_back({DataDetectorKind::link, 4 * i + 2, 4 * i + 4, "https://x", std::nullopt});
  }
  ScriptedDetector detector(matches);
  const LinkedText linked = linkedText(text, &detector);
  ASSERT_EQ(linked.links.size(), kLinks);
  EXPECT_EQ(linked.links.back().link.text, "ab");
  const std::string rich = richTextOf(linked);
  EXPECT_TRUE(rich.starts_with("\xC3\xA9 <a href=\"https://x\">ab</a>\xC3\xA9 <a"));
  EXPECT_TRUE(rich.ends_with("\xC3\xA9 <a href=\"https://x\">ab</a>"));
}

TEST(NoteLinkTest, RichTextEscapesEverything) {
  // The first line is 11 characters and the line feed one more, so the link covers 12 to 21.
  LinkedText linked{"<b>&\"x\"</b>\nwww.a.org",
                    {{12, 21, {"www.a.org", "https://www.a.org/?a=1&b=\"2\""}}}};
  EXPECT_EQ(richTextOf(linked),
            "&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;<br><a href=\"https://www.a.org/?a=1&amp;b=&quot;2&quot;\">"
            "www.a.org</a>");
  // Where links overlap the later one wins: the first is cut at 2 and keeps "ab", so no letter is
  // written twice.
  LinkedText overlapping{"abcdef", {{0, 4, {"abcd", "https://one"}}, {2, 6, {"cdef", "https://two"}}}};
  EXPECT_EQ(richTextOf(overlapping), "<a href=\"https://one\">ab</a><a href=\"https://two\">cdef</a>");
  EXPECT_EQ(richTextOf(linkedText("plain & simple", nullptr)), "plain &amp; simple");
}

}  // namespace
}  // namespace vorla::app::note_link_test
