/*
 * Checks the shape of request bodies before they are relayed, without decrypting or changing them.
 * The box check walks the layout front to back, and each length test comes before the reads that
 * depend on it. The query check parses a small JSON object and turns a parser rejection into a
 * plain false.
 */
#include "runner-client/internal/transport/envelope.hpp"

#include <algorithm>
#include <cstring>

#include "runner-client/internal/support/json_read.hpp"
#include "runner-client/internal/support/patterns.hpp"
#include "runner-client/internal/support/secret.hpp"

namespace vorla::runnerclient {

namespace {
constexpr std::size_t kHeadBytes = 6;
constexpr std::size_t kMinHeader = 104;
constexpr std::size_t kMaxHeader = 20480;
constexpr std::size_t kMinFrame = 242;
// Offsets inside the frame binding.
constexpr std::size_t kBindingDeviceKeyId = 29;
constexpr std::size_t kBindingRequestId = 45;
constexpr std::size_t kBindingDevicePublicKey = 69;

bool same(std::span<const std::uint8_t> box, std::size_t a, std::size_t b, std::size_t length) {
  return std::equal(box.begin() + a, box.begin() + a + length, box.begin() + b);
}
}  // namespace

bool validEnvelope(std::span<const std::uint8_t> box, std::size_t limit) {
  if (box.size() < kHeadBytes) return false;
  if (std::memcmp(box.data(), "QSB\x01", 4) != 0) return false;
  // Big-endian: the bytes 0x01 0x00 mean a 256-byte header.
  std::size_t header = (static_cast<std::size_t>(box[4]) << 8) | box[5];
  if (header < kMinHeader || header > kMaxHeader) return false;
  if (box.size() < kHeadBytes + header) return false;
  std::size_t frame = box.size() - kHeadBytes - header;
  if (frame < kMinFrame || frame > limit) return false;
  std::size_t binding = kHeadBytes + header;
  if (std::memcmp(box.data() + binding, "QRC\x01\x01", 5) != 0) return false;
  // The header fields lie back to back from 6 and end at 70; the binding fields end at 69 + 32 =
  // 101. kMinHeader and kMinFrame keep these reads within their own parts, so neither may drop
  // below what the offsets need.
  return same(box, 6, binding + kBindingRequestId, 16) && same(box, 22, binding + kBindingDeviceKeyId, 16) &&
         same(box, 38, binding + kBindingDevicePublicKey, 32);
}

bool validIdentityQuery(std::span<const std::uint8_t> body) {
  if (body.size() > 1024) return false;
  try {
    auto value = readOneValue(asText(body));
    requireOnlyKeys(value, {"family_id", "generation"});
    auto family = optionalText(value, "family_id");
    auto generation = optionalUnsigned(value, "generation");
    // A missing field leaves its optional empty and fails here too.
    return family && generation && validID(*family) && *generation >= 1 &&
           *generation <= static_cast<std::uint64_t>(INT64_MAX);
  } catch (const JsonRejected&) {
    return false;
  }
}

}  // namespace vorla::runnerclient
