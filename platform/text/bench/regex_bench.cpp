// Cost of the regex wrapper (UTF-8 in and out, the dialect's rewritten classes, a match record
// per hit) against ICU driven directly over the same text already in UTF-16.
#include <benchmark/benchmark.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "platform/text/regex.hpp"

namespace {

// About 1 MB of mixed scripts: Latin, Cyrillic, Greek, Arabic with its own digits, CJK,
// emoji, ASCII digits after all kinds of white space (also the non-breaking space, which the
// dialect's \s does not take).
const std::string& mixedText() {
  static const std::string text = [] {
    const char* pieces[] = {
        "The quick brown fox ",   "\t42 ",
        "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ",  // привет
        "\n 2024",                "\xCE\xB1\xCE\xB2\xCE\xB3 ",  // αβγ
        "\xD9\xA1\xD9\xA2\xD9\xA3 ",                            // ١٢٣
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",                // 日本語
        "\xC2\xA0" "7 ",                                        // no-break space, 7
        "\xF0\x9F\x98\x80 ",                                    // 😀
        "   314159\r\n",          "caf\xC3\xA9 ",
    };
    std::string out;
    out.reserve(1 << 20);
    for (std::size_t i = 0; out.size() < (1u << 20); ++i) out += pieces[(i * 7) % std::size(pieces)];
    return out;
  }();
  return text;
}

void BM_PlatformRegexFindAll(benchmark::State& state) {
  const platform::Regex regex("\\s+\\d+");
  const std::string& text = mixedText();
  std::size_t matches = 0;
  for (auto _ : state) {
    auto found = regex.findAll(text);
    matches = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlatformRegexFindAll)->Unit(benchmark::kMillisecond);

// Baseline: ICU over the text converted once, the pattern as the dialect rewrites it, only
// the match bounds read.
void BM_RawIcuFindAll(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(u"[\\t\\n\\x0B\\f\\r\\x20]+[0-9]+", 0, parseError, status));
  const std::string& utf8 = mixedText();
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  std::size_t matches = 0;
  for (auto _ : state) {
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    matches = 0;
    while (matcher->find(status)) {
      benchmark::DoNotOptimize(matcher->start(status));
      benchmark::DoNotOptimize(matcher->end(status));
      ++matches;
    }
  }
  if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
  if (matches != platform::Regex("\\s+\\d+").findAll(utf8).size()) state.SkipWithError("match counts differ");
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_RawIcuFindAll)->Unit(benchmark::kMillisecond);

}  // namespace
