#pragma once
// The values of one recipient-list version: its head, the three list states, the invitation
// records, the evidence a change carries, the decoded body and the signed version; and the
// writer with which every canonical byte string of the list protocol is built.
//
// Records check nothing when made: widths and ranges are the codec's business for decoded
// values and the author's for built ones. Equality is structural and nothing is redacted in
// the text forms (identifiers, public keys, hashes and signatures only).

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "platform/bytes/byte_writer.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"

namespace vorla::encryption {

// Names one version of one list.
struct Head {
  std::uint32_t incarnation = 0;
  std::uint64_t seq = 0;
  ListBytes hash;

  // The placeholder of a family member whose account list is not referred to yet.
  static const Head PENDING;

  bool isPending() const;
  std::int32_t hashCode() const noexcept;
  bool operator==(const Head&) const = default;
};
BOOST_DESCRIBE_STRUCT(Head, (), (incarnation, seq, hash))

// The chaining part of one version, compared without decoding states.
struct Link {
  std::uint32_t incarnation = 0;
  std::uint64_t seq = 0;
  ListBytes prevHash;
  ListBytes hash;

  std::int32_t hashCode() const noexcept;
  bool operator==(const Link&) const = default;
};
BOOST_DESCRIBE_STRUCT(Link, (), (incarnation, seq, prevHash, hash))

struct Device {
  ListBytes keyId;
  ListBytes x25519;
  ListBytes ed25519;
  ListBytes labelCommitment;

  bool operator==(const Device&) const = default;
};
BOOST_DESCRIBE_STRUCT(Device, (), (keyId, x25519, ed25519, labelCommitment))

struct Recovery {
  ListBytes keyId;
  ListBytes x25519;
  ListBytes ed25519;

  bool operator==(const Recovery&) const = default;
};
BOOST_DESCRIBE_STRUCT(Recovery, (), (keyId, x25519, ed25519))

// Admits the family's runner to an account's personal space.
struct RunnerPersonal {
  ListBytes enrollmentId;
  ListBytes recipientKeyId;
  ListBytes x25519;

  bool operator==(const RunnerPersonal&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerPersonal, (), (enrollmentId, recipientKeyId, x25519))

// A forward-compatible entry of a list state (16-bit type on the wire).
struct Extension {
  std::int32_t type = 0;
  bool critical = false;
  ListBytes value;

  bool operator==(const Extension&) const = default;
};
BOOST_DESCRIBE_STRUCT(Extension, (), (type, critical, value))

struct AccountState {
  ListBytes personalSpaceId;
  Recovery recovery;
  std::vector<Device> devices;
  std::optional<RunnerPersonal> runnerPersonal;
  std::vector<Extension> extensions;

  // The first device with this key id.
  std::optional<Device> device(const ListBytes& keyId) const;
  bool operator==(const AccountState&) const = default;
};
BOOST_DESCRIBE_STRUCT(AccountState, (), (personalSpaceId, recovery, devices, runnerPersonal, extensions))

struct Member {
  ListBytes accountId;
  // The member's account-list head the family refers to, or Head::PENDING.
  Head refHead;

  bool operator==(const Member&) const = default;
};
BOOST_DESCRIBE_STRUCT(Member, (), (accountId, refHead))

struct RunnerEntry {
  ListBytes enrollmentId;
  ListBytes installationId;
  ListBytes x25519;
  ListBytes ed25519;
  std::uint64_t generation = 0;

  bool operator==(const RunnerEntry&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerEntry, (), (enrollmentId, installationId, x25519, ed25519, generation))

struct FamilyState {
  std::vector<Member> members;
  std::optional<RunnerEntry> runner;
  std::vector<Extension> extensions;

  std::optional<Member> member(const ListBytes& accountId) const;
  bool operator==(const FamilyState&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyState, (), (members, runner, extensions))

struct AgentLink {
  static constexpr std::int32_t SPACE_PERSONAL = 1;
  static constexpr std::int32_t SPACE_FAMILY = 2;

  ListBytes linkId;
  ListBytes agentCommitment;
  // Bit set of SPACE_PERSONAL and SPACE_FAMILY.
  std::int32_t spaces = 0;
  ListBytes credentialCommitment;

  bool operator==(const AgentLink&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLink, (), (linkId, agentCommitment, spaces, credentialCommitment))

struct AgentState {
  std::vector<AgentLink> links;
  std::vector<Extension> extensions;

