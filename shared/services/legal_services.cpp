/*
 * Fetches the current legal versions over HTTP, and reads and records an account's acceptance of
 * them through backend procedures. Each public operation runs wholly inside its service's time
 * limit. Replies are decoded with one shared lenient decoder, and incomplete answers become an
 * empty result, while transport failures reach the caller.
 */
#include "shared/services/legal_services.hpp"

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::services {

namespace {

// Skipping unknown keys lets the file and the backend add fields without breaking this reader.
const model::codec::RecordJson& lenientJson() {
  static const model::codec::RecordJson json(model::codec::JsonConfig{.ignoreUnknownKeys = true});
  return json;
}

// Trims before measuring, so " 3.1 " gives "3.1" and a blank string gives none. The accepted
// length is 1 to 128 UTF-16 units.
std::optional<std::string> usableVersion(const std::optional<std::string>& version) {
  if (!version) return std::nullopt;
  auto trimmed = platform::trim(*version);
  auto length = platform::utf16Length(trimmed);
  if (length < 1 || length > 128) return std::nullopt;
  return trimmed;
}

}  // namespace

HttpLegalVersionsService::HttpLegalVersionsService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                                                   std::string url, std::chrono::milliseconds timeout)
    : httpFactory_(std::move(httpClient)), url_(std::move(url)), timeout_(timeout) {}

// The lock covers the factory call, so simultaneous first callers share one client. If the factory
// throws, nothing is stored and the next call tries again. The lock is released before any request
// runs.
std::shared_ptr<platform::HttpClient> HttpLegalVersionsService::http() {
  std::lock_guard lock(httpMutex_);
  if (!http_) http_ = httpFactory_();
  return http_;
}

std::optional<model::LegalVersions> HttpLegalVersionsService::readFile(const std::string& body) {
  LegalVersionsFile file;
  try {
    file = lenientJson().decodeFromString<LegalVersionsFile>(body);
  } catch (const std::exception&) {
    // The catch above also takes in a cancellation that arrives as an exception; it has to
    // continue upwards rather than pass for an unreadable file.
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
  auto privacy = usableVersion(file.privacyPolicyVersion);
  auto terms = usableVersion(file.termsVersion);
  // Both or neither: a single usable version is no pair.
  if (!privacy || !terms) return std::nullopt;
  return model::LegalVersions{std::move(*privacy), std::move(*terms)};
}

std::optional<model::LegalVersions> HttpLegalVersionsService::fetchCurrent() {
  // The limit also covers creating the client on the first call.
  return platform::withTimeout(timeout_, [&]() -> std::optional<model::LegalVersions> {
    platform::HttpRequest request;
    request.method = "GET";
    request.url = url_;
    auto response = http()->execute(std::move(request));
    if (response.status < 200 || response.status > 299) return std::nullopt;
    return readFile(response.body);
  });
}

SupabaseLegalAcceptanceService::SupabaseLegalAcceptanceService(std::shared_ptr<IAppRpc> rpc,
                                                               std::chrono::milliseconds timeout)
    : rpc_(std::move(rpc)), timeout_(timeout) {}

std::optional<model::LegalAcceptance> SupabaseLegalAcceptanceService::findAcceptance(
    const std::string& privacyPolicyVersion, const std::string& termsVersion) {
  return platform::withTimeout(timeout_, [&]() -> std::optional<model::LegalAcceptance> {
    platform::OrderedJson parameters = platform::OrderedJson::object();
    parameters["p_privacy_policy_version"] = privacyPolicyVersion;
    parameters["p_terms_version"] = termsVersion;
    auto reply = rpc_->call(rpc_binding::Session{}, "legal_acceptance_status", parameters);
    auto status = lenientJson().decodeFromJson<LegalAcceptanceStatus>(reply);
    // An acceptance without its time counts as none.
    if (!status.accepted || !status.acceptedAt) return std::nullopt;
    // parseInstant saturates at the ends of the 64-bit range.
    auto acceptedAt = platform::parseInstant(*status.acceptedAt);
    // The versions are the ones asked about, since the reply is not read for them.
    return model::LegalAcceptance{privacyPolicyVersion, termsVersion, acceptedAt.time_since_epoch().count()};
  });
}

// The reply is ignored, so returning without an exception is the only sign of success. The time
// travels as text, which findAcceptance parses back.
void SupabaseLegalAcceptanceService::record(const model::LegalAcceptance& acceptance) {
  platform::withTimeout(timeout_, [&] {
    platform::OrderedJson parameters = platform::OrderedJson::object();
    parameters["p_privacy_policy_version"] = acceptance.privacyPolicyVersion;
    parameters["p_terms_version"] = acceptance.termsVersion;
    parameters["p_accepted_at"] = platform::formatInstant(platform::Instant(std::chrono::milliseconds(acceptance.acceptedAtEpochMilliseconds)));
    rpc_->call(rpc_binding::Session{}, "legal_acceptance_record", parameters);
  });
}

}  // namespace vorla::services
