// libFuzzer target: see note_fuzzing.hpp.
#include <cstdio>
#include <cstdlib>

#include "shared/note/fuzz/note_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vorla::note::fuzzing::runTarget(vorla::note::fuzzing::Target::NoteRecord, {data, size});
  } catch (const std::exception& e) {
    // A refused input returns normally; an exception reaching here ends in an abort, which
    // libFuzzer reports as a crash.
    std::fprintf(stderr, "%s\n", e.what());
    std::abort();
  }
  return 0;
}
