#include "platform/text/regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>

#include "platform/text/icu_utf8.hpp"

namespace platform {
namespace {

using icu_utf8::fromUtf8;
using icu_utf8::toUtf8;

void check(UErrorCode status, std::string_view what) {
  if (status == U_REGEX_TIME_OUT) throw RegexError("Regular expression match ran over its time limit");
  if (status == U_REGEX_STACK_OVERFLOW) throw RegexError("Regular expression match overflowed the engine's stack");
  if (U_FAILURE(status)) throw RegexError(fmt::format("{}: {}", what, u_errorName(status)));
}

// The dialect's pattern in ICU's terms, and for each of its units the unit of the caller's
// pattern it came from (one more entry for the end), so that errors point into the caller's
// pattern.
struct IcuPattern {
  icu::UnicodeString text;
  std::vector<std::int32_t> sourceOf;
};

// Rewrites the dialect's classes and end anchor into ICU's syntax in one pass, following
// what ICU would read: escapes (an escaped backslash, \Q...\E, \p{...} stay as they are),
// bracket expressions (nested, a "]" right after "[" or "[^" is literal), inline flags
// ((?m), (?-m), (?m:...), undone at the end of their group) and comments ((?#...), and "#" to
// the end of the line in free-spacing mode).
class DialectRewriter {
 public:
  DialectRewriter(const icu::UnicodeString& pattern, const RegexOptions& options)
      : in_(pattern), rewriteClasses_(!options.unicodeClasses), mode_{options.multiline, false} {}

  IcuPattern run() {
    while (pos_ < in_.length()) {
      const char16_t c = in_[pos_];
      if (c == u'\\') {
        escape();
      } else if (setDepth_ > 0) {
        if (c == u'[') {
          openSet();
        } else {
          if (c == u']') --setDepth_;
          copy(1);
        }
      } else if (mode_.freeSpacing && c == u'#') {
        std::int32_t end = pos_;
        while (end < in_.length() && in_[end] != u'\n' && in_[end] != u'\r') ++end;
        copy(end - pos_);
      } else if (c == u'[') {
        openSet();
      } else if (c == u'(') {
        openGroup();
      } else if (c == u')') {
        if (!enclosing_.empty()) {
          mode_ = enclosing_.back();
          enclosing_.pop_back();
        }
        copy(1);
      } else if (c == u'$' && !mode_.multiline) {
        emit(u"\\z", 1);
      } else {
        copy(1);
      }
    }
    out_.sourceOf.push_back(pos_);
    return std::move(out_);
  }

 private:
  struct Mode {
    bool multiline;
    bool freeSpacing;
  };

  char16_t at(std::int32_t index) const { return index < in_.length() ? in_[index] : u'\0'; }

  void copy(std::int32_t count) {
    count = std::min(count, in_.length() - pos_);
    for (std::int32_t i = 0; i < count; ++i) out_.sourceOf.push_back(pos_ + i);
    out_.text.append(in_, pos_, count);
    pos_ += count;
  }

  // Writes `replacement` for the next `consumed` units; errors inside it point at their start.
  void emit(std::u16string_view replacement, std::int32_t consumed) {
    for (std::size_t i = 0; i < replacement.size(); ++i) out_.sourceOf.push_back(pos_);
    out_.text.append(replacement.data(), static_cast<std::int32_t>(replacement.size()));
    pos_ += consumed;
  }

  void openSet() {
    ++setDepth_;
    copy(1);
    if (at(pos_) == u'^') copy(1);
    if (at(pos_) == u']') copy(1);
  }

  void openGroup() {
    if (at(pos_ + 1) == u'?') {
      if (at(pos_ + 2) == u'#') {
        std::int32_t end = pos_ + 2;
        while (end < in_.length() && in_[end] != u')') ++end;
        copy(end + 1 - pos_);
        return;
      }
      Mode flagged = mode_;
      bool on = true;
      std::int32_t end = pos_ + 2;
      for (; end < in_.length(); ++end) {
        const char16_t f = in_[end];
        if (f == u'-') {
          on = false;
        } else if (f == u'm') {
          flagged.multiline = on;
        } else if (f == u'x') {
          flagged.freeSpacing = on;
        } else if (f != u'i' && f != u's' && f != u'w') {
          break;
        }
      }
      if (end > pos_ + 2 && at(end) == u')') {  // (?flags): to the end of the enclosing group
        copy(end + 1 - pos_);
        mode_ = flagged;
        return;
      }
      if (end > pos_ + 2 && at(end) == u':') {  // (?flags:...): this group only
        enclosing_.push_back(mode_);
        copy(end + 1 - pos_);
        mode_ = flagged;
        return;
      }
    }
    enclosing_.push_back(mode_);
    copy(1);
  }

