#include "runner-client/internal/support/secret.hpp"

#include <sodium.h>

namespace vorla::runnerclient {

void wipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) sodium_memzero(data, size);
}

namespace {

// The codec below works on whole bodies on every relay, where libsodium's per-character calls
// cost more than the transfer itself. It keeps libsodium's property that the running time and
// memory accesses do not depend on the data: characters are mapped with masks, never with a
// table or a branch.
inline std::uint32_t lessThan(std::uint32_t x, std::uint32_t y) { return 0U - ((x - y) >> 31); }  // x, y < 2^31
inline std::uint32_t inRange(std::uint32_t c, std::uint32_t low, std::uint32_t high) {
  return ~lessThan(c, low) & lessThan(c, high + 1);
}
inline std::uint32_t equal(std::uint32_t x, std::uint32_t y) { return inRange(x, y, y); }

// The six-bit value of a base64 character, or a value with bit 8 set when it is not one.
inline std::uint32_t sextet(std::uint8_t byte) {
  std::uint32_t c = byte;
  std::uint32_t upper = inRange(c, 'A', 'Z'), lower = inRange(c, 'a', 'z'), digit = inRange(c, '0', '9');
  std::uint32_t plus = equal(c, '+'), slash = equal(c, '/');
  std::uint32_t value = (upper & (c - 'A')) | (lower & (c - 'a' + 26)) | (digit & (c - '0' + 52)) | (plus & 62U) |
                        (slash & 63U);
  std::uint32_t valid = upper | lower | digit | plus | slash;
  return (value & 0x3F) | (~valid & 0x100);
}

inline char character(std::uint32_t x) {
  std::uint32_t upper = lessThan(x, 26), lower = inRange(x, 26, 51), digit = inRange(x, 52, 61);
  return static_cast<char>((upper & (x + 'A')) | (lower & (x - 26 + 'a')) | (digit & (x - 52 + '0')) |
                           (equal(x, 62) & '+') | (equal(x, 63) & '/'));
}

template <typename Out>
bool decodeInto(std::string_view text, Out& out) {
  out.clear();
  if (text.empty()) return true;
  if (text.size() % 4 != 0) return false;
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t groups = text.size() / 4;
  std::size_t padding = in[text.size() - 1] == '=' ? (in[text.size() - 2] == '=' ? 2 : 1) : 0;
  out.resize(groups * 3 - padding);
  std::uint8_t* o = out.data();
  std::uint32_t bad = 0;
  for (std::size_t g = 0; g + 1 < groups; ++g, in += 4, o += 3) {
    std::uint32_t a = sextet(in[0]), b = sextet(in[1]), c = sextet(in[2]), d = sextet(in[3]);
    bad |= a | b | c | d;
    std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
    o[0] = static_cast<std::uint8_t>(bits >> 16);
    o[1] = static_cast<std::uint8_t>(bits >> 8);
    o[2] = static_cast<std::uint8_t>(bits);
  }
  // The last group: "xxxx", "xxx=" or "xx==", with the bits that fall past the end all zero.
  std::uint32_t a = sextet(in[0]), b = sextet(in[1]);
  std::uint32_t c = padding == 2 ? 0 : sextet(in[2]);
  std::uint32_t d = padding >= 1 ? 0 : sextet(in[3]);
  bad |= a | b | c | d;
  std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
  std::uint32_t spill = padding == 2 ? bits & 0xFFFF : padding == 1 ? bits & 0xFF : 0;
  o[0] = static_cast<std::uint8_t>(bits >> 16);
  if (padding < 2) o[1] = static_cast<std::uint8_t>(bits >> 8);
  if (padding < 1) o[2] = static_cast<std::uint8_t>(bits);
  if ((bad & 0x100) != 0 || spill != 0) {
    wipe(out.data(), out.size());
    out.clear();
    return false;
  }
  return true;
}

std::size_t encodedLength(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void encodeTo(char* out, std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, out += 4) {
    std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out[0] = character(bits >> 18);
    out[1] = character((bits >> 12) & 0x3F);
    out[2] = character((bits >> 6) & 0x3F);
    out[3] = character(bits & 0x3F);
  }
  std::size_t left = bytes.size() - i;
  if (left == 0) return;
  std::uint32_t bits = std::uint32_t{bytes[i]} << 16;
  if (left == 2) bits |= std::uint32_t{bytes[i + 1]} << 8;
  out[0] = character(bits >> 18);
  out[1] = character((bits >> 12) & 0x3F);
  out[2] = left == 2 ? character((bits >> 6) & 0x3F) : '=';
  out[3] = '=';
}

}  // namespace

bool decodeBase64Strict(std::string_view text, SecretBytes& out) { return decodeInto(text, out); }
bool decodeBase64Strict(std::string_view text, Bytes& out) { return decodeInto(text, out); }

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out(encodedLength(bytes.size()), '\0');
  encodeTo(out.data(), bytes);
  return out;
}

void appendBase64(SecretBytes& out, std::span<const std::uint8_t> bytes) {
  std::size_t at = out.size();
  out.resize(at + encodedLength(bytes.size()));
  encodeTo(reinterpret_cast<char*>(out.data() + at), bytes);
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
