#pragma once
// Runner frames: every command a device sends to the family's runner and every frame the
// runner sends back is an authenticated box (X25519, XSalsa20-Poly1305) between the device's
// key pair (from its seed) and the runner's key. The frame's context travels in the clear as
// a 101-byte binding, so a receiver refuses a frame of another context before any
// cryptography, and again inside the box, where it is authenticated.
//
// Binding: "QRC" 0x01 ‖ direction (1) ‖ enrollment id (16) ‖ generation (u64 BE) ‖
//          device key id (16) ‖ request id (16) ‖ sequence (u64 BE) ‖ device public key (32).
// Frame:   binding ‖ nonce (24) ‖ box of (binding ‖ body), tag first.

#include <boost/describe/enum.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "shared/encryption/crypto_box.hpp"

namespace vorla::encryption {

enum class RunnerFrameDirection { REQUEST = 1, RESPONSE = 2 };
BOOST_DESCRIBE_ENUM(RunnerFrameDirection, REQUEST, RESPONSE)

constexpr std::uint8_t wire(RunnerFrameDirection direction) { return static_cast<std::uint8_t>(direction); }

class RunnerFrameContext {
 public:
  static constexpr std::size_t BINDING_BYTES = 101;

  // Ids must already be canonical UUIDs, generation at least 1, sequence at least 0 (and 0
  // for a request), the public key 32 bytes; IllegalArgumentError "Failed requirement."
  // otherwise (an id that is no identifier at all fails with the identifier's own message).
  RunnerFrameContext(RunnerFrameDirection direction, std::string enrollmentId, std::int64_t generation,
                     std::string deviceKeyId, std::string requestId, std::int64_t sequence, Bytes devicePublicKey);

  RunnerFrameDirection direction() const { return direction_; }
  const std::string& enrollmentId() const { return enrollmentId_; }
  std::int64_t generation() const { return generation_; }
  const std::string& deviceKeyId() const { return deviceKeyId_; }
  const std::string& requestId() const { return requestId_; }
  std::int64_t sequence() const { return sequence_; }
  const Bytes& devicePublicKey() const { return devicePublicKey_; }

  // The 101-byte binding, fresh on each call.
  Bytes binding() const;

 private:
  RunnerFrameDirection direction_;
  std::string enrollmentId_;
  std::int64_t generation_;
  std::string deviceKeyId_;
  std::string requestId_;
  std::int64_t sequence_;
  Bytes devicePublicKey_;
};

class RunnerTransportCipher {
 public:
  static constexpr std::size_t BINDING_BYTES = RunnerFrameContext::BINDING_BYTES;
  static constexpr std::size_t MAX_BODY_BYTES = 2'097'152;
  static constexpr std::size_t OVERHEAD_BYTES = 242;  // binding, nonce, tag, inner binding

  explicit RunnerTransportCipher(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  Bytes encrypt(const RunnerFrameContext& context, const Bytes& ownSeed, const Bytes& peerPublicKey, const Bytes& body);
  // The body of a frame made for `context`, the context the receiver expects from its own
  // knowledge of the request (never one read from the frame).
  Bytes decrypt(const RunnerFrameContext& context, const Bytes& ownSeed, const Bytes& peerPublicKey, const Bytes& frame);

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
