/*
 * Zeroes buffers and converts bytes to and from base64 and to lower-case hex. Both decoder
 * overloads share one template, so text bound for a wiping buffer and text bound for a plain one
 * meet the same checks. Decoding sends every group but the last through a bulk loop, handles the
 * last apart because only it may hold padding, and judges errors once at the end. Encoding sizes
 * its destination first and then writes through a raw pointer.
 */
#include "runner-client/internal/support/secret.hpp"

#include <sodium.h>

#include <algorithm>

namespace vorla::runnerclient {

// Does nothing for a null pointer or a zero size. WipingAllocator calls it from a noexcept
// deallocate, so it must not throw.
void wipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) sodium_memzero(data, size);
}

namespace {

// The codec below works on whole bodies on every relay, where libsodium's per-character calls
// cost more than the transfer itself. Like libsodium's, it maps characters with comparisons
// turned into masks, never with a table or a data-dependent branch.
inline std::uint32_t below(std::uint32_t x, std::uint32_t n) { return 0U - static_cast<std::uint32_t>(x < n); }
// One comparison covers both ends, because a c below low wraps to a huge unsigned number: '@' (64)
// minus 'A' (65) is 0xFFFFFFFF, which is not below 26.
inline std::uint32_t inRange(std::uint32_t c, std::uint32_t low, std::uint32_t high) { return below(c - low, high - low + 1); }
inline std::uint32_t equal(std::uint32_t x, std::uint32_t y) { return 0U - static_cast<std::uint32_t>(x == y); }

// The six-bit value of a base64 character, or a value with bit 8 set when it is not one.
inline std::uint32_t sextet(std::uint8_t byte) {
  std::uint32_t c = byte;
  std::uint32_t upper = inRange(c, 'A', 'Z'), lower = inRange(c, 'a', 'z'), digit = inRange(c, '0', '9');
  std::uint32_t plus = equal(c, '+'), slash = equal(c, '/');
  // At most one mask is all ones, so the OR keeps a single term: 'b' (98) gives 98 - 97 + 26 = 27.
  // For '=' every mask is zero, and the return then sets 0x100.
  std::uint32_t value = (upper & (c - 'A')) | (lower & (c - 'a' + 26)) | (digit & (c - '0' + 52)) | (plus & 62U) |
                        (slash & 63U);
  std::uint32_t valid = upper | lower | digit | plus | slash;
  return (value & 0x3F) | (~valid & 0x100);
}

inline char character(std::uint32_t x) {
  std::uint32_t upper = below(x, 26), lower = inRange(x, 26, 51), digit = inRange(x, 52, 61);
  return static_cast<char>((upper & (x + 'A')) | (lower & (x - 26 + 'a')) | (digit & (x - 52 + '0')) |
                           (equal(x, 62) & '+') | (equal(x, 63) & '/'));
}

template <typename Out>
bool decodeInto(std::string_view text, Out& out) {
  out.clear();
  if (text.empty()) return true;
  // Must precede the padding test, which reads the last two characters.
  if (text.size() % 4 != 0) return false;
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t groups = text.size() / 4;
  std::size_t padding = in[text.size() - 1] == '=' ? (in[text.size() - 2] == '=' ? 2 : 1) : 0;
  // Each padding character takes one byte off: 8 characters ending in "==" give 2 * 3 - 2 = 4
  // bytes.
  out.resize(groups * 3 - padding);
  std::uint8_t* o = out.data();
  std::uint32_t bad = 0;
  // Characters are mapped a block at a time in a loop the compiler can vectorise, then packed.
  constexpr std::size_t kBlock = 256;
  std::uint8_t values[kBlock];
  // With the last group left out, a '=' earlier in the text counts as a foreign character. kBlock
  // and whole are multiples of 4, so n is too, and the packing loop meets no partial group.
  std::size_t whole = (groups - 1) * 4;
  for (std::size_t done = 0; done < whole;) {
    std::size_t n = std::min(kBlock, whole - done);
    std::uint8_t flags = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t c = in[i];
      std::uint8_t upper = 0 - static_cast<std::uint8_t>(static_cast<std::uint8_t>(c - 'A') < 26);
      std::uint8_t lower = 0 - static_cast<std::uint8_t>(static_cast<std::uint8_t>(c - 'a') < 26);
      std::uint8_t digit = 0 - static_cast<std::uint8_t>(static_cast<std::uint8_t>(c - '0') < 10);
      std::uint8_t plus = 0 - static_cast<std::uint8_t>(c == '+');
      std::uint8_t slash = 0 - static_cast<std::uint8_t>(c == '/');
      std::uint8_t v = (upper & static_cast<std::uint8_t>(c - 'A')) | (lower & static_cast<std::uint8_t>(c - 'a' + 26)) |
                       (digit & static_cast<std::uint8_t>(c - '0' + 52)) | (plus & 62) | (slash & 63);
      // Errors are only gathered here; the loop runs to the end wherever a bad character stands.
      flags |= static_cast<std::uint8_t>(~(upper | lower | digit | plus | slash));
      values[i] = v;
    }
    bad |= flags ? 0x100U : 0U;
    for (std::size_t i = 0; i < n; i += 4, o += 3) {
      std::uint32_t bits = (std::uint32_t{values[i]} << 18) | (std::uint32_t{values[i + 1]} << 12) |
                           (std::uint32_t{values[i + 2]} << 6) | values[i + 3];
      o[0] = static_cast<std::uint8_t>(bits >> 16);
      o[1] = static_cast<std::uint8_t>(bits >> 8);
      o[2] = static_cast<std::uint8_t>(bits);
    }
    in += n;
    done += n;
  }
  // The last group: "xxxx", "xxx=" or "xx==", with the bits that fall past the end all zero.
  std::uint32_t a = sextet(in[0]), b = sextet(in[1]);
  std::uint32_t c = padding == 2 ? 0 : sextet(in[2]);
  std::uint32_t d = padding >= 1 ? 0 : sextet(in[3]);
  bad |= a | b | c | d;
  std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
  // Bits that no output byte takes. "TWE=" yields 0x4D 0x61 and spill 0; "TWF=" yields the same
  // two bytes but leaves 0x40 and is refused, so one byte sequence has one accepted spelling.
  std::uint32_t spill = padding == 2 ? bits & 0xFFFF : padding == 1 ? bits & 0xFF : 0;
  o[0] = static_cast<std::uint8_t>(bits >> 16);
  if (padding < 2) o[1] = static_cast<std::uint8_t>(bits >> 8);
  if (padding < 1) o[2] = static_cast<std::uint8_t>(bits);
  // The bytes already written are wiped first, since clear alone leaves them in the buffer.
  if ((bad & 0x100) != 0 || spill != 0) {
    wipe(out.data(), out.size());
    out.clear();
    return false;
  }
  return true;
}

