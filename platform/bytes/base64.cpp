/*
 * Converts bytes to and from base64 text through libsodium. The public functions choose a variant
 * number and hand it to one shared encoder or decoder, both of which initialise libsodium first.
 * The throwing decoders wrap the optional-returning one and turn its absent result into a
 * ByteFormatError.
 */
#include "platform/bytes/base64.hpp"

#include <sodium.h>

#include "platform/bytes/secure_memory.hpp"
#include "platform/bytes/sodium.hpp"

namespace platform {
namespace {

int urlVariant(Base64Padding padding) {
  return padding == Base64Padding::With ? sodium_base64_VARIANT_URLSAFE
                                        : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

std::string encode(ByteView bytes, int variant) {
  ensureSodium();
  // The encoded length includes a terminating NUL: one byte with padding gives 5, four characters
  // plus the NUL dropped below.
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  text.pop_back();  // the terminating NUL
  return text;
}

std::optional<Bytes> decode(std::string_view text, int variant) {
  ensureSodium();
  // An upper bound: three bytes per whole group of four characters, plus three for an unpadded
  // tail. Six characters reserve 6 bytes and decode to 4.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // No ignored characters and no end pointer: anything left unconsumed is a failure.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        variant) != 0) {
    wipe(out);  // what was decoded before the fault may be part of a secret
    return std::nullopt;
  }
  // Cuts the buffer to the decoded count. Empty text gives a present but empty result, not
  // nullopt.
  out.resize(length);
  return out;
}

const char* describe(int variant) {
  switch (variant) {
    case sodium_base64_VARIANT_ORIGINAL:
      return "standard base64";
    case sodium_base64_VARIANT_URLSAFE:
      return "URL-safe base64 with padding";
    // Only the unpadded URL-safe variant gets here; a fourth variant would need its own case to be
    // named correctly.
    default:
      return "URL-safe base64 without padding";
  }
}

Bytes decodeOrThrow(std::string_view text, int variant) {
  auto bytes = decode(text, variant);
  if (!bytes) throw ByteFormatError(std::string("Text is not valid ") + describe(variant));
  return std::move(*bytes);
}

}  // namespace

std::string toBase64(ByteView bytes) { return encode(bytes, sodium_base64_VARIANT_ORIGINAL); }

Bytes fromBase64(std::string_view text) { return decodeOrThrow(text, sodium_base64_VARIANT_ORIGINAL); }

std::optional<Bytes> tryFromBase64(std::string_view text) {
  return decode(text, sodium_base64_VARIANT_ORIGINAL);
}

std::string toBase64Url(ByteView bytes, Base64Padding padding) { return encode(bytes, urlVariant(padding)); }

Bytes fromBase64Url(std::string_view text, Base64Padding padding) {
  return decodeOrThrow(text, urlVariant(padding));
}

std::optional<Bytes> tryFromBase64Url(std::string_view text, Base64Padding padding) {
  return decode(text, urlVariant(padding));
}

}  // namespace platform
