// The home feed of a 64 KiB home document whose note lines place 2,000 of 5,000 rows: laid out
// afresh and held after one row changed, against a plain pass over the same lines (split by
// hand, headings tested by hand, one hash lookup per note line) with a std::stable_sort of the
// rows it does not place.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shared/sharedviewmodel/notes/home_layout.hpp"

namespace vorla::sharedviewmodel::home_layout_bench_test {
namespace {

constexpr int kRows = 5000;
constexpr int kPlaced = 2000;
constexpr int kPerSection = 20;

// Pads the number with zeros to five digits, so 42 gives "note-00042" and all ids have the same
// length. The padding count is unsigned, so `i` has to stay between 0 and 99999; the feed stays
// below 5000.
std::string objectIdOf(int i) {
  std::string id = std::to_string(i);
  return "note-" + std::string(5 - id.size(), '0') + id;
}

struct Feed {
  note::HomeDoc home;
  std::vector<note::NoteRecord> notes;
  std::vector<NoteRow> rows;
};

const Feed& feed() {
  // Built on the first call and kept until the program ends, so all benchmarks read one feed and
  // pointers into its rows stay valid.
  static const Feed made = [] {
    Feed f;
    for (int i = 0; i < kRows; ++i) {
      note::NoteRecord record;
      record.spaceId = "personal";
      record.objectId = objectIdOf(i);
      f.notes.push_back(record);
      NoteRow row;
      row.spaceId = record.spaceId;
      row.objectId = record.objectId;
      row.text = "Note " + std::to_string(i);
      row.isPinned = i % 97 == 0;
      row.isNew = i % 13 == 0;
      f.rows.push_back(std::move(row));
    }
    std::string doc;
    // Even `i` names rows 0 to 1998 and odd `i` names `kRows - i`, from 4999 down to 3001. The two
    // ranges never meet, so 2,000 different rows are placed.
    for (int i = 0; i < kPlaced; ++i) {
      // A heading opens each run of 20 note lines, 100 in all; numbers 2, 5, 8 and so on take the
      // deeper "###" form.
      if (i % kPerSection == 0) {
        doc += (i / kPerSection) % 3 == 2 ? "### Part " : "## Section ";
        doc += std::to_string(i / kPerSection) + "\nA few words about what comes next.\n";
      }
      // Every second note line names a note from the back half, so placing skips around.
      doc += "<Note id=\"" + objectIdOf(i % 2 == 0 ? i : kRows - i) + "\"/>\n";
    }
    // Plain text fills the document up to the limit without passing it: another line goes in only
    // while it still fits.
    const std::string filler = "Some closing words for the week ahead.\n";
    while (doc.size() + filler.size() <= HomeLayout::MAX_DOC_BYTES) doc += filler;
    f.home.doc = std::move(doc);
    return f;
  }();
  return made;
}

void BM_HomeLayoutSections(benchmark::State& state) {
  const Feed& f = feed();
  const std::optional<note::HomeDoc> home = f.home;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HomeLayout::instance().sections(home, f.notes, f.rows, {}, {}));
  }
}
BENCHMARK(BM_HomeLayoutSections)->Unit(benchmark::kMillisecond);

void BM_HomeLayoutHeldAfterOneChange(benchmark::State& state) {
  const Feed& f = feed();
  const std::vector<FeedSection> shown = HomeLayout::instance().sections(f.home, f.notes, f.rows, {}, {});
  std::vector<NoteRow> rows = f.rows;
  // Row 2500 is named by no note line, so the change falls on an unplaced row.
  rows[kRows / 2].text = "changed";
  for (auto _ : state) benchmark::DoNotOptimize(HomeLayout::instance().held(shown, rows, {}, {}));
}
BENCHMARK(BM_HomeLayoutHeldAfterOneChange)->Unit(benchmark::kMillisecond);

struct PlainSection {
  std::string heading;
  std::vector<NoteRow> rows;
};

void BM_PlainPassBaseline(benchmark::State& state) {
  const Feed& f = feed();
  const std::string_view noteStart = "<Note id=\"";
  const std::string_view noteEnd = "\"/>";
  for (auto _ : state) {
    std::unordered_map<std::string, const NoteRow*> byId;
    for (const NoteRow& row : f.rows) byId.emplace(row.objectId, &row);
    std::unordered_set<std::string> placed;
    // Starts with one section without a heading, for note lines that come before the first
    // heading.
    std::vector<PlainSection> sections(1);
    std::string_view doc = f.home.doc;
    while (!doc.empty()) {
      const std::size_t end = doc.find('\n');
      const std::string_view line = doc.substr(0, end);
      doc = end == std::string_view::npos ? std::string_view() : doc.substr(end + 1);
      // Both prefixes are needed: "### Part 2" does not start with "## ", as its third character
      // is another "#".
      if (line.starts_with("## ") || line.starts_with("### ")) {
        sections.push_back(PlainSection{std::string(line.substr(line.find(' ') + 1)), {}});
      } else if (line.starts_with(noteStart) && line.ends_with(noteEnd)) {
        // Cuts the id out between the fixed start and end: a line of 23 characters less 10 and 3
        // leaves the 10 of "note-00042".
        const std::string id(line.substr(noteStart.size(), line.size() - noteStart.size() - noteEnd.size()));
        const auto row = byId.find(id);
        // An id without a row is passed over, and a repeated id keeps its first place only.
        if (row != byId.end() && placed.insert(id).second) sections.back().rows.push_back(*row->second);
      }
    }
    std::vector<NoteRow> unplaced;
    for (const NoteRow& row : f.rows) {
      if (!placed.contains(row.objectId)) unplaced.push_back(row);
    }
    // Pinned rows come first, then new ones within each group; the stable sort leaves equal rows
    // in feed order.
    std::stable_sort(unplaced.begin(), unplaced.end(), [](const NoteRow& a, const NoteRow& b) {
      if (a.isPinned != b.isPinned) return a.isPinned;
      return a.isNew && !b.isNew;
    });
    benchmark::DoNotOptimize(sections);
    benchmark::DoNotOptimize(unplaced);
  }
}
BENCHMARK(BM_PlainPassBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::sharedviewmodel::home_layout_bench_test
