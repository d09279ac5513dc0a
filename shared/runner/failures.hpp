#pragma once
// Every failure the runner path reports: one code of a closed set carried by one exception,
// the signal that the runner host's key changed, and the attested host's routing identity.

#include <boost/describe.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"

namespace vorla::runner {

enum class RunnerClientFailure {
  UNAVAILABLE,
  AUTHORIZATION,
  BUSY,
  CONFLICT,
  PROTOCOL,
  UNANCHORED,
  NOT_LISTED,
  LIST_CONFLICT,
  LIST_UNAVAILABLE,
  RELEASE_REVOKED,
  APP_OUTDATED,
  HOST_BUSY,
  ATTACHMENT_REJECTED,
  ATTACHMENT_LIMIT,
};
BOOST_DESCRIBE_ENUM(RunnerClientFailure, UNAVAILABLE, AUTHORIZATION, BUSY, CONFLICT, PROTOCOL, UNANCHORED, NOT_LISTED,
                    LIST_CONFLICT, LIST_UNAVAILABLE, RELEASE_REVOKED, APP_OUTDATED, HOST_BUSY, ATTACHMENT_REJECTED,
                    ATTACHMENT_LIMIT)

// The entries in declaration order.
const std::array<RunnerClientFailure, 14>& runnerClientFailures();
std::string_view nameOf(RunnerClientFailure failure);
// The account's signed lists stand in the way.
bool isListGate(RunnerClientFailure failure);
// The approved-release list or the app version stands in the way.
bool isReleaseGate(RunnerClientFailure failure);
// The runner cannot be reached or used now.
bool isUnavailable(RunnerClientFailure failure);

// The failure of a runner "error" reply's code, compared exactly; PROTOCOL for any other code.
RunnerClientFailure runnerFailureOf(std::string_view code);

// The failure a runner library error word stands for: "authorization", "protocol",
// "list_unavailable", "release_revoked" and "busy" (HOST_BUSY) have their own; every other word
// is UNAVAILABLE. ("key_changed" is no failure code: see throwForLibraryErrorWord.)
RunnerClientFailure failureOfLibraryErrorWord(std::string_view word);

// Message "Runner request failed: " followed by the failure's name; no cause.
class RunnerClientException : public platform::Error {
 public:
  explicit RunnerClientException(RunnerClientFailure failure);
  RunnerClientException(RunnerClientFailure failure, std::optional<std::string> code);

  RunnerClientFailure failure() const noexcept { return failure_; }
  // The runner's error code as received, when the failure came from an "error" reply.
  const std::optional<std::string>& code() const noexcept { return code_; }

 private:
  RunnerClientFailure failure_;
  std::optional<std::string> code_{};
};

// The runner's session key changed under a request: rebuild the sealed request and send again.
class RunnerKeyChangedException : public platform::Error {
 public:
  RunnerKeyChangedException() : Error(std::string("Runner key changed")) {}
};

// Raises what a runner library error word means: RunnerKeyChangedException for "key_changed",
// else a RunnerClientException without code.
[[noreturn]] void throwForLibraryErrorWord(std::string_view word);

// Runs `block`; after a RunnerKeyChangedException runs it once more; a second one becomes
// RunnerClientException(UNAVAILABLE). Every other failure passes unchanged.
template <class Block>
auto withFreshRequestAfterKeyChange(Block&& block) -> decltype(block()) {
  try {
    return block();
  } catch (const RunnerKeyChangedException&) {
  }
  try {
    return block();
  } catch (const RunnerKeyChangedException&) {
    throw RunnerClientException(RunnerClientFailure::UNAVAILABLE);
  }
}

// The attested host as read from its host document. Compared by identity: hold it as
// std::shared_ptr<const RunnerHost>. Prints "RunnerHost(REDACTED)".
struct RunnerHost {
  using IsSecret = void;

  std::string hostId;
  platform::Bytes routingPublicKey;

  RunnerHost(std::string hostId, platform::Bytes routingPublicKey)
      : hostId(std::move(hostId)), routingPublicKey(std::move(routingPublicKey)) {}
  RunnerHost(const RunnerHost&) = delete;
  RunnerHost& operator=(const RunnerHost&) = delete;
  bool operator==(const RunnerHost&) const = delete;
};

}  // namespace vorla::runner
