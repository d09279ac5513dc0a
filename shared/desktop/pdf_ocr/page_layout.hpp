#pragma once
// The text and layout rules of the PDF engine and of the text recognizer: what a page's text
// becomes, whether the page must be recognised and how much its image matters, and how
// positioned lines become the layout evidence given to the model. Both engines use one
// reading-order sort, one band grouping and one percentage notation.
//
// A "character" is a user-perceived character (an extended grapheme cluster); whitespace is a
// character whose first scalar has the Unicode White_Space property.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::desktop {

// One positioned line (or paragraph): fractions of the page (or image) from its top-left.
struct PositionedTextBlock {
  std::string value;
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};

struct PositionedLineGroup {
  std::vector<PositionedTextBlock> blocks;
  double centerY = 0;    // running mean of the blocks' vertical centres
  double maxHeight = 0;  // the tallest block's height
};

// Split at whitespace, empty pieces dropped, joined with one space.
std::string normalizeWhitespace(std::string_view text);
// A text of more than `limit` characters becomes its first limit - 1 characters and "…".
std::string cutToCharacters(std::string text, std::size_t limit);

// A page's text as its embedded text: CR LF and CR read as LF, each line normalized, blank
// lines never deeper than one, trimmed.
std::string normalizeEmbeddedText(std::string_view pageText);
// Fewer than 40 letters and numbers, or control scalars (Cc, Cf; not tab or line feed)
// above a tenth of the non-whitespace characters.
bool pageNeedsRecognition(std::string_view embeddedText);
// 3 when the page needs recognition; 2 under 600 non-whitespace characters; 1 with layout
// evidence; else 0.
std::int64_t pageVisualPriority(std::string_view embeddedText, bool requiresRecognition,
                                std::string_view structuredEvidence);

// Stable: tops more than 0.002 apart order by top, others by left.
void sortInReadingOrder(std::vector<PositionedTextBlock>& blocks);
// Bands of the sorted blocks: a block joins the last band when its centre lies within 0.65 of
// the larger of its height and the band's tallest.
std::vector<PositionedLineGroup> groupIntoBands(const std::vector<PositionedTextBlock>& sorted);
// The nearest whole percent (halves away from zero), clamped to 0..100.
std::string percentage(double fraction);
// "- Line group n [top T-B%]: [left L-R%] value | ...", the blocks by their left edge.
std::string lineGroupLine(std::size_t number, const PositionedLineGroup& group);

// The layout evidence of a PDF page from its lines: bands of two or more lines, at most 240;
// empty when there is none.
inline constexpr std::size_t PDF_LINE_LIMIT = 180;
inline constexpr std::size_t PDF_GROUP_LIMIT = 240;
std::string pdfLayoutEvidence(std::vector<PositionedTextBlock> lines);

// The layout evidence of a recognised image from its paragraphs (values already cut):
// every band, cut into candidate blocks at the left-margin anchor; empty without paragraphs.
inline constexpr std::size_t RECOGNITION_PARAGRAPH_LIMIT = 160;
std::string recognitionLayoutEvidence(std::vector<PositionedTextBlock> paragraphs);

}  // namespace vorla::desktop
