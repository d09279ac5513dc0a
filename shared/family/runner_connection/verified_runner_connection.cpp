/*
 * Ties every exchange with the runner to one endpoint and checks activation and identity replies
 * before the caller can rely on them. A wrong shape, an extra key or a mismatched value ends in an
 * exception, while an absent identity is an ordinary empty result. The proof commands share one
 * path: the session's endpoint is checked, a client is built around that session for the single
 * call, and its result is returned unchanged.
 */
#include "shared/family/runner_connection/verified_runner_connection.hpp"

#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/utf16.hpp"
#include "runner-client/main/vorla_runner_defaults.h"
#include "shared/model/codec/record_json.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::family {

const std::string VerifiedFamilyRunnerConnection::HOSTED = VORLA_RUNNER_DEFAULT_ORIGIN;
const std::string VerifiedFamilyRunnerConnection::RETIRED_HOSTED = "https://container.runner.vorla.app";

namespace {

// Runs every block with the one session the proof command was given.
class OneSession final : public runner::IRunnerClientSessionSource {
 public:
  explicit OneSession(const runner::RunnerClientSession& session) : session_(session) {}
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override { block(session_); }

 private:
  // Held by reference, so the caller's session must outlive the client that owns this source. The
  // proof methods meet this by using the client only within the call that received the session.
  const runner::RunnerClientSession& session_;
};

// The identity document's reader: the default configuration, which refuses unknown keys.
const model::codec::RecordJson& strictJson() {
  // Built on first use; C++ guarantees a single initialization even when several threads arrive
  // together.
  static const model::codec::RecordJson json(model::codec::JsonConfig{.ignoreUnknownKeys = false});
  return json;
}

// The match is exact and case-sensitive, so content such as True or 1 throws WrongType instead of
// counting as false.
bool readsAsBoolean(const platform::OrderedJson& value) {
  const std::string content = platform::primitiveContent(value);
  if (content == "true") return true;
  if (content == "false") return false;
  throw platform::JsonError(platform::JsonErrorKind::WrongType, "\"" + content + "\" does not represent a Boolean",
                            "activated", "/activated");
}

}  // namespace

VerifiedFamilyRunnerConnection::VerifiedFamilyRunnerConnection(std::shared_ptr<runner::VerifiedRunnerTransport> transport,
                                                               std::shared_ptr<encryption::ICryptoBox> crypto,
                                                               std::string endpoint)
    : transport_(std::move(transport)), crypto_(std::move(crypto)), endpoint_(std::move(endpoint)) {}

void VerifiedFamilyRunnerConnection::activate(const std::string& challenge) {
  platform::OrderedJson body = platform::OrderedJson::object();
  body["challenge"] = challenge;
  const std::string reply = transport_->activate(endpoint_, body.dump());

  const platform::OrderedJson parsed = platform::parseStrict(reply);
  if (!parsed.is_object()) throw platform::IllegalArgumentError("Activation reply is not a JSON object");
  // Size one plus the key's presence means exactly one known member: {"activated":true,"x":1} has
  // size 2 and is refused. The const lookup below relies on the key being there.
  if (parsed.size() != 1 || !parsed.contains("activated")) throw platform::IllegalStateError();
  const platform::OrderedJson& activated = parsed["activated"];
  if (activated.is_object() || activated.is_array()) {
    throw platform::IllegalArgumentError("Element activated is not a JSON primitive");
  }
  if (!readsAsBoolean(activated)) throw platform::IllegalStateError();
}

// Read from the host itself, not from the document the runner library keeps: the secure chain's
// checks ask this, and tell the host as reached only when it answered now.
std::string VerifiedFamilyRunnerConnection::hostId() { return transport_->checkHost(endpoint_)->hostId; }

std::optional<FamilyRunnerIdentity> VerifiedFamilyRunnerConnection::identity(const std::string& familyId,
                                                                             std::int64_t generation) {
  std::optional<std::string> text = transport_->identity(endpoint_, familyId, generation);
  if (!text) return std::nullopt;
  // Exactly 2,048 units still passes; 2,049 throws before the decoder has to work through the
  // text.
  if (platform::utf16Length(*text) > kMaxIdentityText) throw platform::IllegalArgumentError();
  FamilyRunnerIdentity decoded = strictJson().decodeFromString<FamilyRunnerIdentity>(*text);
  // A well-formed document is not enough: when generation 3 was asked for, a reply naming
  // generation 2 throws even if the family matches.
  if (decoded.familyId != familyId || decoded.generation != generation) throw platform::IllegalStateError();
  return decoded;
}

runner::RunnerClient VerifiedFamilyRunnerConnection::clientFor(const runner::RunnerClientSession& session) const {
  // This is plain string equality, so even a trailing slash makes two endpoints differ.
  if (session.endpoint != endpoint_) throw platform::IllegalStateError();
  return runner::RunnerClient(std::make_shared<OneSession>(session), transport_, crypto_);
}

runner::RunnerPersonalRecipientProof VerifiedFamilyRunnerConnection::personalRecipientProof(
    const runner::RunnerClientSession& session, std::int64_t incarnation) {
  return clientFor(session).personalRecipientProof(incarnation);
}

runner::RunnerProof VerifiedFamilyRunnerConnection::runnerProof(const runner::RunnerClientSession& session,
                                                                std::int64_t incarnation,
                                                                const std::string& genesisHash) {
  return clientFor(session).runnerProof(incarnation, genesisHash);
}

runner::RunnerTrust VerifiedFamilyRunnerConnection::trust(const runner::RunnerClientSession& session,
                                                          const std::vector<runner::RunnerListHead>& heads) {
  return clientFor(session).trust(heads);
}

}  // namespace vorla::family
