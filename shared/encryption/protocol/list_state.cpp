/*
 * Implements the lookups, hashes and canonical byte strings of the list values. Signed messages
 * are assembled by ListWriter, which appends fixed-width fields in a set order and writes numbers
 * most significant byte first. Field order and widths are part of what gets signed, so changing
 * either changes the message.
 */
#include "shared/encryption/protocol/list_state.hpp"

#include <algorithm>
#include <limits>

#include "platform/core/errors.hpp"

namespace vorla::encryption {

namespace {

// Folds the high half into the low one: 0x0000000100000002 gives 2 xor 1 = 3.
std::int32_t hashOf(std::uint64_t value) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value ^ (value >> 32)));
}

// Scans from the front and does not rely on sorting; with duplicates the first wins. The result is
// a copy, so it outlives changes to the vector.
template <class T>
std::optional<T> firstWith(const std::vector<T>& items, const ListBytes& id, ListBytes T::*field) {
  const auto it = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.*field == id; });
  if (it == items.end()) return std::nullopt;
  return *it;
}

}  // namespace

const Head Head::PENDING{0, 0, ListBytes::zero(32)};

// Compares all three fields, so a default-made Head, whose hash is empty rather than 32 zero
// bytes, is not pending.
bool Head::isPending() const { return *this == PENDING; }

std::int32_t Head::hashCode() const noexcept {
  std::uint32_t h = incarnation;
  h = 31u * h + static_cast<std::uint32_t>(hashOf(seq));
  h = 31u * h + static_cast<std::uint32_t>(hash.hashCode());
  return static_cast<std::int32_t>(h);
}

std::int32_t Link::hashCode() const noexcept {
  std::uint32_t h = incarnation;
  h = 31u * h + static_cast<std::uint32_t>(hashOf(seq));
  h = 31u * h + static_cast<std::uint32_t>(prevHash.hashCode());
  h = 31u * h + static_cast<std::uint32_t>(hash.hashCode());
  return static_cast<std::int32_t>(h);
}

std::optional<Device> AccountState::device(const ListBytes& keyId) const {
  return firstWith(devices, keyId, &Device::keyId);
}

std::optional<Member> FamilyState::member(const ListBytes& accountId) const {
  return firstWith(members, accountId, &Member::accountId);
}

std::optional<AgentLink> AgentState::link(const ListBytes& linkId) const {
  return firstWith(links, linkId, &AgentLink::linkId);
}

const std::vector<Extension>& extensionsOf(const ListState& state) {
  // The explicit return type matters: plain deduction would yield a copy and leave the caller with
  // a dangling reference. The result lives as long as `state`.
  return std::visit([](const auto& s) -> const std::vector<Extension>& { return s.extensions; }, state);
}

// Fields carry no length prefix, so their widths must be fixed for the layout to be unambiguous.
// The tag takes 4 bytes and the head 4 + 8 + 32 = 44, leaving 96 for the five identifiers and
// keys.
platform::Bytes Authorization::message() const {
  ListWriter out;
  out.putBytes(platform::asBytes("QIA1"));
  out.putBytes(familyId);
  out.putBytes(invitationId);
  out.putBytes(invitationKey);
  out.putBytes(inviterAccount);
  out.putBytes(inviterDeviceKeyId);
  out.putHead(authHead);
  return out.result();
}

// With 16-byte identifiers the total is 4 + 3·16 + 44 = 96. The leading tag differs from the
// authorization's, so one message cannot pass for the other.
platform::Bytes Acceptance::message() const {
  ListWriter out;
  out.putBytes(platform::asBytes("QIX1"));
  out.putBytes(familyId);
  out.putBytes(invitationId);
  out.putBytes(inviteeAccount);
  out.putHead(head);
  return out.result();
}

std::vector<Extension> criticalExtensions(const std::vector<Extension>& extensions) {
  std::vector<Extension> critical;
  std::copy_if(extensions.begin(), extensions.end(), std::back_inserter(critical),
               [](const Extension& e) { return e.critical; });
  return critical;
}

std::optional<std::uint64_t> nextSeq(std::uint64_t seq) noexcept {
  // Without this test the addition would wrap to 0.
  if (seq == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return seq + 1;
}

platform::Bytes bigEndian(std::uint64_t value, std::size_t width) {
  if (width != 2 && width != 4 && width != 8) throw platform::IllegalArgumentError();
  platform::Bytes out(width);
  // For width 2 the shifts are 8 then 0, so 0x0102 gives 01 02. Higher bits are dropped silently:
  // 0x10203 gives 02 03.
  for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  return out;
}

// Only updates the reported capacity; out_ is not touched. With 250 bytes written, adding 10 gives
// 512, while adding 600 to an empty writer gives exactly 600.
void ListWriter::ensure(std::size_t more) {
  const std::size_t needed = out_.size() + more;
  if (needed > capacity_) capacity_ = std::max(capacity_ * 2, needed);
}

void ListWriter::putBytes(platform::ByteView bytes) {
  ensure(bytes.size());
  out_.writeBytes(bytes);
}

void ListWriter::putByte(std::uint8_t value) {
  ensure(1);
  out_.writeU8(value);
}

void ListWriter::putBigEndian(std::uint64_t value, std::size_t width) { putBytes(bigEndian(value, width)); }

void ListWriter::putHead(const Head& head) {
  putBigEndian(head.incarnation, 4);
  putBigEndian(head.seq, 8);
  putBytes(head.hash);
}

// Reserves room for the prefix alone, since the step's own puts account for their bytes.
void ListWriter::putSection(const std::function<void(ListWriter&)>& step) {
  ensure(4);
  // The step appends to this writer, whose bytes live in out_: the prefix is patched after it.
  out_.writeU32Prefixed([&](platform::ByteWriter&) { step(*this); });
}

}  // namespace vorla::encryption
