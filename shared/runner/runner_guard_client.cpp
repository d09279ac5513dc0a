/*
 * Builds the PIN guard commands as JSON bytes, sends them to the runner and checks the replies
 * field by field. The public calls go through trusted() or pending(), which differ in session
 * type, transport route and device key. Both end in exchange(), where access token and command
 * become one plaintext for exchange_. The command buffer is passed by reference all the way down,
 * so that the step that refuses it or finishes with it can release it. Error replies become
 * exceptions inside the exchange; the calling method judges the other kinds.
 */
#include "shared/runner/runner_guard_client.hpp"

#include <algorithm>
#include <limits>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/runner/checks.hpp"
#include "shared/runner/field_rules.hpp"

namespace vorla::runner {

namespace {

using platform::Bytes;

// Bytes in a public key, device seed, check or share. Hex doubles it, hence the 64 characters
// handled in attempt().
constexpr std::size_t kKeySize = 32;
constexpr std::int64_t kAttemptCeiling = 25;
// Largest accepted retry_after_ms, a little over 364 days. It does not fit in 32 bits, so waits
// stay 64-bit.
constexpr std::int64_t kRetryCeiling = 31'457'280'000LL;
// Matches compact JSON only. With a space after the colon nothing is cut, and attempt() then
// refuses a real share because it is not blank.
constexpr std::string_view kShareMarker = "\"share\":\"";
// What the share field must read once the hook has cut the real value out: 32 zero bytes in hex.
const std::string kBlankShare(64, '0');

using checks::protocolFailure;
using checks::require;

// The readers of one guard reply; every broken rule is PROTOCOL.
struct Reply {
  // Borrowed, so the reply must outlive this reader; callers keep it in a local declared first.
  const Json& object;

