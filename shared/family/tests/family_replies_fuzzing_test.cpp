// A deterministic run of the reply-reader fuzz target: the seeds, and byte mutations of them,
// are only ever refused with the failures the readers name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/family/fuzz/family_replies_fuzzing.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"

namespace vorla::family::fuzzing::family_replies_fuzzing_test {
namespace {

// Runs the reply readers over the files of one corpus directory, whose path is fixed at build
// time. The first test pairs seven files by name with the reader meant for each and expects them
// to be accepted. The second ignores names and passes every file, then damaged copies of it, to
// runRepliesOnce. It holds no expectations of its own, so it fails only when an exception or a
// crash gets out of that call.
const std::filesystem::path kCorpus = VORLA_FAMILY_FUZZ_CORPUS;

// Directory order is unspecified, so callers must not rely on positions. Binary mode keeps the
// bytes exactly as stored.
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

TEST(FamilyRepliesFuzzingTest, SeedsAreAcceptedByTheirReaders) {
  const auto all = seeds();
  // Seven is the number of files read by name below.
  ASSERT_GE(all.size(), 7u);
  const encryption::ListBytes listId(model::uuidToBytes("10000000-0000-4000-8000-000000000001"));
  auto read = [](const std::string& name) {
    std::ifstream in(kCorpus / name, std::ios::binary);
    return platform::parseStrict(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  };
  EXPECT_NO_THROW(list_replies::parseServerListHeads(read("heads.json")));
  EXPECT_NO_THROW(list_replies::parseAllHeads(read("all_heads.json")));
  // This reader can also answer with an empty optional, so the absence of an exception would not
  // prove acceptance.
  EXPECT_TRUE(list_replies::parsePage(read("page.json"), encryption::ListKind::FAMILY, listId, 1, 0).has_value());
  EXPECT_NO_THROW(list_replies::parseListReceipt(read("receipt.json")));
  EXPECT_NO_THROW(list_replies::parseFamilyHolds(read("holds.json"), listId));
  EXPECT_EQ(list_replies::parseFamilyCreatedAt(read("family_status.json"), listId), 1700000000000);
  const auto status = read("access_status.json");
  // The lambda gives the same reply whatever operation is asked for.
  EXPECT_TRUE(FamilyStatusReads([&](const std::string&, FamilySetupOperation) { return status; })
                  .access("a0000000-0000-4000-8000-000000000001")
                  .held);
}

TEST(FamilyRepliesFuzzingTest, MutatedSeedsAreRefusedCleanly) {
  const std::string replacements = "\"0A{}[],:";
  for (const std::string& seed : seeds()) {
    runRepliesOnce(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    // Each position gives nine replacements and one cut, so a seed of 100 bytes leads to 1001 runs
    // including the intact one.
    for (std::size_t at = 0; at < seed.size(); ++at) {
      for (char c : replacements) {
        std::string mutated = seed;
        mutated[at] = c;
        runRepliesOnce(reinterpret_cast<const std::uint8_t*>(mutated.data()), mutated.size());
      }
      // Keeps the bytes before this position, from the empty input at 0 up to all but the last
      // byte.
      std::string cut = seed.substr(0, at);
      runRepliesOnce(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size());
    }
  }
}

}  // namespace
}  // namespace vorla::family::fuzzing::family_replies_fuzzing_test
