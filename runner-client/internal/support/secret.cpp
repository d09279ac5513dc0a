#include "runner-client/internal/support/secret.hpp"

#include <sodium.h>

namespace vorla::runnerclient {

void wipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) sodium_memzero(data, size);
}

namespace {
template <typename Out>
bool decodeInto(std::string_view text, Out& out) {
  out.clear();
  if (text.empty()) return true;
  if (text.size() % 4 != 0) return false;
  out.resize(text.size() / 4 * 3);
  std::size_t length = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL);
  if (rc != 0 || end != text.data() + text.size()) {
    wipe(out.data(), out.size());
    out.clear();
    return false;
  }
  out.resize(length);
  return true;
}
}  // namespace

bool decodeBase64Strict(std::string_view text, SecretBytes& out) { return decodeInto(text, out); }
bool decodeBase64Strict(std::string_view text, Bytes& out) { return decodeInto(text, out); }

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

void appendBase64(SecretBytes& out, std::span<const std::uint8_t> bytes) {
  std::size_t at = out.size();
  std::size_t encoded = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(at + encoded);
  sodium_bin2base64(reinterpret_cast<char*>(out.data() + at), encoded, bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace vorla::runnerclient
