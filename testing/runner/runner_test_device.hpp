#pragma once
// A device of the local runner's registry, sealing as the shared core does: the request
// frame {"access_token", "command"} with the runner transport cipher, wrapped in a session box
// for the host's routing key; and opening the runner's RESPONSE frames.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bytes/random.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/runner/wire_json.hpp"
#include "testing/runner/local_runner.hpp"

namespace vorla::localservices {

class RunnerTestDevice {
 public:
  struct Sealed {
    std::string requestId;
    platform::Bytes box;
  };

  explicit RunnerTestDevice(RunnerEnrollment enrollment)
      : RunnerTestDevice(std::move(enrollment), platform::randomUuidV4(), {}) {}
  // A device with this key id and X25519 seed (32 bytes; empty: a random one), such as one an
  // account list names.
  RunnerTestDevice(RunnerEnrollment enrollment, std::string keyId, platform::Bytes seed)
      : enrollment_(std::move(enrollment)), keyId_(std::move(keyId)), seed_(std::move(seed)) {
    crypto_->initialize();
    if (seed_.empty()) seed_ = crypto_->randomBytes(32);
    publicKey_ = crypto_->seedKeypair(seed_).publicKey;
  }

  const std::string& keyId() const { return keyId_; }
  const platform::Bytes& publicKey() const { return publicKey_; }
  // The device's secret seed, for sessions built by tests.
  const platform::Bytes& seed() const { return seed_; }
  const RunnerEnrollment& enrollment() const { return enrollment_; }
  RunnerDevice registration() const { return {keyId_, publicKey_}; }

  // The frame of `body` in a session box carrying `boxToken`.
  Sealed sealBody(const std::string& body, const std::string& boxToken, const platform::Bytes& runnerPublicKey,
                  const platform::Bytes& routingPublicKey) const {
    Sealed sealed{platform::randomUuidV4(), {}};
    const encryption::RunnerFrameContext context(encryption::RunnerFrameDirection::REQUEST, enrollment_.id,
                                                 enrollment_.generation, keyId_, sealed.requestId, 0, publicKey_);
    const platform::Bytes frame = encryption::RunnerTransportCipher(crypto_).encrypt(
        context, seed_, runnerPublicKey, platform::Bytes(body.begin(), body.end()));
    sealed.box = encryption::RunnerSessionBox(crypto_).seal(seed_, routingPublicKey, boxToken, frame);
    return sealed;
  }

  // {"access_token": token, "command": command}, the box carrying the same token.
  Sealed seal(const runner::Json& command, const std::string& token, const platform::Bytes& runnerPublicKey,
              const platform::Bytes& routingPublicKey) const {
    runner::Json request = runner::Json::object();
    request["access_token"] = token;
    request["command"] = command;
    return sealBody(runner::compactJson(request), token, runnerPublicKey, routingPublicKey);
  }

  // The body of a RESPONSE frame of the request at `sequence`.
  std::string open(const platform::Bytes& frame, const std::string& requestId, std::int64_t sequence,
                   const platform::Bytes& runnerPublicKey) const {
    const encryption::RunnerFrameContext context(encryption::RunnerFrameDirection::RESPONSE, enrollment_.id,
                                                 enrollment_.generation, keyId_, requestId, sequence, publicKey_);
    const platform::Bytes body = encryption::RunnerTransportCipher(crypto_).decrypt(context, seed_, runnerPublicKey, frame);
    return std::string(body.begin(), body.end());
  }

 private:
  std::shared_ptr<encryption::ICryptoBox> crypto_ = std::make_shared<encryption::LibsodiumCryptoBox>();
  RunnerEnrollment enrollment_;
  std::string keyId_;
  platform::Bytes seed_;
  platform::Bytes publicKey_;
};

}  // namespace vorla::localservices
