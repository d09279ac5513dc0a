/*
 * Maps the guard's states and errors to wire words, builds its exception and session, and decides
 * whether an endpoint may be used. One table serves both directions of the error mapping. The
 * endpoint check accepts https by itself and consults the process-wide test hook only for the one
 * local address; the hook's value is read and replaced under a single mutex.
 */
#include "shared/runner/pin_guard_records.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <mutex>
#include <utility>

namespace vorla::runner {

namespace {

// Each error and each word must appear once, since both lookups stop at the first match. An error
// without a row would be sent as "invalid_request" and read back as INVALID_REQUEST.
constexpr std::pair<RunnerGuardError, std::string_view> kGuardCodes[] = {
    {RunnerGuardError::INVALID_REQUEST, "invalid_request"},
    {RunnerGuardError::NOT_AUTHORIZED, "not_authorized"},
    {RunnerGuardError::REGISTRATION_CHANGED, "pin_registration_changed"},
    {RunnerGuardError::COMMITMENT_MISMATCH, "pin_commitment_mismatch"},
    {RunnerGuardError::BUSY, "pin_busy"},
    {RunnerGuardError::AUTHORITY_UNAVAILABLE, "authority_unavailable"},
    {RunnerGuardError::STORAGE_UNAVAILABLE, "storage_unavailable"},
};

// A function-local static is built on first use, even with several threads, so the hook does not
// depend on start-up order.
std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference, so the caller must hold hookMutex() for as long as it uses it.
std::optional<std::string>& hookValue() {
  static std::optional<std::string> value;
  return value;
}

// Blank means only spaces and the characters from tab to carriage return; empty text counts too.
bool isBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

std::string_view wire(PinInstallResult result) {
  switch (result) {
    case PinInstallResult::INSTALLED:
      return "installed";
    case PinInstallResult::UNCHANGED:
      return "unchanged";
    case PinInstallResult::REPLACED:
      return "replaced";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "installed";
}

std::string_view wire(PinGuardState state) {
  switch (state) {
    case PinGuardState::MISSING:
      return "missing";
    case PinGuardState::READY:
      return "ready";
    case PinGuardState::WAITING:
      return "waiting";
    case PinGuardState::LOCKED:
      return "locked";
  }
  return "missing";
}

std::string_view wire(PinAttemptState state) {
  switch (state) {
    case PinAttemptState::UNAVAILABLE:
      return "unavailable";
    case PinAttemptState::READY:
      return "ready";
    case PinAttemptState::WAITING:
      return "waiting";
    case PinAttemptState::LOCKED:
      return "locked";
  }
  return "unavailable";
}

std::string_view code(RunnerGuardError error) {
  for (const auto& [entry, word] : kGuardCodes) {
    if (entry == error) return word;
  }
  return "invalid_request";
}

// Matches the exact word; an unknown one gives nullopt, leaving the choice of a fallback to the
// caller.
std::optional<RunnerGuardError> guardErrorOfCode(std::string_view word) {
  for (const auto& [entry, w] : kGuardCodes) {
    if (w == word) return entry;
  }
  return std::nullopt;
}

RunnerGuardException::RunnerGuardException(RunnerGuardError error)
    : Error("Runner guard refused: " + std::string(code(error))), error_(error) {}

// Inside the parentheses each name means the parameter, outside the member. Arguments arrive by
// value and are moved on, which spares a second copy of the seed and token.
PendingRunnerSession::PendingRunnerSession(std::string endpoint, std::string accountId, std::string familyId,
                                           std::string enrollmentId, std::int64_t generation,
                                           platform::Bytes runnerPublicKey, std::string pendingDeviceKeyId,
                                           platform::Bytes pendingDeviceSeed, std::string accessToken)
    : endpoint(std::move(endpoint)),
      accountId(std::move(accountId)),
      familyId(std::move(familyId)),
      enrollmentId(std::move(enrollmentId)),
      generation(generation),
      runnerPublicKey(std::move(runnerPublicKey)),
      pendingDeviceKeyId(std::move(pendingDeviceKeyId)),
      pendingDeviceSeed(std::move(pendingDeviceSeed)),
      accessToken(std::move(accessToken)) {}

bool isAllowedRunnerEndpoint(std::string_view endpoint) {
  // A URI reference may be relative, so "runner/path" parses and is refused with false below; only
  // text that breaks the URL grammar throws.
  auto parsed = boost::urls::parse_uri_reference(endpoint);
  if (!parsed) {
    throw RunnerEndpointFormatError("Runner endpoint is not a URL: " + parsed.error().message());
  }
  const auto& url = *parsed;
  if (url.scheme_id() == boost::urls::scheme::https && url.has_authority() && !isBlank(url.encoded_host())) {
    return true;
  }
  if (endpoint != kLocalTestRunnerEndpoint) return false;
  auto hook = LocalRunnerForTests::endpoint();
  return hook && *hook == endpoint;
}

std::optional<std::string> LocalRunnerForTests::endpoint() {
  std::lock_guard lock(hookMutex());
  // Returns a copy made under the lock, so a later set() cannot change what the caller holds.
  return hookValue();
}

void LocalRunnerForTests::set(std::optional<std::string> endpoint) {
  std::lock_guard lock(hookMutex());
  // Passing nullopt empties the hook, after which the local endpoint is refused again.
  hookValue() = std::move(endpoint);
}

}  // namespace vorla::runner
