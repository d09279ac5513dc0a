/*
 * Holds the shape checks for values sent to the runner and received from it, built from small text
 * predicates up to whole sessions and turn views. How a check fails depends on its kind: text
 * predicates return false, the revision, audience and turn view checks end in protocolFailure, and
 * the session check goes through require. A turn view is checked against the session that asked
 * for it, so the session is expected to be valid already.
 */
#include "shared/runner/field_rules.hpp"

#include <boost/url/parse.hpp>

#include "platform/core/errors.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/checks.hpp"
#include "shared/runner/pin_guard_records.hpp"
#include "shared/runner/reply_content.hpp"

namespace vorla::runner {

namespace {

using checks::protocolFailure;
using checks::require;

bool isControl(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

bool hasControl(std::string_view text) {
  bool found = false;
  // Works on code points because C1 controls take two bytes in UTF-8, and their second byte value
  // also occurs inside ordinary characters.
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& d, std::size_t) {
    found = found || isControl(d.value);
  });
  return found;
}

bool isLowerAlnumUnderscore(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

bool isCanonicalUuid(std::string_view text) {
  // The nil identifier has the canonical form as well, so it needs its own refusal.
  return text != kNilUuid && model::isInCanonicalForm(text);
}

bool isLowerHex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isCleanLabel(std::string_view text) {
  if (platform::isBlank(text)) return false;
  if (platform::utf16Length(text) > kRunnerLabelLimit) return false;
  // Surrounding white space makes a label unclean; it is not removed here. cleanRunnerTitle is the
  // one that repairs.
  if (platform::trim(text) != text) return false;
  return !hasControl(text);
}

std::optional<std::string> cleanRunnerTitle(std::string_view title) {
  if (isCleanLabel(title)) return std::string(title);
  // Checked on the whole title before cutting and trimming, so a control character past the limit
  // or a trailing line break refuses the title instead of being cut away.
  if (hasControl(title)) return std::nullopt;
  std::string cut(title);
  const auto units = platform::toUtf16(title);
  if (units.size() > kRunnerLabelLimit) {
    // Cuts keep whole characters: a surrogate pair straddling the limit goes entirely.
    const char16_t lastKept = units[kRunnerLabelLimit - 1];
    // With 79 letters and then an emoji, the unit at index 79 is a high surrogate, so 79 units are
    // kept.
    const std::size_t keep = (lastKept >= 0xD800 && lastKept <= 0xDBFF) ? kRunnerLabelLimit - 1 : kRunnerLabelLimit;
    cut = platform::fromUtf16(std::u16string_view(units).substr(0, keep));
  }
  // Trimming follows the cut because the cut can expose a space: 79 letters, a space and more text
  // end up as the 79 letters.
  cut = platform::trim(cut);
  // A blank title is trimmed to nothing and is refused here.
  if (isCleanLabel(cut)) return cut;
  return std::nullopt;
}

bool matchesRunnerStagePattern(std::string_view text) {
  if (text.empty() || text.size() > 40) return false;
  for (char c : text) {
    if (!isLowerAlnumUnderscore(c)) return false;
  }
  return true;
}

bool matchesProposalWordPattern(std::string_view text) {
  // The empty test has to precede text[0]. Unlike stage names, these words take no digits and
  // cannot begin with an underscore.
  if (text.empty() || text.size() > 64 || !(text[0] >= 'a' && text[0] <= 'z')) return false;
  for (char c : text.substr(1)) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

void checkRevisionRange(std::optional<std::int64_t> lower, std::optional<std::int64_t> upper) {
  // A missing bound passes, so a range may be open on either side; equal bounds pass too, while 5
  // to 4 fails below.
  auto inRange = [](std::optional<std::int64_t> v) { return !v || (*v >= 1 && *v <= kLargestSafeInteger); };
  if (!inRange(lower) || !inRange(upper)) protocolFailure();
  if (lower && upper && *upper < *lower) protocolFailure();
}

void requireAudienceOfConnection(const RunnerClientSession& session, const RunnerAudience& audience) {
  const bool matches = std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, RunnerAudiencePersonal>) {
          return a.accountId == session.accountId;
        } else {
          // Every alternative other than the personal one lands here, so a new audience type needs
          // its own branch.
          return a.familyId == session.familyId;
        }
      },
      audience.value);
  if (!matches) protocolFailure();
}

bool isBareOrigin(std::string_view endpoint) {
  auto parsed = boost::urls::parse_uri_reference(endpoint);
  if (!parsed) throw RunnerEndpointFormatError("Runner endpoint is not a URL: " + parsed.error().message());
  const auto& url = *parsed;
  if (!url.encoded_user().empty() || !url.encoded_password().empty()) return false;
  if (!(url.encoded_path().empty() || url.encoded_path() == "/")) return false;
  // A lone "?" already counts as a query and is refused, whereas a lone "#" passes, since only the
  // fragment's content is tested.
  if (url.has_query()) return false;
  return url.encoded_fragment().empty();
}

void isValidRunnerConnection(const RunnerClientSession& session) {
  require(isCanonicalUuid(session.accountId));
  require(isCanonicalUuid(session.familyId));
  require(isCanonicalUuid(session.enrollmentId));
  require(isCanonicalUuid(session.deviceKeyId));
  require(session.generation >= 1 && session.runnerPublicKey.size() == 32 && session.deviceSeed.size() == 32);
  require(!platform::isBlank(session.accessToken) &&
          platform::utf16Length(session.accessToken) <= kRunnerAccessTokenLimit);
  // Comes before isBareOrigin, so an endpoint refused here fails as a requirement and does not
  // reach the URL format error.
  require(isAllowedRunnerEndpoint(session.endpoint));
  require(isBareOrigin(session.endpoint));
}

void requireValidTurnView(const RunnerClientSession& session, const RunnerTurnView& view, std::string_view turnId,
                          encryption::ICryptoBox& crypto) {
  if (view.id != turnId || !isCanonicalUuid(view.authorId) || view.revision < 1) protocolFailure();
  // Draft and hash come together or not at all; the dereference of draftSha256 further down
  // depends on this.
  if (view.privateDraft.has_value() != view.draftSha256.has_value()) protocolFailure();
  if (view.privateEventsJson && !view.privateDraft) protocolFailure();
  if (!view.privateDraft) return;
  // A private draft is accepted only in the author's own session and only while the turn awaits
  // review.
  if (view.authorId != session.accountId || view.status != RunnerTurnStatus::AWAITING_REVIEW) protocolFailure();
  // Called for its checks alone: the result is dropped, and a failure it raises leaves this
  // function unchanged.
  RunnerReplyContent::render(*view.privateDraft, view.privateEventsJson, true);
  // The hash is computed over the draft together with its events, so a change to either one is a
  // mismatch.
  if (RunnerReplyContent::draftSha256(crypto, *view.privateDraft, view.privateEventsJson) != *view.draftSha256) {
    protocolFailure();
  }
}

Json progressCommand(std::string_view conversationId, std::string_view turnId,
                     const std::optional<RunnerProgressCursor>& cursor) {
  Json command = Json::object();
  command["operation"] = "progress";
  command["version"] = 2;
  command["conversation_id"] = std::string(conversationId);
  command["turn_id"] = std::string(turnId);
  // Both cursor fields are sent or neither; without a cursor the command names no starting point.
  if (cursor) {
    command["after_attempt"] = cursor->attemptId;
    command["after_sequence"] = cursor->sequence;
  }
  return command;
}

std::string_view wire(RunnerProposalDecision decision) {
  return decision == RunnerProposalDecision::APPROVE ? "approve" : "dismiss";
}

}  // namespace vorla::runner