// Rounds up to whole groups of three: 4 bytes take 6 / 3 * 4 = 8 characters.
std::size_t encodedLength(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// out needs room for encodedLength(bytes.size()) characters; no terminator is written.
void encodeTo(char* out, std::span<const std::uint8_t> bytes) {
  // Split into six-bit values a block at a time, then map them in a loop the compiler can vectorise.
  constexpr std::size_t kBlock = 256;
  std::uint8_t values[kBlock];
  std::size_t i = 0;
  std::size_t whole = bytes.size() / 3 * 3;
  while (i < whole) {
    std::size_t n = 0;
    for (; n < kBlock && i < whole; i += 3, n += 4) {
      std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
      values[n] = static_cast<std::uint8_t>(bits >> 18);
      values[n + 1] = static_cast<std::uint8_t>((bits >> 12) & 0x3F);
      values[n + 2] = static_cast<std::uint8_t>((bits >> 6) & 0x3F);
      values[n + 3] = static_cast<std::uint8_t>(bits & 0x3F);
    }
    for (std::size_t k = 0; k < n; ++k) {
      std::uint8_t x = values[k];
      std::uint8_t upper = 0 - static_cast<std::uint8_t>(x < 26);
      std::uint8_t lower = 0 - static_cast<std::uint8_t>(static_cast<std::uint8_t>(x - 26) < 26);
      std::uint8_t digit = 0 - static_cast<std::uint8_t>(static_cast<std::uint8_t>(x - 52) < 10);
      std::uint8_t plus = 0 - static_cast<std::uint8_t>(x == 62);
      std::uint8_t slash = 0 - static_cast<std::uint8_t>(x == 63);
      out[k] = static_cast<char>((upper & static_cast<std::uint8_t>(x + 'A')) |
                                 (lower & static_cast<std::uint8_t>(x - 26 + 'a')) |
                                 (digit & static_cast<std::uint8_t>(x - 52 + '0')) | (plus & '+') | (slash & '/'));
    }
    out += n;
  }
  // Zero, one or two bytes remain. The single byte 0x4D splits into 19 and 16 and becomes "TQ==".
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
  // Kept as an offset because the resize may move the buffer; for the same reason bytes must not
  // point into out.
  std::size_t at = out.size();
  out.resize(at + encodedLength(bytes.size()));
  encodeTo(reinterpret_cast<char*>(out.data() + at), bytes);
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    // High half first, with leading zeros kept: 0x0A becomes "0a".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace vorla::runnerclient
