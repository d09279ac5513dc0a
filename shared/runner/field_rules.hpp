#pragma once
// The small shape rules the runner parts share for what they send and what comes back:
// identifiers, hexadecimal values, labels and titles, time ranges, sessions, audiences, turn
// views, the runner's error words, the progress command and action-proposal outcomes.

#include <boost/describe.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/failures.hpp"
#include "shared/runner/progress_records.hpp"
#include "shared/runner/runner_client_session.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

inline constexpr std::size_t kRunnerLabelLimit = 80;
inline constexpr std::int64_t kLargestSafeInteger = 9'007'199'254'740'991LL;
inline constexpr std::size_t kRunnerAccessTokenLimit = 16'384;
inline constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";
inline constexpr std::array<std::string_view, 4> RUNNER_USAGE_KEYS = {"calls", "prompt_tokens", "completion_tokens",
                                                                       "cached_prompt_tokens"};
inline constexpr std::array<std::string_view, 2> RUNNER_WINDOW_KEYS = {"prompt_tokens", "window_tokens"};

// The canonical lower-case 8-4-4-4-12 form, not the nil identifier. Never throws.
bool isCanonicalUuid(std::string_view text);
// Exactly `length` characters, each 0-9 or a-f.
bool isLowerHex(std::string_view text, std::size_t length);
// Not blank, at most 80 UTF-16 units, no white space at either end, no C0 or C1 control.
bool isCleanLabel(std::string_view text);
// A runner-proposed title made clean, or none.
std::optional<std::string> cleanRunnerTitle(std::string_view title);
// "^[a-z0-9_]{1,40}$": a timing stage name.
bool matchesRunnerStagePattern(std::string_view text);
// "^[a-z][a-z_]{0,63}$": an action proposal's state or failure word.
bool matchesProposalWordPattern(std::string_view text);

// Each present value within 1..2^53-1 and upper not below lower, else RunnerClientException
// PROTOCOL.
void checkRevisionRange(std::optional<std::int64_t> lower, std::optional<std::int64_t> upper);
// The audience names the session's account or family, else PROTOCOL.
void requireAudienceOfConnection(const RunnerClientSession& session, const RunnerAudience& audience);
// A usable session, else IllegalArgumentError "Failed requirement." (an endpoint that is no URL
// fails with RunnerEndpointFormatError).
void isValidRunnerConnection(const RunnerClientSession& session);
// The endpoint read as a URL has no user or password, a path that is empty or "/", no query
// and an empty fragment. Throws RunnerEndpointFormatError for a text that is not a URL.
bool isBareOrigin(std::string_view endpoint);
// A turn view the runner returned for `turnId`, else PROTOCOL (render's own "Failed
// requirement." passes through).
void requireValidTurnView(const RunnerClientSession& session, const RunnerTurnView& view, std::string_view turnId,
                          encryption::ICryptoBox& crypto);
// The command that asks for the progress of one turn after the cursor.
Json progressCommand(std::string_view conversationId, std::string_view turnId,
                     const std::optional<RunnerProgressCursor>& cursor);

enum class RunnerProposalDecision { APPROVE, DISMISS };
BOOST_DESCRIBE_ENUM(RunnerProposalDecision, APPROVE, DISMISS)
std::string_view wire(RunnerProposalDecision decision);

struct RunnerActionProposalOutcome {
  std::int64_t revision = 0;
  std::string state;
  std::optional<std::string> failure{};

  bool operator==(const RunnerActionProposalOutcome&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerActionProposalOutcome, (), (revision, state, failure))

}  // namespace vorla::runner
