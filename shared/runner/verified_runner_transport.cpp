/*
 * Each runner operation is sent as a JSON object holding an endpoint, an operation word and a
 * body, passed to `nativeCall_` as text, and the reply text is read strictly into a
 * `NativeResponse`. Operations that concern a host go through `response`, which tells the trust
 * observer about the outcome before it turns an error word into an exception. Router checks and
 * host releases go through `localResponse`, which leaves the observer alone. Sealed frames are
 * checked for form and size before anything is sent, and decoded bodies are checked field by field
 * before a caller sees them. The weakly held observer is the one member that changes after
 * construction, and a mutex guards it.
 */
#include "shared/runner/verified_runner_transport.hpp"

#include <array>

#include "platform/async/scope.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/checks.hpp"
#include "shared/runner/field_rules.hpp"

namespace vorla::runner {

namespace {

using platform::Bytes;
using platform::JsonErrorKind;

// The complete set of reply members. A new one has to be added both here and in
// `decodeNativeResponse`; a key missing from this list fails the whole reply with UnknownKey.
constexpr std::array<std::string_view, 7> kResponseKeys = {"body", "error", "stage", "stream",
                                                           "waiting", "done", "minimum"};

using checks::protocolFailure;

// A missing member and an explicit null both read as none; any other type than text fails the
// reply.
std::optional<std::string> textOrNull(const Json& object, std::string_view key) {
  auto it = object.find(std::string(key));
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) failWire(JsonErrorKind::WrongType, "Gateway reply member is not text", key);
  return it->get<std::string>();
}

// Missing means false, but unlike `textOrNull` an explicit null is refused as WrongType.
bool flag(const Json& object, std::string_view key) {
  auto it = object.find(std::string(key));
  if (it == object.end()) return false;
  if (!it->is_boolean()) failWire(JsonErrorKind::WrongType, "Gateway reply member is not a boolean", key);
  return it->get<bool>();
}

// Copies bytes as they are, with no check of the encoding; `utf8Text` adds that check for reply
// bodies.
std::string bytesText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The UTF-8 text of a reply body; CharacterCodingError for malformed bytes.
std::string utf8Text(const Bytes& bytes) {
  std::string text = bytesText(bytes);
  if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError("Reply body is not UTF-8");
  return text;
}

// One to 128 characters, the first an ASCII letter or digit, the rest also '.', '_' or '-'. So
// "v1.2-rc_3" passes, while ".5" and "v1/2" do not. The ranges are spelled out so that the locale
// plays no part.
bool isReleaseTag(std::string_view tag) {
  auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (tag.empty() || tag.size() > 128 || !alnum(tag[0])) return false;
  for (char c : tag.substr(1)) {
    if (!(alnum(c) || c == '.' || c == '_' || c == '-')) return false;
  }
  return true;
}

// Runs `read`; any ordinary failure becomes PROTOCOL (cancellation passes).
template <class F>
auto orProtocol(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const RunnerClientException&) {
    // Already a runner failure, so its own reason is kept instead of being flattened to PROTOCOL.
    throw;
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    protocolFailure();
  }
}

// Whether a successful reply tells anything of the host. The library answers a stream's opening
// and closing, and a poll that finds no frame yet, from its own state while its reader waits on
// the host: only a frame came from the host. Every other operation's answer is the host's.
bool answeredByTheHost(std::string_view operation, const VerifiedRunnerTransport::NativeResponse& reply) {
  if (operation == "stream_open" || operation == "stream_close") return false;
  if (operation == "stream_next") return reply.body.has_value() && !reply.done;
  return true;
}

}  // namespace

VerifiedRunnerTransport::VerifiedRunnerTransport(std::shared_ptr<account::IRunnerAppMinimumCheck> appMinimum,
                                                 RunnerNativeCall nativeCall)
    : appMinimum_(std::move(appMinimum)), nativeCall_(std::move(nativeCall)) {}

void VerifiedRunnerTransport::setTrust(std::weak_ptr<IRunnerTrustObserver> trust) {
  std::lock_guard lock(trustMutex_);
  trust_ = std::move(trust);
}

