/*
 * Turns link failures into wire codes and back, and reads, checks and formats the eight-character
 * link code. The characters of a code pass through codeCharacter, which normalize applies strictly
 * and formatInput leniently. An address is first matched against the web or scheme base, and the
 * text after its "#" then goes to normalize.
 */
#include "shared/model/agent_link.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model {

const std::vector<AgentLinkFailure>& allAgentLinkFailures() {
  // agentLinkFailureOfCode searches this list, so an enumerator left out of it would have its own
  // code read back as FAILED.
  static const std::vector<AgentLinkFailure> all{AgentLinkFailure::NOT_FOUND, AgentLinkFailure::TAKEN,
                                                 AgentLinkFailure::EXPIRED, AgentLinkFailure::RATE_LIMITED,
                                                 AgentLinkFailure::FAILED};
  return all;
}

std::string_view code(AgentLinkFailure failure) {
  switch (failure) {
    case AgentLinkFailure::NOT_FOUND: return "link_not_found";
    case AgentLinkFailure::TAKEN: return "link_taken";
    case AgentLinkFailure::EXPIRED: return "link_expired";
    case AgentLinkFailure::RATE_LIMITED: return "rate_limited";
    case AgentLinkFailure::FAILED: return "failed";
  }
  // Reached only by a value outside the enumerators, which the switch, having no default, lets
  // through.
  return "failed";
}

AgentLinkFailure agentLinkFailureOfCode(const std::optional<std::string_view>& wireCode) {
  if (!wireCode) return AgentLinkFailure::FAILED;
  for (AgentLinkFailure failure : allAgentLinkFailures()) {
    if (code(failure) == *wireCode) return failure;
  }
  return AgentLinkFailure::FAILED;
}

AgentLinkException::AgentLinkException(AgentLinkFailure failure)
    : platform::Error(std::string("Agent link refused: ") + boost::describe::enum_to_string(failure, "FAILED")),
      failure_(failure) {}

std::optional<AccountAgentLinks> AgentLinks::own() const {
  for (const auto& account : accounts) {
    if (account.own) return account;
  }
  return std::nullopt;
}

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The code character a typed character stands for: the simple upper-case mapping, with I and
// L read as 1 and O as 0. Absent for anything outside the alphabet.
std::optional<char> codeCharacter(char32_t typed) {
  const auto upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(typed)));
  if (upper == U'I' || upper == U'L') return '1';
  if (upper == U'O') return '0';
  // The range check comes before the cast to char, which could otherwise fold U+0141 into the
  // letter A. U is not in the alphabet and is refused.
  if (upper < 0x80 && kAlphabet.find(static_cast<char>(upper)) != std::string_view::npos) {
    return static_cast<char>(upper);
  }
  return std::nullopt;
}

}  // namespace

// Spaces and hyphens may stand anywhere, while any other unmapped character refuses the whole
// text. So "abcd-efgh" gives ABCDEFGH, and seven or nine code characters give nothing.
std::optional<std::string> AgentLinkCodes::normalize(std::string_view raw) {
  std::string result;
  std::size_t offset = 0;
  while (offset < raw.size()) {
    const platform::DecodedCodePoint decoded = platform::decodeCodePoint(raw, offset);
    offset += decoded.byteLength;
    const char32_t c = decoded.value;
    if (c == U' ' || c == U'-') continue;
    auto mapped = codeCharacter(c);
    if (!mapped) return std::nullopt;
    result += *mapped;
    if (result.size() > LENGTH) return std::nullopt;
  }
  if (result.size() != LENGTH) return std::nullopt;
  return result;
}

std::string AgentLinkCodes::display(std::string_view code) {
  // Counted in UTF-16 units like every length here; a pair cut in two gives U+FFFD per half,
  // as a UTF-16 text holding the lone half would.
  const std::size_t length = platform::utf16Length(code);
  // A short text still gets its hyphen: "AB" gives "AB-" and empty text gives "-".
  const std::size_t cut = std::min<std::size_t>(4, length);
  return platform::substringUtf16Lenient(code, 0, cut) + "-" + platform::substringUtf16Lenient(code, cut, length);
}

// A full link address shows its code. In anything else, characters outside the alphabet are
// skipped and reading stops at eight. Its own output can be fed back: "ABCD-E" collects ABCDE and
// shows the same again.
std::string AgentLinkCodes::formatInput(std::string_view typed) const {
  if (auto fromUrl = parseUrl(platform::trim(typed))) return display(*fromUrl);
  std::string collected;
  std::size_t offset = 0;
  while (offset < typed.size() && collected.size() < LENGTH) {
    const platform::DecodedCodePoint decoded = platform::decodeCodePoint(typed, offset);
    offset += decoded.byteLength;
    if (auto mapped = codeCharacter(decoded.value)) collected += *mapped;
  }
  // Four characters stay without a hyphen, since display would give "ABCD-"; the fifth gives
  // "ABCD-E".
  return collected.size() >= 5 ? display(collected) : collected;
}

// The match is case-sensitive and allows at most one slash beyond either base.
bool AgentLinkCodes::isLinkBase(std::string_view text) const {
  const std::string_view web = webBase_;
  return text == web || (text.size() == web.size() + 1 && text.starts_with(web) && text.back() == '/') ||
         text == SCHEME_BASE ||
         (text.size() == SCHEME_BASE.size() + 1 && text.starts_with(SCHEME_BASE) && text.back() == '/');
}

bool AgentLinkCodes::isLinkUrl(std::string_view raw) const {
  std::string_view rest = raw.substr(0, raw.find('#'));
  rest = rest.substr(0, rest.find('?'));
  return isLinkBase(rest);
}

// Needs exactly one "#" with the bare base before it, so an address with a query passes isLinkUrl
// yet gives no code here.
std::optional<std::string> AgentLinkCodes::parseUrl(std::string_view raw) const {
  const auto hash = raw.find('#');
  if (hash == std::string_view::npos || raw.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
  if (!isLinkBase(raw.substr(0, hash))) return std::nullopt;
  return normalize(raw.substr(hash + 1));
}

}  // namespace vorla::model
