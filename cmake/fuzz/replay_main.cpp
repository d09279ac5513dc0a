// Runs a fuzz target (its LLVMFuzzerTestOneInput) over each file named on the command line and
// each file of each folder named, in name order: the seed corpus replay of a build without
// libFuzzer. Each input runs twice: from a heap copy of exactly its size (the sanitizers report a
// read outside it), then from the end of a page whose next page cannot be read (a read past its
// end faults also in code the sanitizers do not instrument, such as a system library).
// Arguments starting with "-" (libFuzzer's options) are ignored. Each input is named on the error
// stream before it runs, so a crash names its input; the run fails when a name is neither a file
// nor a folder, or when there was no input at all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/core/testing/bytes_at_page_end.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runFile(const std::filesystem::path& path) {
  std::cerr << "Running " << path.string() << std::endl;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  {
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
  }
  const platform::testing::BytesAtPageEnd atPageEnd(bytes.data(), bytes.size());
  LLVMFuzzerTestOneInput(atPageEnd.data(), atPageEnd.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) runFile(file);
      count += files.size();
    } else if (std::filesystem::is_regular_file(path)) {
      runFile(path);
      ++count;
    } else {
      std::cerr << "No such file or folder: " << path.string() << "\n";
      return 1;
    }
  }
  if (count == 0) {
    std::cerr << "No inputs\n";
    return 1;
  }
  std::cout << "Ran " << count << " inputs\n";
  return 0;
}
