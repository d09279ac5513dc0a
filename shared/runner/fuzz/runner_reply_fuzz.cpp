// Fuzz target: decrypted runner replies come from outside the device. Decoding must either give
// a reply or fail with the JSON layer's error, and a decoded reply must survive being written
// and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/values.hpp"
#include "shared/runner/runner_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorla::runner;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RunnerReply reply;
  try {
    reply = decodeRunnerReply(text);
  } catch (const WireFormatError&) {
    return 0;
  }
  (void)platform::toText(reply);
  RunnerReply again = decodeRunnerReply(compactJson(encodeRunnerReply(reply)));
  if (!(again == reply)) std::abort();
  return 0;
}