  void escape() {
    const char16_t next = at(pos_ + 1);
    if (rewriteClasses_) {
      // Nested brackets keep their meaning inside a bracket expression too. The blank is
      // escaped so that free-spacing mode keeps it.
      switch (next) {
        case u'd': return emit(u"[0-9]", 2);
        case u'D': return emit(u"[^0-9]", 2);
        case u's': return emit(u"[\\t\\n\\x0B\\f\\r\\x20]", 2);
        case u'S': return emit(u"[^\\t\\n\\x0B\\f\\r\\x20]", 2);
        default: break;
      }
    }
    if (next == u'Q') {
      const std::int32_t close = in_.indexOf(u"\\E", 2, pos_ + 2);
      return copy(close < 0 ? in_.length() - pos_ : close + 2 - pos_);
    }
    if ((next == u'p' || next == u'P' || next == u'N' || next == u'x') && at(pos_ + 2) == u'{') {
      const std::int32_t close = in_.indexOf(u'}', pos_ + 3);
      return copy(close < 0 ? in_.length() - pos_ : close + 1 - pos_);
    }
    copy(next == u'c' ? 3 : 2);  // \cX names a control character: X is never an escape
  }

  const icu::UnicodeString& in_;
  const bool rewriteClasses_;
  Mode mode_;
  std::vector<Mode> enclosing_;
  int setDepth_ = 0;
  std::int32_t pos_ = 0;
  IcuPattern out_;
};

// ICU names a compile error by line (from 1) and by code points into that line; this finds
// that place as a unit index, breaking lines where ICU does.
std::int32_t unitIndexOf(const icu::UnicodeString& text, std::int32_t line, std::int32_t column) {
  std::int32_t index = 0;
  std::int32_t currentLine = 1;
  std::int32_t currentColumn = 0;
  UChar32 previous = 0;
  while (index < text.length()) {
    if (currentLine > line || (currentLine == line && currentColumn >= column)) break;
    const UChar32 c = text.char32At(index);
    if (c == 0x0D || c == 0x85 || c == 0x2028 || (c == 0x0A && previous != 0x0D)) {
      ++currentLine;
      currentColumn = 0;
    } else if (c != 0x0A) {
      ++currentColumn;
    }
    previous = c;
    index += U16_LENGTH(c);
  }
  return index;
}

// The searched text in both forms. When the UTF-8 text is well formed, match values are cut
// straight out of it (a cursor maps UTF-16 positions to byte offsets, moving forward as the
// matches do); otherwise they are converted from the UTF-16 form, where ill-formed bytes have
// become U+FFFD.
class SearchedText {
 public:
  explicit SearchedText(std::string_view text) : utf8_(text) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    std::int32_t substitutions = 0;
    const auto size = static_cast<std::int32_t>(text.size());
    // UTF-16 never needs more units than UTF-8 has bytes.
    char16_t* buffer = utf16_.getBuffer(std::max(size, 1));
    u_strFromUTF8WithSub(buffer, std::max(size, 1), &length, text.data(), size, 0xFFFD, &substitutions, &status);
    utf16_.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) {
      utf16_ = fromUtf8(text);
      wellFormed_ = false;
    } else {
      wellFormed_ = substitutions == 0;
    }
  }

  const icu::UnicodeString& utf16() const { return utf16_; }

  // The UTF-8 text of units [start, end).
  std::string slice(std::int32_t start, std::int32_t end) {
    if (wellFormed_) {
      const auto from = byteOffset(start);
      const auto to = byteOffset(end);
      if (from && to) return std::string(utf8_.substr(*from, *to - *from));
    }
    // Ill-formed text, or a bound between the two halves of a pair.
    return toUtf8(utf16_.tempSubStringBetween(start, end));
  }

