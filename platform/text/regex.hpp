#pragma once
// Regular expressions over UTF-8 texts through ICU, with positions in UTF-16 code units (the
// way the system counts). Ill-formed input bytes read as U+FFFD, in the matching and in any
// text the functions return. A Regex is immutable and may be used from several threads at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/errors.hpp"

namespace platform {

// A pattern that does not compile, or a failure of the engine while matching: the time limit
// ran out or the backtracking stack overflowed (never "no match"). Functions that must never
// fail catch it and keep their input.
class RegexError : public Error {
 public:
  explicit RegexError(std::string message, std::optional<std::size_t> patternOffset = std::nullopt)
      : Error(std::move(message)), patternOffset_(patternOffset) {}

  // Where a pattern that does not compile goes wrong: UTF-16 units into the pattern as the
  // caller wrote it.
  const std::optional<std::size_t>& patternOffset() const noexcept { return patternOffset_; }

 private:
  std::optional<std::size_t> patternOffset_;
};

// Patterns are written in the system's dialect, ICU's syntax with these meanings: `\d` is an
// ASCII digit and `\D` anything else; `\s` is ASCII white space (blank, tab, line feed,
// vertical tab, form feed, carriage return) and `\S` anything else, also inside brackets
// (`[\s\S]` is any character, `[^\s@]` neither white space nor "@"); `$` without multi-line
// mode is the very end of the text, never before a final line break. Everything else (`\w`,
// `\b`, `\p{L}`, look-around, back references) keeps ICU's meaning.
struct RegexOptions {
  bool ignoreCase = false;     // Unicode-aware case-insensitive matching
  bool multiline = false;      // ^ and $ match at line ends too
  bool dotMatchesAll = false;  // . matches line ends too
  bool literal = false;        // the pattern is plain text, no metacharacters
  bool unicodeClasses = false; // \d, \D, \s, \S take ICU's Unicode-wide meaning instead
  // A bound on the matching one call does (a whole find-all, replace or split), in ICU's time
  // steps of roughly a millisecond each; running over it raises RegexError. None: no bound
  // beyond the engine's stack limit.
  std::optional<std::chrono::milliseconds> timeLimit;
};

struct RegexGroup {
  std::string value;
  std::size_t start = 0;  // UTF-16 units in the searched text
  std::size_t end = 0;
  bool operator==(const RegexGroup&) const = default;
};

// The bounds of a match or of one of its groups, in UTF-16 units of the searched text.
struct RegexSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const RegexSpan&) const = default;
};

struct RegexMatch {
  std::string value;
  std::size_t start = 0;  // UTF-16 units in the searched text
  std::size_t end = 0;
  // groups[0] is the whole match, then one entry per capture group, absent when the group
  // took no part in the match.
  std::vector<std::optional<RegexGroup>> groups;
  bool operator==(const RegexMatch&) const = default;
};

class Regex {
 public:
  // Throws RegexError, with the offset of the fault in `pattern`, when the pattern does not
  // compile.
  explicit Regex(std::string_view pattern, RegexOptions options = {});

  const std::string& pattern() const { return pattern_; }

  // The whole text matches.
  bool matches(std::string_view text) const;
  // Some part of the text matches.
  bool containsMatchIn(std::string_view text) const;

  // The first match at or after UTF-16 index `startIndex`. Throws IllegalArgumentError when
  // startIndex is past the end of the text.
  std::optional<RegexMatch> find(std::string_view text, std::size_t startIndex = 0) const;
  // Every non-overlapping match, in order; after an empty match the search moves on by one
  // character.
  std::vector<RegexMatch> findAll(std::string_view text, std::size_t startIndex = 0) const;
  // findAll over a text held as UTF-16 already, bounds only: groupCount() + 1 spans per match
  // (the whole match, then each capture group; a group that took no part reads as
  // {npos, npos}). Same matches, order and time limit as findAll, without converting the text
  // or building a record per match.
  std::vector<RegexSpan> findAllSpans(std::u16string_view text) const;
  // The number of capture groups of the pattern.
  std::size_t groupCount() const;

  // Each match replaced by the text `transform` computes for it.
  std::string replace(std::string_view text, const std::function<std::string(const RegexMatch&)>& transform) const;
  // Each (or the first) match replaced by `replacement`, in which "$n" stands for group n and
  // a backslash takes the next character literally.
  std::string replace(std::string_view text, std::string_view replacement) const;
  std::string replaceFirst(std::string_view text, std::string_view replacement) const;

  // The parts around the matches, empty parts kept (also at both ends). With `limit` > 0 at
  // most `limit` parts: the last holds the rest of the text.
  std::vector<std::string> split(std::string_view text, std::size_t limit = 0) const;

  // A pattern that matches `text` literally.
  static std::string escape(std::string_view text);

 private:
  class Compiled;  // the ICU pattern: immutable, shared by copies
  std::string pattern_;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform
