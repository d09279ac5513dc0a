/*
 * Maps the state of the secure connection to what the interface draws and speaks: labels, tints,
 * icons, animation frames and release facts. The host comes first: the inference link's status,
 * tint, detail and rail look at the inference result only once shownHost() is VERIFIED. Animation
 * functions take the elapsed time and return one frame, and relative times take the current time
 * as an argument, so no clock is read and no state is kept between calls. Dates, relative times
 * and character splitting go through ICU, with a plain fallback when it fails.
 */
#include "app/reply/rules/secure_chain_rules.hpp"

#include <unicode/brkiter.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/reply/rules/icu_text.hpp"

namespace vorla::app::reply {

namespace {

constexpr Tint kAccent{"accent"};
constexpr Tint kError{"errorColor"};
constexpr Tint kPrimary{"primaryTextColor"};
constexpr Tint kSecondary{"secondaryTextColor"};
constexpr Tint kAmberTint{kAmber};

// Seconds from 1 January 1970 to 1 January 2001, UTC.
constexpr double kReferenceEpochSeconds = 978'307'200.0;

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new status. The return after it covers a value outside the enumeration.
std::string_view statusLabel(SecureChainStatus status) {
  switch (status) {
    case SecureChainStatus::CONNECTING: return "Connecting\u2026";
    case SecureChainStatus::SECURE: return "Secure";
    case SecureChainStatus::RECONNECTING: return "Reconnecting\u2026";
    case SecureChainStatus::OFFLINE: return "Offline";
    case SecureChainStatus::UNREACHABLE: return "Can\u2019t connect";
    case SecureChainStatus::UNVERIFIED: return "Not verified";
  }
  return "";
}

// CONNECTING, RECONNECTING and OFFLINE share the secondary tint. chainGlyph reuses this mapping
// for its open lock, so a change here recolors that glyph as well.
Tint statusTint(SecureChainStatus status) {
  switch (status) {
    case SecureChainStatus::SECURE: return kAccent;
    case SecureChainStatus::UNREACHABLE: return kAmberTint;
    case SecureChainStatus::UNVERIFIED: return kError;
    default: return kSecondary;
  }
}

// The label does not carry the status color: the three statuses that statusTint colors get the
// primary text color here, and the rest stay secondary.
Tint pillLabelTint(SecureChainStatus status) {
  switch (status) {
    case SecureChainStatus::SECURE:
    case SecureChainStatus::UNREACHABLE:
    case SecureChainStatus::UNVERIFIED: return kPrimary;
    default: return kSecondary;
  }
}

// UNREACHABLE gets no glass tint although statusTint gives it amber; only SECURE and UNVERIFIED
// color the glass.
std::optional<Tint> pillGlassTint(SecureChainStatus status) {
  if (status == SecureChainStatus::SECURE) return Tint{"accent", 0.14};
  if (status == SecureChainStatus::UNVERIFIED) return Tint{"errorColor", 0.14};
  return std::nullopt;
}

// Grows with the text scale up to a ceiling of 44: a scale of 1.2 gives 43.2, while 1.5 would give
// 54 and is held at 44.
double pillMinimumHeight(double textScale) { return std::min(36.0 * textScale, 44.0); }

// Counts entries into SECURE, not time spent there. With 2 seals, CONNECTING to SECURE gives 3,
// SECURE to SECURE stays at 2, and leaving SECURE never lowers the count. The caller must pass the
// status from just before the change, or a seal is missed or counted twice.
int sealsAfter(int seals, SecureChainStatus previous, SecureChainStatus next) {
  return next == SecureChainStatus::SECURE && previous != SecureChainStatus::SECURE ? seals + 1 : seals;
}

// Status, then model, then the effort after a space with no comma: "Secure, Model High", or
// "Secure, Model" when there is no effort label.
std::string chipAccessibilityValue(SecureChainStatus status, std::string_view modelLabel,
                                   const std::optional<std::string>& effortLabel) {
  std::string value(statusLabel(status));
  value += ", ";
  value += modelLabel;
  if (effortLabel) {
    value += ' ';
    value += *effortLabel;
  }
  return value;
}

// CONNECTING, RECONNECTING and UNVERIFIED share the open lock. composerGlyphPings sets the first
// two apart by motion, so under reduced motion the icon alone doesn't distinguish the three.
std::string_view composerGlyphIcon(SecureChainStatus status) {
  switch (status) {
    case SecureChainStatus::SECURE: return "ic_lock_fill";
    case SecureChainStatus::OFFLINE: return "ic_wifi_off";
    case SecureChainStatus::UNREACHABLE: return "ic_cloud_alert";
    default: return "ic_lock_open_fill";
  }
}

bool composerGlyphPings(SecureChainStatus status, bool reduceMotion) {
  return !reduceMotion && (status == SecureChainStatus::CONNECTING || status == SecureChainStatus::RECONNECTING);
}

double composerBouncePeak(bool reduceMotion) { return reduceMotion ? 1.0 : 1.45; }

namespace {

// The cubic-Bézier timing curves ease-out (0, 0, 0.58, 1) and ease-in (0.42, 0, 1, 1).
double bezierTiming(double x, double x1, double y1, double x2, double y2) {
  // The curve runs from (0, 0) to (1, 1), so input outside that range is pinned to the ends and
  // the search below only handles values strictly between them.
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  double lo = 0, hi = 1, t = x;
  // Finds the curve parameter t whose horizontal position is x, then evaluates the height there.
  // Bisection needs the horizontal position to rise with t, which holds while x1 and x2 lie within
  // 0 to 1. Forty halvings narrow t to about 1e-12.
  for (int i = 0; i < 40; ++i) {
    t = (lo + hi) / 2;
    const double u = 1 - t;
    const double bx = 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t;
    (bx < x ? lo : hi) = t;
  }
  const double u = 1 - t;
  return 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t;
}
double easeOut(double x) { return bezierTiming(x, 0, 0, 0.58, 1); }
double easeIn(double x) { return bezierTiming(x, 0.42, 0, 1, 1); }

}  // namespace

// A repeating ring: for 1.2 seconds it grows from 1.0 to 2.4 while fading from 0.4 to 0, then
// stays invisible at full size until the cycle restarts. Both values use the same eased progress,
// so the fade ends exactly when the growth does.
StatusRing pingRing(double seconds) {
  double t = std::fmod(seconds, kPingCycleSeconds);
  // std::fmod keeps the sign of its first argument, so a negative time is shifted into the cycle.
  if (t < 0) t += kPingCycleSeconds;
  if (t >= 1.2) return {2.4, 0.0};
  const double k = easeOut(t / 1.2);
  return {1.0 + 1.4 * k, 0.4 * (1 - k)};
}

// Plays once, unlike pingRing. It is invisible before 0 and from 0.7 seconds on, resting at the
// scale where the motion starts or ends. Growth eases out while the fade eases in, so the ring
// expands quickly at first and stays visible for longer.
StatusRing rippleRing(double seconds) {
  if (seconds < 0 || seconds >= 0.7) return {seconds < 0 ? 1.0 : 2.6, 0.0};
  return {1.0 + 1.6 * easeOut(seconds / 0.7), 1.0 - easeIn(seconds / 0.7)};
}

// The two statuses in progress carry no icon name, so a caller must check the flag before looking
// up an image. OFFLINE, UNREACHABLE and UNVERIFIED share the open lock and differ only in tint.
ChainGlyph chainGlyph(SecureChainStatus status) {
  switch (status) {
    case SecureChainStatus::CONNECTING:
    case SecureChainStatus::RECONNECTING: return {true, "", kSecondary};
    case SecureChainStatus::SECURE: return {false, "ic_lock_fill", kAccent};
    default: return {false, "ic_lock_open_fill", statusTint(status)};
  }
}

// NETWORK_BLOCKED and UNREACHABLE share a title; headlineMessage tells them apart, suggesting
// another network for the first and a connection check for the second.
std::string_view headlineTitle(SecureChainHeadline headline) {
  switch (headline) {
    case SecureChainHeadline::CONNECTING: return "Checking the chain\u2026";
    case SecureChainHeadline::SECURE: return "Private from end to end";
    case SecureChainHeadline::RECONNECTING: return "Reconnecting to your host";
    case SecureChainHeadline::OFFLINE: return "You\u2019re offline";
    case SecureChainHeadline::NETWORK_BLOCKED:
    case SecureChainHeadline::UNREACHABLE: return "Can\u2019t reach your host";
    case SecureChainHeadline::WITHDRAWN: return "Your host\u2019s release was withdrawn";
    case SecureChainHeadline::UNCONFIRMED: return "Can\u2019t confirm your host";
    case SecureChainHeadline::UNVERIFIED: return "Couldn\u2019t verify your host";
    case SecureChainHeadline::MODEL_UNCONFIRMED: return "Can\u2019t confirm the model\u2019s release";
  }
  return "";
}

std::string_view headlineMessage(SecureChainHeadline headline) {
  switch (headline) {
    case SecureChainHeadline::CONNECTING: return "Making sure your host is running an approved release.";
    case SecureChainHeadline::SECURE: return "Each step proves itself before your message moves on.";
    case SecureChainHeadline::RECONNECTING:
      return "Checking your host again. Nothing is sent until it\u2019s verified.";
    case SecureChainHeadline::OFFLINE: return "Your host is verified again as soon as you reconnect.";
    case SecureChainHeadline::NETWORK_BLOCKED:
      return "Nothing was sent. This network may be blocking your host. Try another network, such as cellular.";
    case SecureChainHeadline::UNREACHABLE:
    case SecureChainHeadline::UNVERIFIED: return "Nothing was sent. Check your connection, then try again.";
    case SecureChainHeadline::WITHDRAWN:
      return "Vorla won\u2019t send anything to it until it runs an approved release.";
    case SecureChainHeadline::UNCONFIRMED:
      return "This device couldn\u2019t get Vorla\u2019s signed list of approved releases. Nothing is sent until it "
             "can.";
    case SecureChainHeadline::MODEL_UNCONFIRMED:
      return "Your host follows the same signed list, so it stops using a withdrawn release once it has the newest "
             "copy. Check again in a few minutes.";
  }
  return "";
}

// Codes must match exactly, including case. No code and an unknown code both give none, and
// hostLinkStatus then shows its general text. The returned views point to string literals, so they
// stay valid after the call.
std::optional<std::string_view> failurePhrase(const std::optional<std::string>& failure) {
  if (!failure) return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> kPhrases[] = {
      {"dns", "the host\u2019s name didn\u2019t resolve"},
      {"connect", "couldn\u2019t connect"},
      {"connect_timeout", "connecting timed out"},
      {"tls", "the secure connection was refused"},
      {"tls_timeout", "the secure connection timed out"},
      {"reset", "the connection was cut off"},
      {"timeout", "timed out"},
      {"fetch", "couldn\u2019t fetch the host\u2019s proof"},
      {"attestation", "the host\u2019s proof didn\u2019t verify"},
      {"not_approved", "its release isn\u2019t approved"},
  };
  for (const auto& [code, phrase] : kPhrases) {
    if (*failure == code) return phrase;
  }
  return std::nullopt;
}

// Only VERIFIED and UNVERIFIED add detail. A verification 30 seconds old that is being repeated
// reads "Verified just now · checking again"; a "connect_timeout" failure reads "Couldn't verify ·
// connecting timed out".
std::string hostLinkStatus(const SecureChainState& chain, std::int64_t nowMs, const std::string& locale) {
  switch (chain.shownHost()) {
    case HostTrust::CHECKING: return "Checking\u2026";
    case HostTrust::VERIFIED: {
      // A verification being checked again says how old it is: it may be all that is known.
      std::string verified = "Verified";
      if (chain.verifiedAtEpochMilliseconds) {
        verified += " " + relativeTime(*chain.verifiedAtEpochMilliseconds, nowMs, locale);
      }
      return chain.checking ? verified + " \u00b7 checking again" : verified;
    }
    case HostTrust::WITHDRAWN: return "Release withdrawn";
    case HostTrust::UNCONFIRMED: return "Approved list unavailable";
    case HostTrust::UNVERIFIED: {
      const auto phrase = failurePhrase(chain.failure);
      return phrase ? "Couldn\u2019t verify \u00b7 " + std::string(*phrase) : "Couldn\u2019t verify";
    }
    case HostTrust::OFFLINE: return "Offline";
  }
  return "";
}

// WITHDRAWN, UNCONFIRMED and UNVERIFIED fall to the error tint. hostRail groups the same three as
// BROKEN, so the two switches need to change together to keep text and rail in agreement.
Tint hostLinkTint(const SecureChainState& chain) {
  switch (chain.shownHost()) {
    case HostTrust::VERIFIED: return kAccent;
    case HostTrust::CHECKING:
    case HostTrust::OFFLINE: return kSecondary;
    default: return kError;
  }
}

// OFFLINE becomes UNKNOWN rather than BROKEN, which keeps the line in the muted color instead of
// the error color.
ChainRail hostRail(const SecureChainState& chain) {
  switch (chain.shownHost()) {
    case HostTrust::VERIFIED: return ChainRail::VERIFIED;
    case HostTrust::CHECKING: return ChainRail::CHECKING;
    case HostTrust::OFFLINE: return ChainRail::UNKNOWN;
    default: return ChainRail::BROKEN;
  }
}

// The inference result reaches this device through the host's report, so it isn't shown unless the
// host itself is verified.
std::string inferenceLinkStatus(const SecureChainState& chain, std::int64_t nowMs, const std::string& locale) {
  if (chain.shownHost() != HostTrust::VERIFIED) return "Not confirmed";
  switch (chain.inferenceTrust()) {
    case InferenceTrust::UNREPORTED: return "Enforced by your host";
    case InferenceTrust::NOT_APPROVED: return "Tinfoil release not approved";
    case InferenceTrust::VERIFIED:
      // Without a stored proof there is no time to show, so the age is left out.
      if (!chain.inference) return "Verified";
      return "Verified " + relativeTime(chain.inference->verifiedAtEpochMilliseconds, nowMs, locale);
  }
  return "";
}

Tint inferenceLinkTint(const SecureChainState& chain) {
  if (chain.shownHost() != HostTrust::VERIFIED) return kSecondary;
  return chain.inferenceRefused() ? kError : kAccent;
}

// The general explanation serves both an unverified host and a host that reported nothing. The
// last text is left for a report that this device's list does not approve.
std::string_view inferenceLinkDetail(const SecureChainState& chain) {
  if (chain.shownHost() != HostTrust::VERIFIED || chain.inferenceTrust() == InferenceTrust::UNREPORTED) {
    return "Before every reply, your host checks Tinfoil\u2019s hardware proof against the same signed list. "
           "It\u2019s part of the release this device verified.";
  }
  if (chain.inferenceTrust() == InferenceTrust::VERIFIED) {
    return "Your host checked Tinfoil\u2019s hardware proof against Vorla\u2019s signed list, and told this device "
           "which release it found. This device checked that release against its own copy of the list.";
  }
  return "Your host reported a Tinfoil release that this device\u2019s copy of Vorla\u2019s signed list doesn\u2019t "
         "approve.";
}

ChainRail inferenceRail(const SecureChainState& chain) {
  if (chain.shownHost() != HostTrust::VERIFIED) return ChainRail::UNKNOWN;
  return chain.inferenceRefused() ? ChainRail::BROKEN : ChainRail::VERIFIED;
}

// CHECKING and UNKNOWN draw the same faded line. The moving dot from railHasDot is what separates
// them, and reduced motion removes it.
Tint railLineTint(ChainRail rail) {
  switch (rail) {
    case ChainRail::VERIFIED: return kAccent;
    case ChainRail::BROKEN: return kError;
    default: return Tint{"secondaryTextColor", 0.5};
  }
}

bool railHasDot(ChainRail rail, bool reduceMotion) {
  return !reduceMotion && (rail == ChainRail::VERIFIED || rail == ChainRail::CHECKING);
}

Tint railDotTint(ChainRail rail) {
  return rail == ChainRail::VERIFIED ? kAccent : Tint{"secondaryTextColor", 0.5};
}

// One dot appears to cross both legs in 2.4 seconds, 1.2 on each. At t = 0.6 the phase is 0.25:
// the first leg has p = 0.5, so its dot is halfway down at full opacity, while the other leg has p
// = -0.5 and its dot is hidden at the top. Both legs must be given the same t for the handover to
// line up.
RailDot railDot(ChainLeg leg, double t, double height) {
  double cycle = std::fmod(t, 2.4);
  if (cycle < 0) cycle += 2.4;
  const double phase = cycle / 2.4;
  const double p = leg == ChainLeg::FIRST ? 2 * phase : 2 * phase - 1;
  RailDot dot;
  dot.y = std::clamp(p, 0.0, 1.0) * height;
  // The sine fades the dot in and out at the ends of a leg. Outside 0 to 1 the dot belongs to the
  // other leg and is hidden, even though y is clamped to an end.
  dot.opacity = p >= 0 && p <= 1 ? std::max(0.0, std::sin(p * std::numbers::pi)) : 0.0;
  // sin(π) is not exactly 0 in floating point.
  if (dot.opacity < 1e-12) dot.opacity = 0;
  return dot;
}

// Converts Unix milliseconds to seconds counted from 2001: 978,307,200,000 gives 0, and earlier
// moments are negative.
double referenceSeconds(std::int64_t epochMs) { return static_cast<double>(epochMs) / 1000.0 - kReferenceEpochSeconds; }

std::string infoButtonLabel(bool expanded, std::string_view topic) {
  return std::string(expanded ? "Hide details about " : "About ") + std::string(topic);
}

StationIcon modelStationIcon(const std::optional<inference::ModelBrand>& brand) {
  if (!brand) return {"ic_brain", false};
  switch (*brand) {
    case inference::ModelBrand::GOOGLE: return {"google_logo", true};
    case inference::ModelBrand::LIQUID_AI: return {"liquid_ai_logo", true};
    case inference::ModelBrand::APPLE: return {"apple_logo", true};
    case inference::ModelBrand::DEEPSEEK: return {"deepseek_logo", true};
  }
  return {"ic_brain", false};
}

// None unless the chain is verified and a release is known, so facts about an unverified host are
// not listed. Tag and expiry are optional rows. The flag on the digest makes accessibilityText
// read it character by character.
std::optional<ChainReleaseFacts> hostFacts(const SecureChainState& chain, std::int64_t nowMs,
                                           const std::string& locale) {
  if (!chain.isVerified() || !chain.hostRelease) return std::nullopt;
  const auto& release = *chain.hostRelease;
  ChainReleaseFacts out;
  if (release.tag) out.facts.push_back({"Release", *release.tag, false});
  out.facts.push_back({"Digest", release.shortDigest(), true});
  out.facts.push_back({"Attested", relativeTime(release.attestedAtEpochMilliseconds, nowMs, locale), false});
  if (release.validUntilEpochMilliseconds) {
    out.facts.push_back({"Valid until", validUntilText(*release.validUntilEpochMilliseconds, locale), false});
  }
  out.links = release.links();
  return out;
}

// Same gate as hostFacts: a stored proof alone isn't enough, the chain must be verified too. The
// time is when the host checked the proof, not when this device did.
std::optional<ChainReleaseFacts> inferenceFacts(const SecureChainState& chain, std::int64_t nowMs,
                                                const std::string& locale) {
  if (!chain.isVerified() || !chain.inference) return std::nullopt;
  const auto& proof = *chain.inference;
  ChainReleaseFacts out;
  if (proof.releaseTag) out.facts.push_back({"Release", *proof.releaseTag, false});
  out.facts.push_back({"Digest", proof.shortDigest(), true});
  out.facts.push_back({"Host verified", relativeTime(proof.verifiedAtEpochMilliseconds, nowMs, locale), false});
  out.links = proof.links();
  return out;
}

// Both times become doubles before the subtraction, so distant values can't overflow an integer. A
// moment in the future gives a negative age and reads "just now", as does anything under a minute.
std::string relativeTime(std::int64_t epochMs, std::int64_t nowMs, const std::string& locale) {
  const double ago = (static_cast<double>(nowMs) - static_cast<double>(epochMs)) / 1000.0;
  if (ago < 60.0) return "just now";
  // The largest whole unit, as the platform's named relative formatter picks it.
  struct Unit {
    double seconds;
    UDateRelativeUnit unit;
  };
  // Must stay ordered from largest to smallest, because the loop takes the first unit that fits.
  // Ten days is too short for years and months, fits weeks, and floors to a count of 1. Months and
  // years are fixed at 30 and 365 days, not calendar lengths.
  static constexpr Unit kUnits[] = {
      {365.0 * 86400, UDAT_RELATIVE_YEARS}, {30.0 * 86400, UDAT_RELATIVE_MONTHS},
      {7.0 * 86400, UDAT_RELATIVE_WEEKS},   {86400, UDAT_RELATIVE_DAYS},
      {3600, UDAT_RELATIVE_HOURS},          {60, UDAT_RELATIVE_MINUTES},
  };
  // The age is at least 60 seconds here, so the minutes entry matches at the latest and the
  // pointer is never null.
  const Unit* chosen = &kUnits[5];
  for (const auto& unit : kUnits) {
    if (ago >= unit.seconds) {
      chosen = &unit;
      break;
    }
  }
  const double count = std::floor(ago / chosen->seconds);
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(localeOf(locale), nullptr, UDAT_STYLE_SHORT,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return "just now";
  // The named form ("yesterday", "last week") exists only for one unit back.
  icu::UnicodeString text;
  // In English, 26 hours gives one day and reads "yesterday", while 90 minutes gives one hour and
  // goes to the numeric form below.
  if (count == 1 && chosen->unit != UDAT_RELATIVE_HOURS && chosen->unit != UDAT_RELATIVE_MINUTES) {
    static constexpr std::pair<UDateRelativeUnit, UDateAbsoluteUnit> kAbsolute[] = {
        {UDAT_RELATIVE_YEARS, UDAT_ABSOLUTE_YEAR},
        {UDAT_RELATIVE_MONTHS, UDAT_ABSOLUTE_MONTH},
        {UDAT_RELATIVE_WEEKS, UDAT_ABSOLUTE_WEEK},
        {UDAT_RELATIVE_DAYS, UDAT_ABSOLUTE_DAY},
    };
    for (const auto& [relative, absolute] : kAbsolute) {
      if (relative == chosen->unit) formatter.format(UDAT_DIRECTION_LAST, absolute, text, status);
    }
  } else {
    formatter.format(count, UDAT_DIRECTION_LAST, chosen->unit, text, status);
  }
  if (U_FAILURE(status)) return "just now";
  return utf8(text);
}

// UDate counts milliseconds from 1970, so the value needs no scaling. The text follows the
// locale's medium date and short time, and is empty if ICU can't create the format.
std::string validUntilText(std::int64_t epochMs, const std::string& locale) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, localeOf(locale)));
  if (!format) return {};
  icu::UnicodeString text;
  format->format(static_cast<UDate>(epochMs), text);
  return utf8(text);
}

