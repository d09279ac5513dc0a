/*
 * Turns an account's runner connection into JSON text and back, and guards each read and write of
 * it in secure storage. Typed calls build the key from the account id, then decode what is stored
 * and compare it with the caller's identity or with the live connection's endpoint. Raw calls work
 * on the stored text alone, so a text obtained from requireSaved or read can be handed back as the
 * expected value of a later conditional write. Storage is touched inside locked(), and
 * savedConnection relies on its caller to be there already. Endpoint rules are applied when an
 * endpoint is read, not when it is saved.
 */
#include "shared/family/runner_connection/runner_connection_store.hpp"

#include <boost/url/parse.hpp>

#include "platform/core/values.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/pin_guard_records.hpp"

namespace vorla::family {

namespace {

// Goes into both decoding failures, the wrong type and the missing keys, so a caller can tell
// which record was broken.
constexpr std::string_view kConnectionName = "repo.family.RunnerConnectionStore.Connection";

// Carries the JSON codec's three settings over to the record codec, so the nested identity is
// encoded and decoded under the same settings as the text around it.
model::codec::JsonConfig configOf(const lumar::JsonCodec& json) {
  return model::codec::JsonConfig{.ignoreUnknownKeys = json.settings().ignoreUnknownKeys,
                                  .encodeDefaults = json.settings().encodeDefaults,
                                  .explicitNulls = json.settings().explicitNulls};
}

void requireAccountKey(const std::string& accountId) { model::requireCanonicalUuid(accountId); }

}  // namespace

std::string RunnerConnectionStore::Connection::toText() const {
  return "Connection(identity=" + platform::toText(identity) + ", endpoint=" + endpoint + ")";
}

RunnerConnectionStore::RunnerConnectionStore(std::shared_ptr<lumar::ISecureStorage> storage,
                                             std::shared_ptr<lumar::JsonCodec> json,
                                             std::shared_ptr<IFamilyRunnerConnection> connection)
    : storage_(std::move(storage)), json_(std::move(json)), connection_(std::move(connection)) {}

// The id is checked before it becomes part of the key. As an upper-case spelling is refused
// instead of converted, one account cannot end up with two records under differently written keys.
std::string RunnerConnectionStore::keyOf(const std::string& accountId) {
  requireAccountKey(accountId);
  return std::string(kKeyPrefix) + accountId;
}

// Does not trim or check the endpoint; store() trims before it calls this.
std::string RunnerConnectionStore::encodeConnection(const FamilyRunnerIdentity& identity,
                                                    const std::string& endpoint) const {
  const model::codec::JsonConfig config = configOf(*json_);
  model::codec::Json out = model::codec::Json::object();
  out["identity"] = model::codec::ValueCodec<FamilyRunnerIdentity>::encode(identity, config);
  out["endpoint"] = endpoint;
  return json_->encode(out);
}

// Fails in a fixed order: not an object, unknown keys when the settings forbid them, missing keys,
// then the values themselves.
RunnerConnectionStore::Connection RunnerConnectionStore::decodeConnection(const std::string& text) const {
  const model::codec::JsonConfig config = configOf(*json_);
  const model::codec::Json json = model::codec::parseJsonText(text);
  if (!json.is_object()) {
    throw platform::JsonError(platform::JsonErrorKind::WrongType,
                              "Expected a JSON object for " + std::string(kConnectionName));
  }
  if (!config.ignoreUnknownKeys) platform::requireOnlyKeys(json, {"identity", "endpoint"});
  // Both keys are looked up before anything is thrown, so an empty object reports identity and
  // endpoint together.
  std::vector<std::string> missing;
  for (const char* key : {"identity", "endpoint"}) {
    if (!json.contains(key)) missing.emplace_back(key);
  }
  if (!missing.empty()) throw model::codec::MissingFieldError(std::move(missing), std::string(kConnectionName));
  // Decoding ends in the identity's constructor, so a stored identity that breaks its rules throws
  // here and no Connection is built from it.
  FamilyRunnerIdentity identity = model::codec::ValueCodec<FamilyRunnerIdentity>::decode(json["identity"], config);
  std::string endpoint = model::codec::ValueCodec<std::string>::decode(json["endpoint"], config);
  // Done while decoding so that the comparisons with connection_->endpoint() see the current
  // address, and a device saved at the retired one still counts as connected.
  if (endpoint == VerifiedFamilyRunnerConnection::RETIRED_HOSTED) endpoint = VerifiedFamilyRunnerConnection::HOSTED;
  return Connection{std::move(identity), std::move(endpoint)};
}

// Call it from inside locked(); it takes no lock, and locking here would block on the mutex the
// caller holds. Absent text gives none, but text that cannot be decoded throws.
std::optional<RunnerConnectionStore::Connection> RunnerConnectionStore::savedConnection(const std::string& key) {
  std::optional<std::string> text = storage_->retrieveString(key);
  if (!text) return std::nullopt;
  return decodeConnection(*text);
}

// The id check and the encoding run before the lock, so a failure in either leaves the old record
// in place.
void RunnerConnectionStore::store(const std::string& accountId, const FamilyRunnerIdentity& identity,
                                  const std::string& endpoint) {
  const std::string key = keyOf(accountId);
  std::string stripped = endpoint;
  while (!stripped.empty() && stripped.back() == '/') stripped.pop_back();
  const std::string text = encodeConnection(identity, stripped);
  locked([&] { storage_->storeString(key, text); });
}

std::optional<std::string> RunnerConnectionStore::endpoint(const std::string& accountId,
                                                           const FamilyRunnerIdentity& identity) {
  const std::string key = keyOf(accountId);
  return locked([&]() -> std::optional<std::string> {
    std::optional<Connection> saved = savedConnection(key);
    if (!saved || saved->identity != identity) return std::nullopt;
    // Comes before the comparison so that a saved endpoint that breaks the rules surfaces as an
    // error instead of looking like a runner saved elsewhere.
    requireRunnerEndpoint(saved->endpoint);
    if (saved->endpoint != connection_->endpoint()) return std::nullopt;
    return saved->endpoint;
  });
}

// Matches on the family alone, not on the whole identity; the enrollment and generation in the
// result come from the saved record.
std::optional<runner::RunnerConnectionIdentity> RunnerConnectionStore::commandIdentity(
    const std::string& accountId, const std::optional<std::string>& familyId, const std::string& deviceKeyId) {
  return locked([&]() -> std::optional<runner::RunnerConnectionIdentity> {
    if (!familyId) return std::nullopt;
    // keyOf runs after the family test, so with no family even an invalid account id yields none
    // instead of an error.
    std::optional<Connection> saved = savedConnection(keyOf(accountId));
    if (!saved || saved->identity.familyId != *familyId || saved->endpoint != connection_->endpoint()) {
      return std::nullopt;
    }
    return runner::RunnerConnectionIdentity{accountId, *familyId, saved->identity.enrollmentId,
                                            saved->identity.generation, deviceKeyId};
  });
}

// Ignores which endpoint the record holds, unlike endpoint() and commandIdentity().
std::optional<std::int64_t> RunnerConnectionStore::generation(const std::string& accountId) {
  const std::string key = keyOf(accountId);
  return locked([&]() -> std::optional<std::int64_t> {
    std::optional<Connection> saved = savedConnection(key);
    if (!saved) return std::nullopt;
    return saved->identity.generation;
  });
}

// Returns the text undecoded, which makes it usable as the expected value of checkUnchanged,
// replaceIf and deleteIf.
std::string RunnerConnectionStore::requireSaved(const std::string& accountId) {
  const std::string key = keyOf(accountId);
  return locked([&] {
    std::optional<std::string> text = storage_->retrieveString(key);
    if (!text) throw platform::NullValueError();
    return *text;
  });
}

// A record that has been removed counts as changed. The answer holds for the moment of the check;
// a write that depends on it needs replaceIf, which compares and writes under one lock.
void RunnerConnectionStore::checkUnchanged(const std::string& accountId, const std::string& expected) {
  const std::string key = keyOf(accountId);
  locked([&] {
    std::optional<std::string> text = storage_->retrieveString(key);
    if (!text || *text != expected) throw platform::IllegalStateError("Runner connection changed");
  });
}

void RunnerConnectionStore::remove(const std::string& accountId) {
  const std::string key = keyOf(accountId);
  locked([&] { storage_->deleteItem(key); });
}

std::optional<std::string> RunnerConnectionStore::read(const std::string& key) {
  return locked([&] { return storage_->retrieveString(key); });
}

bool RunnerConnectionStore::replaceIf(const std::string& key, const std::string& expected,
                                      const std::string& replacement) {
  // Comparison and write share one hold of the lock, so no other call on this store can save
  // between them. False means nothing was written.
  return locked([&] {
    std::optional<std::string> text = storage_->retrieveString(key);
    if (!text || *text != expected) return false;
    storage_->storeString(key, replacement);
    return true;
  });
}

// Undoes a replacement: the previous text returns if the record still holds what the caller wrote,
// and a newer or removed record stays as it is, without notice to the caller.
void RunnerConnectionStore::restoreIf(const std::string& key, const std::string& expected,
                                      const std::string& previous) {
  locked([&] {
    std::optional<std::string> text = storage_->retrieveString(key);
    if (text && *text == expected) storage_->storeString(key, previous);
  });
}

bool RunnerConnectionStore::storeIfEmpty(const std::string& key, const std::string& value) {
  return locked([&] {
    // Tests for presence, not content, so an empty or undecodable text also counts as occupied.
    if (storage_->retrieveString(key)) return false;
    storage_->storeString(key, value);
    return true;
  });
}

void RunnerConnectionStore::deleteIf(const std::string& key, const std::string& expected) {
  locked([&] {
    std::optional<std::string> text = storage_->retrieveString(key);
    if (text && *text == expected) storage_->deleteItem(key);
  });
}

void requireRunnerEndpoint(const std::string& endpoint) {
  // Counts UTF-16 units, not bytes: a length of 2,048 passes and 2,049 fails.
  if (platform::utf16Length(endpoint) > 2'048) throw platform::IllegalArgumentError();
  // Relative references parse as well, so success here says nothing about scheme or host;
  // isAllowedRunnerEndpoint decides on those.
  auto parsed = boost::urls::parse_uri_reference(endpoint);
  if (!parsed) throw runner::RunnerEndpointFormatError("Invalid URL: " + parsed.error().message());
  // The view points into the caller's string and copies nothing, so it must not outlive endpoint.
  const boost::urls::url_view url = *parsed;
  if (!runner::isAllowedRunnerEndpoint(endpoint)) throw platform::IllegalArgumentError();
  if (!url.encoded_user().empty() || !url.encoded_password().empty()) throw platform::IllegalArgumentError();
  if (!url.encoded_path().empty() && url.encoded_path() != "/") throw platform::IllegalArgumentError();
  if (url.has_query() && !url.encoded_query().empty()) throw platform::IllegalArgumentError();
  if (!url.encoded_fragment().empty()) throw platform::IllegalArgumentError();
}

}  // namespace vorla::family