  // Equal size plus every expected name present means exactly this key set, provided the expected
  // names are distinct. An error reply with a third key fails on the size.
  void keys(std::initializer_list<std::string_view> expected) const {
    if (object.size() != expected.size()) protocolFailure();
    for (std::string_view key : expected) {
      if (!object.contains(std::string(key))) protocolFailure();
    }
  }
  std::string text(std::string_view key) const {
    auto it = object.find(std::string(key));
    if (it == object.end() || !it->is_string()) protocolFailure();
    return it->get<std::string>();
  }
  std::int64_t number(std::string_view key) const {
    auto it = object.find(std::string(key));
    if (it == object.end() || !it->is_number_integer()) protocolFailure();
    // Integers above INT64_MAX are held as unsigned and would turn negative in the conversion
    // below: 9223372036854775808 would read as -9223372036854775808.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) protocolFailure();
    return it->get<std::int64_t>();
  }
  // Both bounds are inclusive. Callers pass at most 25 as the upper one, so the narrowing to 32
  // bits loses nothing.
  std::int32_t attempts(std::int64_t low, std::int64_t high) const {
    std::int64_t v = number("attempts_remaining");
    if (v < low || v > high) protocolFailure();
    return static_cast<std::int32_t>(v);
  }
  std::int64_t retry(std::int64_t low) const {
    std::int64_t v = number("retry_after_ms");
    if (v < low || v > kRetryCeiling) protocolFailure();
    return v;
  }
};

// The caller's list is the set of accepted states: an enumerator missing from it is refused even
// if wire() knows its word.
template <class E>
E stateOf(const std::string& word, std::initializer_list<E> entries) {
  for (E e : entries) {
    if (wire(e) == word) return e;
  }
  protocolFailure();
}

// Called inside the try blocks of trusted() and pending(), so that a refused endpoint still
// releases the command.
void requireEndpoint(const std::string& endpoint) {
  require(isAllowedRunnerEndpoint(endpoint));
  require(isBareOrigin(endpoint));
}

}  // namespace

RunnerGuardClient::RunnerGuardClient(std::shared_ptr<IRunnerGuardTransport> transport,
                                     std::shared_ptr<encryption::ICryptoBox> crypto)
    : transport_(std::move(transport)), exchange_(std::move(crypto)) {}

Bytes RunnerGuardClient::boxed(const std::string& endpoint, const Bytes& deviceSeed, const std::string& accessToken,
                               const Bytes& frame) {
  // Asked anew for every send: a send repeated after a key change seals to the fresh key.
  auto host = transport_->host(endpoint);
  return encryption::RunnerSessionBox(exchange_.cryptoPointer()).seal(deviceSeed, host->routingPublicKey, accessToken, frame);
}

// Wraps the command as {"access_token":"...","command":{...}} and runs it. The command is released
// here on every path, so callers must not use it afterwards.
Json RunnerGuardClient::exchange(Bytes& command, const std::string& accessToken, const FrameIdentity& identity,
                                 const SealedRunnerExchange::ReplyHook& hook, const SealedRunnerExchange::Send& send) {
  // The limit counts UTF-16 units, not bytes: a character outside the basic plane counts as two.
  if (platform::isBlank(accessToken) || platform::utf16Length(accessToken) > kRunnerAccessTokenLimit) {
    exchange_.release("command", command);
    throw platform::IllegalArgumentError();
  }
  Bytes plaintext;
  Bytes head;
  try {
    appendText(head, "{\"access_token\":");
    // The text around the token has no quotes, so the encoded form brings its own.
    Bytes token = jsonStringBytes(accessToken);
    head.insert(head.end(), token.begin(), token.end());
    exchange_.release("token", token);
    appendText(head, ",\"command\":");
    // Reserves the exact final size, the 1 being the closing brace. Without it a growing buffer
    // could move and leave a partial copy of token and command in freed memory.
    plaintext.reserve(head.size() + command.size() + 1);
    plaintext.insert(plaintext.end(), head.begin(), head.end());
    exchange_.release("head", head);
    plaintext.insert(plaintext.end(), command.begin(), command.end());
    exchange_.release("command", command);
    plaintext.push_back('}');
  } catch (...) {
    // Any of these may be empty or already released, depending on where the failure struck, so
    // release() has to accept such a buffer.
    exchange_.release("head", head);
    exchange_.release("command", command);
    exchange_.release("plaintext", plaintext);
    throw;
  }
  // Looks only at error replies and lets other kinds through to the calling method. An unknown
  // code is a protocol failure, not a guard refusal.
  auto inspect = [](const Json& reply) {
    Reply r{reply};
    if (r.text("kind") != "error") return;
    r.keys({"kind", "code"});
    auto error = guardErrorOfCode(r.text("code"));
    if (!error) protocolFailure();
    throw RunnerGuardException(*error);
  };
  // Tells run() whether a failure is the guard's own answer. An exception_ptr shows its type only
  // when rethrown, hence the throw and catch.
  auto guardRefusal = [](const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const RunnerGuardException&) {
      return true;
    } catch (...) {
      return false;
    }
  };
  return exchange_.run(plaintext, identity, send, hook, inspect, guardRefusal);
}

Json RunnerGuardClient::trusted(const RunnerClientSession& session, Bytes& command) {
  try {
    require(isCanonicalUuid(session.accountId) && isCanonicalUuid(session.familyId) &&
            isCanonicalUuid(session.enrollmentId) && isCanonicalUuid(session.deviceKeyId));
    requireEndpoint(session.endpoint);
    require(session.generation >= 1 && session.runnerPublicKey.size() == kKeySize &&
            session.deviceSeed.size() == kKeySize);
  } catch (...) {
    // The command may already hold check and share in hex, so it is released before the exception
    // leaves.
    exchange_.release("command", command);
    throw;
  }
  FrameIdentity identity{session.enrollmentId, session.generation, session.deviceKeyId, session.deviceSeed,
                         session.runnerPublicKey};
  auto send = [&](const Bytes& frame) {
    return transport_->guard(session.endpoint, boxed(session.endpoint, session.deviceSeed, session.accessToken, frame));
  };
  return exchange(command, session.accessToken, identity, {}, send);
}

