// A deterministic run of the fuzz targets: every seed still decodes, and the seeds and many
// mutations of them are each read or refused with the decoder's own failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "shared/note/fuzz/note_fuzzing.hpp"

namespace vorla::note::fuzzing::note_fuzzing_test {
namespace {

// The path is fixed at compile time by a macro. Below it lies one directory per target, named by
// targetName.
const std::filesystem::path kCorpus = VORLA_NOTE_FUZZ_CORPUS;

// Reads the regular files directly inside the target's directory; subdirectories are not entered.
// A missing directory makes the iterator throw, which fails the test.
std::vector<platform::Bytes> seedsOf(Target target) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus / targetName(target))) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting gives a seed the same index in messages and the same
  // random draws on each machine.
  std::sort(files.begin(), files.end());
  std::vector<platform::Bytes> seeds;
  for (const auto& file : files) {
    // Binary mode keeps line endings and other bytes as they are on disk.
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

TEST(NoteFuzzingTest, EverySeedStillDecodes) {
  for (Target target : kAllTargets) {
    const auto seeds = seedsOf(target);
    // Without this check an empty directory would pass, as the loop below would have nothing to
    // run.
    EXPECT_FALSE(seeds.empty()) << targetName(target);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      EXPECT_TRUE(runTarget(target, seeds[i])) << targetName(target) << " seed " << i;
    }
  }
}

TEST(NoteFuzzingTest, SeedsAndTheirMutationsFailOnlyWithTheDecodersFailures) {
  // One generator with a fixed seed serves all targets, so adding or removing a seed file shifts
  // the mutations of those after it. The draws use % because std::mt19937 gives the same sequence
  // with any standard library, which the standard distributions do not promise.
  std::mt19937 random(20261217);
  // Fragments that break the structure or strain number and text handling: 1e999 exceeds the range
  // of a double, and 9007199254740993 is 2^53 + 1, which a double cannot hold exactly.
  const std::string tokens[] = {"null", "[", "]", "{", "}", ",", "\"", "1e999", "-0", "true", "\"x\":", "\\u0000",
                                "😀", "9007199254740993", "1.5"};
  for (Target target : kAllTargets) {
    for (const platform::Bytes& seed : seedsOf(target)) {
      // The kind of mutation cycles with i, so a seed gets 80 of each of the five.
      for (int i = 0; i < 400; ++i) {
        platform::Bytes m = seed;
        // An index of an existing byte, or 0 for an empty seed, where the modulo would divide by
        // zero.
        const std::size_t at = m.empty() ? 0 : random() % m.size();
        switch (i % 5) {
          case 0:
            // The mask runs from 1 to 255 and is never 0, so the byte really changes.
            if (!m.empty()) m[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
            break;
          case 1:
            // `at` is below the size, so a seed that is not empty loses at least its last byte,
            // and with 0 it loses all of them.
            m.resize(at);
            break;
          case 2: {
            const std::string& token = tokens[random() % std::size(tokens)];
            m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), token.begin(), token.end());
            break;
          }
          case 3:
            if (!m.empty()) m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          case 4: {
            // Swap one digit for another: limits, versions and dates move.
            auto digit = std::find_if(m.begin() + static_cast<std::ptrdiff_t>(at), m.end(),
                                      [](std::uint8_t b) { return b >= '0' && b <= '9'; });
            if (digit != m.end()) *digit = static_cast<std::uint8_t>('0' + random() % 10);
            break;
          }
        }
        // The result is ignored because refusing a mutation is fine. The test fails when an
        // exception escapes runTarget, and the message then holds the whole input.
        EXPECT_NO_THROW(runTarget(target, m)) << targetName(target) << ": " << std::string(m.begin(), m.end());
      }
    }
  }
}

}  // namespace
}  // namespace vorla::note::fuzzing::note_fuzzing_test
