#pragma once
// The seed corpus of the reply fuzz target holds valid replies only. Replaying it through the
// fuzz target shows that nothing crashes; this check shows that every seed still decodes, so
// a seed that the decoder has come to refuse is noticed rather than fuzzed from silently.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/runner/runner_reply.hpp"

namespace vorla::runner::fuzzing {

// The file names in `folder` (sorted) whose contents do not decode as a reply.
inline std::vector<std::string> seedsThatDoNotDecode(const std::filesystem::path& folder) {
  std::vector<std::string> refused;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      (void)decodeRunnerReply(text);
    } catch (const WireFormatError&) {
      refused.push_back(entry.path().filename().string());
    }
  }
  std::sort(refused.begin(), refused.end());
  return refused;
}

}  // namespace vorla::runner::fuzzing
