#pragma once
// Unicode case mapping and normalisation (ICU). Case mapping uses the root locale, so the
// result never depends on the machine's language settings (no Turkish dotless i surprises),
// and full mappings: "ß" upper-cases to "SS". Ill-formed input bytes read as U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::string toLowerCase(std::string_view text);
std::string toUpperCase(std::string_view text);

enum class NormalizationForm { NFC, NFD, NFKC, NFKD };

std::string normalize(std::string_view text, NormalizationForm form);
bool isNormalized(std::string_view text, NormalizationForm form);

}  // namespace platform
