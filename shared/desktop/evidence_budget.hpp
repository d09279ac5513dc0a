#pragma once
// Holding the evidence text of one document to a fixed number of characters (UTF-16 units).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/model/attachment_context.hpp"

namespace vorla::desktop {

inline constexpr std::int64_t EVIDENCE_BUDGET = 96000;
inline constexpr std::int64_t UNIT_BUDGET_CAP = 16000;
inline constexpr std::string_view TRIM_MARKER = "\n\u2026[trimmed]\u2026\n";
inline constexpr std::int64_t TRIM_MARKER_LENGTH = 13;

// A trimmed text longer than `limit` cut to its head, the trim marker and its tail: head
// (limit - 12) / 2 units with trailing whitespace removed, tail limit - 13 - head units with
// leading whitespace removed. Requires limit >= 13. A cut never splits a surrogate pair: the
// piece it would split gets one unit shorter, so the result never exceeds `limit`.
std::string headMarkerTail(std::u16string_view trimmed, std::int64_t limit);

// The first `count` units of a text, one unit fewer when that would split a surrogate pair.
std::u16string_view utf16Prefix(std::u16string_view text, std::size_t count);

// The text cut to its share of one unit's remaining budget. Both counters belong to one unit
// and are lowered by the call (a blank text leaves them as they are).
std::string trimToShare(std::int64_t& remainingBudget, std::int64_t& remainingParts, std::string_view text);

// The units kept within the document's budget, and whether any was over its own.
std::pair<std::vector<model::DocumentEvidenceUnit>, bool> applyEvidenceBudget(
    const std::vector<model::DocumentEvidenceUnit>& units);

}  // namespace vorla::desktop
