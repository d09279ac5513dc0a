#pragma once
// The small values that describe a conversation the runner holds: where a new one lives, the
// status of a turn, its audience, a stored message and the capability mentions in its text.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/runner/accept_proof.hpp"
#include "shared/runner/attachments.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

enum class RunnerConversationScope { PERSONAL, FAMILY };
BOOST_DESCRIBE_ENUM(RunnerConversationScope, PERSONAL, FAMILY)
std::string_view wire(RunnerConversationScope scope);

enum class RunnerTurnStatus { GENERATING, AWAITING_REVIEW, PUBLISHED, DENIED, CANCELLED, FAILED };
BOOST_DESCRIBE_ENUM(RunnerTurnStatus, GENERATING, AWAITING_REVIEW, PUBLISHED, DENIED, CANCELLED, FAILED)
std::string_view wire(RunnerTurnStatus status);
// True while the turn still occupies its conversation (generating or awaiting review).
bool isBusy(RunnerTurnStatus status);
// The status codec: exact word match; any other word reads as FAILED. A value that is not a
// JSON string fails.
RunnerTurnStatus decodeRunnerTurnStatus(const Json& value, const WireConfig& config);
Json encodeRunnerTurnStatus(RunnerTurnStatus status);

struct RunnerAudiencePersonal {
  std::string accountId;
  bool operator==(const RunnerAudiencePersonal&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerAudiencePersonal, (), (accountId))

struct RunnerAudienceFamily {
  std::string familyId;
  bool operator==(const RunnerAudienceFamily&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerAudienceFamily, (), (familyId))

// Whose conversation it is. Prints "Personal(accountId=…)" or "Family(familyId=…)".
struct RunnerAudience {
  std::variant<RunnerAudiencePersonal, RunnerAudienceFamily> value;

  bool operator==(const RunnerAudience&) const = default;
  std::string toText() const;
};

RunnerAudience decodeRunnerAudience(const Json& value, const WireConfig& config);
Json encodeRunnerAudience(const RunnerAudience& audience, const WireConfig& config);

// A capability mentioned inside a message text, as a half-open range of UTF-16 code units.
struct RunnerStoredMention {
  static constexpr int kMaxMentions = 16;
  static constexpr int kMaxCapabilityIdLength = 128;
  static constexpr char32_t kLowestIdChar = U'\u0021';
  static constexpr char32_t kHighestIdChar = U'\u007E';

  std::string capabilityId;
  std::int32_t start = 0;
  std::int32_t end = 0;

  bool operator==(const RunnerStoredMention&) const = default;

  // The mentions that may be stored with `text`: valid, not splitting a surrogate pair, not
  // overlapping an earlier one, in position order, at most kMaxMentions. Never fails.
  static std::vector<RunnerStoredMention> keptText(std::string_view text, const std::vector<RunnerStoredMention>& mentions);
};
BOOST_DESCRIBE_STRUCT(RunnerStoredMention, (), (capabilityId, start, end))

RunnerStoredMention decodeRunnerStoredMention(const Json& value, const WireConfig& config);
Json encodeRunnerStoredMention(const RunnerStoredMention& mention);
// The lenient list codec of a message's mentions: a non-array gives no mentions, malformed
// elements are skipped, never an error.
std::vector<RunnerStoredMention> decodeRunnerStoredMentions(const Json& value);
Json encodeRunnerStoredMentions(const std::vector<RunnerStoredMention>& mentions);

// One message of a conversation as the runner stores it. Prints "RunnerMessage(REDACTED)".
struct RunnerMessage {
  using IsSecret = void;

  std::string turnId;
  std::string authorId;
  bool assistant = false;
  std::string text;
  std::optional<std::int64_t> createdAtMs{};
  std::optional<std::string> eventsJson{};
  std::optional<RunnerAcceptProof> accept{};
  std::vector<RunnerAttachment> attachments{};
  std::vector<RunnerStoredMention> mentions{};

  bool operator==(const RunnerMessage&) const = default;
};

RunnerMessage decodeRunnerMessage(const Json& value, const WireConfig& config);
Json encodeRunnerMessage(const RunnerMessage& message);

}  // namespace vorla::runner
