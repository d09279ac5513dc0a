// A deterministic run of the list fuzz targets: valid versions and many mutations of them
// must each be accepted canonically or refused with a list error.

#include "shared/encryption/fuzz/list_fuzzing.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vorla::encryption::list_fuzzing {
namespace {

Bytes chainInput(const std::vector<Bytes>& bodies) {
  Bytes out;
  for (const Bytes& body : bodies) {
    out.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

std::vector<Bytes> seeds() {
  ListFixture& f = fixture();
  std::vector<Bytes> out{f.accountVersion.body.toByteArray(), f.familyVersion.body.toByteArray(),
                         f.agentVersion.body.toByteArray()};
  // The successors of the genesis versions, so mutations reach the change rules.
  for (auto [body, version] : {std::pair{f.accountGenesis, f.accountVersion}, std::pair{f.familyGenesis, f.familyVersion},
                               std::pair{f.agentGenesis, f.agentVersion}}) {
    body.seq = 2;
    body.prevHash = f.codec.hash(version);
    body.change = Change::SKIPPABLE;
    body.changeCode = 130;
    if (body.kind == ListKind::ACCOUNT) body.evidence = Evidence{};
    out.push_back(f.codec.encode(body));
  }
  return out;
}

Bytes mutate(Bytes input, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    switch (random() % 4) {
      case 0:
        if (!input.empty()) input[random() % input.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (!input.empty()) input.resize(random() % input.size());
        break;
      case 2:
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

TEST(ListFuzzingTest, ValidVersionsAndTheirMutationsAreAcceptedCanonicallyOrRefused) {
  std::mt19937 random(20261217);
  const std::vector<Bytes> valid = seeds();
  for (const Bytes& seed : valid) {
    EXPECT_NO_THROW(runVersion(seed));
    EXPECT_NO_THROW(runChain(chainInput({seed})));
    for (int i = 0; i < 300; ++i) {
      const Bytes mutated = mutate(seed, random);
      EXPECT_NO_THROW(runVersion(mutated));
      EXPECT_NO_THROW(runChain(chainInput({mutated, mutate(seed, random)})));
    }
  }
  EXPECT_NO_THROW(runChain(chainInput(valid)));
  EXPECT_NO_THROW(runChain(Bytes{0xff, 0xff, 1, 2, 3}));
  EXPECT_NO_THROW(runVersion(Bytes{}));
}

TEST(ListFuzzingTest, AcceptedSuccessorsExtendTheChains) {
  ListFixture& f = fixture();
  const std::vector<Bytes> valid = seeds();
  // The skippable account successor is accepted after the genesis.
  const AccountChain chain = f.verifier.extendChain(f.verifier.genesisChain(f.accountVersion, std::nullopt),
                                                    f.sign(valid[3]), std::nullopt);
  EXPECT_EQ(chain.versions().size(), 2u);
  EXPECT_NO_THROW(f.verifier.verifyFamily(f.verifier.verifyFamily(std::nullopt, f.familyVersion, f.accounts),
                                          f.sign(valid[4]), f.accounts));
}

}  // namespace
}  // namespace vorla::encryption::list_fuzzing
