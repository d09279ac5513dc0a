// The secure-chain texts, tints and icons from state fixtures, the rail's travelling dot and
// the release facts with their relative times and spoken forms (en_US, fixed clock).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/reply/rules/secure_chain_rules.hpp"

namespace vorla::app::reply::secure_chain_rules_test {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;  // a fixed clock, epoch ms

SecureChainState offline() {
  SecureChainState s;
  s.online = false;
  s.host = HostTrust::VERIFIED;
  s.keysReady = true;
  return s;
}

SecureChainState unverified(std::optional<std::string> failure) {
  SecureChainState s;
  s.host = HostTrust::UNVERIFIED;
  s.failure = std::move(failure);
  return s;
}

SecureChainState verified() {
  SecureChainState s;
  s.host = HostTrust::VERIFIED;
  s.keysReady = true;
  s.verifiedAtEpochMilliseconds = kNow - 30'000;
  return s;
}

runner::InferenceProof proof(bool approved) {
  runner::InferenceProof p;
  p.approved = approved;
  p.verifiedAtEpochMilliseconds = kNow - 5 * 60'000;
  p.digest = "abcdefgh0000000000123456";
  p.releaseTag = "v0.9.1";
  return p;
}

TEST(StatusRules, EveryStatusHasItsLabelTintIconAndPillLook) {
  struct Row {
    SecureChainStatus status;
    const char* label;
    Tint tint;
    const char* icon;
    Tint labelTint;
    std::optional<Tint> glass;
    bool pings;
  };
  const Row rows[] = {
      {SecureChainStatus::CONNECTING, "Connecting\u2026", {"secondaryTextColor"}, "ic_lock_open_fill",
       {"secondaryTextColor"}, std::nullopt, true},
      {SecureChainStatus::SECURE, "Secure", {"accent"}, "ic_lock_fill", {"primaryTextColor"}, Tint{"accent", 0.14}, false},
      {SecureChainStatus::RECONNECTING, "Reconnecting\u2026", {"secondaryTextColor"}, "ic_lock_open_fill",
       {"secondaryTextColor"}, std::nullopt, true},
      {SecureChainStatus::OFFLINE, "Offline", {"secondaryTextColor"}, "ic_wifi_off", {"secondaryTextColor"}, std::nullopt,
       false},
      {SecureChainStatus::UNREACHABLE, "Can\u2019t connect", {"amber"}, "ic_cloud_alert", {"primaryTextColor"},
       std::nullopt, false},
      {SecureChainStatus::UNVERIFIED, "Not verified", {"errorColor"}, "ic_lock_open_fill", {"primaryTextColor"},
       Tint{"errorColor", 0.14}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(statusLabel(row.status), row.label);
    EXPECT_EQ(statusTint(row.status), row.tint);
    EXPECT_EQ(composerGlyphIcon(row.status), row.icon);
    EXPECT_EQ(pillLabelTint(row.status), row.labelTint);
    EXPECT_EQ(pillGlassTint(row.status), row.glass);
    EXPECT_EQ(composerGlyphPings(row.status, false), row.pings);
    EXPECT_FALSE(composerGlyphPings(row.status, true));
  }
  EXPECT_EQ(kAmberRgb, (std::array<int, 3>{245, 166, 35}));
  EXPECT_EQ(composerBouncePeak(false), 1.45);
  EXPECT_EQ(composerBouncePeak(true), 1.0);
}

TEST(StatusRules, PingRepeatsAndTheSealRingRunsOnce) {
  EXPECT_EQ(pingRing(0), (StatusRing{1.0, 0.4}));
  EXPECT_EQ(pingRing(1.2), (StatusRing{2.4, 0.0}));
  EXPECT_EQ(pingRing(1.6), (StatusRing{2.4, 0.0}));
  EXPECT_EQ(pingRing(1.7), pingRing(0));  // the next cycle starts from the beginning
  const StatusRing growing = pingRing(0.6);
  EXPECT_GT(growing.scale, 1.7);  // ease-out: past the middle of its growth at half time
  EXPECT_LT(growing.opacity, 0.2);
  EXPECT_EQ(rippleRing(-1).opacity, 0);  // nothing before the first seal
  EXPECT_EQ(rippleRing(0), (StatusRing{1.0, 1.0}));
  EXPECT_EQ(rippleRing(0.7), (StatusRing{2.6, 0.0}));
  EXPECT_GT(rippleRing(0.35).opacity, 0.5);  // ease-in: fades late
}

TEST(StatusRules, TheSheetsGlyphSpinsWhileCheckingAndLocksOtherwise) {
  EXPECT_EQ(chainGlyph(SecureChainStatus::RECONNECTING), (ChainGlyph{true, "", {"secondaryTextColor"}}));
  EXPECT_EQ(chainGlyph(SecureChainStatus::CONNECTING), (ChainGlyph{true, "", {"secondaryTextColor"}}));
  EXPECT_EQ(chainGlyph(SecureChainStatus::SECURE), (ChainGlyph{false, "ic_lock_fill", {"accent"}}));
  EXPECT_EQ(chainGlyph(SecureChainStatus::UNREACHABLE), (ChainGlyph{false, "ic_lock_open_fill", {"amber"}}));
  EXPECT_EQ(chainGlyph(SecureChainStatus::OFFLINE), (ChainGlyph{false, "ic_lock_open_fill", {"secondaryTextColor"}}));
  EXPECT_EQ(chainGlyph(SecureChainStatus::UNVERIFIED), (ChainGlyph{false, "ic_lock_open_fill", {"errorColor"}}));
}

TEST(StatusRules, SealsCountOnlyArrivalsAtSecure) {
  int seals = 0;
  seals = sealsAfter(seals, SecureChainStatus::CONNECTING, SecureChainStatus::SECURE);
  EXPECT_EQ(seals, 1);
  seals = sealsAfter(seals, SecureChainStatus::SECURE, SecureChainStatus::SECURE);
  seals = sealsAfter(seals, SecureChainStatus::SECURE, SecureChainStatus::RECONNECTING);
  EXPECT_EQ(seals, 1);
  seals = sealsAfter(seals, SecureChainStatus::RECONNECTING, SecureChainStatus::SECURE);
  EXPECT_EQ(seals, 2);
}

TEST(StatusRules, PillHeightIsCappedAt44) {
  EXPECT_DOUBLE_EQ(pillMinimumHeight(1.6), 44);
  EXPECT_DOUBLE_EQ(pillMinimumHeight(0.85), 30.6);
  EXPECT_DOUBLE_EQ(pillMinimumHeight(1.0), 36);
}

TEST(ChipRules, AccessibilityValueJoinsStatusModelAndEffort) {
  EXPECT_EQ(chipAccessibilityValue(SecureChainStatus::SECURE, kNoModelLabel, std::nullopt), "Secure, Private AI");
  EXPECT_EQ(chipAccessibilityValue(SecureChainStatus::UNREACHABLE, "Gemma 3", std::string("High")),
            "Can\u2019t connect, Gemma 3 High");
  EXPECT_EQ(chipAccessibilityValue(SecureChainStatus::UNVERIFIED, "Gemma 3", std::nullopt), "Not verified, Gemma 3");
}

TEST(SheetRules, HeadlinesAndLegsFollowTheState) {
  struct Row {
    const char* name;
    SecureChainState chain;
    const char* title;
    const char* message;
    const char* hostStatus;
    Tint hostTint;
    ChainRail hostRail;
    const char* modelStatus;
    ChainRail modelRail;
    bool retry;
  };
  SecureChainState checkingAgain = verified();
  checkingAgain.checking = true;
  // What is checked again may be all that is known: the line says how old it is.
  SecureChainState checkingLongAfter = checkingAgain;
  checkingLongAfter.verifiedAtEpochMilliseconds = kNow - 6 * 60'000;
  SecureChainState checkingUntimed = checkingAgain;
  checkingUntimed.verifiedAtEpochMilliseconds.reset();
  SecureChainState refused = verified();
  refused.inference = proof(false);
  SecureChainState secureWithProof = verified();
  secureWithProof.inference = proof(true);
  const Row rows[] = {
      {"offline", offline(), "You\u2019re offline", "Your host is verified again as soon as you reconnect.", "Offline",
       {"secondaryTextColor"}, ChainRail::UNKNOWN, "Not confirmed", ChainRail::UNKNOWN, true},
      {"dns", unverified("dns"), "Can\u2019t reach your host",
       "Nothing was sent. This network may be blocking your host. Try another network, such as cellular.",
       "Couldn\u2019t verify \u00b7 the host\u2019s name didn\u2019t resolve", {"errorColor"}, ChainRail::BROKEN,
       "Not confirmed", ChainRail::UNKNOWN, true},
      {"attestation", unverified("attestation"), "Couldn\u2019t verify your host",
       "Nothing was sent. Check your connection, then try again.",
       "Couldn\u2019t verify \u00b7 the host\u2019s proof didn\u2019t verify", {"errorColor"}, ChainRail::BROKEN,
       "Not confirmed", ChainRail::UNKNOWN, true},
      {"unknown code", unverified("martian"), "Couldn\u2019t verify your host",
       "Nothing was sent. Check your connection, then try again.", "Couldn\u2019t verify", {"errorColor"},
       ChainRail::BROKEN, "Not confirmed", ChainRail::UNKNOWN, true},
      {"no code", unverified(std::nullopt), "Couldn\u2019t verify your host",
       "Nothing was sent. Check your connection, then try again.", "Couldn\u2019t verify", {"errorColor"},
       ChainRail::BROKEN, "Not confirmed", ChainRail::UNKNOWN, true},
      {"checking again", checkingAgain, "Private from end to end",
       "Each step proves itself before your message moves on.", "Verified just now \u00b7 checking again",
       {"accent"}, ChainRail::VERIFIED, "Enforced by your host", ChainRail::VERIFIED, false},
      {"checking again long after", checkingLongAfter, "Private from end to end",
       "Each step proves itself before your message moves on.", "Verified 6 min. ago \u00b7 checking again",
       {"accent"}, ChainRail::VERIFIED, "Enforced by your host", ChainRail::VERIFIED, false},
      {"checking again, no time kept", checkingUntimed, "Private from end to end",
       "Each step proves itself before your message moves on.", "Verified \u00b7 checking again", {"accent"},
       ChainRail::VERIFIED, "Enforced by your host", ChainRail::VERIFIED, false},
      {"secure", secureWithProof, "Private from end to end", "Each step proves itself before your message moves on.",
       "Verified just now", {"accent"}, ChainRail::VERIFIED, "Verified 5 min. ago", ChainRail::VERIFIED, false},
      {"refused model", refused, "Can\u2019t confirm the model\u2019s release",
       "Your host follows the same signed list, so it stops using a withdrawn release once it has the newest copy. "
       "Check again in a few minutes.",
       "Verified just now", {"accent"}, ChainRail::VERIFIED, "Tinfoil release not approved", ChainRail::BROKEN, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(headlineTitle(row.chain.headline()), row.title);
    EXPECT_EQ(headlineMessage(row.chain.headline()), row.message);
    EXPECT_EQ(hostLinkStatus(row.chain, kNow, "en_US"), row.hostStatus);
    EXPECT_EQ(hostLinkTint(row.chain), row.hostTint);
    EXPECT_EQ(hostRail(row.chain), row.hostRail);
    EXPECT_EQ(inferenceLinkStatus(row.chain, kNow, "en_US"), row.modelStatus);
    EXPECT_EQ(inferenceRail(row.chain), row.modelRail);
    EXPECT_EQ(row.chain.offersRetry(), row.retry);
  }
  EXPECT_EQ(inferenceLinkTint(refused), (Tint{"errorColor"}));
  EXPECT_EQ(inferenceLinkTint(offline()), (Tint{"secondaryTextColor"}));
  EXPECT_EQ(inferenceLinkTint(secureWithProof), (Tint{"accent"}));
  EXPECT_EQ(inferenceLinkDetail(refused),
            "Your host reported a Tinfoil release that this device\u2019s copy of Vorla\u2019s signed list "
            "doesn\u2019t approve.");
  // A refused model never shows its verdict while the host is not verified.
  SecureChainState hostDown = unverified("dns");
  hostDown.inference = proof(false);
  EXPECT_EQ(inferenceLinkStatus(hostDown, kNow), "Not confirmed");
  EXPECT_EQ(inferenceLinkDetail(hostDown), inferenceLinkDetail(offline()));
}

TEST(SheetRules, EveryHeadlineHasItsOwnTitleAndMessage) {
  // The two headlines that share a title differ in their message; none is empty.
  EXPECT_EQ(headlineTitle(SecureChainHeadline::NETWORK_BLOCKED), headlineTitle(SecureChainHeadline::UNREACHABLE));
  EXPECT_NE(headlineMessage(SecureChainHeadline::NETWORK_BLOCKED), headlineMessage(SecureChainHeadline::UNREACHABLE));
  EXPECT_EQ(headlineTitle(SecureChainHeadline::CONNECTING), "Checking the chain\u2026");
  EXPECT_EQ(headlineTitle(SecureChainHeadline::WITHDRAWN), "Your host\u2019s release was withdrawn");
  EXPECT_EQ(headlineTitle(SecureChainHeadline::UNCONFIRMED), "Can\u2019t confirm your host");
  EXPECT_EQ(headlineTitle(SecureChainHeadline::RECONNECTING), "Reconnecting to your host");
}

TEST(SheetRules, FailurePhrasesKnowExactlyTheTenCodes) {
  const std::pair<const char*, const char*> known[] = {
      {"dns", "the host\u2019s name didn\u2019t resolve"}, {"connect", "couldn\u2019t connect"},
      {"connect_timeout", "connecting timed out"},        {"tls", "the secure connection was refused"},
      {"tls_timeout", "the secure connection timed out"}, {"reset", "the connection was cut off"},
      {"timeout", "timed out"},                           {"fetch", "couldn\u2019t fetch the host\u2019s proof"},
      {"attestation", "the host\u2019s proof didn\u2019t verify"}, {"not_approved", "its release isn\u2019t approved"},
  };
  for (const auto& [code, phrase] : known) EXPECT_EQ(failurePhrase(std::string(code)), phrase) << code;
  for (const char* other : {"DNS", "", "dns ", "untrusted"}) EXPECT_EQ(failurePhrase(std::string(other)), std::nullopt);
  EXPECT_EQ(failurePhrase(std::nullopt), std::nullopt);
}

TEST(RailRules, TheDotRunsDownTheFirstLegThenTheSecond) {
  const double h = 64;
  // Phase 0.5: the first leg's dot at the bottom, the second's at the top, both invisible.
  const RailDot firstHalf = railDot(ChainLeg::FIRST, 1.2, h);
  const RailDot secondHalf = railDot(ChainLeg::SECOND, 1.2, h);
  EXPECT_DOUBLE_EQ(firstHalf.y, h);
  EXPECT_EQ(firstHalf.opacity, 0);
  EXPECT_DOUBLE_EQ(secondHalf.y, 0);
  EXPECT_EQ(secondHalf.opacity, 0);
  // Phase 0.25: halfway down the first leg at full opacity; the second waits at its top.
  const RailDot quarter = railDot(ChainLeg::FIRST, 0.6 + 2.4 * 1000, h);
  EXPECT_NEAR(quarter.y, h / 2, 1e-6);
  EXPECT_NEAR(quarter.opacity, 1, 1e-9);
  EXPECT_EQ(railDot(ChainLeg::SECOND, 0.6, h).opacity, 0);
  EXPECT_NEAR(railDot(ChainLeg::SECOND, 1.8, h).y, h / 2, 1e-6);
  EXPECT_DOUBLE_EQ(referenceSeconds(978'307'200'000), 0);

  EXPECT_TRUE(railHasDot(ChainRail::VERIFIED, false));
  EXPECT_TRUE(railHasDot(ChainRail::CHECKING, false));
  EXPECT_FALSE(railHasDot(ChainRail::VERIFIED, true));
  EXPECT_FALSE(railHasDot(ChainRail::BROKEN, false));
  EXPECT_FALSE(railHasDot(ChainRail::UNKNOWN, false));
  EXPECT_EQ(railLineTint(ChainRail::UNKNOWN), (Tint{"secondaryTextColor", 0.5}));
  EXPECT_EQ(railLineTint(ChainRail::BROKEN), (Tint{"errorColor"}));
  EXPECT_FALSE(railDashed(ChainRail::VERIFIED));
  EXPECT_TRUE(railDashed(ChainRail::CHECKING));
}

TEST(RailRules, InfoLabelsAndModelIcons) {
  EXPECT_EQ(infoButtonLabel(false, "This computer"), "About This computer");
  EXPECT_EQ(infoButtonLabel(true, "This computer"), "Hide details about This computer");
  EXPECT_EQ(modelStationIcon(std::nullopt).icon, "ic_brain");
  EXPECT_FALSE(modelStationIcon(std::nullopt).isLogo);
  EXPECT_EQ(modelStationIcon(inference::ModelBrand::LIQUID_AI).icon, "liquid_ai_logo");
  EXPECT_TRUE(modelStationIcon(inference::ModelBrand::DEEPSEEK).isLogo);
}

TEST(ReleaseFacts, RelativeTimesInEnglish) {
  const std::pair<std::int64_t, const char*> rows[] = {
      {+10'000, "just now"},          {-30'000, "just now"},     {-5 * 60'000, "5 min. ago"},
      {-86'400'000, "yesterday"},     {-3 * 3'600'000, "3 hr. ago"}, {-59'999, "just now"},
  };
  for (const auto& [offset, text] : rows) EXPECT_EQ(relativeTime(kNow + offset, kNow, "en_US"), text) << offset;
}

TEST(ReleaseFacts, HostFactsOnlyForAVerifiedHostInTheirOrder) {
  SecureChainState chain = verified();
  runner::HostReleaseProof release;
  release.tag = "v1.4.0";
  release.digest = "abcdefgh99999999123456";
  release.attestedAtEpochMilliseconds = kNow - 10'000;
  chain.hostRelease = release;
  auto facts = hostFacts(chain, kNow, "en_US");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->facts, (std::vector<Fact>{{"Release", "v1.4.0", false},
                                            {"Digest", "abcdefgh\u2026123456", true},
                                            {"Attested", "just now", false}}));
  EXPECT_EQ(facts->links, release.links());

  chain.hostRelease->tag.reset();
  chain.hostRelease->validUntilEpochMilliseconds = kNow + 86'400'000;
  facts = hostFacts(chain, kNow, "en_US");
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->facts.size(), 3u);
  EXPECT_EQ(facts->facts[0].label, "Digest");
  EXPECT_EQ(facts->facts[2].label, "Valid until");
  EXPECT_NE(facts->facts[2].value.find("2027"), std::string::npos) << facts->facts[2].value;

  SecureChainState notVerified = unverified("attestation");
  notVerified.hostRelease = release;
  EXPECT_EQ(hostFacts(notVerified, kNow), std::nullopt);

  chain.inference = proof(true);
  const auto model = inferenceFacts(chain, kNow, "en_US");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->facts, (std::vector<Fact>{{"Release", "v0.9.1", false},
                                            {"Digest", "abcdefgh\u2026123456", true},
                                            {"Host verified", "5 min. ago", false}}));
  notVerified.inference = proof(true);
  EXPECT_EQ(inferenceFacts(notVerified, kNow), std::nullopt);
}

TEST(ReleaseFacts, SpokenForms) {
  const std::pair<Fact, const char*> rows[] = {
      {{"Digest", "abcdefgh\u2026123456", true}, "Digest, starts a b c d e f g h, ends 1 2 3 4 5 6"},
      {{"Digest", "ab\u2026cd\u2026ef", true}, "Digest, a b \u2026 c d \u2026 e f"},
      {{"Digest", "abc", true}, "Digest, a b c"},
      {{"Release", "v1.4.0", false}, "Release, v1.4.0"},
  };
  for (const auto& [fact, text] : rows) EXPECT_EQ(accessibilityText(fact), text);
  // Grapheme clusters, not bytes or code points.
  EXPECT_EQ(spelledOut("e\u0301a\U0001F44D\U0001F3FD"), "e\u0301 a \U0001F44D\U0001F3FD");
  EXPECT_EQ(spelledOut(""), "");
}

TEST(ReleaseFacts, LinkTextsAndArrow) {
  EXPECT_EQ(linkVisibleText(ReleaseLinkKind::RELEASE_PAGE), "GitHub release");
  EXPECT_EQ(linkSpokenText(ReleaseLinkKind::SOURCE), "Source on GitHub");
  EXPECT_EQ(linkSpokenText(ReleaseLinkKind::TRANSPARENCY_LOG), "Transparency log entry");
  EXPECT_DOUBLE_EQ(linkArrowSize(1.3), 27.04);
}

}  // namespace
}  // namespace vorla::app::reply::secure_chain_rules_test
