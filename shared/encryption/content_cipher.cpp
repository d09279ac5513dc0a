/*
 * Seals and opens stored values: every encrypting method ends in pack and every decrypting one in
 * unpack, and the legacy forms only add or remove a text encoding around them. The content key is
 * fetched from the vault for each operation and its local buffer wiped on the way out, also when
 * an exception leaves the method. Input that is malformed here is reported as DecryptionException.
 */
#include "shared/encryption/content_cipher.hpp"

#include <algorithm>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/wipe_guard.hpp"

namespace vorla::encryption {

namespace {

// Turns a base64 error into the exception callers already handle for a bad value, keeping the
// first one as its cause. Other exceptions pass through.
template <class Decode>
Bytes decodeBase64(Decode&& decode) {
  try {
    return decode();
  } catch (const platform::ByteFormatError&) {
    throw DecryptionException("invalid base64 in encrypted value", std::current_exception());
  }
}

}  // namespace

ContentCipher::ContentCipher(std::shared_ptr<IVaultKeyService> vault, std::shared_ptr<ICryptoBox> crypto)
    : vault_(std::move(vault)), crypto_(std::move(crypto)) {}

Bytes ContentCipher::contentKey() { return vault_->contentKey(); }

Bytes ContentCipher::pack(platform::ByteView plaintext) {
  crypto_->initialize();
  // A new nonce for each value means equal plaintexts pack to different bytes, so packed values
  // can't be compared directly; opensTo and keyedFingerprint serve for that.
  const Bytes nonce = crypto_->randomBytes(static_cast<std::int32_t>(NONCE_BYTES));
  Bytes key = contentKey();
  WipeGuard wipeKey(*crypto_, key);
  // secretboxSeal takes a Bytes, not a view, so the plaintext is copied and the copy wiped.
  Bytes copy(plaintext.begin(), plaintext.end());
  WipeGuard wipeCopy(*crypto_, copy);
  const Bytes box = crypto_->secretboxSeal(key, nonce, copy);
  Bytes out;
  out.reserve(1 + nonce.size() + box.size());
  out.push_back(VERSION);
  out.insert(out.end(), nonce.begin(), nonce.end());
  out.insert(out.end(), box.begin(), box.end());
  return out;
}

Bytes ContentCipher::unpack(platform::ByteView packed) {
  crypto_->initialize();
  // Must come before packed[0] and the nonce are read. Exactly 41 bytes is allowed: it is an empty
  // plaintext.
  if (packed.size() < MIN_PACKED_BYTES) {
    throw DecryptionException("encrypted value too short (" + std::to_string(packed.size()) + " bytes)");
  }
  if (packed[0] != VERSION) {
    // The version byte is printed as signed, so 0xFF reads as -1.
    throw DecryptionException("unsupported content version " +
                              std::to_string(static_cast<int>(static_cast<std::int8_t>(packed[0]))));
  }
  platform::ByteReader reader(packed);
  reader.skip(1);
  // The nonce and box are read where they are: they are no secret, and a reader of many
  // values (a conversation's events) would otherwise copy each twice.
  const platform::ByteView nonce = reader.readBytes(NONCE_BYTES);
  // The box is all that remains: of 51 packed bytes, 26 are left after the version and nonce, a
  // 16-byte tag and 10 bytes of text.
  const platform::ByteView box = reader.readBytes(reader.remaining());
  Bytes key = contentKey();
  WipeGuard wipeKey(*crypto_, key);
  return crypto_->secretboxOpenView(key, nonce, box);
}

bool ContentCipher::opensTo(platform::ByteView packed, platform::ByteView plaintext) {
  Bytes opened;
  try {
    opened = unpack(packed);
  } catch (const DecryptionException&) {
    return false;
  }
  WipeGuard wipeOpened(*crypto_, opened);
  // Comparing both ranges to their ends also compares lengths, so a mere prefix does not match.
  return std::equal(opened.begin(), opened.end(), plaintext.begin(), plaintext.end());
}

Bytes ContentCipher::encrypt(const Bytes& plaintext) { return pack(plaintext); }

Bytes ContentCipher::decrypt(const Bytes& ciphertext) { return unpack(ciphertext); }

std::string ContentCipher::decryptText(const Bytes& ciphertext) {
  Bytes plaintext = unpack(ciphertext);
  WipeGuard wipePlaintext(*crypto_, plaintext);
  // Read in place: a temporary text would be one more copy of the plaintext to wipe.
  return platform::toValidUtf8(
      std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
}

std::string ContentCipher::encryptLegacyPayload(std::string_view plaintext) {
  return platform::toBase64(pack(platform::asBytes(plaintext)));
}

std::string ContentCipher::decryptLegacyPayload(std::string_view encoded) {
  const Bytes packed = decodeBase64([&] { return platform::fromBase64(encoded); });
  return decryptText(packed);
}

std::string ContentCipher::encryptLegacyName(std::string_view plaintext) {
  return std::string(NAME_PREFIX) +
         platform::toBase64Url(pack(platform::asBytes(plaintext)), platform::Base64Padding::Without);
}

std::string ContentCipher::decryptLegacyName(std::string_view value) {
  // substr shortens itself on a value under four characters, so such input fails the comparison
  // and gets the same error.
  if (value.substr(0, NAME_PREFIX.size()) != NAME_PREFIX) {
    throw DecryptionException("encrypted name missing 'enc:' prefix");
  }
  const std::string_view encoded = value.substr(NAME_PREFIX.size());
  const Bytes packed =
      decodeBase64([&] { return platform::fromBase64Url(encoded, platform::Base64Padding::Without); });
  return decryptText(packed);
}

Bytes ContentCipher::keyedFingerprint(std::string_view domain, const Bytes& plaintext) {
  crypto_->initialize();
  // The length has to fit in the single byte written below.
  if (domain.size() >= 256) throw platform::IllegalArgumentError("Fingerprint domain is too long");
  Bytes input;
  input.reserve(1 + domain.size() + plaintext.size());
  // The length byte marks where the domain ends: "ab" with "c" starts with 2 and "a" with "bc"
  // starts with 1, so their inputs differ although the joined text is the same.
  input.push_back(static_cast<std::uint8_t>(domain.size()));
  input.insert(input.end(), domain.begin(), domain.end());
  input.insert(input.end(), plaintext.begin(), plaintext.end());
  Bytes key = contentKey();
  WipeGuard wipeKey(*crypto_, key);
  // The input contains the plaintext, so it is wiped like the key.
  WipeGuard wipeInput(*crypto_, input);
  return crypto_->genericHash(input, static_cast<std::int32_t>(FINGERPRINT_BYTES), &key);
}

}  // namespace vorla::encryption
