// A deterministic run of the list fuzz targets: every valid seed must still be accepted, and
// many mutations of them must each be accepted canonically or refused with a list error.

#include "shared/encryption/fuzz/list_fuzzing.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vorla::encryption::list_fuzzing::list_fuzzing_test {
namespace {

// Applies one to four random edits to its own copy, leaving the seed intact. Edits can cancel out
// or write the value already there, so a result may equal its seed; callers must not assume that a
// mutation is refused.
Bytes mutate(Bytes input, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    switch (random() % 4) {
      case 0:
        // The emptiness checks prevent a modulo by zero, since an earlier truncation can leave
        // nothing.
        if (!input.empty()) input[random() % input.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        // Cuts to a strictly shorter length, from 0 to size - 1.
        if (!input.empty()) input.resize(random() % input.size());
        break;
      case 2:
        // Needs no emptiness check: the + 1 allows insertion at the end and makes 0 the only
        // position for empty input.
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(random() % (input.size() + 1)),
                     static_cast<std::uint8_t>(random()));
        break;
      default:
        if (!input.empty()) input[random() % input.size()] = static_cast<std::uint8_t>(random());
        break;
    }
  }
  return input;
}

TEST(ListFuzzingTest, EveryValidSeedIsStillAccepted) {
  for (const Bytes& seed : validVersions()) EXPECT_TRUE(runVersion(seed));
  for (const Bytes& seed : validChains()) EXPECT_GT(runChain(seed), 0u);
  const std::vector<Bytes> invitations = validInvitations();
  // Stops the test here on a wrong count, before the two indexed reads below.
  ASSERT_EQ(invitations.size(), 2u);
  EXPECT_EQ(invitations[0].size(), RecipientListCodec::AUTHORIZATION_BYTES);
  EXPECT_EQ(invitations[1].size(), RecipientListCodec::ACCEPTANCE_BYTES);
  for (const Bytes& seed : invitations) EXPECT_TRUE(runInvitation(seed));
}

TEST(ListFuzzingTest, ACorruptedSeedIsNoLongerAccepted) {
  auto corrupted = [](Bytes seed) {
    seed[0] ^= 0x20;  // the magic
    return seed;
  };
  EXPECT_FALSE(runVersion(corrupted(validVersions()[0])));
  EXPECT_EQ(runChain(chainInput({corrupted(validVersions()[3])})), 0u);
  for (const Bytes& seed : validInvitations()) EXPECT_FALSE(runInvitation(corrupted(seed)));
}

TEST(ListFuzzingTest, ValidVersionsAndTheirMutationsAreAcceptedCanonicallyOrRefused) {
  // A fixed seed makes mt19937 give the same number sequence in each run, so a failure can be
  // repeated.
  std::mt19937 random(20261217);
  const std::vector<Bytes> valid = validVersions();
  for (const Bytes& seed : valid) {
    EXPECT_NO_THROW(runVersion(seed));
    EXPECT_NO_THROW(runChain(chainInput({seed})));
    for (int i = 0; i < 300; ++i) {
      const Bytes mutated = mutate(seed, random);
      EXPECT_NO_THROW(runVersion(mutated));
      // Pairs the mutation with a second one of the same seed, so that inputs of two versions are
      // tried as well as single ones.
      EXPECT_NO_THROW(runChain(chainInput({mutated, mutate(seed, random)})));
    }
  }
  // This puts versions of different lists into one input: index 3 is an account successor and
  // index 4 a family one.
  EXPECT_NO_THROW(runChain(chainInput(valid)));
  EXPECT_NO_THROW(runChain(Bytes{0xff, 0xff, 1, 2, 3}));
  EXPECT_NO_THROW(runVersion(Bytes{}));
}

TEST(ListFuzzingTest, InvitationFormsAndTheirMutationsAreAcceptedCanonicallyOrRefused) {
  std::mt19937 random(20261218);
  for (const Bytes& seed : validInvitations()) {
    for (int i = 0; i < 300; ++i) EXPECT_NO_THROW(runInvitation(mutate(seed, random)));
  }
  EXPECT_NO_THROW(runInvitation(Bytes{}));
}

TEST(ListFuzzingTest, AcceptedSuccessorsExtendTheChains) {
  // The ListFixture used here offers a verifier and a sign that takes only encoded bytes, unlike
  // the class in list_fixtures.hpp.
  ListFixture& f = fixture();
  const std::vector<Bytes> valid = validVersions();
  // The skippable account successor is accepted after the genesis.
  const AccountChain chain = f.verifier.extendChain(f.verifier.genesisChain(f.accountVersion, std::nullopt),
                                                    f.sign(valid[3]), std::nullopt);
  // The genesis and its successor make two versions.
  EXPECT_EQ(chain.versions().size(), 2u);
  EXPECT_NO_THROW(f.verifier.verifyFamily(f.verifier.verifyFamily(std::nullopt, f.familyVersion, f.accounts),
                                          f.sign(valid[4]), f.accounts));
}

}  // namespace
}  // namespace vorla::encryption::list_fuzzing::list_fuzzing_test
