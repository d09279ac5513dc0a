#include "shared/model/dto/connector_category_title.hpp"

#include <unicode/uchar.h>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::model::dto {

namespace {

// Upper case as the catalogue's titles count it: the upper-case letter category plus the
// other upper-case characters (Roman numerals, circled capitals).
bool isUpperCaseUnit(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return true;
  if (unit >= 0x2160 && unit <= 0x216F) return true;
  if (unit >= 0x24B6 && unit <= 0x24CF) return true;
  return u_charType(unit) == U_UPPERCASE_LETTER;
}

bool isLetterUnit(char16_t unit) {
  switch (u_charType(unit)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

// The title-case form of one letter. Where the full upper-case mapping grows (ß -> SS), the
// first character stays upper case and the rest goes lower case ("Ss"); U+0149 keeps its
// full upper-case mapping.
std::u16string titleCaseForm(char16_t letter) {
  const std::u16string single(1, letter);
  const std::u16string upper = platform::toUtf16(platform::toUpperCase(platform::fromUtf16(single)));
  if (upper.size() > 1) {
    if (letter == 0x0149) return upper;
    return upper.substr(0, 1) + platform::toUtf16(platform::toLowerCase(platform::fromUtf16(upper.substr(1))));
  }
  return std::u16string(1, static_cast<char16_t>(u_totitle(letter)));
}

}  // namespace

std::string connectorCategoryTitle(std::string_view name) {
  const std::u16string units = platform::toUtf16(name);
  for (char16_t unit : units) {
    if (isUpperCaseUnit(unit)) return std::string(name);
  }
  std::u16string title;
  title.reserve(units.size());
  bool capitaliseNext = true;
  for (char16_t unit : units) {
    if (isLetterUnit(unit)) {
      if (capitaliseNext) {
        title += titleCaseForm(unit);
      } else {
        title += unit;
      }
      capitaliseNext = false;
    } else if (unit == u'\'' || unit == 0x2019) {
      title += unit;
    } else {
      title += unit;
      capitaliseNext = true;
    }
  }
  return platform::fromUtf16(title);
}

}  // namespace vorla::model::dto
