/*
 * Tests the pure text and geometry rules behind page inspection and recognition layout; no PDF or
 * image is opened. The first group covers cleaning of embedded text and the choice of recognition
 * need and priority. The second follows positioned lines through cutting, sorting, grouping into
 * bands and printing as evidence. The last covers how recognized paragraphs are split into
 * candidate blocks. Many cases sit right on either side of a limit, so a changed threshold or
 * rounding shows up here.
 */
#include "shared/desktop/pdf_ocr/page_layout.hpp"

#include <gtest/gtest.h>

namespace vorla::desktop::page_layout_test {
namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The edges go left, right, top, bottom, as fractions of the page measured from its top-left.
PositionedTextBlock block(std::string value, double left, double right, double top, double bottom) {
  return PositionedTextBlock{std::move(value), left, right, top, bottom};
}

// A carriage return, alone or before a newline, ends one line; a run of blank lines, even ones
// holding spaces, shrinks to a single blank line, and none stay at either end.
TEST(EmbeddedText, LineEndsBlankLinesAndInnerWhitespace) {
  struct Case {
    std::string page;
    std::string embedded;
  };
  for (const auto& c : {
           Case{"one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour"},
           Case{"a\n\n\n\nb", "a\n\nb"},
           Case{"a\r\n\r\n\r\n\r\nb", "a\n\nb"},
           Case{"a\n   \nb", "a\n\nb"},
           Case{"  lead\t\tand   inner \u3000 runs  ", "lead and inner runs"},
           Case{"\n\n  \nonly\n\n", "only"},
           Case{"", ""},
       }) {
    EXPECT_EQ(normalizeEmbeddedText(c.page), c.embedded) << c.page;
  }
}

// Priority falls in steps: 3 when recognition is needed, 2 for text below 600 letters, 1 for
// longer text with layout evidence, 0 for longer text without. The 599 case has evidence and still
// gives 2, so length is decided first.
TEST(EmbeddedText, RecognitionNeedAndVisualPriority) {
  const std::string band = "Positioned PDF line groups ...";
  struct Case {
    std::string text;
    std::string evidence;
    bool needsRecognition;
    std::int64_t priority;
  };
  // Exactly the number that makes recognition unnecessary; 39 letters still need it, and
  // punctuation does not make up the difference.
  const std::string fortyLetters = repeated("abcd1 ", 8);  // 40 letters and digits
  for (const auto& c : {
           Case{repeated("a", 39), "", true, 3},
           Case{repeated("a", 39) + " !!!! ????", "", true, 3},
           Case{fortyLetters, "", false, 2},
           // 48 non-whitespace characters: five control scalars are above a tenth, four are not.
           Case{fortyLetters + "\u200b\u200b\u200b\u200b\u200b...", "", true, 3},
           Case{fortyLetters + "\u200b\u200b\u200b\u200b....", "", false, 2},
           Case{fortyLetters + "\t\t\t\t\t\t\t\t\t", "", false, 2},  // tabs are no control scalars here
           Case{repeated("a", 599), band, false, 2},
           Case{repeated("a", 600), band, false, 1},
           Case{repeated("a", 600), "", false, 0},
       }) {
    EXPECT_EQ(pageNeedsRecognition(c.text), c.needsRecognition) << c.text;
    EXPECT_EQ(pageVisualPriority(c.text, c.needsRecognition, c.evidence), c.priority) << c.text;
  }
}

TEST(PageLayout, LinesAreCutByCharacters) {
  EXPECT_EQ(cutToCharacters(repeated("x", 180), PDF_LINE_LIMIT), repeated("x", 180));
  // The ellipsis counts towards the limit: 181 characters become 179 plus the ellipsis, 180 in
  // all.
  EXPECT_EQ(cutToCharacters(repeated("x", 181), PDF_LINE_LIMIT), repeated("x", 179) + "\u2026");
  // A letter with a combining mark is one character.
  const std::string accented = "e\u0301";
  // Each accented letter is two code points and three UTF-8 bytes, so a count of either would cut
  // this text although it is within the limit.
  EXPECT_EQ(cutToCharacters(repeated(accented, 180), PDF_LINE_LIMIT), repeated(accented, 180));
  EXPECT_EQ(cutToCharacters(repeated(accented, 181), PDF_LINE_LIMIT), repeated(accented, 179) + "\u2026");
  // The no-break space and the line separator count as whitespace too.
  EXPECT_EQ(normalizeWhitespace(" a \u00a0 b\u2028c "), "a b c");
}

TEST(PageLayout, PercentagesRoundHalvesAwayFromZeroAndClamp) {
  // 0.125 is 12.5 percent and rounds up to 13, while 0.1249 stays at 12. Values outside the page,
  // such as -0.2 and 1.3, end at 0 and 100.
  for (auto [fraction, text] : {std::pair<double, const char*>{0.125, "13"}, {0.1249, "12"}, {0.0, "0"},
                                {-0.2, "0"}, {1.3, "100"}, {0.995, "100"}, {0.08, "8"}}) {
    EXPECT_EQ(percentage(fraction), text) << fraction;
  }
}

TEST(PageLayout, ReadingOrderAndBands) {
  // Tops within 0.002 read left to right; the third line's centre is within 0.65 of the band's height.
  std::vector<PositionedTextBlock> blocks = {block("right", 0.6, 0.8, 0.1015, 0.12), block("left", 0.1, 0.3, 0.1, 0.12),
                                             block("low", 0.4, 0.5, 0.11, 0.13), block("alone", 0.1, 0.2, 0.5, 0.52)};
  sortInReadingOrder(blocks);
  // The tops 0.1 and 0.1015 differ by 0.0015, so the left edge decides although the input had them
  // the other way round.
  ASSERT_EQ(blocks[0].value, "left");
  ASSERT_EQ(blocks[1].value, "right");
  auto bands = groupIntoBands(blocks);
  // The centres of left and low are 0.11 and 0.12; their distance of 0.01 is within 0.65 times
  // 0.02, which is 0.013. The line at 0.5 is far outside and gets its own band.
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].blocks.size(), 3u);
  // Heights are differences of doubles, so an exact comparison could fail.
  EXPECT_NEAR(bands[0].maxHeight, 0.02, 1e-12);
  // Within a band items go by left edge, so low at 40% is printed before right at 60% although its
  // top is lower.
  EXPECT_EQ(lineGroupLine(1, bands[0]), "- Line group 1 [top 10-13%]: [left 10-30%] left | [left 40-50%] low | "
                                        "[left 60-80%] right");
  // Only bands of two or more lines count.
  EXPECT_EQ(pdfLayoutEvidence({block("a", 0.1, 0.2, 0.1, 0.12), block("b", 0.1, 0.2, 0.3, 0.32)}), "");
}