  std::optional<AgentLink> link(const ListBytes& linkId) const;
  bool operator==(const AgentState&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentState, (), (links, extensions))

// The state of a list after a version; its member follows the list's kind.
using ListState = std::variant<AccountState, FamilyState, AgentState>;

const std::vector<Extension>& extensionsOf(const ListState& state);

// The inviter's signed permission for one invitation into a family.
struct Authorization {
  ListBytes familyId;
  ListBytes invitationId;
  ListBytes invitationKey;
  ListBytes inviterAccount;
  ListBytes inviterDeviceKeyId;
  Head authHead;
  ListBytes signature;

  // The 144 bytes the signature covers: "QIA1" and every field but the signature.
  platform::Bytes message() const;
  bool operator==(const Authorization&) const = default;
};
BOOST_DESCRIBE_STRUCT(Authorization, (),
                      (familyId, invitationId, invitationKey, inviterAccount, inviterDeviceKeyId, authHead, signature))

// The invitee's acceptance, signed with the invitation's key.
struct Acceptance {
  ListBytes familyId;
  ListBytes invitationId;
  ListBytes inviteeAccount;
  Head head;
  ListBytes signature;

  // The 96 bytes the signature covers: "QIX1" and every field but the signature.
  platform::Bytes message() const;
  bool operator==(const Acceptance&) const = default;
};
BOOST_DESCRIBE_STRUCT(Acceptance, (), (familyId, invitationId, inviteeAccount, head, signature))

// What a change proves; which items a change needs is the verifier's business.
struct Evidence {
  std::optional<ListBytes> devicePop;
  std::optional<ListBytes> recoveryPop;
  std::optional<ListBytes> runnerPop;
  std::optional<ListBytes> runnerPersonalPop;
  std::optional<Authorization> authorization;
  std::optional<Acceptance> acceptance;
  std::optional<ListBytes> signerAccount;
  std::optional<Head> signerHead;

  bool operator==(const Evidence&) const = default;
};
BOOST_DESCRIBE_STRUCT(Evidence, (),
                      (devicePop, recoveryPop, runnerPop, runnerPersonalPop, authorization, acceptance, signerAccount,
                       signerHead))

// One decoded version without its signature.
struct Body {
  ListKind kind = ListKind::ACCOUNT;
  ListBytes listId;
  std::uint32_t incarnation = 0;
  std::uint64_t seq = 0;
  ListBytes prevHash;
  Change change = Change::GENESIS;
  SignerKind signerKind = SignerKind::DEVICE;
  ListBytes signerKeyId;
  ListState state;
  Evidence evidence;
  // The wire byte: the change's own code, or for SKIPPABLE the actual code 128..254.
  std::int32_t changeCode = 0;

  bool operator==(const Body&) const = default;
};
BOOST_DESCRIBE_STRUCT(Body, (),
                      (kind, listId, incarnation, seq, prevHash, change, signerKind, signerKeyId, state, evidence,
                       changeCode))

// One version as stored and exchanged: the encoded body and its 64-byte signature.
struct SignedVersion {
  ListBytes body;
  ListBytes signature;

  bool operator==(const SignedVersion&) const = default;
};
BOOST_DESCRIBE_STRUCT(SignedVersion, (), (body, signature))

// The entries whose critical flag is set, in their order.
std::vector<Extension> criticalExtensions(const std::vector<Extension>& extensions);

// seq + 1, or absent for the largest value.
std::optional<std::uint64_t> nextSeq(std::uint64_t seq) noexcept;

// The `width` (2, 4 or 8) low-order bytes of value, most significant first.
platform::Bytes bigEndian(std::uint64_t value, std::size_t width);

// The growable buffer of the protocol's canonical bytes. Capacity starts at 256 and, when an
// append does not fit, becomes twice the old capacity or exactly what is needed if more.
class ListWriter {
 public:
  static constexpr std::size_t INITIAL_CAPACITY = 256;

  void putBytes(platform::ByteView bytes);
  void putBytes(const ListBytes& bytes) { putBytes(bytes.view()); }
  void putByte(std::uint8_t value);
  void putBigEndian(std::uint64_t value, std::size_t width);
  // Incarnation (4), seq (8), hash (32).
  void putHead(const Head& head);
  // A 32-bit big-endian length, then what `step` writes into this writer.
  void putSection(const std::function<void(ListWriter&)>& step);

  std::size_t count() const noexcept { return out_.size(); }
  std::size_t capacity() const noexcept { return capacity_; }
  // A copy of the bytes written so far.
  platform::Bytes result() const { return out_.bytes(); }

 private:
  void ensure(std::size_t more);

  platform::ByteWriter out_{INITIAL_CAPACITY};
  std::size_t capacity_ = INITIAL_CAPACITY;
};

}  // namespace vorla::encryption

template <>
struct std::hash<vorla::encryption::Head> {
  std::size_t operator()(const vorla::encryption::Head& head) const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(head.hashCode()));
  }
};
