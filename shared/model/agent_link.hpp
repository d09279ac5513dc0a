#pragma once
// Linking an outside agent to the user's account by a short one-time code: the pending
// request, why a link was refused, the code and address formats, and the linked agents.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::model {

struct AgentLinkRequest {
  std::string requestId;
  std::optional<std::string> clientName;
  std::optional<std::string> redirectHost;
  std::string linkId;
  std::string credentialCommitment;
  std::int64_t expiresAtMs = 0;
  bool operator==(const AgentLinkRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLinkRequest, (), (requestId, clientName, redirectHost, linkId, credentialCommitment, expiresAtMs))

enum class AgentLinkFailure { NOT_FOUND, TAKEN, EXPIRED, RATE_LIMITED, FAILED };
BOOST_DESCRIBE_ENUM(AgentLinkFailure, NOT_FOUND, TAKEN, EXPIRED, RATE_LIMITED, FAILED)
const std::vector<AgentLinkFailure>& allAgentLinkFailures();
// The wire code ("link_not_found", ...).
std::string_view code(AgentLinkFailure failure);
// The entry whose code is exactly `code`; FAILED for anything else, absent included.
AgentLinkFailure agentLinkFailureOfCode(const std::optional<std::string_view>& code);

class AgentLinkException : public platform::Error {
 public:
  explicit AgentLinkException(AgentLinkFailure failure);
  AgentLinkFailure failure() const { return failure_; }

 private:
  AgentLinkFailure failure_;
};

enum class AgentSpace { PERSONAL, FAMILY };
BOOST_DESCRIBE_ENUM(AgentSpace, PERSONAL, FAMILY)

enum class AgentListStatus { CURRENT, BEHIND, INCOMPLETE, CONFLICT, UNVERIFIED };
BOOST_DESCRIBE_ENUM(AgentListStatus, CURRENT, BEHIND, INCOMPLETE, CONFLICT, UNVERIFIED)

struct LinkedAgent {
  std::string accountId;
  std::string linkId;
  std::set<AgentSpace> spaces;
  std::string agentCommitment;
  bool operator==(const LinkedAgent&) const = default;
};
BOOST_DESCRIBE_STRUCT(LinkedAgent, (), (accountId, linkId, spaces, agentCommitment))

struct AccountAgentLinks {
  std::string accountId;
  bool own = false;
  AgentListStatus status = AgentListStatus::CURRENT;
  std::vector<LinkedAgent> links;
  bool operator==(const AccountAgentLinks&) const = default;
};
BOOST_DESCRIBE_STRUCT(AccountAgentLinks, (), (accountId, own, status, links))

struct AgentLinks {
  std::string accountId;
  std::vector<AccountAgentLinks> accounts;
  bool operator==(const AgentLinks&) const = default;
  // The first account marked as the user's own.
  std::optional<AccountAgentLinks> own() const;
};
BOOST_DESCRIBE_STRUCT(AgentLinks, (), (accountId, accounts))

// The format of link codes and link addresses. The web address of the link page is a
// setting; the scheme address is fixed.
class AgentLinkCodes {
 public:
  static constexpr std::size_t LENGTH = 8;
  static constexpr std::string_view DEFAULT_WEB_BASE = "https://vorla.app/link";
  static constexpr std::string_view SCHEME_BASE = "vorla://link";

  explicit AgentLinkCodes(std::string webBase = std::string(DEFAULT_WEB_BASE)) : webBase_(std::move(webBase)) {}
  const std::string& webBase() const { return webBase_; }

  // The 8-character code, or absent when the text is no code.
  static std::optional<std::string> normalize(std::string_view raw);
  // The first four UTF-16 units, "-", the rest. No checks.
  static std::string display(std::string_view code);
  // What the code field shows for what the user typed or pasted so far. Never fails.
  std::string formatInput(std::string_view typed) const;
  // Whether the address is the bare link page (a query or fragment may follow).
  bool isLinkUrl(std::string_view raw) const;
  // The code carried by a link address after its "#".
  std::optional<std::string> parseUrl(std::string_view raw) const;

 private:
  bool isLinkBase(std::string_view text) const;
  std::string webBase_;
};

}  // namespace vorla::model
