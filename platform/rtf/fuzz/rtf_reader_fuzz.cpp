// libFuzzer entry: the reader must give text or none for any bytes, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtf/rtf_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::rtfToPlainText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
