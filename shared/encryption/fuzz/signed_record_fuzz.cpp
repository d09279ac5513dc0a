// libFuzzer target: see decoder_fuzzing.hpp.
#include <cstdio>
#include <cstdlib>

#include "shared/encryption/fuzz/decoder_fuzzing.hpp"

// An exception escaping runTarget is printed, then abort makes libFuzzer record the input as a
// crash. The result of runTarget is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vorla::encryption::fuzzing::runTarget(vorla::encryption::fuzzing::Target::SignedRecord, {data, size});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::abort();
  }
  return 0;
}
