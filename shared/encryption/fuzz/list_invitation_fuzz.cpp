// libFuzzer target: see list_fuzzing.hpp.
#include <cstdio>
#include <cstdlib>

#include "shared/encryption/fuzz/list_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)vorla::encryption::list_fuzzing::runInvitation({data, size});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    // Refusals are caught inside runInvitation; aborting on anything else makes libFuzzer report
    // the input as a crash.
    std::abort();
  }
  // Refused inputs return 0 too, so they stay eligible for the corpus.
  return 0;
}