TEST(PageLayout, AtMost240BandsAreKept) {
  std::vector<PositionedTextBlock> lines;
  for (int i = 0; i < 241; ++i) {
    // Lines are 0.002 high and pairs 0.004 apart, beyond both the 0.002 sorting tolerance and the
    // 0.0013 that 0.65 of a height allows, so each pair is a band of its own.
    const double top = 0.001 + i * 0.004;
    // The right-hand line goes in first, so the expected order of a before b has to come from
    // sorting.
    lines.push_back(block("b" + std::to_string(i + 1), 0.5, 0.6, top, top + 0.002));
    lines.push_back(block("a" + std::to_string(i + 1), 0.1, 0.2, top, top + 0.002));
  }
  auto evidence = pdfLayoutEvidence(lines);
  // Band 240 has its top at 0.957 and its bottom at 0.959, which both round to 96.
  EXPECT_NE(evidence.find("\n- Line group 240 [top 96-96%]: [left 10-20%] a240 | [left 50-60%] b240"),
            std::string::npos);
  EXPECT_EQ(evidence.find("a241"), std::string::npos);
  // One header line and 240 band lines, joined without a newline at the end, hold 240 newlines.
  EXPECT_EQ(std::count(evidence.begin(), evidence.end(), '\n'), 240);
}

const std::string kOcrHeader =
    "Structured document layout:\n\nPositioned OCR line groups (percentage bounds from the image's top-left; items "
    "in one group occupy the same horizontal band but are not automatically one semantic row; text is a short "
    "anchor and the full transcript is supplied separately):";

TEST(RecognitionLayout, ThreeLeftEdgesInOneBucketSplitTheBlocks) {
  // Left edges 0.10, 0.11 and 0.104 share bucket 4; the indented groups join the block above them.
  std::vector<PositionedTextBlock> paragraphs = {
      block("Heading", 0.10, 0.5, 0.10, 0.12), block("body one", 0.20, 0.8, 0.15, 0.17),
      block("Second", 0.11, 0.5, 0.30, 0.32),  block("body two", 0.20, 0.8, 0.35, 0.37),
      block("Third", 0.104, 0.5, 0.50, 0.52),
  };
  // Line groups are numbered on across blocks, from 1 to 5, and a block's bounds cover all its
  // groups: the first runs from Heading's top at 10% to the body's bottom at 17%.
  EXPECT_EQ(recognitionLayoutEvidence(paragraphs),
            kOcrHeader +
                "\n- Candidate block 1 [top 10-17%]:"
                "\n  - Line group 1 [top 10-12%]: [left 10-50%] Heading"
                "\n  - Line group 2 [top 15-17%]: [left 20-80%] body one"
                "\n- Candidate block 2 [top 30-37%]:"
                "\n  - Line group 3 [top 30-32%]: [left 11-50%] Second"
                "\n  - Line group 4 [top 35-37%]: [left 20-80%] body two"
                "\n- Candidate block 3 [top 50-52%]:"
                "\n  - Line group 5 [top 50-52%]: [left 10-50%] Third");
  // With only two edges in that bucket every group is one block.
  paragraphs.pop_back();
  auto evidence = recognitionLayoutEvidence(paragraphs);
  EXPECT_NE(evidence.find("\n- Candidate block 1 [top 10-37%]:"), std::string::npos);
  EXPECT_EQ(evidence.find("Candidate block 2"), std::string::npos);
  // Edges beyond 45% of the width never make an anchor.
  EXPECT_EQ(recognitionLayoutEvidence({block("x", 0.5, 0.6, 0.1, 0.12), block("y", 0.5, 0.6, 0.2, 0.22),
                                       block("z", 0.5, 0.6, 0.3, 0.32)})
                .find("Candidate block 2"),
            std::string::npos);
  // Without paragraphs not even the header is printed.
  EXPECT_EQ(recognitionLayoutEvidence({}), "");
}

TEST(RecognitionLayout, ParagraphsAreCutAt160Characters) {
  EXPECT_EQ(cutToCharacters(repeated("p", 160), RECOGNITION_PARAGRAPH_LIMIT), repeated("p", 160));
  // The same cut as for PDF lines, with a limit of 160: the ellipsis takes the last place after
  // 159 letters.
  EXPECT_EQ(cutToCharacters(repeated("p", 161), RECOGNITION_PARAGRAPH_LIMIT), repeated("p", 159) + "\u2026");
}

}  // namespace
}  // namespace vorla::desktop::page_layout_test
