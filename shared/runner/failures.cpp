/*
 * Brings two vocabularies into one closed set of failures: the codes of a runner "error" reply and
 * the error words of the runner library. Their fallbacks differ: an unknown reply code means
 * PROTOCOL, an unknown library word UNAVAILABLE. The predicates group failures and may overlap, as
 * LIST_UNAVAILABLE is both a release gate and unavailable. A changed key travels as its own
 * exception type, which withFreshRequestAfterKeyChange catches to run the request again.
 */
#include "shared/runner/failures.hpp"

#include <utility>

namespace vorla::runner {

namespace {

// Raising the size without adding an entry would still compile and leave UNAVAILABLE, the zero
// value, in the last slot.
constexpr std::array<RunnerClientFailure, 14> kFailures{
    RunnerClientFailure::UNAVAILABLE,      RunnerClientFailure::AUTHORIZATION,      RunnerClientFailure::BUSY,
    RunnerClientFailure::CONFLICT,         RunnerClientFailure::PROTOCOL,           RunnerClientFailure::UNANCHORED,
    RunnerClientFailure::NOT_LISTED,       RunnerClientFailure::LIST_CONFLICT,      RunnerClientFailure::LIST_UNAVAILABLE,
    RunnerClientFailure::RELEASE_REVOKED,  RunnerClientFailure::APP_OUTDATED,       RunnerClientFailure::HOST_BUSY,
    RunnerClientFailure::ATTACHMENT_REJECTED, RunnerClientFailure::ATTACHMENT_LIMIT,
};

// Several codes may share a failure, such as state_conflict and command_conflict. No row gives a
// release gate or HOST_BUSY; among the mappings here those come from library words, except
// APP_OUTDATED, which neither mapping yields.
constexpr std::pair<std::string_view, RunnerClientFailure> kRunnerErrorCodes[] = {
    {"not_authorized", RunnerClientFailure::AUTHORIZATION},
    {"conversation_busy", RunnerClientFailure::BUSY},
    {"state_conflict", RunnerClientFailure::CONFLICT},
    {"command_conflict", RunnerClientFailure::CONFLICT},
    {"authority_unavailable", RunnerClientFailure::UNAVAILABLE},
    {"storage_unavailable", RunnerClientFailure::UNAVAILABLE},
    {"unanchored", RunnerClientFailure::UNANCHORED},
    {"not_listed", RunnerClientFailure::NOT_LISTED},
    {"list_conflict", RunnerClientFailure::LIST_CONFLICT},
    {"attachment_rejected", RunnerClientFailure::ATTACHMENT_REJECTED},
    {"attachment_limit", RunnerClientFailure::ATTACHMENT_LIMIT},
};

}  // namespace

const std::array<RunnerClientFailure, 14>& runnerClientFailures() { return kFailures; }

// The empty string is the result for a value missing from the BOOST_DESCRIBE_ENUM list, so a new
// failure has to be added there too.
std::string_view nameOf(RunnerClientFailure failure) { return boost::describe::enum_to_string(failure, ""); }

bool isListGate(RunnerClientFailure failure) {
  return failure == RunnerClientFailure::UNANCHORED || failure == RunnerClientFailure::NOT_LISTED ||
         failure == RunnerClientFailure::LIST_CONFLICT;
}

bool isReleaseGate(RunnerClientFailure failure) {
  return failure == RunnerClientFailure::LIST_UNAVAILABLE || failure == RunnerClientFailure::RELEASE_REVOKED ||
         failure == RunnerClientFailure::APP_OUTDATED;
}

bool isUnavailable(RunnerClientFailure failure) {
  return failure == RunnerClientFailure::UNAVAILABLE || failure == RunnerClientFailure::LIST_UNAVAILABLE ||
         failure == RunnerClientFailure::HOST_BUSY;
}

RunnerClientFailure runnerFailureOf(std::string_view code) {
  for (const auto& [word, failure] : kRunnerErrorCodes) {
    if (word == code) return failure;
  }
  return RunnerClientFailure::PROTOCOL;
}

RunnerClientFailure failureOfLibraryErrorWord(std::string_view word) {
  if (word == "authorization") return RunnerClientFailure::AUTHORIZATION;
  if (word == "protocol") return RunnerClientFailure::PROTOCOL;
  if (word == "list_unavailable") return RunnerClientFailure::LIST_UNAVAILABLE;
  if (word == "release_revoked") return RunnerClientFailure::RELEASE_REVOKED;
  // Not the same as "conversation_busy" in a reply: that becomes BUSY, which isUnavailable does
  // not count, while HOST_BUSY is counted.
  if (word == "busy") return RunnerClientFailure::HOST_BUSY;
  return RunnerClientFailure::UNAVAILABLE;
}

void throwForLibraryErrorWord(std::string_view word) {
  // Tested first, because failureOfLibraryErrorWord would turn this word into UNAVAILABLE and the
  // request would not be run again.
  if (word == "key_changed") throw RunnerKeyChangedException();
  throw RunnerClientException(failureOfLibraryErrorWord(word));
}

RunnerClientException::RunnerClientException(RunnerClientFailure failure)
    : RunnerClientException(failure, std::nullopt) {}

// The message holds just the failure's name; the received code is reachable through code() alone.
RunnerClientException::RunnerClientException(RunnerClientFailure failure, std::optional<std::string> code)
    : Error("Runner request failed: " + std::string(nameOf(failure))), failure_(failure), code_(std::move(code)) {}

}  // namespace vorla::runner
