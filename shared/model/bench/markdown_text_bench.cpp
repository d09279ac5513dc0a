// Cost of preparing a long reply for rendering (images stripped, then addresses, phone numbers
// and escaped links rewritten, outside code) against the least any linkifier must do: one ICU
// find-all of the address pattern over the same text already in UTF-16.
#include <benchmark/benchmark.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "shared/model/presentation/markdown_text.hpp"

namespace {

// About 256 KiB of reply: prose with bare addresses, Markdown links, images, phone numbers,
// inline code and fenced blocks.
const std::string& replyText() {
  static const std::string text = [] {
    const char* pieces[] = {
        "Here is what I found about the trip. See www.example.com/guide, or (https://a.b/c?q=1).\n",
        "The museum's page is [Louvre](https://www.louvre.fr) and ![map](https://img.example/map.png) shows it.\n",
        "Call +33 1 40 20 50 50 or (415) 555-2671 before 6pm; the code is `https://not.a.link`.\n",
        "```python\nprint('https://inside.fence/1415-555-2671')\n![kept](u)\n```\n",
        "\\[Docs\\]\\(https://docs.example.org/a\\) \u2014 caf\u00e9 na\u00efve \U0001F600 text.\n",
        "Plain prose without anything to link, just a sentence that goes on for a while.\n",
    };
    std::string out;
    out.reserve(256 * 1024 + 512);
    for (std::size_t i = 0; out.size() < 256 * 1024; ++i) out += pieces[(i * 5) % std::size(pieces)];
    return out;
  }();
  return text;
}

template <typename Prepare>
void prepareReply(benchmark::State& state, Prepare prepare) {
  const std::string& text = replyText();
  std::size_t length = 0;
  for (auto _ : state) {
    std::string out = prepare(text);
    length = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["output_bytes"] = static_cast<double>(length);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What the renderer runs over a reply.
void BM_StripAndLinkifyReply(benchmark::State& state) {
  prepareReply(state, [](const std::string& text) { return vorla::model::stripImagesAndLinkifyMarkdown(text); });
}
BENCHMARK(BM_StripAndLinkifyReply)->Unit(benchmark::kMillisecond);

// The same rewrite as two calls, each checking and converting the text on its own (what a
// streamed reply's tail runs, piece by piece).
void BM_StripThenLinkifyReply(benchmark::State& state) {
  prepareReply(state, [](const std::string& text) {
    return vorla::model::linkifyMarkdown(vorla::model::stripMarkdownImages(text));
  });
}
BENCHMARK(BM_StripThenLinkifyReply)->Unit(benchmark::kMillisecond);

void BM_RawIcuUrlFindAll(benchmark::State& state) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(replyText());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8("(?:https?://|www\\.)[^\\s<>`]+"), UREGEX_CASE_INSENSITIVE,
                                 status));
  if (U_FAILURE(status)) {
    state.SkipWithError("pattern");
    return;
  }
  std::size_t matches = 0;
  for (auto _ : state) {
    UErrorCode runStatus = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, runStatus));
    matches = 0;
    while (matcher->find(runStatus)) {
      benchmark::DoNotOptimize(matcher->start(runStatus));
      ++matches;
    }
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * replyText().size()));
}
BENCHMARK(BM_RawIcuUrlFindAll)->Unit(benchmark::kMillisecond);

}  // namespace
