// A deterministic run of the fuzz targets: every valid input of every format must still be
// accepted, and many mutations of them must each be accepted or refused with the format's own
// failures.

#include "shared/encryption/fuzz/seed_inputs.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vorla::encryption::fuzzing::decoder_fuzzing_test {
namespace {

TEST(DecoderFuzzingTest, EveryValidInputIsStillAccepted) {
  for (Target target : kAllTargets) {
    const std::vector<Bytes> seeds = validInputs(target);
    EXPECT_FALSE(seeds.empty()) << targetName(target);
    EXPECT_EQ(refusedSeeds(target, seeds), std::vector<std::size_t>{}) << targetName(target);
  }
}

TEST(DecoderFuzzingTest, ACorruptedSeedIsReported) {
  for (Target target : kAllTargets) {
    std::vector<Bytes> seeds = validInputs(target);
    Bytes& last = seeds.back();
    // Every format refuses a value cut to its first byte.
    last.resize(std::min<std::size_t>(last.size(), 1));
    EXPECT_EQ(refusedSeeds(target, seeds), std::vector<std::size_t>{seeds.size() - 1}) << targetName(target);
  }
}

TEST(DecoderFuzzingTest, ValidInputsAndTheirMutationsFailOnlyWithTheFormatsFailures) {
  std::mt19937 random(20261217);
  auto randomByte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  for (Target target : kAllTargets) {
    std::vector<Bytes> inputs = validInputs(target);
    ASSERT_FALSE(inputs.empty());
    const std::vector<Bytes> seeds = inputs;
    for (const Bytes& seed : seeds) {
      for (int i = 0; i < 60; ++i) {
        Bytes m = seed;
        switch (i % 5) {
          case 0:
            if (!m.empty()) m[random() % m.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            break;
          case 1:
            m.resize(m.empty() ? 0 : random() % m.size());
            break;
          case 2:
            for (int k = 0, n = 1 + random() % 4; k < n; ++k) m.push_back(randomByte());
            break;
          case 3:
            m.insert(m.begin() + (m.empty() ? 0 : random() % m.size()), randomByte());
            break;
          case 4:
            for (auto& b : m) b = randomByte();
            break;
        }
        inputs.push_back(std::move(m));
      }
    }
    inputs.push_back({});
    for (const Bytes& input : inputs) {
      try {
        runTarget(target, input);
      } catch (const UnexpectedFailure& e) {
        ADD_FAILURE() << targetName(target) << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace vorla::encryption::fuzzing::decoder_fuzzing_test
