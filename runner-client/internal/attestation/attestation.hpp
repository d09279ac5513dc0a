#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "runner-client/internal/http/exchange.hpp"

namespace vorla::runnerclient {

// Sends one request; the attested transport and the pinned TLS transport are both this.
class IRoundTripper {
 public:
  virtual ~IRoundTripper() = default;
  virtual HttpResponse roundTrip(const HttpRequest& request) = 0;
  virtual void closeIdleConnections() {}
};

// What one verification of the runner host established.
struct Verification {
  std::string codeDigest;
  std::string codeTag;
  std::string configRepository;
  std::optional<std::int64_t> verifiedAtMs;
  std::optional<std::int64_t> expiresAtMs;
  std::string tlsSpkiSha256;  // hex

  // The pin of the host's TLS public key ("sha256//<base64>"); throws AttestationError when
  // the verification does not carry a usable fingerprint.
  std::string tlsPublicKeyFingerprint() const;
};

// The host's attestation failed, or a connection's certificate did not match it.
class AttestationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host's attestation evidence could not be fetched.
class EvidenceFetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Marks a request failure that the key-rejection test accepted; the verification it ran
// under has been dropped.
class KeyRejectedError : public std::runtime_error {
 public:
  KeyRejectedError() : std::runtime_error("host key rejected") {}
};

bool isMarkedKeyRejection(const std::exception_ptr& error);

struct AttestationHandle {
  std::string host;  // host[:port] of the runner origin
  std::string repository;
};

using VerificationBuilder = std::function<std::shared_ptr<IRoundTripper>(const Verification&)>;
using KeyRejectionTest = std::function<bool(const std::exception_ptr&)>;

// Binds an HTTP transport to a verified runner host. Making the transport verifies the host
// and calls the builder; every request goes through the round tripper built for the
// verification in force; an expired or rejected verification is replaced on the next request.
class IAttestationClient {
 public:
  virtual ~IAttestationClient() = default;
  virtual AttestationHandle handle(const std::string& host, const std::string& repository) = 0;
  virtual std::shared_ptr<IRoundTripper> transport(const AttestationHandle& handle, VerificationBuilder builder,
                                                   KeyRejectionTest keyRejection) = 0;
  // Sends only https requests, only over connections whose server key has the fingerprint.
  virtual std::shared_ptr<IRoundTripper> pinnedRoundTripper(const std::string& fingerprint) = 0;
};

struct EvidenceClientSettings {
  // The Ed25519 public key (32 bytes) that signs the hosts' evidence.
  Bytes authorityKey;
  std::string evidencePath = "/.well-known/vorla-runner-evidence";
  std::chrono::milliseconds fetchTimeout{10000};
  std::function<std::chrono::system_clock::time_point()> now;
};

// The signing context of host evidence, placed before the document bytes.
inline constexpr std::string_view kEvidenceContext = "vorla runner evidence v1\n";

// Verifies the evidence document the runner host serves: {"document": base64, "signature":
// base64}, the document {"repo","digest","tag","tls_spki_sha256","verified_at_ms",
// "expires_at_ms"} signed by the evidence authority. This stands in for hardware attestation:
// there is no hardware root of trust behind it, only the authority's key.
std::shared_ptr<IAttestationClient> makeEvidenceAttestationClient(EvidenceClientSettings settings);

}  // namespace vorla::runnerclient