// The lock covers only the promotion to a shared pointer. The caller then holds the observer alive
// for its callback and runs it outside the mutex, so a callback may call `setTrust` without
// deadlock.
std::shared_ptr<IRunnerTrustObserver> VerifiedRunnerTransport::trust() const {
  std::lock_guard lock(trustMutex_);
  return trust_.lock();
}

// The allowance is added to the limit of the operation: a guard frame may have 65,778 + 20,486 =
// 86,264 bytes, a warm box 1,024 + 20,486 = 21,510.
void VerifiedRunnerTransport::requireSealedFrame(const Bytes& frame, std::size_t limit) {
  if (!encryption::RunnerSessionBox::isEnvelopeBody(frame) || frame.size() > limit + kEnvelopeAllowance) {
    throw platform::IllegalArgumentError();
  }
}

VerifiedRunnerTransport::NativeResponse VerifiedRunnerTransport::decodeNativeResponse(std::string_view text) {
  Json value = parseWireJson(text);
  if (!value.is_object()) failWire(JsonErrorKind::WrongType, "Gateway reply is not an object");
  for (const auto& [key, member] : value.items()) {
    if (std::find(kResponseKeys.begin(), kResponseKeys.end(), key) == kResponseKeys.end()) {
      failWire(JsonErrorKind::UnknownKey, "Gateway reply has an unknown key", key);
    }
  }
  NativeResponse out;
  out.body = textOrNull(value, "body");
  out.error = textOrNull(value, "error");
  out.stage = textOrNull(value, "stage");
  out.stream = textOrNull(value, "stream");
  out.waiting = flag(value, "waiting");
  out.done = flag(value, "done");
  // Kept as raw JSON, with null counted as absent; `readHost` is where it is parsed and judged.
  if (auto it = value.find("minimum"); it != value.end() && !it->is_null()) out.minimum = *it;
  return out;
}

// Yields an empty optional only for the word "absent" when `allowAbsent` is set; every other error
// word throws. If the native call or the decoding throws, the observer hears nothing of the
// operation.
std::optional<VerifiedRunnerTransport::NativeResponse> VerifiedRunnerTransport::response(
    const std::string& endpoint, std::string_view operation, const Bytes& body, bool allowAbsent) {
  Json requestJson = Json::object();
  requestJson["endpoint"] = endpoint;
  requestJson["operation"] = std::string(operation);
  requestJson["body"] = platform::toBase64(body);
  NativeResponse reply = decodeNativeResponse(nativeCall_(compactJson(requestJson)));

  if (auto observer = trust()) {
    const auto& error = reply.error;
    // These three words count as an answer from a trusted host: "absent" for an identity reports
    // `verified` and then gives none. Any other word reports `refused` with its stage. A
    // successful "stream_open" reports neither. This must stay ahead of the throw below, or
    // refusals would never reach the observer.
    if (error && *error != "absent" && *error != "authorization" && *error != "busy") {
      observer->refused(*error, reply.stage);
    } else if (error || answeredByTheHost(operation, reply)) {
      observer->verified();
    }
  }
  if (!reply.error) return reply;
  if (*reply.error == "absent" && allowAbsent) return std::nullopt;
  throwForLibraryErrorWord(*reply.error);
}

Bytes VerifiedRunnerTransport::request(const std::string& endpoint, std::string_view operation, const Bytes& body) {
  auto reply = response(endpoint, operation, body, false);
  // With `allowAbsent` false the optional is always filled here, so only the body itself can be
  // missing.
  if (!reply->body) throw platform::NullValueError();
  return platform::fromBase64(*reply->body);
}

