/*
 * Decides whether texts such as tags, repository names and media types have an exact form, going
 * character by character. The small helpers define the permitted characters and the public checks
 * add lengths and positions. Only mediaTypeIs trims blanks and folds case; the others take the
 * text as it stands.
 */
#include "runner-client/internal/support/patterns.hpp"

#include <cctype>
#include <string>

namespace vorla::runnerclient {

namespace {
bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isTagChar(char c) { return isAlnum(c) || c == '.' || c == '_' || c == '-'; }
bool isTokenChar(char c) {
  // The two bounds refuse bytes from 0x80 up whether char is signed or not.
  return c > 32 && c < 127 && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}
}  // namespace

bool isLowerHex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!isLowerHexDigit(c)) return false;
  return true;
}

bool validID(std::string_view text) {
  // 32 hex digits and 4 hyphens, in groups of 8, 4, 4, 4 and 12.
  if (text.size() != 36) return false;
  bool nonZero = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else {
      if (!isLowerHexDigit(c)) return false;
      nonZero = nonZero || c != '0';
    }
  }
  // A well-shaped text of zeros alone is refused.
  return nonZero;
}

bool validKey(std::string_view text) { return isLowerHex(text, 64); }

bool validReleaseTag(std::string_view text) {
  // The first character must be a letter or digit, so "v1.2" passes and "-v1" does not.
  if (text.empty() || text.size() > 128 || !isAlnum(text[0])) return false;
  for (char c : text.substr(1))
    if (!isTagChar(c)) return false;
  return true;
}

bool validRepository(std::string_view text) {
  // Splits at the first slash; a second one falls into the name and fails there, as in "a/b/c".
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  auto owner = text.substr(0, slash);
  auto name = text.substr(slash + 1);
  if (owner.empty() || owner.size() > 39 || !isAlnum(owner[0])) return false;
  for (char c : owner)
    if (!isAlnum(c) && c != '-') return false;
  if (name.empty() || name.size() > 100) return false;
  for (char c : name)
    if (!isTagChar(c)) return false;
  return true;
}

bool mediaTypeIs(std::string_view header, std::string_view expected) {
  auto semicolon = header.find(';');
  auto type = trim(header.substr(0, semicolon));
  auto slash = type.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return false;
  std::string lowered;
  for (char c : type) {
    if (c != '/' && !isTokenChar(c)) return false;
    lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // Only the header is lowered, so `expected` must be given in lower case: "Application/JSON;
  // charset=utf-8" matches "application/json".
  if (lowered != expected) return false;
  // Parameters must at least be well formed "name=value" pairs.
  while (semicolon != std::string_view::npos) {
    header.remove_prefix(semicolon + 1);
    semicolon = header.find(';');
    auto parameter = trim(header.substr(0, semicolon));
    // One trailing semicolon is allowed: "a/b;" passes, but "a/b;;" has an empty parameter before
    // the last one and fails for want of "=".
    if (parameter.empty() && semicolon == std::string_view::npos) break;
    auto equals = parameter.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    for (char c : parameter.substr(0, equals))
      if (!isTokenChar(c)) return false;
  }
  return true;
}

}  // namespace vorla::runnerclient