 private:
  // The byte offset of UTF-16 unit `unit`; absent when it falls inside a surrogate pair. The
  // cursor moves from the last position in either direction, so the bounds of one match and
  // its groups, and the matches after it, cost only the distance between them.
  std::optional<std::size_t> byteOffset(std::int32_t unit) {
    while (cursorUnit_ > unit) {
      do {
        --cursorByte_;
      } while ((static_cast<unsigned char>(utf8_[cursorByte_]) & 0xC0) == 0x80);
      cursorUnit_ -= static_cast<unsigned char>(utf8_[cursorByte_]) >= 0xF0 ? 2 : 1;
    }
    while (cursorUnit_ < unit) {
      const auto lead = static_cast<unsigned char>(utf8_[cursorByte_]);
      const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      cursorByte_ += bytes;
      cursorUnit_ += bytes == 4 ? 2 : 1;
    }
    if (cursorUnit_ != unit) return std::nullopt;
    return cursorByte_;
  }

  std::string_view utf8_;
  icu::UnicodeString utf16_;
  bool wellFormed_ = false;
  std::int32_t cursorUnit_ = 0;
  std::size_t cursorByte_ = 0;
};

// The bounds of group 0..n of the current match, -1 for a group that took no part.
void boundsOf(const icu::RegexMatcher& matcher, std::vector<std::int32_t>& bounds) {
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t groupCount = matcher.groupCount();
  for (std::int32_t group = 0; group <= groupCount; ++group) {
    bounds.push_back(matcher.start(group, status));
    bounds.push_back(matcher.end(group, status));
  }
  check(status, "Regular expression match failed");
}

// The match record of one match, from the `groupCount + 1` bound pairs at `bounds`.
RegexMatch matchOf(const std::int32_t* bounds, std::int32_t groupCount, SearchedText& input) {
  RegexMatch match;
  match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
  for (std::int32_t group = 0; group <= groupCount; ++group) {
    const std::int32_t start = bounds[2 * group];
    const std::int32_t end = bounds[2 * group + 1];
    if (start < 0) {
      match.groups.emplace_back(std::nullopt);
      continue;
    }
    match.groups.emplace_back(
        RegexGroup{input.slice(start, end), static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
  }
  match.value = match.groups[0]->value;
  match.start = match.groups[0]->start;
  match.end = match.groups[0]->end;
  return match;
}

RegexMatch matchOf(const icu::RegexMatcher& matcher, SearchedText& input) {
  std::vector<std::int32_t> bounds;
  boundsOf(matcher, bounds);
  return matchOf(bounds.data(), matcher.groupCount(), input);
}

}  // namespace

class Regex::Compiled {
 public:
  // A matcher lent to one call, going back to the pattern's idle ones when the call ends
  // normally (after a failure it is dropped, whatever state ICU left it in).
  class Lease {
   public:
    Lease(const Compiled& owner, std::unique_ptr<icu::RegexMatcher> matcher, bool keep)
        : owner_(owner), matcher_(std::move(matcher)), keep_(keep), exceptions_(std::uncaught_exceptions()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (keep_ && std::uncaught_exceptions() == exceptions_) owner_.giveBack(std::move(matcher_));
    }
    icu::RegexMatcher* operator->() const { return matcher_.get(); }
    icu::RegexMatcher& operator*() const { return *matcher_; }

   private:
    const Compiled& owner_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    bool keep_;
    int exceptions_;
  };

  Compiled(std::unique_ptr<icu::RegexPattern> pattern, std::int32_t timeLimit)
      : pattern_(std::move(pattern)), timeLimit_(timeLimit) {
    // The first matcher, made now for its group count, waits for the first call.
    auto first = create(icu::UnicodeString());
    groupCount_ = first->groupCount();
    idle_.push_back(std::move(first));
  }

  // ICU patterns are safe to share between threads; each call gets a matcher of its own, and
  // the time limit belongs to the matcher. Matchers of short texts are kept for reuse: creating
  // one costs more than a short search, and resetting it restarts its time limit. (A matcher
  // keeps the backtracking stack it grew, so one that searched a long text is dropped.)
  Lease matcher(const icu::UnicodeString& input) const {
    const bool keep = input.length() <= kLongestKept;
    std::unique_ptr<icu::RegexMatcher> result;
    {
      std::lock_guard lock(mutex_);
      if (keep && !idle_.empty()) {
        result = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (result) {
      result->reset(input);
      result->useTransparentBounds(false);
      result->useAnchoringBounds(true);
      return Lease(*this, std::move(result), keep);
    }
    return Lease(*this, create(input), keep);
  }

  std::int32_t groupCount() const { return groupCount_; }

 private:
  static constexpr std::size_t kMaxIdle = 4;
  static constexpr std::int32_t kLongestKept = 16 * 1024;  // UTF-16 units

  std::unique_ptr<icu::RegexMatcher> create(const icu::UnicodeString& input) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern_->matcher(input, status));
    check(status, "Regular expression engine failed");
    if (timeLimit_ > 0) {
      result->setTimeLimit(timeLimit_, status);
      check(status, "Regular expression engine failed");
    }
    return result;
  }

  void giveBack(std::unique_ptr<icu::RegexMatcher> matcher) const {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(matcher));
  }

  std::unique_ptr<icu::RegexPattern> pattern_;
  std::int32_t timeLimit_;  // ICU's steps; 0: none
  std::int32_t groupCount_ = 0;
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<icu::RegexMatcher>> idle_;
};

