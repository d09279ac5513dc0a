/*
 * Defines plain value records for list heads, trust answers, link requests and enrollment proofs,
 * and ties five of them to their JSON keys at compile time. Each struct compares field by field
 * and is described to Boost.Describe, so generic code can walk its members. The jsonSchema
 * overloads pair a wire key with a member pointer for the heads, the recipient and the two proofs;
 * the trust answer and the link request have none here. A new field therefore has to be added to
 * the struct, its describe list and, where there is one, its schema.
 */
#pragma once
// The runner's side of the family's signed lists and of its own enrollment: list heads, trust
// answers, agent-list heads and link requests, and the runner's proofs. The records check
// nothing; the runner client checks what it receives before building them.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

// Names one list and a position in it. Two heads are equal only if kind, id, incarnation, seq and
// hash all match, so the same seq with another hash compares as different.
struct RunnerListHead {
  std::int32_t listKind = 0;  // the list kind's code: 1 account, 2 family, 3 agent
  std::string listId;
  std::int64_t incarnation = 0;
  std::int64_t seq = 0;
  std::string hash;

  // The defaulted comparison picks up new members by itself, unlike the describe list below.
  bool operator==(const RunnerListHead&) const = default;
};
// Members are listed by hand: one left out still compiles but is invisible to code that reflects
// over the struct.
BOOST_DESCRIBE_STRUCT(RunnerListHead, (), (listKind, listId, incarnation, seq, hash))

struct RunnerAgentListHead {
  // There is no list id here, so heads of two different agent lists with equal numbers and hash
  // compare equal.
  std::int64_t incarnation = 0;
  std::int64_t seq = 0;
  std::string hash;

  bool operator==(const RunnerAgentListHead&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerAgentListHead, (), (incarnation, seq, hash))

struct RunnerPersonalRecipient {
  std::string accountId;
  std::string recipientKeyId;
  // Held as text, as are the keys in the proofs below; code that needs raw bytes has to decode it
  // first.
  std::string publicKey;

  bool operator==(const RunnerPersonalRecipient&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerPersonalRecipient, (), (accountId, recipientKeyId, publicKey))

struct RunnerProof {
  std::string familyId;
  std::int64_t incarnation = 0;
  std::string genesisHash;
  std::string enrollmentId;
  std::string installationId;
  std::string x25519;
  std::string ed25519;
  std::int64_t generation = 0;
  // The proof travels beside the fields as opaque text, and changing another field does not update
  // it.
  std::string proof;

  bool operator==(const RunnerProof&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerProof, (),
                      (familyId, incarnation, genesisHash, enrollmentId, installationId, x25519, ed25519, generation,
                       proof))

struct RunnerPersonalRecipientProof {
  std::string accountId;
  // Unlike the recipient above, the proof also carries incarnation, enrollment and personal space.
  std::int64_t incarnation = 0;
  std::string recipientKeyId;
  std::string publicKey;
  std::string enrollmentId;
  std::string personalSpaceId;
  std::string proof;

  bool operator==(const RunnerPersonalRecipientProof&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerPersonalRecipientProof, (),
                      (accountId, incarnation, recipientKeyId, publicKey, enrollmentId, personalSpaceId, proof))

enum class RunnerTrustStatus { ANCHORED, UNANCHORED, CONFLICT };
BOOST_DESCRIBE_ENUM(RunnerTrustStatus, ANCHORED, UNANCHORED, CONFLICT)

struct RunnerTrust {
  // A default-built answer already says ANCHORED with no heads, so code that builds one must set
  // the status itself rather than rely on the default.
  RunnerTrustStatus status = RunnerTrustStatus::ANCHORED;
  std::vector<RunnerListHead> heads{};

  bool operator==(const RunnerTrust&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerTrust, (), (status, heads))

enum class RunnerAgentListStatus { CURRENT, BEHIND };
BOOST_DESCRIBE_ENUM(RunnerAgentListStatus, CURRENT, BEHIND)

struct RunnerAgentLinkRequest {
  std::string requestId;
  // Empty optional and empty text are different values here and compare unequal; check for
  // presence before reading either of these two.
  std::optional<std::string> clientName{};
  std::optional<std::string> redirectHost{};
  std::string linkId;
  std::string credentialCommitment;
  // Milliseconds, as the name's suffix says; 0 is merely the initial value, and the record does
  // not compare it with a clock.
  std::int64_t expiresAtMs = 0;

  bool operator==(const RunnerAgentLinkRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerAgentLinkRequest, (),
                      (requestId, clientName, redirectHost, linkId, credentialCommitment, expiresAtMs))

inline constexpr auto jsonSchema(std::type_identity<RunnerListHead>) {
  using namespace model::codec;
  using R = RunnerListHead;
  // The type_identity parameter carries no data: it selects the overload by record type, and
  // argument-dependent lookup finds it through the record's namespace. Member pointers make a
  // renamed field fail to compile, while a mistyped key string would go unnoticed.
  return recordSchema<R>("RunnerListHead", requiredField("list_kind", &R::listKind), requiredField("list_id", &R::listId),
                         requiredField("incarnation", &R::incarnation), requiredField("seq", &R::seq),
                         requiredField("hash", &R::hash));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerAgentListHead>) {
  using namespace model::codec;
  using R = RunnerAgentListHead;
  // These keys also appear in the schema above, but each schema stands alone, so a change to one
  // does not reach the other.
  return recordSchema<R>("RunnerAgentListHead", requiredField("incarnation", &R::incarnation),
                         requiredField("seq", &R::seq), requiredField("hash", &R::hash));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerPersonalRecipient>) {
  using namespace model::codec;
  using R = RunnerPersonalRecipient;
  // The snake_case strings are the wire names and are independent of the C++ names: accountId can
  // be renamed freely as long as "account_id" stays.
  return recordSchema<R>("RunnerPersonalRecipient", requiredField("account_id", &R::accountId),
                         requiredField("recipient_key_id", &R::recipientKeyId),
                         requiredField("public_key", &R::publicKey));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerProof>) {
  using namespace model::codec;
  using R = RunnerProof;
  // All nine members are required fields; none of them is optional in the struct either.
  return recordSchema<R>("RunnerProof", requiredField("family_id", &R::familyId),
                         requiredField("incarnation", &R::incarnation), requiredField("genesis_hash", &R::genesisHash),
                         requiredField("enrollment_id", &R::enrollmentId),
                         requiredField("installation_id", &R::installationId), requiredField("x25519", &R::x25519),
                         requiredField("ed25519", &R::ed25519), requiredField("generation", &R::generation),
                         requiredField("proof", &R::proof));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerPersonalRecipientProof>) {
  using namespace model::codec;
  using R = RunnerPersonalRecipientProof;
  // All seven members are listed as required, in the order of the struct.
  return recordSchema<R>("RunnerPersonalRecipientProof", requiredField("account_id", &R::accountId),
                         requiredField("incarnation", &R::incarnation),
                         requiredField("recipient_key_id", &R::recipientKeyId),
                         requiredField("public_key", &R::publicKey), requiredField("enrollment_id", &R::enrollmentId),
                         requiredField("personal_space_id", &R::personalSpaceId), requiredField("proof", &R::proof));
}

}  // namespace vorla::runner
