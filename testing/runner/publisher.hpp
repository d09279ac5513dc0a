#pragma once
// The publisher of approved-release lists in tests: Ed25519 keys made per fixture (no key is
// checked in) and sample lists approving the test runner's digest.

#include <sodium.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner-client/internal/approval/approval.hpp"
#include "runner-client/internal/support/secret.hpp"

namespace vorla::localservices {

using runnerclient::Bytes;

struct SigningKey {
  Bytes publicKey = Bytes(crypto_sign_PUBLICKEYBYTES);
  Bytes secretKey = Bytes(crypto_sign_SECRETKEYBYTES);

  static SigningKey generate() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    SigningKey key;
    crypto_sign_keypair(key.publicKey.data(), key.secretKey.data());
    return key;
  }
  std::string publicBase64() const { return runnerclient::encodeBase64(publicKey); }
};

inline std::string digestOf(char c) { return std::string(64, c); }

inline const std::string kRunnerDigest = digestOf('a');
inline const std::string kRouterRepo = "vorla-inference/router";

// A valid list approving the runner digest (minimum app versions 2.1.0 / 7 / 14.2.1).
inline runnerclient::Document sampleDocument(std::uint64_t version, std::vector<std::string> approved = {kRunnerDigest},
                                             std::vector<std::string> revoked = {}) {
  runnerclient::Document doc;
  doc.version = version;
  doc.issuedAt = "2026-12-01T10:00:00Z";
  for (const auto& digest : approved)
    doc.approved.push_back(
        {"v1.2." + std::to_string(version), digest, runnerclient::AppMinimum{{2, 1, 0}, 7, {14, 2, 1}}});
  doc.revoked = std::move(revoked);
  doc.router = {kRouterRepo, {digestOf('c')}, {digestOf('d')}};
  return doc;
}

inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace vorla::localservices