// `body` is placed in the request unchanged, so a caller with content encodes it to base64 first.
// `absentWord` is the one error word that means none for this operation; "protocol" becomes
// PROTOCOL and all others become UNAVAILABLE.
std::optional<VerifiedRunnerTransport::NativeResponse> VerifiedRunnerTransport::localResponse(
    std::string_view operation, const std::string& body, std::string_view absentWord) {
  Json requestJson = Json::object();
  requestJson["endpoint"] = "";
  requestJson["operation"] = std::string(operation);
  requestJson["body"] = body;
  NativeResponse reply = decodeNativeResponse(nativeCall_(compactJson(requestJson)));
  if (!reply.error) return reply;
  if (*reply.error == absentWord) return std::nullopt;
  if (*reply.error == "protocol") protocolFailure();
  throw RunnerClientException(RunnerClientFailure::UNAVAILABLE);
}

Bytes VerifiedRunnerTransport::exchange(const std::string& endpoint, const Bytes& frame) {
  requireSealedFrame(frame, kCommandFrameLimit);
  return request(endpoint, "command", frame);
}

Bytes VerifiedRunnerTransport::guard(const std::string& endpoint, const Bytes& frame) {
  requireSealedFrame(frame, kGuardFrameLimit);
  return request(endpoint, "guard", frame);
}

Bytes VerifiedRunnerTransport::recovery(const std::string& endpoint, const Bytes& frame) {
  requireSealedFrame(frame, kGuardFrameLimit);
  return request(endpoint, "recovery", frame);
}

Bytes VerifiedRunnerTransport::join(const std::string& endpoint, const Bytes& frame) {
  requireSealedFrame(frame, kGuardFrameLimit);
  return request(endpoint, "join", frame);
}

void VerifiedRunnerTransport::warm(const std::string& endpoint, const Bytes& box) {
  requireSealedFrame(box, kWarmBoxLimit);
  // The reply is dropped and "absent" is accepted; other error words still throw.
  response(endpoint, "warm", box, true);
}

std::shared_ptr<const RunnerHost> VerifiedRunnerTransport::host(const std::string& endpoint) {
  return readHost(endpoint, "host");
}

std::shared_ptr<const RunnerHost> VerifiedRunnerTransport::checkHost(const std::string& endpoint) {
  return readHost(endpoint, "host_check");
}

std::shared_ptr<const RunnerHost> VerifiedRunnerTransport::readHost(const std::string& endpoint,
                                                                    std::string_view operation) {
  // Absence is allowed through only to be turned into PROTOCOL on the next line, since a runner
  // without a host document is unusable here.
  auto reply = response(endpoint, operation, {}, true);
  if (!reply || !reply->body) protocolFailure();
  RunnerHostDocument doc = orProtocol([&] {
    Json value = parseWireJson(utf8Text(platform::fromBase64(*reply->body)));
    // Lenient, so members this code does not know are skipped and the host document can grow.
    return decodeWire<RunnerHostDocument>(value, lenientReplies());
  });
  if (!model::isInCanonicalForm(doc.hostId)) protocolFailure();
  // 64 lower-case hex digits make a 32-byte key. The check comes before `fromHex` so that a
  // malformed key ends as PROTOCOL.
  if (!isLowerHex(doc.routingPublicKey, 64)) protocolFailure();
  // The minimum travels beside the body in the gateway reply, not inside the host document. One
  // that cannot be parsed is PROTOCOL; one the app does not meet is APP_OUTDATED, and no host is
  // returned.
  if (reply->minimum) {
    auto minimum = account::RunnerAppMinimum::parse(*reply->minimum);
    if (!minimum) protocolFailure();
    if (!appMinimum_->admits(*minimum)) throw RunnerClientException(RunnerClientFailure::APP_OUTDATED);
  }
  return std::make_shared<const RunnerHost>(doc.hostId, platform::fromHex(doc.routingPublicKey));
}

// "absent" gives none, while a reply without error and without body throws NullValueError. The
// text is checked as UTF-8 but not parsed, and malformed bytes surface as CharacterCodingError,
// not PROTOCOL.
std::optional<std::string> VerifiedRunnerTransport::identity(const std::string& endpoint, const std::string& familyId,
                                                             std::int64_t generation) {
  Json query = Json::object();
  query["family_id"] = familyId;
  query["generation"] = generation;
  auto reply = response(endpoint, "identity", textBytes(compactJson(query)), true);
  if (!reply) return std::nullopt;
  if (!reply->body) throw platform::NullValueError();
  return utf8Text(platform::fromBase64(*reply->body));
}

