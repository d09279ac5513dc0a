// libFuzzer entry of the list and family reply readers.
#include "shared/family/fuzz/family_replies_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorla::family::fuzzing::runRepliesOnce(data, size);
  return 0;
}
