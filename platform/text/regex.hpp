#pragma once
// Regular expressions over UTF-8 texts through ICU, with positions in UTF-16 code units (the
// way the system counts). Ill-formed input bytes read as U+FFFD, in the matching and in any
// text the functions return. A Regex is immutable and may be used from several threads at once.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/errors.hpp"

namespace platform {

// A pattern that does not compile, or a failure of the engine while matching (ICU's own
// limits on backtracking stack and time). Functions that must never fail catch it and keep
// their input.
class RegexError : public Error {
 public:
  using Error::Error;
};

struct RegexOptions {
  bool ignoreCase = false;     // Unicode-aware case-insensitive matching
  bool multiline = false;      // ^ and $ match at line ends too
  bool dotMatchesAll = false;  // . matches line ends too
  bool literal = false;        // the pattern is plain text, no metacharacters
};

struct RegexGroup {
  std::string value;
  std::size_t start = 0;  // UTF-16 units in the searched text
  std::size_t end = 0;
  bool operator==(const RegexGroup&) const = default;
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
  // Throws RegexError when the pattern does not compile.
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
