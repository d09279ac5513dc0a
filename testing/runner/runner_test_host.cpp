/*
 * Serves a runner host and an approved-release list over TLS from loopback servers, with answers
 * that a test can change while requests come in. The host's constructor installs default handlers
 * for the evidence, the host document, the relayed paths and an empty progress stream; later
 * routes replace these, and scripts win over them. Evidence is built and signed anew for each
 * fetch, from settings copied under a mutex. The list origin keeps one stored reply under its own
 * mutex and returns a copy of it for each fetch.
 */
#include "testing/runner/runner_test_host.hpp"

#include <sodium.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "runner-client/internal/attestation/attestation.hpp"

namespace vorla::localservices {

namespace {

constexpr const char* kListPath = "/approved-releases.v2.json";

Reply answerOf(const Answer& answer) {
  Reply reply{answer.status, answer.body, answer.contentType, {}};
  if (!answer.location.empty()) reply.headers.emplace_back("Location", answer.location);
  return reply;
}

}  // namespace

const std::vector<std::string>& RunnerTestHost::relayPaths() {
  static const std::vector<std::string> paths{"/warm", "/commands", "/guard", "/recovery", "/join", "/identity", "/activate"};
  return paths;
}

RunnerTestHost::RunnerTestHost(Bytes authoritySecretKey, bool keepAlive)
    : RunnerTestHost(std::move(authoritySecretKey), LoopbackOptions{.keepAlive = keepAlive, .threads = 48}) {}

RunnerTestHost::RunnerTestHost(Bytes authoritySecretKey, LoopbackOptions options)
    : authority_(std::move(authoritySecretKey)), server_(LoopbackServer::Transport::Tls, std::move(options)) {
  server_.route("GET", kEvidencePath, [this](const LoggedRequest&) { return evidence(); });
  server_.route("GET", "/host", [](const LoggedRequest&) { return Reply{200, kHostDocument, "application/json"}; });
  for (const auto& path : relayPaths())
    server_.route("POST", path, [path](const LoggedRequest&) {
      // The body names the path, so a test can tell where a request arrived: a POST to "/warm"
      // gets "reply:/warm".
      return Reply{200, "reply:" + path, "application/octet-stream"};
    });
  // An empty script still answers 200 with the stream's content type, then ends at once without a
  // frame.
  scriptStream({});
}

// The evidence needs no update here, because evidence() takes spki() from the server's current
// certificate at each fetch.
void RunnerTestHost::rotateKey() { server_.rotateCertificate(makeCertificate()); }

void RunnerTestHost::setEvidence(Evidence evidence) {
  std::lock_guard lock(mutex_);
  evidence_ = std::move(evidence);
}

void RunnerTestHost::script(const std::string& path, Answer answer) {
  RouteScript script{answerOf(answer)};
  if (answer.hold) script.hold = Hold::BeforeHeaders;
  server_.script(methodOf(path), path, std::move(script));
}

void RunnerTestHost::scriptRoute(const std::string& path, RouteScript script) {
  server_.script(methodOf(path), path, std::move(script));
}

void RunnerTestHost::clearScript(const std::string& path) { server_.clearScript(methodOf(path), path); }

void RunnerTestHost::route(const std::string& path, RouteHandler handler) {
  server_.route(methodOf(path), path, std::move(handler));
}

void RunnerTestHost::scriptStream(StreamScript script) {
  // The script is captured by value, since the handler outlives this call; each request plays it
  // from its first chunk.
  route("/progress-stream", [this, script](const LoggedRequest&) {
    if (script.status != 200) return Reply{script.status, "refused", "text/plain"};
    Reply reply{200, "", script.contentType};
    reply.stream = BodyStream::once([this, script](const BodyStream::Write& write) {
      for (const auto& chunk : script.chunks)
        if (!write(chunk.data(), chunk.size())) return false;
      // Only End reports a complete body. Cut returns false at once, and Stall does so after
      // hold() has let go, the same result as a failed write.
      if (script.ending == StreamEnding::End) return true;
      if (script.ending == StreamEnding::Stall) server_.hold();
      return false;
    });
    return reply;
  });
}

std::vector<Recorded> RunnerTestHost::requests(const std::string& path) const {
  std::vector<Recorded> out;
  for (const auto& request : server_.requests(path))
    out.push_back({request.path, request.header("Content-Type").value_or(""), request.header("Accept").value_or(""),
                   request.body});
  return out;
}

int RunnerTestHost::evidenceFetches() const { return static_cast<int>(server_.requests(kEvidencePath).size()); }

Reply RunnerTestHost::evidence() {
  Evidence evidence;
  {
    // Copied under the lock, so that setEvidence() cannot change the settings halfway through a
    // document and the signing runs without the lock.
    std::lock_guard lock(mutex_);
    evidence = evidence_;
  }
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count();
  nlohmann::ordered_json doc;
  doc["repo"] = evidence.repo;
  doc["digest"] = evidence.digest;
  doc["tag"] = evidence.tag;
  doc["tls_spki_sha256"] = spki();
  doc["verified_at_ms"] = now;
  // Without a lifetime the key stays in the document as an explicit null. A negative lifetime
  // gives evidence that has already expired.
  doc["expires_at_ms"] =
      evidence.expiresInMs ? nlohmann::ordered_json(now + *evidence.expiresInMs) : nlohmann::ordered_json(nullptr);
  // The signature covers exactly these bytes and the same string is sent, so a reader can verify
  // it without serialising the JSON again.
  std::string document = doc.dump();
  // The context is signed in front of the document but not sent; a verifier has to prepend the
  // same constant.
  std::string message = std::string(runnerclient::kEvidenceContext) + document;
  Bytes signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), authority_.data());
  // One flipped bit spoils the signature but keeps its length and encoding well formed.
  if (evidence.badSignature) signature[0] ^= 1;
  nlohmann::ordered_json out;
  out["document"] = runnerclient::encodeBase64(runnerclient::asBytes(document));
  out["signature"] = runnerclient::encodeBase64(signature);
  return Reply{200, out.dump(), "application/json"};
}

ListOrigin::ListOrigin() : ListOrigin(makeCertificate(nullptr, true, "Vorla Test CA"), KeyCert{}) {}

ListOrigin::ListOrigin(KeyCert ca, KeyCert leaf, int port, int idleSeconds) : ca_(std::move(ca)) {
  // Issued from ca_, because the parameter `ca` has been moved from by now.
  if (!leaf.cert) leaf = makeCertificate(&ca_);
  server_ = std::make_unique<LoopbackServer>(LoopbackServer::Transport::Tls,
                                             LoopbackOptions{.certificate = std::move(leaf), .port = port, .idleSeconds = idleSeconds});
  server_->route("GET", kListPath, [this](const LoggedRequest&) {
    std::lock_guard lock(mutex_);
    return list_;
  });
}

void ListOrigin::serve(const Bytes& envelope, int status, std::string location) {
  std::lock_guard lock(mutex_);
  // Replaces the whole reply, so a Location from an earlier call is gone unless it is given again.
  list_ = Reply{status, std::string(envelope.begin(), envelope.end()), "application/json"};
  if (!location.empty()) list_.headers.emplace_back("Location", std::move(location));
}

// The stored list is left alone, so up() brings back what was served before.
void ListOrigin::down() { server_->script("GET", kListPath, RouteScript{.drop = true}); }
void ListOrigin::up() { server_->clearScript("GET", kListPath); }

int ListOrigin::fetches() const { return static_cast<int>(server_->requests(kListPath).size()); }

}  // namespace vorla::localservices
