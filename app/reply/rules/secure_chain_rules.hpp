#pragma once
// What the composer's trust chip, its status pill and glyphs and the secure-chain sheet show
// for one secure-chain state: labels, tints, icons, the headline, the legs of the rail, the
// release facts and their spoken form. Pure functions of the state (and, for relative times,
// of the current time and the locale); nothing here keeps a copy. Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/inference/catalogue/model_records.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"

namespace vorla::app::reply {

using runner::HostTrust;
using runner::InferenceTrust;
using runner::ReleaseLink;
using runner::ReleaseLinkKind;
using runner::SecureChainHeadline;
using runner::SecureChainState;
using runner::SecureChainStatus;

// A colour of the catalogue ("accent", "errorColor", ...) at an opacity, or amber (the sRGB
// colour 245, 166, 35), which is no catalogue colour: its asset name is kAmber.
inline constexpr std::string_view kAmber = "amber";
inline constexpr std::array<int, 3> kAmberRgb{245, 166, 35};
struct Tint {
  std::string_view asset;
  double opacity = 1.0;
  bool operator==(const Tint&) const = default;
};

// ---- The status, as the chip, pill and glyphs show it ----

std::string_view statusLabel(SecureChainStatus status);
Tint statusTint(SecureChainStatus status);
// The pill's label colour: primary text for secure, unreachable and unverified.
Tint pillLabelTint(SecureChainStatus status);
// The tint of the pill's glass: accent or errorColor at 0.14, none for the others.
std::optional<Tint> pillGlassTint(SecureChainStatus status);
// min(36·s, 44).
double pillMinimumHeight(double textScale);
// The new seal count after the status moved from `previous` to `next` while shown.
int sealsAfter(int seals, SecureChainStatus previous, SecureChainStatus next);

// "Connecting…" → the status label, ", ", the model label and, after one blank, the effort.
std::string chipAccessibilityValue(SecureChainStatus status, std::string_view modelLabel,
                                   const std::optional<std::string>& effortLabel);
inline constexpr std::string_view kChipAccessibilityLabel = "Connection";
inline constexpr std::string_view kChipAccessibilityHint = "Shows how your chat stays private";
inline constexpr std::string_view kNoModelLabel = "Private AI";

// The composer glyph: icon and colour by status, and whether the ping shows.
std::string_view composerGlyphIcon(SecureChainStatus status);
bool composerGlyphPings(SecureChainStatus status, bool reduceMotion);
// The bounce's peak scale.
double composerBouncePeak(bool reduceMotion);

// The size and opacity of the glyph's ping or seal ring.
struct StatusRing {
  double scale = 1.0;
  double opacity = 0.0;
  bool operator==(const StatusRing&) const = default;
};
// The ping `seconds` into its repeating cycle: from scale 1, opacity 0.4 to 2.4 and 0 over
// 1.2 s (ease-out), then 0.5 s at 0.
StatusRing pingRing(double seconds);
// The seal ring `seconds` after its trigger: from scale 1, opacity 1 to 2.6 (ease-out) and 0
// (ease-in) over 0.7 s; before any trigger (negative seconds) and after, invisible.
StatusRing rippleRing(double seconds);
inline constexpr double kPingCycleSeconds = 1.7;

// The sheet's glyph: a spinner while connecting or reconnecting, else a lock.
struct ChainGlyph {
  bool spinner = false;
  std::string_view icon;  // empty with the spinner
  Tint tint;
  bool operator==(const ChainGlyph&) const = default;
};
ChainGlyph chainGlyph(SecureChainStatus status);

// ---- The sheet ----

std::string_view headlineTitle(SecureChainHeadline headline);
std::string_view headlineMessage(SecureChainHeadline headline);
// The phrase of a failure code of the last host check; none for an absent or unknown code.
std::optional<std::string_view> failurePhrase(const std::optional<std::string>& failure);

enum class ChainRail { VERIFIED, CHECKING, BROKEN, UNKNOWN };
enum class ChainLeg { FIRST, SECOND };

// `nowMs` is the current time in epoch milliseconds; `locale` an ICU locale name ("" for the
// default locale).
std::string hostLinkStatus(const SecureChainState& chain, std::int64_t nowMs, const std::string& locale = "");
Tint hostLinkTint(const SecureChainState& chain);
ChainRail hostRail(const SecureChainState& chain);
std::string inferenceLinkStatus(const SecureChainState& chain, std::int64_t nowMs, const std::string& locale = "");
Tint inferenceLinkTint(const SecureChainState& chain);
std::string_view inferenceLinkDetail(const SecureChainState& chain);
ChainRail inferenceRail(const SecureChainState& chain);

// The rail's line colour and whether it is dashed.
Tint railLineTint(ChainRail rail);
inline bool railDashed(ChainRail rail) { return rail != ChainRail::VERIFIED; }
// Whether a travelling dot runs on the rail.
bool railHasDot(ChainRail rail, bool reduceMotion);
Tint railDotTint(ChainRail rail);
// The travelling dot at `t` seconds since 1 January 2001 UTC on a leg `height` high: its
// centre's y (x is the middle) and its opacity.
struct RailDot {
  double y = 0;
  double opacity = 0;
};
RailDot railDot(ChainLeg leg, double t, double height);
// Seconds since 1 January 2001 UTC of an epoch-millisecond instant.
double referenceSeconds(std::int64_t epochMs);

// "About " or "Hide details about " followed by the topic.
std::string infoButtonLabel(bool expanded, std::string_view topic);

// The model station's icon: a maker's logo in its own colours, or "ic_brain" as a template.
struct StationIcon {
  std::string_view icon;
  bool isLogo = false;
};
StationIcon modelStationIcon(const std::optional<inference::ModelBrand>& brand);

// ---- Release facts ----

struct Fact {
  std::string label;
  std::string value;
  bool spelledOut = false;
  bool operator==(const Fact&) const = default;
};
struct ChainReleaseFacts {
  std::vector<Fact> facts;
  std::vector<ReleaseLink> links;
  bool operator==(const ChainReleaseFacts&) const = default;
};

std::optional<ChainReleaseFacts> hostFacts(const SecureChainState& chain, std::int64_t nowMs,
                                           const std::string& locale = "");
std::optional<ChainReleaseFacts> inferenceFacts(const SecureChainState& chain, std::int64_t nowMs,
                                                const std::string& locale = "");

// "just now" under a minute (the future included), else ICU's short named relative form in
// the largest whole unit.
std::string relativeTime(std::int64_t epochMs, std::int64_t nowMs, const std::string& locale = "");
// ICU medium date and short time, in the default time zone.
std::string validUntilText(std::int64_t epochMs, const std::string& locale = "");
// The grapheme clusters of `text` joined by single blanks.
std::string spelledOut(std::string_view text);
std::string accessibilityText(const Fact& fact);

std::string_view linkVisibleText(ReleaseLinkKind kind);
std::string_view linkSpokenText(ReleaseLinkKind kind);
// 16·s·s: the arrow of a release link takes the text scale twice.
inline double linkArrowSize(double textScale) { return 16.0 * textScale * textScale; }

}  // namespace vorla::app::reply
