/*
 * Compares case mapping and normalization results with exact UTF-8 bytes, written as hex escapes,
 * and shows that neither the default locale nor compatibility characters change the outcome
 * unasked.
 */
#include "platform/text/case_and_normalization.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace {

TEST(CaseMapping, FullRootLocaleMappings) {
  // The literal is split before e because a hex escape takes every hex digit that follows, and e
  // is one.
  EXPECT_EQ(platform::toUpperCase("stra\xC3\x9F" "e"), "STRASSE");  // ß -> SS
  EXPECT_EQ(platform::toLowerCase("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  // The root locale, whatever the environment: I lower-cases to i, not to dotless ı.
  const icu::Locale previous = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  // The default locale is process-wide, so it is put back below for the tests that run later in
  // this process.
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  EXPECT_EQ(platform::toLowerCase("TITLE"), "title");
  EXPECT_EQ(platform::toUpperCase("title"), "TITLE");
  icu::Locale::setDefault(previous, status);
  EXPECT_EQ(platform::toUpperCase("\xF0\x9F\x98\x80x"), "\xF0\x9F\x98\x80X");
  EXPECT_EQ(platform::toLowerCase(""), "");
}

TEST(Normalization, AllFourForms) {
  const std::string composed = "\xC3\xA9";      // é
  const std::string decomposed = "e\xCC\x81";   // e + combining acute
  const std::string ligature = "\xEF\xAC\x81";  // ﬁ
  EXPECT_EQ(platform::normalize(decomposed, platform::NormalizationForm::NFC), composed);
  EXPECT_EQ(platform::normalize(composed, platform::NormalizationForm::NFD), decomposed);
  // NFC composes canonical equivalents only; the ligature is a compatibility character, so just
  // the K forms below open it into f and i.
  EXPECT_EQ(platform::normalize(ligature, platform::NormalizationForm::NFC), ligature);
  EXPECT_EQ(platform::normalize(ligature, platform::NormalizationForm::NFKC), "fi");
  EXPECT_EQ(platform::normalize(ligature + composed, platform::NormalizationForm::NFKD), "fi" + decomposed);
  EXPECT_TRUE(platform::isNormalized(composed, platform::NormalizationForm::NFC));
  EXPECT_FALSE(platform::isNormalized(decomposed, platform::NormalizationForm::NFC));
}

}  // namespace
