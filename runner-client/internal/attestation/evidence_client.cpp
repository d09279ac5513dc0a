/*
 * Fetches a signed evidence document from a runner host, checks it, and ties later requests to the
 * TLS key it names. A transport obtains its verification through inForce, which calls verify and
 * check, hands the result to the caller's builder and keeps the round tripper that comes back.
 * Requests share that Current until it expires or the key-rejection test marks it, and the next
 * request then verifies the host afresh. A builder can pass the verification's fingerprint to
 * pinnedRoundTripper to get connections bound to that key.
 */
#include <sodium.h>

#include <mutex>

#include "runner-client/internal/attestation/attestation.hpp"
#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/support/json_read.hpp"
#include "runner-client/internal/support/patterns.hpp"

namespace vorla::runnerclient {

bool isMarkedKeyRejection(const std::exception_ptr& error) { return findInChain<KeyRejectedError>(error) != nullptr; }

// Converts 64 hex digits to 32 bytes, two digits at a time ("ff" becomes 255), then to the base64
// pin form that libcurl accepts. The length and alphabet are tested first because substr and stoi
// rely on them; check stores the field as it was read.
std::string Verification::tlsPublicKeyFingerprint() const {
  if (!isLowerHex(tlsSpkiSha256, 64)) throw AttestationError("verification carries no TLS key fingerprint");
  Bytes digest(32);
  for (std::size_t i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(std::stoi(tlsSpkiSha256.substr(i * 2, 2), nullptr, 16));
  return "sha256//" + encodeBase64(digest);
}

namespace {

class PinnedRoundTripper final : public IRoundTripper {
 public:
  // Peer verification is off because the host is identified by the pinned key instead of by a
  // certificate authority.
  explicit PinnedRoundTripper(std::string fingerprint) { tls_.pinnedPublicKey = std::move(fingerprint); tls_.verifyPeer = false; }

  HttpResponse roundTrip(const HttpRequest& request) override {
    // Without TLS there would be no server key to compare with the pin. The prefix test is
    // case-sensitive.
    if (request.url.rfind("https://", 0) != 0) throw AttestationError("attested transport sends https requests only");
    try {
      return perform(request, tls_, &pool_);
    } catch (const TransportError& e) {
      // A pin mismatch means the host is not the attested one, so it surfaces as AttestationError
      // with the transport error nested inside. Other transport errors pass through unchanged.
      if (e.code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
        std::throw_with_nested(AttestationError("host certificate does not match the attested key"));
      throw;
    }
  }
  void closeIdleConnections() override { pool_.closeIdle(); }

 private:
  TlsSettings tls_;
  ConnectionPool pool_;  // one per verification: no connection outlives the key it was pinned to
};

// One verification together with the round tripper built from it. They are replaced as a pair, so
// a request cannot mix one verification's key with another's connections.
struct Current {
  Verification verification;
  std::shared_ptr<IRoundTripper> next;
  // Atomic because roundTrip sets it without holding mu_ while inForce reads it under the lock.
  std::atomic<bool> rejected{false};
};

class EvidenceAttestationClient;

class AttestedTransport final : public IRoundTripper {
 public:
  AttestedTransport(std::shared_ptr<EvidenceAttestationClient> client, AttestationHandle handle,
                    VerificationBuilder builder, KeyRejectionTest test)
      : client_(std::move(client)), handle_(std::move(handle)), builder_(std::move(builder)), test_(std::move(test)) {}

  // Defined below EvidenceAttestationClient, since its body needs that class to be complete.
  std::shared_ptr<Current> inForce(const ContextPtr& context);

  HttpResponse roundTrip(const HttpRequest& request) override {
    // The local pointer keeps this round tripper alive if another thread replaces current_ during
    // the request. mu_ is no longer held here, so requests can run side by side.
    auto current = inForce(request.context);
    try {
      return current->next->roundTrip(request);
    } catch (...) {
      auto error = std::current_exception();
      if (test_ && test_(error)) {
        // Marks the verification this request ran under, so a late rejection cannot discard a
        // newer one. The request is not repeated here: the caller receives KeyRejectedError with
        // the cause nested, and a later call verifies again.
        current->rejected = true;
        std::throw_with_nested(KeyRejectedError());
      }
      throw;
    }
  }

  void closeIdleConnections() override {
    std::lock_guard lock(mu_);
    if (current_) current_->next->closeIdleConnections();
  }

 private:
  std::shared_ptr<EvidenceAttestationClient> client_;
  AttestationHandle handle_;
  VerificationBuilder builder_;
  KeyRejectionTest test_;
  std::mutex mu_;
  std::shared_ptr<Current> current_;
};

class EvidenceAttestationClient final : public IAttestationClient,
                                        public std::enable_shared_from_this<EvidenceAttestationClient> {
 public:
  explicit EvidenceAttestationClient(EvidenceClientSettings settings) : settings_(std::move(settings)) {}

  AttestationHandle handle(const std::string& host, const std::string& repository) override { return {host, repository}; }

  std::shared_ptr<IRoundTripper> transport(const AttestationHandle& handle, VerificationBuilder builder,
                                           KeyRejectionTest keyRejection) override {
    // shared_from_this requires the client to be owned by a shared_ptr, as the factory below
    // arranges. The transport then keeps the client alive.
    auto made = std::make_shared<AttestedTransport>(shared_from_this(), handle, std::move(builder), std::move(keyRejection));
    // Verifying now makes a bad host or a throwing builder fail here rather than on the first
    // request.
    made->inForce(Context::withTimeout(settings_.fetchTimeout));
    return made;
  }

  std::shared_ptr<IRoundTripper> pinnedRoundTripper(const std::string& fingerprint) override {
    return std::make_shared<PinnedRoundTripper>(fingerprint);
  }

  // Milliseconds since the epoch, the unit that expires_at_ms is compared in.
  std::int64_t nowMs() const {
    auto now = settings_.now ? settings_.now() : std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  }

  Verification verify(const AttestationHandle& handle, const ContextPtr& context) {
    HttpRequest request;
    request.method = "GET";
    request.url = "https://" + handle.host + settings_.evidencePath;
    request.headers = {"Accept: application/json"};
    request.timeout = settings_.fetchTimeout;
    request.context = context;
    request.bodyLimit = 65536;
    TlsSettings tls;
    // The evidence is authenticated by its signature; the connections that follow are pinned
    // to the key it names.
    tls.verifyPeer = false;
    HttpResponse response;
    try {
      response = perform(request, tls);
    } catch (...) {
      // Whatever perform throws is nested in EvidenceFetchError, so callers can tell evidence that
      // could not be fetched from evidence that failed its checks.
      std::throw_with_nested(EvidenceFetchError("fetching attestation evidence failed"));
    }
    if (response.status != 200 || response.overLimit || response.bodyError)
      throw EvidenceFetchError("fetching attestation evidence failed: HTTP " + std::to_string(response.status));
    return check(response.body);
  }

  // The signature is checked over the decoded document bytes before those bytes are parsed, so no
  // field is read from an unsigned document.
  Verification check(std::span<const std::uint8_t> evidence) {
    Bytes document, signature;
    nlohmann::json outer, doc;
    try {
      outer = readOneValue(asText(evidence));
      requireOnlyKeys(outer, {"document", "signature"});
      if (!decodeBase64Strict(requiredText(outer, "document"), document) ||
          !decodeBase64Strict(requiredText(outer, "signature"), signature))
        throw AttestationError("attestation evidence is not base64");
    } catch (const JsonRejected& e) {
      throw AttestationError(std::string("attestation evidence malformed: ") + e.what());
    }
    // libsodium reads a fixed 32-byte key and 64-byte signature through bare pointers, so both
    // lengths must be confirmed before the call.
    if (settings_.authorityKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
      throw AttestationError("attestation evidence signature invalid");
    // The context comes first in the signed message, so a signature the same key made over the
    // bare document does not verify here.
    Bytes message(kEvidenceContext.begin(), kEvidenceContext.end());
    message.insert(message.end(), document.begin(), document.end());
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0 ||
        crypto_sign_verify_detached(signature.data(), message.data(), message.size(), settings_.authorityKey.data()) != 0)
      throw AttestationError("attestation evidence signature invalid");
    Verification v;
    try {
      doc = readOneValue(asText(document));
      requireOnlyKeys(doc, {"repo", "digest", "tag", "tls_spki_sha256", "verified_at_ms", "expires_at_ms"});
      v.configRepository = requiredText(doc, "repo");
      v.codeDigest = requiredText(doc, "digest");
      // A missing tag becomes an empty string, while missing times stay unset.
      v.codeTag = optionalText(doc, "tag").value_or("");
      v.tlsSpkiSha256 = requiredText(doc, "tls_spki_sha256");
      v.verifiedAtMs = optionalSigned(doc, "verified_at_ms");
      v.expiresAtMs = optionalSigned(doc, "expires_at_ms");
    } catch (const JsonRejected& e) {
      throw AttestationError(std::string("attestation evidence malformed: ") + e.what());
    }
    if (!isLowerHex(v.codeDigest, 64)) throw AttestationError("attestation evidence names no code digest");
    // The expiry instant itself counts as expired: with 5000, evidence passes at 4999 and fails at
    // 5000. inForce draws the same line for a kept verification.
    if (v.expiresAtMs && *v.expiresAtMs <= nowMs()) throw AttestationError("attestation evidence expired");
    return v;
  }

  EvidenceClientSettings settings_;
};

// The lock is held through the fetch and the builder, so simultaneous callers wait for one
// verification instead of each starting their own. The builder must not call back into this
// transport, because mu_ is not recursive. Without an expiry, a verification stays in force until
// it is rejected.
std::shared_ptr<Current> AttestedTransport::inForce(const ContextPtr& context) {
  std::lock_guard lock(mu_);
  if (current_ && !current_->rejected &&
      (!current_->verification.expiresAtMs || *current_->verification.expiresAtMs > client_->nowMs()))
    return current_;
  // Dropped before verifying, so if verify or the builder throws, nothing old remains and the next
  // call starts again.
  current_.reset();
  Verification verification = client_->verify(handle_, context ? context : Context::withTimeout(client_->settings_.fetchTimeout));
  auto next = builder_(verification);
  auto made = std::make_shared<Current>();
  made->verification = std::move(verification);
  made->next = std::move(next);
  // Published only after the builder has succeeded, so current_ never holds a half-made entry.
  current_ = made;
  return made;
}

}  // namespace

std::shared_ptr<IAttestationClient> makeEvidenceAttestationClient(EvidenceClientSettings settings) {
  return std::make_shared<EvidenceAttestationClient>(std::move(settings));
}

}  // namespace vorla::runnerclient