Regex::Regex(std::string_view pattern, RegexOptions options) : pattern_(pattern) {
  std::uint32_t flags = 0;
  if (options.ignoreCase) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  if (options.dotMatchesAll) flags |= UREGEX_DOTALL;
  if (options.literal) flags |= UREGEX_LITERAL;
  const icu::UnicodeString callers = fromUtf8(pattern);
  IcuPattern icuPattern;
  if (options.literal) {
    icuPattern.text = callers;
    for (std::int32_t i = 0; i <= callers.length(); ++i) icuPattern.sourceOf.push_back(i);
  } else {
    icuPattern = DialectRewriter(callers, options).run();
  }
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(icuPattern.text, flags, parseError, status));
  if (U_FAILURE(status)) {
    const std::int32_t at = unitIndexOf(icuPattern.text, std::max(parseError.line, 1), std::max(parseError.offset, 0));
    const auto offset = static_cast<std::size_t>(icuPattern.sourceOf[static_cast<std::size_t>(at)]);
    throw RegexError(fmt::format("Invalid regular expression at offset {}: {}", offset, u_errorName(status)), offset);
  }
  std::int32_t timeLimit = 0;
  if (options.timeLimit) {
    const auto millis = std::max<std::int64_t>(options.timeLimit->count(), 1);
    timeLimit = static_cast<std::int32_t>(std::min<std::int64_t>(millis, std::numeric_limits<std::int32_t>::max()));
  }
  compiled_ = std::make_shared<const Compiled>(std::move(compiled), timeLimit);
}

bool Regex::matches(std::string_view text) const {
  icu::UnicodeString input = fromUtf8(text);
  auto matcher = compiled_->matcher(input);
  UErrorCode status = U_ZERO_ERROR;
  bool result = matcher->matches(status);
  check(status, "Regular expression match failed");
  return result;
}

bool Regex::containsMatchIn(std::string_view text) const { return find(text).has_value(); }

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t startIndex) const {
  SearchedText searched(text);
  const icu::UnicodeString& input = searched.utf16();
  if (startIndex > static_cast<std::size_t>(input.length())) {
    throw IllegalArgumentError(
        fmt::format("Start index {} is out of bounds for length {}", startIndex, input.length()));
  }
  auto matcher = compiled_->matcher(input);
  UErrorCode status = U_ZERO_ERROR;
  bool found = matcher->find(static_cast<std::int64_t>(startIndex), status);
  check(status, "Regular expression match failed");
  if (!found) return std::nullopt;
  return matchOf(*matcher, searched);
}

namespace {

// The bounds of every match from `startIndex` on, `groupCount + 1` pairs per match.
std::vector<std::int32_t> allBounds(icu::RegexMatcher& matcher, std::int32_t startIndex, std::int32_t length) {
  UErrorCode status = U_ZERO_ERROR;
  matcher.region(startIndex, length, status);
  // Anchors and lookaround still see the whole text, as when searching from an index.
  matcher.useTransparentBounds(true);
  matcher.useAnchoringBounds(false);
  check(status, "Regular expression engine failed");
  std::vector<std::int32_t> bounds;
  while (true) {
    bool found = matcher.find(status);
    check(status, "Regular expression match failed");
    if (!found) break;
    boundsOf(matcher, bounds);
  }
  return bounds;
}

}  // namespace

