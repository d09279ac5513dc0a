// Cost of a search a person types over years of messages: the words looked for in every stored
// text, ignoring case and accents, with each text's loose form kept (made once, when the text is
// stored) and the query's words made theirs once; against a plain substring search of the same
// words over the same texts. And what it cost to fold every text again for each word, and the
// folding of all the texts once.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/search.hpp"

namespace {

// About 3 MB in 3,000 messages of about 1 KB: mostly English, some French and German with their
// accents and ß, some Russian, Greek, Hindi and Thai.
const std::vector<std::string>& messages() {
  static const std::vector<std::string> texts = [] {
    const char* pieces[] = {
        "The quick brown fox jumps over the lazy dog and keeps on running until the evening. ",
        "Could you remind me to call the bank tomorrow at nine about the mortgage? ",
        "Un caf\u00E9 cr\u00E8me et une tarte aux pommes, s'il vous pla\u00EEt, na\u00EFvement. ",
        "Die Stra\u00DFe war nass, aber wir sind trotzdem zum Markt gegangen. ",
        "\u041F\u0440\u0438\u0432\u0435\u0442, \u043A\u0430\u043A \u0434\u0435\u043B\u0430? \u0401\u043B\u043A\u0430 "
        "\u0443\u0436\u0435 \u0441\u0442\u043E\u0438\u0442. ",
        "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1, \u03C4\u03B9 \u03BA\u03AC\u03BD\u03B5\u03B9\u03C2; ",
        "\u0906\u091C \u092C\u0939\u0941\u0924 \u0915\u093E\u092E \u0939\u0948\u0964 ",
        "\u0E01\u0E34\u0E19\u0E02\u0E49\u0E32\u0E27\u0E2B\u0E23\u0E37\u0E2D\u0E22\u0E31\u0E07 ",
        "Here is a longer reply with a list:\n- first point\n- second point\n- third point\n\n",
    };
    std::vector<std::string> out;
    std::size_t turn = 0;
    for (int m = 0; m < 3000; ++m) {
      std::string text;
      while (text.size() < 1000) text += pieces[(turn++ * 7) % std::size(pieces)];
      out.push_back(std::move(text));
    }
    return out;
  }();
  return texts;
}

const std::vector<std::string>& forms() {
  static const std::vector<std::string> kept = [] {
    std::vector<std::string> out;
    for (const auto& text : messages()) out.push_back(platform::looseSearchForm(text));
    return out;
  }();
  return kept;
}

std::size_t bytes() {
  std::size_t total = 0;
  for (const auto& text : messages()) total += text.size();
  return total;
}

// Words found nowhere, so that every text is read to its end, and one found in many texts.
const std::vector<std::string> kWords{"moussaka", "orchestra", "mortgage"};

void BM_LooseSearchOverKeptForms(benchmark::State& state) {
  const auto& kept = forms();
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& word : kWords) {
      const std::string needle = platform::looseSearchForm(word);
      for (const auto& form : kept) found += platform::looseFormContains(form, needle) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes() * kWords.size()));
}
BENCHMARK(BM_LooseSearchOverKeptForms)->Unit(benchmark::kMillisecond);

// Baseline: the same words found in the same texts as they are, byte for byte.
void BM_PlainSearch(benchmark::State& state) {
  const auto& texts = messages();
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& word : kWords) {
      for (const auto& text : texts) found += std::string_view(text).find(word) != std::string_view::npos ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes() * kWords.size()));
}
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMillisecond);

// Every text folded again for every word, as when nothing is kept.
void BM_LooseSearchFoldingEveryText(benchmark::State& state) {
  const auto& texts = messages();
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& word : kWords) {
      for (const auto& text : texts) found += platform::containsIgnoringCaseAndDiacritics(text, word) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes() * kWords.size()));
}
BENCHMARK(BM_LooseSearchFoldingEveryText)->Unit(benchmark::kMillisecond);

// The forms made once, as the texts are stored.
void BM_LooseFormsOfEveryText(benchmark::State& state) {
  const auto& texts = messages();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& text : texts) total += platform::looseSearchForm(text).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes()));
}
BENCHMARK(BM_LooseFormsOfEveryText)->Unit(benchmark::kMillisecond);

}  // namespace
