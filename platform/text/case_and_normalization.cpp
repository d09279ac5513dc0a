/*
 * Maps case and normalizes by converting UTF-8 to ICU's UTF-16 strings, doing the work there and
 * converting the result back. Both normalization functions get their ICU object from one helper,
 * and an ICU failure in either surfaces as IllegalStateError.
 */
#include "platform/text/case_and_normalization.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include "platform/core/errors.hpp"
#include "platform/text/icu_utf8.hpp"

namespace platform {
namespace {

using icu_utf8::fromUtf8;
using icu_utf8::toUtf8;

// ICU owns these shared instances, so callers get a reference and must not delete it.
const icu::Normalizer2& normalizer(NormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* instance = nullptr;
  switch (form) {
    case NormalizationForm::NFC: instance = icu::Normalizer2::getNFCInstance(status); break;
    case NormalizationForm::NFD: instance = icu::Normalizer2::getNFDInstance(status); break;
    case NormalizationForm::NFKC: instance = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalizationForm::NFKD: instance = icu::Normalizer2::getNFKDInstance(status); break;
  }
  // The null test also catches a form outside the four enumerators, for which no case runs and the
  // status still reads as success.
  if (U_FAILURE(status) || instance == nullptr) {
    throw IllegalStateError(fmt::format("Unicode normalizer unavailable: {}", u_errorName(status)));
  }
  return *instance;
}

}  // namespace

std::string toLowerCase(std::string_view text) { return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot())); }

std::string toUpperCase(std::string_view text) { return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot())); }

std::string normalize(std::string_view text, NormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = normalizer(form).normalize(fromUtf8(text), status);
  if (U_FAILURE(status)) throw IllegalStateError(fmt::format("Normalization failed: {}", u_errorName(status)));
  return toUtf8(result);
}

bool isNormalized(std::string_view text, NormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  // The check sees the converted text, so a stray byte is judged as U+FFFD: the answer can be true
  // although normalize() would return different bytes.
  bool normalized = normalizer(form).isNormalized(fromUtf8(text), status);
  if (U_FAILURE(status)) throw IllegalStateError(fmt::format("Normalization failed: {}", u_errorName(status)));
  return normalized;
}

}  // namespace platform