// Same checks as trusted(), but with the pending device's key and seed and over the recovery
// route. The hook is passed on so that attempt() can reach the reply bytes.
Json RunnerGuardClient::pending(const PendingRunnerSession& session, Bytes& command,
                                const SealedRunnerExchange::ReplyHook& hook) {
  try {
    require(isCanonicalUuid(session.accountId) && isCanonicalUuid(session.familyId) &&
            isCanonicalUuid(session.enrollmentId) && isCanonicalUuid(session.pendingDeviceKeyId));
    requireEndpoint(session.endpoint);
    require(session.generation >= 1 && session.runnerPublicKey.size() == kKeySize &&
            session.pendingDeviceSeed.size() == kKeySize);
  } catch (...) {
    exchange_.release("command", command);
    throw;
  }
  FrameIdentity identity{session.enrollmentId, session.generation, session.pendingDeviceKeyId,
                         session.pendingDeviceSeed, session.runnerPublicKey};
  auto send = [&](const Bytes& frame) {
    return transport_->recovery(session.endpoint,
                                boxed(session.endpoint, session.pendingDeviceSeed, session.accessToken, frame));
  };
  return exchange(command, session.accessToken, identity, hook, send);
}

PinInstallResult RunnerGuardClient::install(const RunnerClientSession& session, const std::string& registrationId,
                                            const Bytes& check, const Bytes& share) {
  // Checked before the command exists, so a failure leaves nothing to release. A canonical UUID
  // also needs no escaping when pasted into the JSON below.
  require(isCanonicalUuid(registrationId) && check.size() == kKeySize && share.size() == kKeySize);
  Bytes command;
  appendText(command, R"({"operation":"pin_install","registration_id":")" + registrationId + R"(","check":")");
  appendHex(command, check);
  appendText(command, R"(","share":")");
  appendHex(command, share);
  appendText(command, R"("})");
  Json reply = trusted(session, command);
  Reply r{reply};
  if (r.text("kind") != "pin_installed") protocolFailure();
  r.keys({"kind", "registration_id", "result"});
  // The reply must echo the id that was sent; otherwise an answer about another registration would
  // count as this one's result.
  if (r.text("registration_id") != registrationId) protocolFailure();
  return stateOf(r.text("result"), {PinInstallResult::INSTALLED, PinInstallResult::UNCHANGED, PinInstallResult::REPLACED});
}

PinGuardStatus RunnerGuardClient::status(const RunnerClientSession& session) {
  Bytes command;
  appendText(command, R"({"operation":"pin_status"})");
  Json reply = trusted(session, command);
  Reply r{reply};
  if (r.text("kind") != "pin_status") protocolFailure();
  r.keys({"kind", "registration_id", "state", "attempts_remaining", "retry_after_ms"});
  std::optional<std::string> registration;
  // Null is allowed and gives an empty optional. The keys() check must come first: operator[] on a
  // missing key would insert a null, and the gap would look like a valid answer.
  if (!reply["registration_id"].is_null()) {
    registration = r.text("registration_id");
    if (!isCanonicalUuid(*registration)) protocolFailure();
  }
  PinGuardState state = stateOf(r.text("state"), {PinGuardState::MISSING, PinGuardState::READY,
                                                  PinGuardState::WAITING, PinGuardState::LOCKED});
  std::int32_t attempts = r.attempts(0, kAttemptCeiling);
  return PinGuardStatus{registration, state, attempts, r.retry(0)};
}

PinAttemptStatus RunnerGuardClient::attemptStatus(const PendingRunnerSession& session,
                                                  const std::string& registrationId) {
  // This reply carries no registration id, so unlike install() there is no echo to compare.
  require(isCanonicalUuid(registrationId));
  Bytes command;
  appendText(command, R"({"operation":"pin_attempt_status","registration_id":")" + registrationId + R"("})");
  Json reply = pending(session, command);
  Reply r{reply};
  if (r.text("kind") != "pin_attempt_status") protocolFailure();
  r.keys({"kind", "state", "attempts_remaining", "retry_after_ms"});
  PinAttemptState state = stateOf(r.text("state"), {PinAttemptState::UNAVAILABLE, PinAttemptState::READY,
                                                    PinAttemptState::WAITING, PinAttemptState::LOCKED});
  std::int32_t attempts = r.attempts(0, kAttemptCeiling);
  return PinAttemptStatus{state, attempts, r.retry(0)};
}

