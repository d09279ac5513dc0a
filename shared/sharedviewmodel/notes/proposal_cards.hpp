#pragma once
// The cards of the runner's action proposals on the notes screens: which proposals show, in
// which status and order, and their arguments as readable labels and values.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/time/clock.hpp"
#include "shared/note/action_proposal_records.hpp"

namespace vorla::sharedviewmodel {

// Also the display order.
enum class ProposalCardStatus { AWAITING, RUNNING, DONE, FAILED };
BOOST_DESCRIBE_ENUM(ProposalCardStatus, AWAITING, RUNNING, DONE, FAILED)

// The decision that failed.
enum class ProposalDecisionError { APPROVE, DISMISS };
BOOST_DESCRIBE_ENUM(ProposalDecisionError, APPROVE, DISMISS)

struct ProposalArgument {
  std::string label;
  std::string value;

  bool operator==(const ProposalArgument&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProposalArgument, (), (label, value))

struct ProposalCard {
  // The proposal record's object id and revision.
  std::string id;
  std::int64_t revision = 0;
  std::string connectorId;
  std::string connectorName;
  std::string actionName;
  std::string summary;
  // In the order of the proposal's argument object.
  std::vector<ProposalArgument> arguments;
  ProposalCardStatus status = ProposalCardStatus::AWAITING;
  // Only for FAILED.
  std::optional<note::ActionProposalFailure> failure;
  // A decision on this card is in flight.
  bool isDeciding = false;

  bool operator==(const ProposalCard&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProposalCard, (),
                      (id, revision, connectorId, connectorName, actionName, summary, arguments, status, failure,
                       isDeciding))

// The JSON library's pretty form: one member or element per line, four blanks per level.
std::string prettyJson(const note::Json& value);

// The cards to show at `now`, sorted by status, then newest first; `deciding` holds the ids of
// the proposals whose decision is in flight. A record whose creation, expiry or decision time
// does not read as an instant (which the record codec never lets through) is left out.
std::vector<ProposalCard> proposalCards(const std::vector<note::ActionProposalRecord>& records, platform::Instant now,
                                        const std::set<std::string>& deciding);

// "startTime" -> "Start time", "URLPath" -> "URL path", "address_line2" -> "Address line 2";
// a key without a word is returned unchanged.
std::string argumentLabel(std::string_view key);

// A primitive's content, a list of primitives joined with ", ", anything else pretty JSON.
std::string argumentValue(const note::Json& value);

}  // namespace vorla::sharedviewmodel