std::vector<RegexMatch> Regex::findAll(std::string_view text, std::size_t startIndex) const {
  SearchedText searched(text);
  const icu::UnicodeString& input = searched.utf16();
  if (startIndex > static_cast<std::size_t>(input.length())) {
    throw IllegalArgumentError(
        fmt::format("Start index {} is out of bounds for length {}", startIndex, input.length()));
  }
  auto matcher = compiled_->matcher(input);
  // The bounds first, the records after: the result is allocated once, at its final size.
  const std::vector<std::int32_t> bounds =
      allBounds(*matcher, static_cast<std::int32_t>(startIndex), input.length());
  const std::int32_t groupCount = matcher->groupCount();
  const auto stride = 2 * static_cast<std::size_t>(groupCount + 1);
  std::vector<RegexMatch> matches;
  matches.reserve(bounds.size() / stride);
  for (std::size_t at = 0; at < bounds.size(); at += stride) {
    matches.push_back(matchOf(bounds.data() + at, groupCount, searched));
  }
  return matches;
}

std::vector<RegexSpan> Regex::findAllSpans(std::u16string_view text) const {
  // An alias of the caller's units: ICU reads them in place.
  const icu::UnicodeString input(false, text.data(), static_cast<std::int32_t>(text.size()));
  auto matcher = compiled_->matcher(input);
  const std::vector<std::int32_t> bounds = allBounds(*matcher, 0, input.length());
  std::vector<RegexSpan> spans;
  spans.reserve(bounds.size() / 2);
  for (std::size_t at = 0; at < bounds.size(); at += 2) {
    if (bounds[at] < 0) {
      spans.push_back({std::u16string_view::npos, std::u16string_view::npos});
    } else {
      spans.push_back({static_cast<std::size_t>(bounds[at]), static_cast<std::size_t>(bounds[at + 1])});
    }
  }
  return spans;
}

std::size_t Regex::groupCount() const { return static_cast<std::size_t>(compiled_->groupCount()); }

std::string Regex::replace(std::string_view text,
                           const std::function<std::string(const RegexMatch&)>& transform) const {
  icu::UnicodeString input = fromUtf8(text);
  std::vector<RegexMatch> matches = findAll(text);
  if (matches.empty()) return toUtf8(input);
  icu::UnicodeString result;
  std::int32_t copied = 0;
  for (const RegexMatch& match : matches) {
    result.append(input, copied, static_cast<std::int32_t>(match.start) - copied);
    result.append(fromUtf8(transform(match)));
    copied = static_cast<std::int32_t>(match.end);
  }
  result.append(input, copied, input.length() - copied);
  return toUtf8(result);
}

namespace {

// ICU's own replaceAll and replaceFirst search without a status and so take a time-out for
// the end of the matches; this loop reports it.
std::string replaceMatches(icu::RegexMatcher& matcher, std::string_view replacement, bool all) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString replacementText = fromUtf8(replacement);
  icu::UnicodeString result;
  while (true) {
    const bool found = matcher.find(status);
    check(status, "Regular expression match failed");
    if (!found) break;
    matcher.appendReplacement(result, replacementText, status);
    check(status, "Regular expression replacement failed");
    if (!all) break;
  }
  matcher.appendTail(result);
  return toUtf8(result);
}

}  // namespace

std::string Regex::replace(std::string_view text, std::string_view replacement) const {
  icu::UnicodeString input = fromUtf8(text);
  return replaceMatches(*compiled_->matcher(input), replacement, true);
}

std::string Regex::replaceFirst(std::string_view text, std::string_view replacement) const {
  icu::UnicodeString input = fromUtf8(text);
  return replaceMatches(*compiled_->matcher(input), replacement, false);
}

std::vector<std::string> Regex::split(std::string_view text, std::size_t limit) const {
  icu::UnicodeString input = fromUtf8(text);
  std::vector<RegexMatch> matches = findAll(text);
  if (limit > 0 && matches.size() > limit - 1) matches.resize(limit - 1);
  std::vector<std::string> parts;
  parts.reserve(matches.size() + 1);
  std::int32_t partStart = 0;
  for (const RegexMatch& match : matches) {
    parts.push_back(toUtf8(input.tempSubStringBetween(partStart, static_cast<std::int32_t>(match.start))));
    partStart = static_cast<std::int32_t>(match.end);
  }
  parts.push_back(toUtf8(input.tempSubStringBetween(partStart, input.length())));
  return parts;
}

std::string Regex::escape(std::string_view text) {
  // \Q...\E quotes everything up to the next \E, so each \E of the text is closed and re-opened.
  std::string out = "\\Q";
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find("\\E", from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out += "\\E\\\\E\\Q";
    from = at + 2;
  }
  out.append(text.substr(from));
  out += "\\E";
  return out;
}

}  // namespace platform
