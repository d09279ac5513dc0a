#include "platform/text/graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <fmt/format.h>

#include <memory>

#include "platform/core/errors.hpp"

namespace platform {
namespace {

// Making a break iterator loads rules; one per thread is reused (an iterator is not
// thread-safe, and cloning one per call costs about as much as the work itself).
icu::BreakIterator& characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
      throw IllegalStateError(fmt::format("Grapheme break iterator unavailable: {}", u_errorName(status)));
    }
    return created;
  }();
  return *iterator;
}

using OwnedText = std::unique_ptr<UText, decltype(&utext_close)>;

// Sets `iterator` over `text` read as UTF-8 directly, so that its positions are byte offsets into
// `text`; the returned owner closes the text after the iterator's last use.
OwnedText iterateOver(icu::BreakIterator& iterator, std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  OwnedText owned(utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
  iterator.setText(owned.get(), status);
  if (U_FAILURE(status)) throw IllegalStateError(fmt::format("Grapheme iteration failed: {}", u_errorName(status)));
  return owned;
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
  std::vector<std::size_t> boundaries{0};
  if (text.empty()) return boundaries;
  icu::BreakIterator& iterator = characterIterator();
  const OwnedText owned = iterateOver(iterator, text);
  for (std::int32_t at = iterator.next(); at != icu::BreakIterator::DONE; at = iterator.next()) {
    boundaries.push_back(static_cast<std::size_t>(at));
  }
  // Leave no pointer to this call's text behind in the reused iterator.
  iterator.setText(icu::UnicodeString());
  return boundaries;
}

std::vector<std::string> graphemeClusters(std::string_view text) {
  std::vector<std::size_t> boundaries = graphemeBoundaries(text);
  std::vector<std::string> clusters;
  clusters.reserve(boundaries.size());
  for (std::size_t i = 1; i < boundaries.size(); ++i) {
    clusters.emplace_back(text.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
  }
  return clusters;
}

std::size_t graphemeCount(std::string_view text) { return graphemeBoundaries(text).size() - 1; }

std::size_t graphemeStartAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  icu::BreakIterator& iterator = characterIterator();
  const OwnedText owned = iterateOver(iterator, text);
  // The iterator backs up to a safe point of its own rules, so the answer is the whole text's;
  // the boundary before the one after the byte also holds for a byte inside a code point.
  iterator.following(static_cast<std::int32_t>(offset));
  const std::int32_t start = iterator.previous();
  iterator.setText(icu::UnicodeString());
  return static_cast<std::size_t>(start);
}

}  // namespace platform
