#pragma once
// The small values that describe a conversation the runner holds: where a new one lives, the
// status of a turn, its audience, a stored message and the capability mentions in its text.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "shared/runner/accept_proof.hpp"
#include "shared/runner/attachments.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

enum class RunnerConversationScope { PERSONAL, FAMILY };
BOOST_DESCRIBE_ENUM(RunnerConversationScope, PERSONAL, FAMILY)
std::string_view wire(RunnerConversationScope scope);

enum class RunnerTurnStatus { GENERATING, AWAITING_REVIEW, PUBLISHED, DENIED, CANCELLED, FAILED };
BOOST_DESCRIBE_ENUM(RunnerTurnStatus, GENERATING, AWAITING_REVIEW, PUBLISHED, DENIED, CANCELLED, FAILED)
std::string_view wire(RunnerTurnStatus status);
// True while the turn still occupies its conversation (generating or awaiting review).
bool isBusy(RunnerTurnStatus status);
// The status on the wire: exact word match; any other word reads as FAILED. A value that is
// not a JSON string fails.
template <>
struct WireCodec<RunnerTurnStatus> {
  static Json encode(RunnerTurnStatus status, const WireConfig& config);
  static RunnerTurnStatus decode(const Json& json, const WireConfig& config, std::string_view key,
                                 std::string_view serialName);
};

struct RunnerAudiencePersonal {
  std::string accountId;
  bool operator==(const RunnerAudiencePersonal&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerAudiencePersonal, (), (accountId))

inline constexpr auto jsonSchema(std::type_identity<RunnerAudiencePersonal>) {
  using namespace model::codec;
  return recordSchema<RunnerAudiencePersonal>("RunnerAudience.Personal",
                                              requiredField("account_id", &RunnerAudiencePersonal::accountId));
}

struct RunnerAudienceFamily {
  std::string familyId;
  bool operator==(const RunnerAudienceFamily&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerAudienceFamily, (), (familyId))

inline constexpr auto jsonSchema(std::type_identity<RunnerAudienceFamily>) {
  using namespace model::codec;
  return recordSchema<RunnerAudienceFamily>("RunnerAudience.Family",
                                            requiredField("family_id", &RunnerAudienceFamily::familyId));
}

// Whose conversation it is. Prints "Personal(accountId=…)" or "Family(familyId=…)".
struct RunnerAudience {
  std::variant<RunnerAudiencePersonal, RunnerAudienceFamily> value;

  bool operator==(const RunnerAudience&) const = default;
  std::string toText() const;
};

// A closed family under the configuration's discriminator: "personal" or "family".
template <>
struct WireCodec<RunnerAudience> {
  static Json encode(const RunnerAudience& audience, const WireConfig& config);
  static RunnerAudience decode(const Json& json, const WireConfig& config, std::string_view key,
                               std::string_view serialName);
};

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

inline constexpr auto jsonSchema(std::type_identity<RunnerStoredMention>) {
  using namespace model::codec;
  using R = RunnerStoredMention;
  return recordSchema<R>("RunnerStoredMention", requiredField("capability_id", &R::capabilityId),
                         requiredField("start", &R::start), requiredField("end", &R::end));
}

// The lenient list codec of a message's mentions: null or a non-array gives no mentions,
// malformed elements are skipped, never an error.
struct RunnerStoredMentionsCodec {
  static constexpr bool acceptsNull = true;
  static Json encode(const std::vector<RunnerStoredMention>& mentions, const WireConfig& config);
  static std::vector<RunnerStoredMention> decode(const Json& json, const WireConfig& config, std::string_view key,
                                                 std::string_view serialName);
};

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

inline constexpr auto jsonSchema(std::type_identity<RunnerMessage>) {
  using namespace model::codec;
  using R = RunnerMessage;
  return recordSchema<R>("RunnerMessage", requiredField("turn_id", &R::turnId), requiredField("author_id", &R::authorId),
                         requiredField("assistant", &R::assistant), requiredField("text", &R::text),
                         optionalField("created_at_ms", &R::createdAtMs), optionalField("events_json", &R::eventsJson),
                         optionalField("accept", &R::accept),
                         optionalField<RunnerAttachmentListCodec>("attachments", &R::attachments),
                         optionalField<RunnerStoredMentionsCodec>("mentions", &R::mentions));
}

}  // namespace vorla::runner
