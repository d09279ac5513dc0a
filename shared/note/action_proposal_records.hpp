#pragma once
// Action proposals: actions the assistant wants to take for the user through a connected
// account (a connector's tool with given arguments), written by the runner into the user's
// personal space, each waiting to be approved or dismissed. This build only reads them, under
// a strict version-1 contract that refuses any key outside it, and never writes one.

#include <boost/describe.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "shared/note/note_payload.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {
class SpaceRecordReader;
}

namespace vorla::note {

enum class ActionProposalState { OPEN, APPROVED, DISMISSED, DONE, FAILED, EXPIRED };
BOOST_DESCRIBE_ENUM(ActionProposalState, OPEN, APPROVED, DISMISSED, DONE, FAILED, EXPIRED)

// "open", "approved", ...
std::string_view wire(ActionProposalState state);
// The state whose wire form is exactly `text`, or none.
std::optional<ActionProposalState> actionProposalStateOfWire(std::string_view text);

// Why a proposal failed; a record keeps the wire text, the user interface maps it.
enum class ActionProposalFailure { UNAVAILABLE, CHANGED, RATE_LIMITED, OUTCOME_UNKNOWN, REFUSED, NOT_AUTHORIZED, OTHER };
BOOST_DESCRIBE_ENUM(ActionProposalFailure, UNAVAILABLE, CHANGED, RATE_LIMITED, OUTCOME_UNKNOWN, REFUSED,
                    NOT_AUTHORIZED, OTHER)

// None for OTHER.
std::optional<std::string_view> wire(ActionProposalFailure failure);
// The failure of that wire form; OTHER for any other text.
ActionProposalFailure actionProposalFailureOfWire(std::string_view text);

// The user's decision on a proposal.
enum class ProposalDecision { APPROVE, DISMISS };
BOOST_DESCRIBE_ENUM(ProposalDecision, APPROVE, DISMISS)

struct ActionProposalPayload {
  ActionProposalState state = ActionProposalState::OPEN;
  std::string summary;
  std::string connectorId;
  std::string connectorName;
  std::optional<std::string> connectionId;
  std::string actionId;
  std::string actionName;
  std::string schemaId;
  std::string toolSession;
  Json arguments = Json::object();
  std::optional<std::string> noteId;
  std::vector<NoteSource> sources;
  // Timestamps as they were read.
  std::string createdAt;
  std::string expiresAt;
  std::optional<std::string> decidedAt;
  // The failure's wire text as read.
  std::optional<std::string> failure;

  bool operator==(const ActionProposalPayload&) const = default;
  // "ActionProposalPayload(OPEN)": nothing but the state.
  std::string toText() const;
};

struct ActionProposalRecord {
  std::string spaceId;
  std::string objectId;
  std::int64_t revision = 0;
  ActionProposalPayload payload;

  bool operator==(const ActionProposalRecord&) const = default;
  // "ActionProposalRecord(s1, o1, 3)": the payload is not shown.
  std::string toText() const;
};

// The proposals of one account.
struct ActionProposals {
  std::optional<std::string> accountId;
  std::vector<ActionProposalRecord> all;

  bool operator==(const ActionProposals&) const = default;
};
BOOST_DESCRIBE_STRUCT(ActionProposals, (), (accountId, all))

// A decision that could not be made; the message is always "Action proposal decision failed".
class ActionProposalException : public platform::IllegalStateError {
 public:
  explicit ActionProposalException(std::exception_ptr cause = nullptr)
      : IllegalStateError("Action proposal decision failed", std::move(cause)) {}
};

class ActionProposalCodec {
 public:
  static constexpr std::int32_t VERSION = 1;
  static constexpr std::array<std::string_view, 17> KEYS{
      "version",      "state",     "summary",   "connector_id", "connector_name", "connection_id",
      "action_id",    "action_name", "schema_id", "tool_session", "arguments",      "note_id",
      "sources",      "created_at", "expires_at", "decided_at",  "failure"};
  // In UTF-16 units.
  static constexpr std::size_t MAX_SUMMARY_LENGTH = 280;
  static constexpr std::size_t MAX_CONNECTOR_NAME_LENGTH = 200;
  static constexpr std::size_t MAX_ACTION_NAME_LENGTH = 400;
  // The compact JSON text of "arguments", in bytes.
  static constexpr std::size_t MAX_ARGUMENT_BYTES = 7680;
  static constexpr std::size_t MAX_SOURCES = 32;

  static const ActionProposalCodec& shared();

  // Throws IllegalStateError ("Check failed." for another kind or a parent, else the messages
  // of the contract) or CharacterCodingError for bytes that are not UTF-8.
  ActionProposalRecord decode(const space::SpaceRecordMetadata& metadata, platform::ByteView bytes) const;

 private:
  ActionProposalCodec() = default;
};

class IActionProposalRecords {
 public:
  virtual ~IActionProposalRecords() = default;
  // Blocks. The proposals of objectIds that exist and could be read, in that order.
  virtual std::vector<ActionProposalRecord> read(const std::string& accountId, const std::string& spaceId,
                                                 const std::vector<std::string>& objectIds) = 0;
  // Blocks. Object id to revision of every top-level proposal of the space.
  virtual std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) = 0;
};

// Every proposal read must be signed by a runner; one the reader cannot open or verify is left
// out and reported by the reader, one whose body breaks the contract is left out and handed to
// `onUnusable`.
class SpaceActionProposalRecords final : public IActionProposalRecords {
 public:
  using OnUnusable = std::function<void(const platform::IllegalStateError&)>;

  static constexpr int MAX_PAGES = 50;

  SpaceActionProposalRecords(std::shared_ptr<space::SpaceRecordReader> reader, OnUnusable onUnusable);

  std::vector<ActionProposalRecord> read(const std::string& accountId, const std::string& spaceId,
                                         const std::vector<std::string>& objectIds) override;
  // IllegalStateError "Too many action proposals" when a 51st page would be needed.
  std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) override;

 private:
  std::shared_ptr<space::SpaceRecordReader> reader_;
  OnUnusable onUnusable_;
};

}  // namespace vorla::note
