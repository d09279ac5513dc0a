#pragma once
// Turns signed recipient-list versions into verified values. A version is trusted either
// because it continues a verified predecessor (same list and incarnation, next seq, the
// predecessor's hash, a signer the predecessor allows, the evidence its change needs, and no
// change beyond what the change may do), or because it is anchored: its head equals one the
// caller already trusts, which fixes it byte for byte, so its signature is not checked.
//
// Every refusal is a RecipientListException; the checks run in a fixed order and the first
// failing one decides the code, decoding faults first. Nothing is kept between calls: one
// verifier serves any number of tasks at once.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/verified_lists.hpp"

namespace vorla::encryption {

// Bits of the evidence items, in declaration order, for the exact evidence set a change needs.
namespace evidence_bits {
inline constexpr std::uint32_t DEVICE_POP = 2;
inline constexpr std::uint32_t RECOVERY_POP = 4;
inline constexpr std::uint32_t RUNNER_POP = 8;
inline constexpr std::uint32_t RUNNER_PERSONAL_POP = 16;
inline constexpr std::uint32_t AUTHORIZATION = 32;
inline constexpr std::uint32_t ACCEPTANCE = 64;
inline constexpr std::uint32_t SIGNER_ACCOUNT = 128;
inline constexpr std::uint32_t SIGNER_HEAD = 256;
}  // namespace evidence_bits

std::uint32_t evidenceMask(const Evidence& evidence) noexcept;

// The list id and head of a verified predecessor.
struct PreviousVersion {
  ListBytes listId;
  Head head;
};

class RecipientListVerifier {
 public:
  explicit RecipientListVerifier(RecipientListCodec codec) : codec_(std::move(codec)) {}

  VerifiedAccount anchorAccount(const SignedVersion& version, const Head& expected) const;
  VerifiedFamily anchorFamily(const SignedVersion& version, const Head& expected) const;
  VerifiedAgent anchorAgent(const SignedVersion& version, const Head& expected) const;

  // prev absent: the version must be the list's genesis. familyRunner, when known, is the
  // runner of the account's family; it is used only to check a personal runner's admission.
  VerifiedAccount verifyAccount(const std::optional<VerifiedAccount>& prev, const SignedVersion& version,
                                const std::optional<RunnerEntry>& familyRunner) const;
  AccountChain genesisChain(const SignedVersion& version, const std::optional<RunnerEntry>& familyRunner) const;
  AccountChain anchorChain(const SignedVersion& version, const Head& expected) const;
  // A new chain: the given one followed by the verified version.
  AccountChain extendChain(const AccountChain& chain, const SignedVersion& version,
                           const std::optional<RunnerEntry>& familyRunner) const;

  // Rebuilds the recent entries of a verified family from earlier versions of its list that
  // end at its head. They are not re-verified: they are trusted because they chain by hash to
  // the verified head.
  VerifiedFamily restoreRecent(const VerifiedFamily& family, const std::vector<SignedVersion>& versions) const;

  // The next family-list version; accounts holds the members' verified account chains.
  VerifiedFamily verifyFamily(const std::optional<VerifiedFamily>& prev, const SignedVersion& version,
                              const AccountChains& accounts) const;
  // The next agent-list version; accounts holds the owner's chain.
  VerifiedAgent verifyAgent(const std::optional<VerifiedAgent>& prev, const SignedVersion& version,
                            const AccountChains& accounts) const;

  // Shared checks.
  void checkPrevious(const std::optional<PreviousVersion>& prev, const Body& body) const;
  void checkEvidence(const Body& body, std::uint32_t required) const;
  void checkSignature(const ListBytes& publicKey, const SignedVersion& version) const;
  void checkProof(const ListBytes& publicKey, platform::ByteView message,
                  const std::optional<ListBytes>& signature) const;
  // Whether a runner signed: false for a device; true for the runner on a member addition
  // after genesis; SIGNER_NOT_ALLOWED otherwise.
  bool runnerSigned(bool hasPrevious, const Body& body) const;
  VerifiedFamily verifiedFamily(const std::optional<VerifiedFamily>& prev, const Body& body,
                                const SignedVersion& version, const FamilyState& state,
                                const std::optional<ListBytes>& invitation) const;

  // The one element of `next` that `old` lacks, when next is old plus exactly that element;
  // STATE_MISMATCH otherwise. With the lists swapped it finds the single removed element.
  template <class T>
  static T singleAdded(const std::vector<T>& old, const std::vector<T>& next);

  const RecipientListCodec& codec() const noexcept { return codec_; }

 private:
  struct Opened {
    Body body;
    Head head;
  };
  Opened open(const SignedVersion& version) const;
  void accountChangeRules(const AccountState& previous, const Body& body, const AccountState& state,
                          const std::optional<RunnerEntry>& familyRunner) const;
  void accountGenesisRules(const Body& body, const AccountState& state) const;

  RecipientListCodec codec_;
};

template <class T>
T RecipientListVerifier::singleAdded(const std::vector<T>& old, const std::vector<T>& next) {
  const T* added = nullptr;
  std::size_t count = 0;
  for (const T& element : next) {
    if (std::find(old.begin(), old.end(), element) != old.end()) continue;
    if (count++ == 0) added = &element;
  }
  if (next.size() != old.size() + 1 || count != 1) throw RecipientListException(ListError::STATE_MISMATCH);
  return *added;
}

}  // namespace vorla::encryption
