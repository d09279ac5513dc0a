/*
 * Turns a push payload and the device's stored secret into a title and body, or into nothing.
 * PushPreviewSecret::read fetches the key id and seed from the keychain; its open decodes the
 * sealed text, rebuilds the binding from the payload and hands both to PushPreviewCodec::open.
 * That derives the key pair from the seed, opens the box, and lets parsePlaintext compare the
 * binding inside with the rebuilt one before it reads any text.
 */
#include "extensions/pushpreview/push_preview.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/byte_reader.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::ext {

namespace {

// Used twice: in clear before the sealed box, and again inside it as the first bytes of the
// binding.
constexpr std::uint8_t kMagic[] = {'Q', 'P', 'V', 0x01};
constexpr std::size_t kMagicBytes = sizeof(kMagic);

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is refused: the canonical text is lower case
}

// Zero-filled bytes wiped with sodium_memzero when the scope ends, whatever the path.
class WipedBuffer {
 public:
  // The size is fixed here and the vector never grows, so no reallocation can leave an unwiped
  // copy of a secret behind.
  explicit WipedBuffer(std::size_t size) : bytes_(size, 0) {}
  ~WipedBuffer() {
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
  }
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  platform::ByteView view() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A u16 big-endian length (at most `maximum`), then that many bytes of valid UTF-8.
std::optional<std::string> readLengthPrefixedString(platform::ByteReader& reader, std::size_t maximum) {
  // Each length is checked before it is used to read. The bytes 00 05 ask for five more bytes; 00
  // 00 gives an empty string, which is a valid title.
  if (!reader.canRead(2)) return std::nullopt;
  const std::size_t length = reader.readU16Be();
  if (length > maximum || !reader.canRead(length)) return std::nullopt;
  std::string text = platform::stringOf(reader.readBytes(length));
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

// The longest valid plaintext is 54 + 2 + 128 + 2 + 1024 = 1210 bytes; with the 52 bytes of magic
// and box overhead that makes maxSealedBytes, 1262. A change to either text limit has to move that
// total too.
std::optional<PushPreview> parsePlaintext(platform::ByteView plaintext, const PushPreviewBinding& binding) {
  const auto encoded = binding.encoded();
  // The size test comes first because std::equal reads all 54 binding bytes from the plaintext
  // without knowing where it ends.
  if (plaintext.size() < encoded.size() || !std::equal(encoded.begin(), encoded.end(), plaintext.begin())) {
    return std::nullopt;
  }
  platform::ByteReader reader(plaintext);
  reader.skip(encoded.size());
  auto title = readLengthPrefixedString(reader, PushPreviewCodec::maxTitleBytes);
  if (!title) return std::nullopt;
  auto body = readLengthPrefixedString(reader, PushPreviewCodec::maxBodyBytes);
  if (!body || !reader.empty() || body->empty()) return std::nullopt;
  return PushPreview{std::move(*title), std::move(*body)};
}

}  // namespace

std::optional<std::string> userInfoString(const UserInfo& userInfo, std::string_view key) {
  if (!userInfo.is_object()) return std::nullopt;
  const auto found = userInfo.find(std::string(key));
  if (found == userInfo.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<Uuid> canonicalUUID(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid uuid{};
  std::size_t next = 0;
  bool nonZero = false;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int high = hexValue(text[i]);
    // Reading i + 1 stays in range: every group has an even number of digits, so the last pair is
    // at 34 and 35. The 32 digits fill exactly the 16 bytes, and a hyphen inside a pair fails in
    // hexValue.
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    uuid[next++] = static_cast<std::uint8_t>(high * 16 + low);
    nonZero = nonZero || high != 0 || low != 0;
    i += 2;
  }
  if (!nonZero) return std::nullopt;
  return uuid;
}

// Leading zeros are accepted, so "007" gives 7 and "-0" gives 0, while "256", "-1" and a lone "+"
// give none.
std::optional<std::uint8_t> decimalByte(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so value never passes 255 * 10 + 9 = 2559 and a long run of digits
    // cannot overflow it.
    if (value > 255) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

std::optional<PushPreviewBinding> PushPreviewBinding::fromUserInfo(const UserInfo& userInfo, const Uuid& deviceKeyId) {
  // An absent "v", or the number 1 instead of the text, comes back as none and so differs from
  // "1".
  if (userInfoString(userInfo, "v") != std::optional<std::string>("1")) return std::nullopt;
  const auto uuidAt = [&](std::string_view key) -> std::optional<Uuid> {
    const auto text = userInfoString(userInfo, key);
    return text ? canonicalUUID(*text) : std::nullopt;
  };
  const auto byteAt = [&](std::string_view key) -> std::optional<std::uint8_t> {
    const auto text = userInfoString(userInfo, key);
    return text ? decimalByte(*text) : std::nullopt;
  };
  const auto spaceId = uuidAt("space_id");
  if (!spaceId) return std::nullopt;
  const auto objectId = uuidAt("object_id");
  if (!objectId) return std::nullopt;
  const auto recordKind = byteAt("record_kind");
  if (!recordKind) return std::nullopt;
  const auto code = byteAt("code");
  if (!code) return std::nullopt;
  return PushPreviewBinding(*spaceId, *objectId, *recordKind, *code, deviceKeyId);
}

// The offsets are magic 0 to 3, space id 4 to 19, object id 20 to 35, record kind 36, code 37 and
// device key id 38 to 53. The order must match what was sealed, since parsePlaintext compares the
// bytes as a whole.
std::array<std::uint8_t, PushPreviewBinding::encodedBytes> PushPreviewBinding::encoded() const {
  std::array<std::uint8_t, encodedBytes> out{};
  auto at = std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  at = std::copy(spaceId_.begin(), spaceId_.end(), at);
  at = std::copy(objectId_.begin(), objectId_.end(), at);
  *at++ = recordKind_;
  *at++ = code_;
  std::copy(deviceKeyId_.begin(), deviceKeyId_.end(), at);
  return out;
}

std::optional<PushPreview> PushPreviewCodec::open(platform::ByteView sealed, const PushPreviewBinding& expected,
                                                  platform::ByteView pushSeed) {
  if (pushSeed.size() != crypto_box_SEEDBYTES) return std::nullopt;
  const std::size_t n = sealed.size();
  // The lower bound also keeps n - minSealedBytes below from wrapping round. A length of exactly
  // 52 leaves an empty plaintext, which parsePlaintext refuses.
  if (n < minSealedBytes || n > maxSealedBytes) return std::nullopt;
  if (!std::equal(std::begin(kMagic), std::end(kMagic), sealed.begin())) return std::nullopt;
  // sodium_init gives 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return std::nullopt;
  std::vector<std::uint8_t> publicKey(crypto_box_publickeybytes(), 0);
  WipedBuffer secretKey(crypto_box_secretkeybytes());
  WipedBuffer plaintext(n - minSealedBytes);
  WipedBuffer seed(pushSeed.size());
  std::copy(pushSeed.begin(), pushSeed.end(), seed.data());
  if (crypto_box_seed_keypair(publicKey.data(), secretKey.data(), seed.data()) != 0) return std::nullopt;
  // The magic lies outside the box, so it is skipped here. A nonzero result means the box was
  // altered or sealed to another public key.
  if (crypto_box_seal_open(plaintext.data(), sealed.data() + kMagicBytes, n - kMagicBytes, publicKey.data(),
                           secretKey.data()) != 0) {
    return std::nullopt;
  }
  return parsePlaintext(plaintext.view(), expected);
}

std::optional<PushPreviewSecret> PushPreviewSecret::fromStored(platform::ByteView stored) {
  // The size is tested first, so reading the version byte of an empty value cannot happen.
  if (stored.size() != storedBytes || stored[0] != 1) return std::nullopt;
  PushPreviewSecret secret;
  // Byte 0 is the version, 1 to 16 the device key id and 17 to 48 the seed.
  std::copy(stored.begin() + 1, stored.begin() + 17, secret.deviceKeyId_.begin());
  std::copy(stored.begin() + 17, stored.end(), secret.seed_.begin());
  return secret;
}

std::optional<std::string> PushPreviewSecret::accessGroup(const platform::BundleInfo& bundle) {
  auto group = bundle.text(platform::kBundleSharedKeychainGroupKey);
  if (!group || group->empty() || group->find('$') != std::string::npos) return std::nullopt;
  return group;
}

std::optional<PushPreviewSecret> PushPreviewSecret::read(const platform::BundleInfo& bundle,
                                                         platform::KeychainBackend& keychain) {
  const auto group = accessGroup(bundle);
  if (!group) return std::nullopt;
  platform::KeychainQuery query{.service = service, .account = std::string(account),
                                .useDataProtectionKeychain = true, .accessGroup = *group};
  std::optional<platform::Bytes> data;
  if (keychain.copyOne(query, data) != platform::kKeychainSuccess || !data) return std::nullopt;
  auto secret = fromStored(*data);
  // fromStored has made its own copy by now; the keychain's bytes are wiped whether or not they
  // decoded.
  sodium_memzero(data->data(), data->size());
  return secret;
}

// Secrets can be copied, and each copy wipes its own seed when it ends.
PushPreviewSecret::~PushPreviewSecret() { sodium_memzero(seed_.data(), seed_.size()); }

std::optional<PushPreview> PushPreviewSecret::open(const UserInfo& userInfo) const {
  const auto sealedText = userInfoString(userInfo, "sealed");
  if (!sealedText) return std::nullopt;
  auto sealed = platform::tryFromBase64(*sealedText);
  if (!sealed) return std::nullopt;
  // The device key id comes from the stored secret, not from the payload, so a preview bound to
  // another key id fails the comparison in parsePlaintext.
  const auto binding = PushPreviewBinding::fromUserInfo(userInfo, deviceKeyId_);
  if (!binding) return std::nullopt;
  return PushPreviewCodec::open(*sealed, *binding, seed_);
}

}  // namespace vorla::ext
