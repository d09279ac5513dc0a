// The HTML conversion of a 1 MiB page against the same replacements done by the raw engine on
// the page's UTF-16 text, and a page of openers without any closer.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/desktop/structured_text.hpp"

namespace {

// Appends whole sections until the text reaches 1,048,576 bytes, so the page runs over by less
// than one section plus the closing tags.
std::string page() {
  std::string html = "<html><head><style>p{color:red}</style><script>var x=1;</script></head><body>";
  const std::string section =
      "<h2 id=\"s\">Section</h2><p>Fish &amp; chips &#65; cost <b>4</b> &lt;each&gt;.</p>"
      "<ul><li>One</li><li class=\"x\">Two</li></ul><!-- note --><table><tr><th>A</th><td>1</td></tr></table><br/>\n";
  while (html.size() < (1u << 20)) html += section;
  return html + "</body></html>";
}

void BM_HtmlToStructuredText(benchmark::State& state) {
  const std::string html = page();
  for (auto _ : state) benchmark::DoNotOptimize(vorla::desktop::htmlToStructuredText(html));
  // Input bytes times iterations gives a bytes-per-second figure, which the raw benchmark computes
  // the same way so that the two can be compared.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_HtmlToStructuredText)->Unit(benchmark::kMillisecond);

void BM_RawIcuReplacements(benchmark::State& state) {
  const std::string html = page();
  struct Step {
    const char* pattern;
    const char* replacement;
    bool anyCase;
  };
  // The order matters. Comments, scripts and styles go first, together with their contents,
  // because the general tag pattern would leave their text behind. The specific tags come before
  // that general pattern, which would otherwise swallow them. Entities follow the tags, so
  // "&lt;each&gt;" survives as the text "<each>". The space and line-break rules run last and tidy
  // what earlier replacements inserted. A numeric entity keeps just its digits here: "&#65;"
  // becomes "65".
  const std::vector<Step> steps = {
      {"<!--[\\s\\S]*?-->", " ", false}, {"<script\\b[\\s\\S]*?</script>", " ", true},
      {"<style\\b[\\s\\S]*?</style>", " ", true}, {"<h([1-6])\\b[^>]*>", "\n## ", true},
      {"</h[1-6]>", "\n", true}, {"<li\\b[^>]*>", "\n- ", true}, {"</li>", "", true},
      {"<(br|hr)\\s*/?>", "\n", true}, {"</(p|div|section|article|header|footer|nav|ul|ol|table|tr)>", "\n", true},
      {"<(th|td)\\b[^>]*>", " | ", true}, {"</(th|td)>", "", true}, {"<[^>]+>", " ", false},
      {"&nbsp;", " ", false}, {"&amp;", "&", false}, {"&lt;", "<", false}, {"&gt;", ">", false},
      {"&quot;", "\"", false}, {"&#39;", "'", false}, {"&#([0-9]+);", "$1", false}, {"[ \\t]+", " ", false},
      {" *\\n *", "\n", false}, {"\\n{3,}", "\n\n", false}};
  std::vector<std::unique_ptr<icu::RegexPattern>> compiled;
  // Patterns are compiled before the timed loop, so the figures cover the UTF-16 conversion,
  // matching and replacing, but not compilation.
  for (const auto& step : steps) {
    UParseError error;
    UErrorCode status = U_ZERO_ERROR;
    compiled.emplace_back(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(step.pattern),
                                                     step.anyCase ? UREGEX_CASE_INSENSITIVE : 0, error, status));
  }
  for (auto _ : state) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(html);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      UErrorCode status = U_ZERO_ERROR;
      // A matcher refers to its input string, and the assignment below replaces that string, so
      // each step makes a new matcher for the current text.
      std::unique_ptr<icu::RegexMatcher> matcher(compiled[i]->matcher(text, status));
      text = matcher->replaceAll(icu::UnicodeString::fromUTF8(steps[i].replacement), status);
    }
    std::string out;
    text.trim().toUTF8String(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_RawIcuReplacements)->Unit(benchmark::kMillisecond);

void BM_OpenersWithoutCloser(benchmark::State& state) {
  // Repeats "<li" 349,526 times without one ">". A pattern such as "<li\b[^>]*>" would scan from
  // each opener to the end of the page before giving up, so its work would grow with the square of
  // the length.
  std::string html;
  while (html.size() < (1u << 20)) html += "<li";
  for (auto _ : state) benchmark::DoNotOptimize(vorla::desktop::htmlToStructuredText(html));
}
BENCHMARK(BM_OpenersWithoutCloser)->Unit(benchmark::kMillisecond);

}  // namespace