PinAttemptReply RunnerGuardClient::attempt(const PendingRunnerSession& session, const std::string& registrationId,
                                           const Bytes& check) {
  require(isCanonicalUuid(registrationId) && check.size() == kKeySize);
  Bytes command;
  appendText(command, R"({"operation":"pin_attempt","registration_id":")" + registrationId + R"(","check":")");
  appendHex(command, check);
  appendText(command, R"("})");

  // The share is cut out of the reply bytes before they are parsed: the parsed reply only
  // ever holds the blank share.
  std::optional<Bytes> taken;
  auto takeShare = [&](Bytes& plain) {
    auto at = std::search(plain.begin(), plain.end(), kShareMarker.begin(), kShareMarker.end());
    if (at == plain.end()) return;
    const auto start = static_cast<std::size_t>(at - plain.begin()) + kShareMarker.size();
    // The 64 digits and the closing quote need 65 bytes after the marker; the size test comes
    // first so that the quote is read within bounds.
    if (plain.size() < start + 65 || plain[start + 64] != '"') return;
    for (std::size_t i = 0; i < 64; ++i) {
      const char c = static_cast<char>(plain[start + i]);
      // Lowercase hex only. Anything else leaves the bytes unchanged, and the blank comparison
      // below then refuses the reply.
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return;
    }
    Bytes share(kKeySize);
    auto nibble = [](std::uint8_t c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    for (std::size_t i = 0; i < kKeySize; ++i) {
      // Two digits make one byte, high half first: "a7" gives 10 << 4 | 7 = 167.
      share[i] = static_cast<std::uint8_t>(nibble(plain[start + 2 * i]) << 4 | nibble(plain[start + 2 * i + 1]));
    }
    // Overwritten in place at the same length, so the text stays valid JSON for the parser.
    std::fill(plain.begin() + static_cast<std::ptrdiff_t>(start), plain.begin() + static_cast<std::ptrdiff_t>(start + 64),
              '0');
    taken = std::move(share);
  };
  try {
    Json reply = pending(session, command, takeShare);
    Reply r{reply};
    const std::string kind = r.text("kind");
    if (kind == "pin_released") {
      r.keys({"kind", "registration_id", "share"});
      if (r.text("registration_id") != registrationId) protocolFailure();
      // Any other text means the hook did not recognise the share.
      if (r.text("share") != kBlankShare) protocolFailure();
      if (!taken) throw platform::NullValueError();
      auto released = std::make_shared<const pin_attempt::Released>(registrationId, std::move(*taken));
      // The bytes now belong to the Released reply; clearing the moved-from optional leaves
      // nothing here to release.
      taken.reset();
      return released;
    }
    // Starts as Locked, so the pin_locked branch only has to check its keys.
    PinAttemptReply out = pin_attempt::Locked{};
    if (kind == "pin_incorrect") {
      r.keys({"kind", "attempts_remaining", "retry_after_ms"});
      std::int32_t attempts = r.attempts(1, 24);
      out = pin_attempt::Incorrect{attempts, r.retry(0)};
    } else if (kind == "pin_wait") {
      r.keys({"kind", "attempts_remaining", "retry_after_ms"});
      // Both lower bounds are 1: a wait with no attempts left or with zero delay is refused.
      std::int32_t attempts = r.attempts(1, 20);
      out = pin_attempt::Wait{attempts, r.retry(1)};
    } else if (kind == "pin_locked") {
      r.keys({"kind"});
    } else if (kind == "pin_unavailable") {
      r.keys({"kind"});
      out = pin_attempt::Unavailable{};
    } else {
      protocolFailure();
    }
    // The hook runs before the kind is known, so a share may have been cut from a reply that does
    // not release one.
    if (taken) exchange_.release("share", *taken);
    return out;
  } catch (...) {
    if (taken) exchange_.release("share", *taken);
    throw;
  }
}

}  // namespace vorla::runner
