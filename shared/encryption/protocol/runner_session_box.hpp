#pragma once
// The session box in front of a request frame: a second box, from the device's key pair to
// the runner's routing key, that carries the user's backend access token and a copy of the
// request's identifiers. The runner's gateway checks that those identifiers match the frame
// behind the box before it relays the request.
//
// "QSB" 0x01 ‖ L (u16 BE) ‖ request id (16) ‖ device key id (16) ‖ device public key (32) ‖
// nonce (24) ‖ box (L - 88) ‖ the request frame.
// Box plaintext: "QSB" 0x01 ‖ the 64-byte session binding ‖ {"access_token":<JSON string>}.

#include <memory>
#include <string_view>

#include "shared/encryption/crypto_box.hpp"

namespace vorla::encryption {

class RunnerSessionBox {
 public:
  static constexpr std::size_t MAX_BOX_BYTES = 20'480;
  static constexpr std::size_t ENVELOPE_OVERHEAD_BYTES = 20'486;
  static constexpr std::size_t MAX_TOKEN_BYTES = 16'384;

  explicit RunnerSessionBox(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  // The session box with `frame` (a version-1 request frame) behind it.
  Bytes seal(const Bytes& deviceSeed, const Bytes& routingPublicKey, std::string_view accessToken, const Bytes& frame);

  // Whether the bytes begin with a session-box head; nothing else is checked.
  static bool isEnvelopeBody(platform::ByteView body);

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
