// Plain text of 64 KB lines built to make the backtracking rewrites quadratic (one per
// scanner) and of an ordinary 64 KB note, against the expressions the scanners replace run
// through ICU on 16 KB versions of the same lines (a quarter of the length: sixteen times
// less work for a quadratic pattern); and reading a 64 KB page.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/regex.hpp"
#include "platform/time/clock.hpp"
#include "shared/sharedviewmodel/notes/note_markdown.hpp"
#include "shared/sharedviewmodel/notes/page_note_body.hpp"

namespace vorla::sharedviewmodel::note_text_bench_test {
namespace {

// Only whole copies are added, so the result is the longest run of `unit` that fits in `bytes`:
// the 3-byte "*a " asked for 65536 gives 21845 copies, 65535 bytes. `unit` must not be empty,
// since the loop ends only because the text grows.
std::string repeated(const std::string& unit, std::size_t bytes) {
  std::string text;
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

// Pairs an expression with a builder for the line that is worst for it. The builder is a plain
// function pointer, so the lambdas below must not capture anything.
struct Adversary {
  const char* expression;
  std::string (*line)(std::size_t bytes);
};

// Each line makes a backtracking matcher rescan the rest of the text from every starting point. In
// the first, each longer try of the lazy group runs over the remaining spaces and finds no `#`. In
// the second, no `]` ever closes a `[`. In the last two, every possible closing mark follows a
// space, where the expression wants a non-space.
const Adversary kAdversaries[] = {
    {R"re(^#{1,6}\s+(.*?)(\s+#+)?$)re",
     [](std::size_t bytes) { return "# a" + std::string(bytes - 6, ' ') + "b\u2028"; }},
    {R"re(!?\[([^\]]*)]\([^)]*\))re", [](std::size_t bytes) { return repeated("[a", bytes); }},
    {R"re(\*(\S(?:.*?\S)?)\*)re", [](std::size_t bytes) { return repeated("*a ", bytes); }},
    {R"re((?<![\p{L}\p{N}])_(\S(?:.*?\S)?)_(?![\p{L}\p{N}]))re", [](std::size_t bytes) { return repeated(" _a", bytes); }},
};
// Matched to `kAdversaries` by index, so both arrays must keep the same order and length.
const char* const kNames[] = {"heading", "links", "asterisk", "underscore"};

std::string ordinaryNote(std::size_t bytes) {
  return repeated(
      "## Trip to **Lisbon**\n> Remember the _passport_ and `tickets`\n- [x] book the [hotel](https://example.org)\n"
      "1. Pack ~~everything~~ the essentials, \\*not\\* more\n\nSome plain words about the plan for the week.\n",
      bytes);
}

// Arguments 0 to 3 pick an adversary and 4 picks the ordinary note. The line is built before the
// timed loop, so only `plainText` is measured.
void BM_PlainText64K(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  const std::string line = index < 4 ? kAdversaries[index].line(65536) : ordinaryNote(65536);
  state.SetLabel(index < 4 ? kNames[index] : "ordinary note");
  for (auto _ : state) benchmark::DoNotOptimize(NoteMarkdown::plainText(line));
  // Counts the real length, which can differ slightly from 65536: the heading line has 3 + 65530 +
  // 1 + 3 = 65537 bytes, as U+2028 takes three in UTF-8.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
// DenseRange includes both ends, so this makes five runs. A new adversary needs a higher end here
// and a new limit in the `index < 4` tests.
BENCHMARK(BM_PlainText64K)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_IcuExpression16K(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  const Adversary& adversary = kAdversaries[index];
  const platform::Regex expression(adversary.expression);
  const std::string line = adversary.line(16384);
  state.SetLabel(kNames[index]);
  for (auto _ : state) benchmark::DoNotOptimize(expression.replace(line, "$1"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
// The range stops at 3 because the function indexes `kAdversaries` without a check. One fixed
// iteration keeps the slow quadratic runs from being repeated.
BENCHMARK(BM_IcuExpression16K)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IcuExpressionsOrdinaryNote64K(benchmark::State& state) {
  // The four expressions over every line of the ordinary note: the work the scanners replace.
  const std::string note = ordinaryNote(65536);
  // Compiled once before the loop, so the time covers matching and replacing but not compilation.
  std::vector<platform::Regex> expressions;
  for (const auto& adversary : kAdversaries) expressions.emplace_back(adversary.expression);
  for (auto _ : state) {
    std::size_t start = 0;
    while (start < note.size()) {
      std::size_t end = note.find('\n', start);
      if (end == std::string::npos) end = note.size();
      std::string line = note.substr(start, end - start);
      // Each expression works on the output of the one before it, so the order of `kAdversaries`
      // affects the text the later ones see.
      for (const auto& expression : expressions) line = expression.replace(line, "$1");
      benchmark::DoNotOptimize(line);
      // Steps over the newline. After a last line without one, `start` becomes `note.size() + 1`
      // and the loop ends.
      start = end + 1;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_IcuExpressionsOrdinaryNote64K)->Unit(benchmark::kMillisecond);

void BM_PageRead64K(benchmark::State& state) {
  std::string page;
  for (int i = 0; page.size() < 65000; ++i) {
    page += "Intro line with **bold** and a <b>tag</b> inside\n";
    page += "<When at=\"2025-05-1" + std::to_string(i % 10) + "T09:30:00+02:00\">Meeting</When>\n";
    page += "<Place address=\"Main St 1\">Cafe</Place>\n<Part id=\"p" + std::to_string(i % 8) + "\"/>\n";
    page += "- [ ] something to do\n\n";
  }
  // Makes the page exactly as long as the limit: a longer one is cut, even inside a tag, and a
  // shorter one is filled with zero bytes.
  page.resize(PageNoteBody::MAX_PAGE_BYTES);
  note::NotePayload payload;
  payload.text = "fallback";
  payload.page = page;
  // The ids p0 to p7 are the ones the `<Part>` tags above cycle through with `i % 8`, so every
  // complete tag names an existing part.
  for (int i = 0; i < 8; ++i) payload.parts.push_back(note::NotePart{.id = "p" + std::to_string(i), .text = "part"});
  const platform::ManualWallClock clock(platform::Instant{std::chrono::hours(482'000)});
  // The clock lives on the stack, so the shared pointer gets a deleter that does nothing. The
  // clock must stay declared before `reader` to outlive it.
  const PageNoteBody reader(std::shared_ptr<const platform::WallClock>(&clock, [](const auto*) {}),
                            [] { return platform::TimeZone::of("Europe/Berlin"); }, PlainNoteBody::instance());
  for (auto _ : state) benchmark::DoNotOptimize(reader.read(payload, note::NoteSize::FULL));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PageRead64K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::sharedviewmodel::note_text_bench_test