// Puts a space between characters so that a screen reader names them one at a time: "3fa" becomes
// "3 f a". It splits by grapheme cluster, so a letter and its combining accent stay together. If
// ICU gives no iterator, the text comes back unsplit.
std::string spelledOut(std::string_view text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !clusters) return std::string(text);
  // The iterator keeps a reference to the string, so `unicode` has to outlive the loop unchanged.
  // The boundaries it returns are UTF-16 offsets into that string, not byte offsets into `text`.
  clusters->setText(unicode);
  std::string out;
  std::int32_t start = clusters->first();
  for (std::int32_t end = clusters->next(); end != icu::BreakIterator::DONE; start = end, end = clusters->next()) {
    if (!out.empty()) out += ' ';
    out += utf8(unicode.tempSubStringBetween(start, end));
  }
  return out;
}

// A value flagged for spelling and shortened around one ellipsis is read as its two ends: label
// "Digest" with "3fa…9c1" gives "Digest, starts 3 f a, ends 9 c 1". With no ellipsis, or more than
// one, the whole value is spelled out.
std::string accessibilityText(const Fact& fact) {
  if (!fact.spelledOut) return fact.label + ", " + fact.value;
  static constexpr std::string_view kEllipsis = "\u2026";
  std::vector<std::string_view> pieces;
  std::string_view rest = fact.value;
  for (auto at = rest.find(kEllipsis); at != std::string_view::npos; at = rest.find(kEllipsis)) {
    pieces.push_back(rest.substr(0, at));
    // Skips the ellipsis by its size in bytes, which is three in UTF-8, not one. The pieces are
    // views into fact.value, so nothing is copied until they are spelled out.
    rest.remove_prefix(at + kEllipsis.size());
  }
  pieces.push_back(rest);
  if (pieces.size() == 2) {
    return fact.label + ", starts " + spelledOut(pieces[0]) + ", ends " + spelledOut(pieces[1]);
  }
  return fact.label + ", " + spelledOut(fact.value);
}

std::string_view linkVisibleText(ReleaseLinkKind kind) {
  switch (kind) {
    case ReleaseLinkKind::RELEASE_PAGE: return "GitHub release";
    case ReleaseLinkKind::SOURCE: return "GitHub source";
    case ReleaseLinkKind::TRANSPARENCY_LOG: return "Transparency log";
  }
  return "";
}

// The spoken counterpart of linkVisibleText; a new link kind needs an entry in both, or one of
// them returns an empty string.
std::string_view linkSpokenText(ReleaseLinkKind kind) {
  switch (kind) {
    case ReleaseLinkKind::RELEASE_PAGE: return "Release on GitHub";
    case ReleaseLinkKind::SOURCE: return "Source on GitHub";
    case ReleaseLinkKind::TRANSPARENCY_LOG: return "Transparency log entry";
  }
  return "";
}

}  // namespace vorla::app::reply
