/*
 * Turns a push's JSON object into a PushPointer and passes it on in one of two ways. An opened
 * push becomes the single pending pointer, which stays until it is consumed, cleared or replaced
 * by the next one opened; an arriving push is only emitted to the stream's observers. Both ways go
 * through the same strict parse, and a payload that fails it returns false and leaves the router
 * as it was.
 */
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"

#include <charconv>
#include <functional>

#include "shared/model/uuid.hpp"

namespace vorla::flowcoordinator {

namespace {

constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";

// A value of another JSON type counts as absent: the number 1 under a key is refused where the
// text "1" is accepted.
std::optional<std::string> textOf(const platform::Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A text that is already the canonical form of a non-nil identifier.
std::optional<std::string> canonicalId(const platform::Json& payload, const char* key) {
  std::optional<std::string> text = textOf(payload, key);
  if (!text || *text == kNilUuid || !model::isInCanonicalForm(*text)) return std::nullopt;
  return text;
}

// Decimal digits with one optional leading sign, within 32 bits, then within a byte.
std::optional<std::int32_t> byteOf(const platform::Json& payload, const char* key) {
  std::optional<std::string> text = textOf(payload, key);
  if (!text || text->empty()) return std::nullopt;
  std::string_view digits = *text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // from_chars takes a minus sign itself, so without this check "--5" would lose one sign here, be
  // read as -5 and be negated to 5.
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses trailing characters: "12a" parses as 12 but stops before the "a".
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  // "+7" and "007" both give 7 and "-0" gives 0, while "256" and "-1" are refused.
  if (value < PushPayload::kByteMin || value > PushPayload::kByteMax) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t wire(PushCode code) { return static_cast<std::int32_t>(code) + 1; }

std::optional<PushCode> pushCodeOfWire(std::int32_t wire) {
  // Checked before the cast, which would otherwise produce a PushCode that names no entry.
  if (wire < 1 || wire > 5) return std::nullopt;
  return static_cast<PushCode>(wire - 1);
}

PushProminence prominenceOfCode(PushCode code) {
  return code == PushCode::NOTE ? PushProminence::QUIET : PushProminence::INTERRUPTING;
}

PushPresentation presentationOfAppInForeground(bool inForeground) {
  return inForeground ? PushPresentation::LIST_ONLY : PushPresentation::ALERTING;
}

// Mixes the same four fields that operator== compares, so equal pointers hash alike; a field added
// to one must not be missing from the other.
std::size_t PushPointer::hashCode() const {
  std::size_t hash = std::hash<std::string>()(spaceId);
  hash = hash * 31 + std::hash<std::string>()(objectId);
  hash = hash * 31 + static_cast<std::size_t>(recordKind);
  return hash * 31 + static_cast<std::size_t>(codeWire);
}

std::string PushPointer::toText() const {
  return "PushPointer(spaceId=" + spaceId + ", objectId=" + objectId + ", recordKind=" + std::to_string(recordKind) +
         ", codeWire=" + std::to_string(codeWire) + ")";
}

std::optional<PushPointer> PushPayload::parse(const platform::Json& payload) {
  try {
    // An absent "v" is an empty optional, which is unequal to "1" and so is refused too.
    if (!payload.is_object() || textOf(payload, "v") != "1") return std::nullopt;
    std::optional<std::string> spaceId = canonicalId(payload, "space_id");
    if (!spaceId) return std::nullopt;
    std::optional<std::string> objectId = canonicalId(payload, "object_id");
    if (!objectId) return std::nullopt;
    const std::optional<std::int32_t> kind = byteOf(payload, "record_kind");
    if (!kind) return std::nullopt;
    const std::optional<std::int32_t> code = byteOf(payload, "code");
    if (!code) return std::nullopt;
    return PushPointer{std::move(*spaceId), std::move(*objectId), *kind, *code};
  } catch (...) {
    return std::nullopt;
  }
}

bool PushOpenRouter::openData(const platform::Json& payload) {
  std::optional<PushPointer> pointer = PushPayload::parse(payload);
  if (!pointer) return false;
  pending_.set(std::move(pointer));
  return true;
}

bool PushOpenRouter::receivedData(const platform::Json& payload) {
  const std::optional<PushPointer> pointer = PushPayload::parse(payload);
  if (!pointer) return false;
  arrivals_.tryEmit(*pointer);
  return true;
}

void PushOpenRouter::consumePointer(const PushPointer& pointer) {
  // If A was read and B is opened before A is consumed, the comparison fails and B stays pending.
  pending_.compareAndSet(std::optional<PushPointer>(pointer), std::nullopt);
}

void PushOpenRouter::clear() { pending_.set(std::nullopt); }

}  // namespace vorla::flowcoordinator
