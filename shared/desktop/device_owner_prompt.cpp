#include "shared/desktop/device_owner_prompt.hpp"

#include <unicode/uchar.h>

#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::desktop {

const MacDeviceOwnerPrompt& MacDeviceOwnerPrompt::shared() {
  static const MacDeviceOwnerPrompt instance;
  return instance;
}

std::string MacDeviceOwnerPrompt::reasonSentence(std::string_view reason) const {
  auto sentence = platform::trim(reason);
  while (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  if (sentence.empty()) return sentence;
  // The first UTF-16 unit: a character of the basic plane is one unit and may change; the
  // high surrogate of a character beyond it has no lower-case mapping and stays.
  const auto first = static_cast<unsigned char>(sentence.front());
  if (first < 0x80) {
    sentence.front() = static_cast<char>(u_tolower(first));
    return sentence;
  }
  const auto end = platform::utf8OffsetOfUtf16Index(sentence, 1);
  if (!end) return sentence;
  const auto unit = platform::toUtf16(std::string_view(sentence).substr(0, *end));
  if (unit.size() != 1 || U16_IS_SURROGATE(unit.front())) return sentence;
  const auto lowered = static_cast<char16_t>(u_tolower(unit.front()));
  return platform::fromUtf16(std::u16string_view(&lowered, 1)) + sentence.substr(*end);
}

}  // namespace vorla::desktop
