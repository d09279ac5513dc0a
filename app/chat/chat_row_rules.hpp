#pragma once
// What the chat's message rows show, as plain functions: the sentence of a stopped or failed
// reply and whether its card offers "Try Again", the context ring's colour, percentage and
// label, the parse of a reply's metrics line with its headline, and the scaled lengths of the
// action bar's glyphs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/chat/context_usage.hpp"
#include "shared/model/generation_metadata.hpp"

namespace vorla::app::chat {

// The fixed English sentence of each ending (not a localization key).
std::string_view replyRecoveryText(model::ReplyRecoveryKind kind);
// Whether the failure card offers "Try Again" for the kind (given a retry action).
bool offersRetry(model::ReplyRecoveryKind kind);

// The ring's colour: "accent" (or "secondaryTextColor" when subdued) below 0.75, kAmberRing up
// to 0.9, "errorColor" from 0.9. The fraction is compared as given (a float widened stays
// below the decimal it approximates: 9 of 10 is amber).
inline constexpr std::string_view kAmberRing = "#F5A623";
std::string_view contextRingColor(double fraction, bool subdued);
// fraction × 100 rounded to the nearest whole number, halves away from zero.
int roundedPercentage(double fraction);
// None while no token is used; "<1%" when the rounded percentage is 0; else "<n>%".
std::optional<std::string> contextPercentLabel(const vorla::chat::ContextUsage& usage);

struct InferenceStatsRow {
  std::optional<std::string> name;
  std::string value;
  bool operator==(const InferenceStatsRow&) const = default;
};

struct InferenceStatsSummary {
  using Row = InferenceStatsRow;
  std::optional<std::string> source;
  std::vector<Row> rows;
  bool operator==(const InferenceStatsSummary&) const = default;
};

// Pieces at U+00B7, trimmed, empty ones dropped; a first piece with no character of a Unicode
// numeric type is the source; each other piece is a row, named by the words before its first
// numeric word (words split at U+0020), "Speed" for a bare rate ending in "tok/s".
InferenceStatsSummary parseInferenceStats(std::string_view line);
// The value of the first row named exactly "Total", else of the first value ending in "tok/s".
std::optional<std::string> inferenceStatsHeadline(const InferenceStatsSummary& summary);
// The source as the chip shows it: upper-cased by Unicode's full case mapping.
std::string upperCased(std::string_view text);

// The action bar's glyph: g = 16 × scale, inset (44 − g) / 2.
double actionGlyphSize(double scale);
double actionGlyphInset(double scale);

// A reply's first words, by which a reader tells its controls (Copy response, Helpful, ...) from
// another reply's: the first `kReplyGistWords` words of its first line that has words once its
// Markdown is read as plain text (a code fence's own line has none), "…" after them when more
// follow on that line; empty for a reply with no words.
inline constexpr int kReplyGistWords = 8;
std::string replyGist(std::string_view markdown);

}  // namespace vorla::app::chat
