#include "shared/model/presentation/markdown_scans.hpp"

#include "shared/model/presentation/markdown_units.hpp"

namespace vorla::model::markdown_scans {

namespace {

using View = std::u16string_view;
using markdown_units::findAscii;
using platform::RegexSpan;
constexpr std::size_t npos = View::npos;

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isPhoneSeparator(char16_t c) { return c == u' ' || c == u'.' || c == u'-'; }
bool isAt(View text, std::size_t at, char16_t c) { return at < text.size() && text[at] == c; }

// How many ASCII digits, at most `most`, begin at `at`.
std::size_t digitsAt(View text, std::size_t at, std::size_t most) {
  std::size_t count = 0;
  while (count < most && at + count < text.size() && isAsciiDigit(text[at + count])) ++count;
  return count;
}

// Each "[...](...)" from the first '[' at or after `at`: everything up to the first ']', which
// an '(' must follow, then everything up to the first ')'. `found` gets the '[', the ']' and
// the end. A '[' whose first ']' has no '(' after it fails, and so does every '[' before that
// ']': the search goes on after it. Without a ']' (or a ')') further on nothing more matches.
template <typename Found>
void forEachBracketLink(View text, View opening, Found found) {
  std::size_t at = 0;
  while (true) {
    const std::size_t open = findAscii(text, opening, at);
    if (open == npos) return;
    const std::size_t close = findAscii(text, u']', open + opening.size());
    if (close == npos) return;
    if (!isAt(text, close + 1, u'(')) {
      at = close + 1;
      continue;
    }
    const std::size_t end = findAscii(text, u')', close + 2);
    if (end == npos) return;
    found(open, close, end + 1);
    at = end + 1;
  }
}

// The end of the first way the repeated part of an international number matches at `at`
// after `done` repetitions, trying each choice in the engine's order (the optional pieces
// taken before left out, more digits before fewer, one more repetition before stopping), or
// npos. Only the first repetition can fail once one exists, so the search stays short.
std::size_t phoneGroupsFrom(View text, std::size_t at, int done) {
  if (done == 5) return at;
  for (std::size_t separator = at < text.size() && isPhoneSeparator(text[at]) ? 1 : 0;; --separator) {
    const std::size_t afterSeparator = at + separator;
    for (std::size_t paren = isAt(text, afterSeparator, u'(') ? 1 : 0;; --paren) {
      const std::size_t digitsStart = afterSeparator + paren;
      for (std::size_t digits = digitsAt(text, digitsStart, 4); digits >= 1; --digits) {
        const std::size_t afterDigits = digitsStart + digits;
        for (std::size_t closing = isAt(text, afterDigits, u')') ? 1 : 0;; --closing) {
          const std::size_t end = phoneGroupsFrom(text, afterDigits + closing, done + 1);
          if (end != npos) return end;
          if (closing == 0) break;
        }
      }
      if (paren == 0) break;
    }
    if (separator == 0) break;
  }
  return done >= 2 ? at : npos;
}

std::size_t internationalPhoneEnd(View text, std::size_t plus) {
  for (std::size_t digits = digitsAt(text, plus + 1, 3); digits >= 1; --digits) {
    const std::size_t end = phoneGroupsFrom(text, plus + 1 + digits, 0);
    if (end != npos) return end;
  }
  return npos;
}

// \d{3}[ .-]\d{4} and the three digits before it, from `at`.
std::size_t northAmericanTailEnd(View text, std::size_t at) {
  if (digitsAt(text, at, 3) == 3 && at + 3 < text.size() && isPhoneSeparator(text[at + 3]) &&
      digitsAt(text, at + 4, 4) == 4) {
    return at + 8;
  }
  return npos;
}

std::size_t northAmericanPhoneEnd(View text, std::size_t at) {
  if (text[at] == u'(') {
    if (digitsAt(text, at + 1, 3) != 3 || !isAt(text, at + 4, u')')) return npos;
    // With the optional separator the digits would have to start on it: only the longer way
    // can match when there is one.
    const std::size_t rest = at + 5 < text.size() && isPhoneSeparator(text[at + 5]) ? at + 6 : at + 5;
    return northAmericanTailEnd(text, rest);
  }
  if (digitsAt(text, at, 3) != 3 || !(at + 3 < text.size() && isPhoneSeparator(text[at + 3]))) return npos;
  return northAmericanTailEnd(text, at + 4);
}

}  // namespace

std::vector<RegexSpan> images(View text) {
  std::vector<RegexSpan> spans;
  forEachBracketLink(text, u"![", [&](std::size_t open, std::size_t close, std::size_t end) {
    spans.push_back({open, end});
    spans.push_back({open + 2, close});
  });
  return spans;
}

void appendMarkdownLinks(View text, std::vector<RegexSpan>& spans) {
  forEachBracketLink(text, u"[", [&](std::size_t open, std::size_t, std::size_t end) { spans.push_back({open, end}); });
}

void appendAngleSpans(View text, std::vector<RegexSpan>& spans) {
  std::size_t at = 0;
  while (true) {
    const std::size_t open = findAscii(text, u'<', at);
    if (open == npos) return;
    std::size_t end = open + 1;
    while (end < text.size() && text[end] != u'>' && !isSpace(text[end])) ++end;
    if (end == text.size()) return;
    if (text[end] == u'>') {
      spans.push_back({open, end + 1});
      at = end + 1;
    } else {
      // Every '<' before the blank stops at it too.
      at = end;
    }
  }
}

std::vector<RegexSpan> escapedLinks(View text) {
  std::vector<RegexSpan> spans;
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (true) {
    const std::size_t open = findAscii(text, u'[', at);
    if (open == npos) break;
    // The label runs to the first ']' or line feed; every '[' inside it ends at the same one,
    // so when this one fails they all do.
    std::size_t close = open + 1;
    while (close < size && text[close] != u']' && text[close] != u'\n') ++close;
    if (close == size) break;
    if (text[close] == u'\n' || close == open + 1) {
      at = close;
      continue;
    }
    at = close + 1;
    std::size_t paren = close + 1;
    while (paren < size && isSpace(text[paren])) ++paren;
    if (isAt(text, paren, u'\\')) ++paren;
    if (!isAt(text, paren, u'(')) continue;
    const View rest = text.substr(paren + 1);
    std::size_t scheme = 0;
    for (View prefix : {View(u"https://"), View(u"http://"), View(u"mailto:"), View(u"tel:"), View(u"www.")}) {
      if (rest.starts_with(prefix)) {
        scheme = prefix.size();
        break;
      }
    }
    if (scheme == 0) continue;
    const std::size_t targetStart = paren + 1 + scheme;
    std::size_t targetEnd = targetStart;
    while (targetEnd < size && !isSpace(text[targetEnd]) && text[targetEnd] != u'\\' && text[targetEnd] != u')') {
      ++targetEnd;
    }
    if (targetEnd == targetStart) continue;
    std::size_t end = targetEnd;
    if (isAt(text, end, u'\\')) ++end;
    if (!isAt(text, end, u')')) continue;
    // The optional backslash before the label, when the search had not passed it yet.
    const std::size_t searchStart = spans.empty() ? 0 : spans.back().end;
    const std::size_t start = open > searchStart && text[open - 1] == u'\\' ? open - 1 : open;
    spans.push_back({start, end + 1});
    at = end + 1;
  }
  return spans;
}

void appendInternationalPhones(View text, std::vector<RegexSpan>& spans) {
  std::size_t at = 0;
  while (true) {
    const std::size_t plus = findAscii(text, u'+', at);
    if (plus == npos) return;
    const std::size_t end = internationalPhoneEnd(text, plus);
    if (end == npos) {
      at = plus + 1;
      continue;
    }
    spans.push_back({plus, end});
    at = end;
  }
}

void appendNorthAmericanPhones(View text, std::vector<RegexSpan>& spans) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != u'(' && !isAsciiDigit(text[at])) {
      ++at;
      continue;
    }
    const std::size_t end = northAmericanPhoneEnd(text, at);
    if (end == npos) {
      ++at;
      continue;
    }
    spans.push_back({at, end});
    at = end;
  }
}

}  // namespace vorla::model::markdown_scans