std::string VerifiedRunnerTransport::activate(const std::string& endpoint, const std::string& challengeJson) {
  return utf8Text(request(endpoint, "activate", textBytes(challengeJson)));
}

std::optional<RunnerRouterCheck> VerifiedRunnerTransport::routerCheck(const RunnerRouterReport& report) {
  auto reply = localResponse("router_check", platform::toBase64(textBytes(compactJson(encodeWire(report)))),
                             "list_unavailable");
  if (!reply) return std::nullopt;
  if (!reply->body) protocolFailure();
  auto [verdictWord, listVersion] = orProtocol([&] {
    Json value = parseWireJson(utf8Text(platform::fromBase64(*reply->body)));
    // Exact here, unlike the host document: an unknown member in the answer fails the check as
    // PROTOCOL, as do a list version below 1 and an unknown verdict word.
    return decodeWire<RunnerRouterCheckAnswer>(value, exactReplies());
  });
  if (listVersion < 1) protocolFailure();
  auto verdict = routerVerdictOfWire(verdictWord);
  if (!verdict) protocolFailure();
  return RunnerRouterCheck{*verdict, listVersion};
}

std::optional<RunnerHostRelease> VerifiedRunnerTransport::hostRelease() {
  auto reply = localResponse("host_release", "", "absent");
  if (!reply) return std::nullopt;
  if (!reply->body) protocolFailure();
  RunnerHostRelease release = orProtocol([&] {
    Json value = parseWireJson(utf8Text(platform::fromBase64(*reply->body)));
    return decodeWire<RunnerHostRelease>(value, exactReplies());
  });
  // The record codec checks only presence and type; the digest form, the tag form and the positive
  // times are enforced from here on.
  if (!isLowerHex(release.digest, 64)) protocolFailure();
  if (release.tag && !isReleaseTag(*release.tag)) protocolFailure();
  if (release.verifiedAtMs < 1) protocolFailure();
  if (release.expiresAtMs && *release.expiresAtMs < 1) protocolFailure();
  return release;
}

platform::Flow<Bytes> VerifiedRunnerTransport::stream(const std::string& endpoint, const Bytes& frame) {
  // Nothing runs until the flow is collected, so a badly formed frame fails in the collector, not
  // in the call to `stream`. Endpoint and frame are copied, but `this` is a plain pointer: the
  // transport must outlive the collection.
  return platform::Flow<Bytes>([this, endpoint, frame](const platform::Flow<Bytes>::Emit& emit) {
    requireSealedFrame(frame, kCommandFrameLimit);
    auto opened = response(endpoint, "stream_open", frame, false);
    if (!opened->stream) throw platform::NullValueError();
    // The library's name for the stream, sent back as the body of every poll and of the close. If
    // opening fails there is no handle and nothing to close.
    const Bytes handle = textBytes(*opened->stream);
    bool done = false;
    std::exception_ptr failure;
    try {
      while (true) {
        // Checked on every round, so a stream that keeps answering `waiting` can still be
        // cancelled.
        platform::ensureActive();
        auto next = response(endpoint, "stream_next", handle, false);
        // Tested before `waiting` and `body`: a body on a closing reply is not emitted, which
        // matches `answeredByTheHost`.
        if (next->done) {
          done = true;
          break;
        }
        if (next->waiting) continue;
        if (!next->body) protocolFailure();
        emit(platform::fromBase64(*next->body));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // The library holds the stream until it is closed, also when the collector was cancelled
    // or stopped taking values; the cancellation reaches the collector after the close.
    try {
      platform::withNonCancellable([&] { response(endpoint, "stream_close", handle, false); });
    } catch (...) {
      // The stream's outcome is decided; a failing close changes nothing.
    }
    // Rethrown only now, so the close above has run whether polling, decoding or the collector
    // failed.
    if (!done && failure) std::rethrow_exception(failure);
  });
}

}  // namespace vorla::runner
