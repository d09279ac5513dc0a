/*
 * Cuts the evidence text of one document down to EVIDENCE_BUDGET. applyEvidenceBudget gives each
 * unit an equal, capped part of that budget and keeps a unit that fits as it is. A unit over its
 * part is rebuilt field by field through trimToShare, which uses headMarkerTail where there is
 * room for a trim marker. Lengths are counted in UTF-16 units throughout, so text is converted
 * from UTF-8 before it is cut and back afterwards.
 */
#include "shared/desktop/evidence_budget.hpp"

#include <algorithm>

#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::desktop {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::u16string_view trimView(std::u16string_view text, bool start, bool end) {
  std::size_t from = 0;
  std::size_t to = text.size();
  if (start) {
    while (from < to && platform::isWhitespace(text[from])) ++from;
  }
  if (end) {
    while (to > from && platform::isWhitespace(text[to - 1])) --to;
  }
  return text.substr(from, to - from);
}

// The last `count` units, one fewer when that would split a surrogate pair.
std::u16string_view utf16Suffix(std::u16string_view text, std::size_t count) {
  // Returning early keeps the subtraction below from wrapping around when count is larger than the
  // text.
  if (count >= text.size()) return text;
  std::size_t start = text.size() - count;
  // A low surrogate at the start has lost its partner to the cut, so it is dropped too.
  if (start > 0 && isLowSurrogate(text[start]) && isHighSurrogate(text[start - 1])) ++start;
  return text.substr(start);
}

// Counts whitespace as well, so a unit can be over its budget through blanks alone.
std::int64_t unitSize(const model::DocumentEvidenceUnit& unit) {
  return static_cast<std::int64_t>(platform::utf16Length(unit.embeddedText) + platform::utf16Length(unit.ocrText) +
                                   platform::utf16Length(unit.documentStructure) +
                                   platform::utf16Length(unit.visualAnalysis));
}

bool isAllBlank(const model::DocumentEvidenceUnit& unit) {
  return platform::isBlank(unit.embeddedText) && platform::isBlank(unit.ocrText) &&
         platform::isBlank(unit.documentStructure) && platform::isBlank(unit.visualAnalysis);
}

}  // namespace

std::u16string_view utf16Prefix(std::u16string_view text, std::size_t count) {
  if (count >= text.size()) return text;
  // The cut falls between count - 1 and count, so a pair lying across it loses both halves.
  if (count > 0 && isHighSurrogate(text[count - 1]) && isLowSurrogate(text[count])) --count;
  return text.substr(0, count);
}

std::string headMarkerTail(std::u16string_view trimmed, std::int64_t limit) {
  // With limit 100 the head gets 44 units, the marker 13 and the tail 43, which adds up to 100.
  // With limit 14 the head gets 1 and the tail none.
  auto head = static_cast<std::size_t>((limit - 12) / 2);
  auto tail = static_cast<std::size_t>(std::max<std::int64_t>(0, limit - TRIM_MARKER_LENGTH - (limit - 12) / 2));
  std::u16string_view headPart = trimView(utf16Prefix(trimmed, head), false, true);
  std::u16string_view tailPart = tail == 0 ? std::u16string_view() : trimView(utf16Suffix(trimmed, tail), true, false);
  std::string result = platform::fromUtf16(headPart);
  result += TRIM_MARKER;
  result += platform::fromUtf16(tailPart);
  return result;
}

std::string trimToShare(std::int64_t& remainingBudget, std::int64_t& remainingParts, std::string_view text) {
  if (platform::isBlank(text)) return {};
  // The share is worked out anew at each call, so what a short field leaves goes to the later
  // ones. With 100 units for two fields, a first text of 10 takes 10 of its 50, and the second may
  // then use 90.
  std::int64_t share = remainingBudget / std::max<std::int64_t>(remainingParts, 1);
  std::u16string whole = platform::toUtf16(text);
  std::u16string_view trimmed = trimView(whole, true, true);
  std::string result;
  std::int64_t resultLength = 0;
  if (static_cast<std::int64_t>(trimmed.size()) <= share) {
    result = platform::fromUtf16(trimmed);
    resultLength = static_cast<std::int64_t>(trimmed.size());
  } else if (share < 1) {
    // nothing fits
  } else if (share <= TRIM_MARKER_LENGTH) {
    // No room for the marker plus any text, so the start alone is kept, without a sign of the cut.
    auto prefix = utf16Prefix(trimmed, static_cast<std::size_t>(share));
    result = platform::fromUtf16(prefix);
    resultLength = static_cast<std::int64_t>(prefix.size());
  } else {
    result = headMarkerTail(trimmed, share);
    resultLength = static_cast<std::int64_t>(platform::utf16Length(result));
  }
  // Only what was really used is charged, which can be less than the share after whitespace or
  // half a pair was dropped.
  remainingBudget -= resultLength;
  remainingParts -= 1;
  return result;
}

std::pair<std::vector<model::DocumentEvidenceUnit>, bool> applyEvidenceBudget(
    const std::vector<model::DocumentEvidenceUnit>& units) {
  if (units.empty()) return {{}, false};
  const auto n = static_cast<std::int64_t>(units.size());
  const std::int64_t base = EVIDENCE_BUDGET / n;
  // The remainder goes to the first units, one each. For 7 units base is 13714 and extra is 2, so
  // two units get 13715.
  const std::int64_t extra = EVIDENCE_BUDGET - n * base;
  bool truncated = false;
  std::vector<model::DocumentEvidenceUnit> kept;
  kept.reserve(units.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const auto& unit = units[static_cast<std::size_t>(i)];
    // The cap bites at five units or fewer: five would get 19200 each and are held to 16000. What
    // a unit leaves unused is not passed on to other units.
    std::int64_t budget = std::min(i < extra ? base + 1 : base, UNIT_BUDGET_CAP);
    if (unitSize(unit) <= budget) {
      if (!isAllBlank(unit)) kept.push_back(unit);
      continue;
    }
    std::int64_t parts = 0;
    for (const auto* field : {&unit.embeddedText, &unit.ocrText, &unit.documentStructure, &unit.visualAnalysis}) {
      if (!platform::isBlank(*field)) ++parts;
    }
    // A unit over its budget with only blank fields has no parts. It is rebuilt empty and dropped
    // below, yet still reports the document as truncated.
    parts = std::max<std::int64_t>(parts, 1);
    std::int64_t remaining = budget;
    model::DocumentEvidenceUnit rebuilt = unit;
    // The calls share both counters, so their order decides which field can profit from the room
    // left by another.
    rebuilt.embeddedText = trimToShare(remaining, parts, unit.embeddedText);
    rebuilt.ocrText = trimToShare(remaining, parts, unit.ocrText);
    rebuilt.documentStructure = trimToShare(remaining, parts, unit.documentStructure);
    rebuilt.visualAnalysis = trimToShare(remaining, parts, unit.visualAnalysis);
    rebuilt.isTruncated = true;
    truncated = true;
    if (!isAllBlank(rebuilt)) kept.push_back(std::move(rebuilt));
  }
  return {std::move(kept), truncated};
}

}  // namespace vorla::desktop
