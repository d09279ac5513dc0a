// libFuzzer target: any text, in every format and under both policies, is cut into units
// without a failure. The first byte chooses the format and the policy; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/utf16.hpp"
#include "shared/desktop/evidence_budget.hpp"
#include "shared/desktop/structured_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using vorla::model::DocumentFormat;
  static constexpr DocumentFormat formats[] = {DocumentFormat::MARKDOWN, DocumentFormat::HTML,
                                               DocumentFormat::PLAIN_TEXT, DocumentFormat::DELIMITED_TEXT,
                                               DocumentFormat::JSON, DocumentFormat::XML};
  auto format = formats[data[0] % 6];
  bool complete = (data[0] / 6) % 2 == 1;
  std::string text = platform::toValidUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  auto units = vorla::desktop::structuredTextUnits((data[0] & 0x80) ? "t.tsv" : "t.csv", text, format, complete);
  vorla::desktop::applyEvidenceBudget(units);
  return 0;
}
