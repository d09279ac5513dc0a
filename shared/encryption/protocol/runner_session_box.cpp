/*
 * Puts an encrypted access token in front of a finished request frame. The identifiers are not
 * passed in but cut out of the frame at fixed offsets, then written both in the clear and inside
 * the box, so the two copies agree with the frame. The token passes through JSON text and a joined
 * plaintext, both wiped, before the box, its length and the unchanged frame are put together.
 */
#include "shared/encryption/protocol/runner_session_box.hpp"

#include <algorithm>
#include <string>

#include "platform/bytes/byte_writer.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/encryption/wipe_guard.hpp"

namespace vorla::encryption {

namespace {

using codec_common::kKeyBytes;
using codec_common::kNonceBytes;
using codec_common::require;

constexpr std::uint8_t kSessionBoxMagic[] = {'Q', 'S', 'B', 0x01};
// The fifth byte is the wire value of RunnerFrameDirection::REQUEST, so a response frame is
// refused.
constexpr std::uint8_t kRequestFramePrefix[] = {'Q', 'R', 'C', 0x01, 0x01};
constexpr std::string_view kTokenOpen = "{\"access_token\":";
constexpr std::string_view kTokenClose = "}";
constexpr std::size_t kSessionBindingBytes = 64;
// Offsets into the runner frame's binding: 4 + 1 + 16 + 8 = 29, 29 + 16 = 45, and 45 + 16 + 8 =
// 69. They must follow any change to RunnerFrameContext::binding().
constexpr std::size_t kDeviceKeyIdAt = 29;
constexpr std::size_t kRequestIdAt = 45;
constexpr std::size_t kDevicePublicKeyAt = 69;

}  // namespace

bool RunnerSessionBox::isEnvelopeBody(platform::ByteView body) {
  return body.size() >= sizeof(kSessionBoxMagic) &&
         std::equal(std::begin(kSessionBoxMagic), std::end(kSessionBoxMagic), body.begin());
}

Bytes RunnerSessionBox::seal(const Bytes& deviceSeed, const Bytes& routingPublicKey, std::string_view accessToken,
                             const Bytes& frame) {
  require(deviceSeed.size() == kKeyBytes && routingPublicKey.size() == kKeyBytes);
  require(!accessToken.empty());
  require(accessToken.size() <= MAX_TOKEN_BYTES);
  // The minimum of 242 bytes also covers the reads below, which end at 69 + 32 = 101.
  require(frame.size() >= RunnerTransportCipher::OVERHEAD_BYTES &&
          std::equal(std::begin(kRequestFramePrefix), std::end(kRequestFramePrefix), frame.begin()));

  platform::ByteWriter binding(kSessionBindingBytes);
  // The request id goes first here, although the device key id comes first in the frame.
  binding.writeBytes(platform::ByteView(frame.data() + kRequestIdAt, 16));
  binding.writeBytes(platform::ByteView(frame.data() + kDeviceKeyIdAt, 16));
  binding.writeBytes(platform::ByteView(frame.data() + kDevicePublicKeyAt, kKeyBytes));

  crypto_->initialize();
  // The token's JSON text is built in wiping buffers only.
  Bytes tokenJson;
  // Set up while the buffer is still empty, so the token is covered from the moment it is
  // assigned.
  WipeGuard wipeToken(*crypto_, tokenJson);
  {
    const platform::SecretString tokenText =
        platform::toJsonText(platform::SecretJson(platform::SecretString(accessToken)));
    tokenJson.assign(tokenText.begin(), tokenText.end());
  }

  platform::ByteWriter plain(sizeof(kSessionBoxMagic) + kSessionBindingBytes + kTokenOpen.size() +
                             tokenJson.size() + 1);
  plain.writeBytes(kSessionBoxMagic);
  plain.writeBytes(binding.view());
  plain.writeBytes(platform::asBytes(kTokenOpen));
  plain.writeBytes(tokenJson);
  plain.writeBytes(platform::asBytes(kTokenClose));
  Bytes plaintext = plain.take();
  WipeGuard wipePlaintext(*crypto_, plaintext);

  const Bytes nonce = crypto_->randomBytes(static_cast<std::int32_t>(kNonceBytes));
  Bytes box;
  {
    CryptoKeyPair keyPair = crypto_->seedKeypair(deviceSeed);
    WipeGuard wipeSecret(*crypto_, keyPair.secretKey);
    box = crypto_->boxSeal(plaintext, nonce, routingPublicKey, keyPair.secretKey);
  }
  // Wiped at once rather than at the end of the method, so neither buffer holds the token while
  // the output is built. The guards still cover an earlier throw.
  crypto_->wipe(plaintext);
  crypto_->wipe(tokenJson);

  const std::size_t length = kSessionBindingBytes + kNonceBytes + box.size();
  // The token limit alone does not ensure this, because JSON escaping can lengthen the text:
  // 16,384 quotation marks become 32,770 bytes with escapes and outer quotes. Passing it also
  // means the length fits the u16 below.
  require(length <= MAX_BOX_BYTES);
  platform::ByteWriter out(2 + sizeof(kSessionBoxMagic) + length + frame.size());
  out.writeBytes(kSessionBoxMagic);
  out.writeU16Be(static_cast<std::uint16_t>(length));
  out.writeBytes(binding.view());
  out.writeBytes(nonce);
  out.writeBytes(box);
  out.writeBytes(frame);
  return out.take();
}

}  // namespace vorla::encryption
