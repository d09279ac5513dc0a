/*
 * Checks text in two stages: first the form, byte by byte, then whether the values are real, using
 * the calendar and the instant parser. The length decides between date and instant, and the check
 * of an end time builds on that same split. Identifier checks accept fixed ASCII ranges, and
 * record bodies pass a UTF-8 check before the strict JSON parse. The functions share no state.
 */
#include "shared/note/note_text_checks.hpp"

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/utf16.hpp"
#include "platform/time/calendar.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/model/uuid.hpp"
#include "shared/note/note_codec.hpp"

namespace vorla::note {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the length first, so a text that is too short gives false instead of a read past its end.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return false;
  }
  return true;
}

// Expects digitsAt to have passed for the same range; it checks neither length nor characters.
int numberAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// yyyy-mm-dd at the start of the text, by form only.
bool dateForm(std::string_view text) {
  // Each length test must precede its index, because "2024" passes the first digit check and has
  // no fifth character.
  return digitsAt(text, 0, 4) && text.size() > 4 && text[4] == '-' && digitsAt(text, 5, 2) && text.size() > 7 &&
         text[7] == '-' && digitsAt(text, 8, 2);
}

bool instantForm(std::string_view text) {
  if (!dateForm(text)) return false;
  // Starts right after the ten characters of the date; `expect` and `digits` move on only when
  // they match.
  std::size_t at = 10;
  auto expect = [&](char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  };
  auto digits = [&](std::size_t n) {
    if (!digitsAt(text, at, n)) return false;
    at += n;
    return true;
  };
  if (!(expect('T') && digits(2) && expect(':') && digits(2) && expect(':') && digits(2))) return false;
  if (expect('.')) {
    // A point needs at least one digit after it, so "09.Z" fails.
    if (!digits(1)) return false;
    while (at < text.size() && isDigit(text[at])) ++at;
  }
  if (expect('Z')) return at == text.size();
  if (!(expect('+') || expect('-'))) return false;
  return digits(2) && expect(':') && digits(2) && at == text.size();
}

}  // namespace

bool validDate(std::string_view value) {
  // dateForm looks only at the start, so the size test is what refuses trailing text.
  if (value.size() != 10 || !dateForm(value)) return false;
  const int year = numberAt(value, 0, 4);
  const int month = numberAt(value, 5, 2);
  const int day = numberAt(value, 8, 2);
  // The month is checked before daysInMonth is asked. 2023-02-29 fails, as that month has 28 days.
  return month >= 1 && month <= 12 && day >= 1 && day <= platform::daysInMonth(year, month);
}

bool validInstant(std::string_view value) {
  return instantForm(value) && platform::tryParseNanoInstant(value).has_value();
}

bool validWhen(std::string_view value) {
  // Counts UTF-16 units, not bytes: ten accented letters go to validDate, which refuses them.
  return platform::utf16Length(value) == 10 ? validDate(value) : validInstant(value);
}

bool validEnd(std::string_view start, std::string_view end) {
  if (!validWhen(end)) return false;
  const bool startIsDate = platform::utf16Length(start) == 10;
  const bool endIsDate = platform::utf16Length(end) == 10;
  if (startIsDate != endIsDate) return false;
  // Dates of four-digit years order as their text does.
  if (startIsDate) return end >= start;
  auto from = platform::tryParseNanoInstant(start);
  auto to = platform::tryParseNanoInstant(end);
  // Compares moments, not text: 10:00+02:00 is 08:00Z and so lies before 09:00Z on the same day.
  return from && to && *to >= *from;
}

bool canonicalIdentifier(std::string_view value) {
  return value != "00000000-0000-0000-0000-000000000000" && model::isInCanonicalForm(value);
}

bool isToolkitIdentifier(std::string_view value) {
  if (value.empty() || value.size() > 64) return false;
  for (char c : value) {
    if (!((c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-')) return false;
  }
  return true;
}

bool isPrintableIdentifier(std::string_view value, std::size_t maxChars) {
  if (value.empty() || value.size() > maxChars) return false;
  for (char c : value) {
    // Leaves out the space, control characters and every byte of a non-ASCII character.
    if (c < '!' || c > '~') return false;
  }
  return true;
}

model::codec::Json parseRecordBody(platform::ByteView bytes, const char* failure) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Comes before the parse and outside the try, so bad encoding keeps its own error type.
  if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError(std::string("Input is not valid UTF-8"));
  try {
    return platform::parseStrict(text, platform::StrictParseOptions{NoteCodec::MAX_JSON_DEPTH});
  } catch (const platform::JsonError&) {
    throw platform::IllegalStateError(failure);
  }
}

}  // namespace vorla::note
