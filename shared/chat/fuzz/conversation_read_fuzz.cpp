// libFuzzer entry of the read-state document's decoder.
#include "shared/chat/fuzz/conversation_read_fuzzing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorla::chat::fuzzing::runReadDocOnce(data, size);
  return 0;
}
