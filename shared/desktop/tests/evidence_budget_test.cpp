/*
 * Checks how evidence text is cut to a budget counted in UTF-16 units. applyEvidenceBudget spreads
 * a document total over the units, caps each unit, and reports whether something was cut;
 * trimToShare does one piece and writes the remaining budget and parts back through its arguments.
 * The expected lengths follow from rounding each share up.
 */
#include "shared/desktop/evidence_budget.hpp"

#include <gtest/gtest.h>

#include "platform/text/utf16.hpp"

namespace vorla::desktop::evidence_budget_test {
namespace {

using model::DocumentEvidenceUnit;

DocumentEvidenceUnit unitWith(std::string embedded) {
  DocumentEvidenceUnit unit;
  unit.locator = "Line 1";
  unit.embeddedText = std::move(embedded);
  return unit;
}

// Sums the four text fields that the budget covers; the locator is not counted.
std::int64_t unitLength(const DocumentEvidenceUnit& unit) {
  return static_cast<std::int64_t>(platform::utf16Length(unit.embeddedText) + platform::utf16Length(unit.ocrText) +
                                   platform::utf16Length(unit.documentStructure) +
                                   platform::utf16Length(unit.visualAnalysis));
}

TEST(EvidenceBudget, SharesOfTheDocumentBudget) {
  std::vector<DocumentEvidenceUnit> seven(7, unitWith(std::string(20000, 'x')));
  auto [kept, truncated] = applyEvidenceBudget(seven);
  ASSERT_EQ(kept.size(), 7u);
  EXPECT_TRUE(truncated);
  // The shares add up to 96000: 96000 / 7 rounds up to 13715, 82285 / 6 again to 13715, and the
  // remaining 68570 / 5 is exactly 13714.
  EXPECT_EQ(unitLength(kept[0]), 13715);
  EXPECT_EQ(unitLength(kept[1]), 13715);
  EXPECT_EQ(unitLength(kept[2]), 13714);
  EXPECT_EQ(unitLength(kept[6]), 13714);

  auto [one, cut] = applyEvidenceBudget({unitWith(std::string(20000, 'x'))});
  EXPECT_TRUE(cut);
  EXPECT_TRUE(one[0].isTruncated);
  // A lone unit stops at 16000. The marker takes 13, and the odd unit of the remaining 15987 goes
  // to the head.
  EXPECT_EQ(one[0].embeddedText, std::string(7994, 'x') + std::string(TRIM_MARKER) + std::string(7993, 'x'));

  auto [none, noFlag] = applyEvidenceBudget({});
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(noFlag);
}

TEST(EvidenceBudget, TrimToShareSmallShares) {
  std::int64_t budget = 10, parts = 1;
  // A share of 10 cannot hold the marker, so the text is cut plainly.
  EXPECT_EQ(trimToShare(budget, parts, "  abcdefghijklmnop "), "abcdefghij");
  EXPECT_EQ(budget, 0);
  EXPECT_EQ(parts, 0);
  budget = 14, parts = 1;
  EXPECT_EQ(trimToShare(budget, parts, "abcdefghijklmnop"), "a" + std::string(TRIM_MARKER));
  budget = 14, parts = 2;
  // A blank piece uses up neither budget nor a part.
  EXPECT_EQ(trimToShare(budget, parts, " \n "), "");
  EXPECT_EQ(budget, 14);
  EXPECT_EQ(parts, 2);
}

TEST(EvidenceBudget, WhitespaceBlankUnitsAndSurrogates) {
  auto [trimmed, flag] = applyEvidenceBudget({unitWith("  " + std::string(16000, 'y') + "\n")});
  EXPECT_TRUE(flag);
  // Only the outer whitespace is lost here, 16003 units down to 16000, yet the unit counts as
  // truncated.
  EXPECT_EQ(trimmed[0].embeddedText, std::string(16000, 'y'));
  EXPECT_TRUE(trimmed[0].isTruncated);

  auto [dropped, none] = applyEvidenceBudget({unitWith(" \n "), unitWith("kept")});
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].embeddedText, "kept");
  EXPECT_FALSE(none);

  // A cut that would split an emoji drops it whole (the piece one unit shorter) or keeps it.
  std::int64_t budget = 5, parts = 1;
  EXPECT_EQ(trimToShare(budget, parts, "abcd\U0001F600zz"), "abcd");
  budget = 6, parts = 1;
  EXPECT_EQ(trimToShare(budget, parts, "abcd\U0001F600zz"), "abcd\U0001F600");
  // share 20: head 4, tail 3.
  budget = 20, parts = 1;
  EXPECT_EQ(trimToShare(budget, parts, "abc\U0001F600" + std::string(20, '-') + "\U0001F600ab"),
            "abc" + std::string(TRIM_MARKER) + "ab");
}

TEST(EvidenceBudget, FieldsShareTheUnitBudget) {
  DocumentEvidenceUnit unit = unitWith(std::string(30000, 'a'));
  unit.documentStructure = std::string(30000, 'b');
  auto [kept, flag] = applyEvidenceBudget({unit});
  // Two filled fields halve the 16000; the empty ones take no share.
  EXPECT_EQ(platform::utf16Length(kept[0].embeddedText), 8000u);
  EXPECT_EQ(platform::utf16Length(kept[0].documentStructure), 8000u);
  EXPECT_EQ(kept[0].ocrText, "");
}

}  // namespace
}  // namespace vorla::desktop::evidence_budget_test
