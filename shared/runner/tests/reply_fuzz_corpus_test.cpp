// Every seed of the reply fuzz target's corpus still decodes, and the check notices one that
// does not.

#include "shared/runner/fuzz/corpus_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vorla::runner::fuzzing::reply_fuzz_corpus_test {
namespace {

const std::filesystem::path kCorpus = VORLA_RUNNER_REPLY_CORPUS;

TEST(ReplyFuzzCorpusTest, EverySeedStillDecodes) {
  ASSERT_TRUE(std::filesystem::is_directory(kCorpus)) << kCorpus;
  EXPECT_GE(std::distance(std::filesystem::directory_iterator(kCorpus), std::filesystem::directory_iterator()), 10);
  EXPECT_EQ(seedsThatDoNotDecode(kCorpus), std::vector<std::string>{});
}

TEST(ReplyFuzzCorpusTest, ACorruptedSeedIsReported) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("reply-corpus-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::copy(kCorpus, folder);
  {
    // Cut short: no longer one JSON value.
    const std::filesystem::path seed = folder / "created.json";
    const auto size = std::filesystem::file_size(seed);
    std::filesystem::resize_file(seed, size / 2);
  }
  const std::vector<std::string> refused = seedsThatDoNotDecode(folder);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(refused, std::vector<std::string>{"created.json"});
}

}  // namespace
}  // namespace vorla::runner::fuzzing::reply_fuzz_corpus_test
