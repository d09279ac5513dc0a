// The rows of 2,000 notes of ten parts and a calendar event each (part rows, cover face and
// event line), against a plain loop that reads the same times with the date library and
// stable-sorts the same parts on the same keys.

#include <benchmark/benchmark.h>

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/time/iso8601.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"

namespace vorla::sharedviewmodel::note_rows_bench_test {
namespace {

constexpr int kNotes = 2000;
constexpr int kParts = 10;

struct Note {
  std::string objectId;
  note::NotePayload payload;
  note::NoteEvent event;
};

// Pads to the two digits that the date and time texts need: 7 gives "07". Meant for 0 to 99.
std::string two(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Parts timed in each form the notes hold: instants with an offset or "Z", calendar dates,
// none, and words that do not read; some done, one let go.
std::vector<Note> makeNotes() {
  std::vector<Note> notes;
  notes.reserve(kNotes);
  for (int n = 0; n < kNotes; ++n) {
    Note note;
    note.objectId = "0190c3a2-7d4e-7b1a-9f00-" + std::to_string(100000000000 + n);
    note.payload.text = "Note " + std::to_string(n) + "\nwith a second line";
    // Notes 0, 3, 6 and so on carry a wake time, each a different one; the rest have none.
    if (n % 3 == 0) note.payload.wake = 1746860400000 + n;
    for (int p = 0; p < kParts; ++p) {
      note::NotePart part;
      part.id = "p" + std::to_string(p);
      part.text = "Step " + std::to_string(p);
      // Stays within 1 to 28, so the date exists in any month. Note 3, part 1 gives 1 + 10 % 28 =
      // 11.
      const int day = 1 + (n + p * 7) % 28;
      // With ten parts, each of the five forms occurs twice in a note.
      switch (p % 5) {
        case 0: part.when = "2025-05-" + two(day) + "T" + two((n + p) % 24) + ":15:00+02:00"; break;
        case 1: part.when = "2025-06-" + two(day); break;
        case 2: part.when = "2025-05-" + two(day) + "T" + two(p) + ":30:00.250Z"; break;
        case 3: break;
        default: part.when = "next week"; break;
      }
      // Part 9 has to be tested first, as 9 % 4 is 1 and would make it DONE. Parts 1 and 5 are
      // done and the other seven are open.
      part.state = p == 9 ? note::NotePartState::LET_GO
                          : (p % 4 == 1 ? note::NotePartState::DONE : note::NotePartState::OPEN);
      note.payload.parts.push_back(std::move(part));
    }
    note.event.toolkit = "googlecalendar";
    note.event.id = "ev" + std::to_string(n);
    note.event.title = n % 2 ? "Note" : "Dentist";
    // Every fourth event has a bare start date and no end; the others run for an hour with an
    // offset.
    if (n % 4 == 0) {
      note.event.start = "2025-05-" + two(1 + n % 28);
    } else {
      note.event.start = "2025-05-" + two(1 + n % 28) + "T09:00:00+02:00";
      note.event.end = "2025-05-" + two(1 + n % 28) + "T10:00:00+02:00";
    }
    notes.push_back(std::move(note));
  }
  return notes;
}

const std::vector<Note>& notes() {
  static const std::vector<Note> made = makeNotes();
  return made;
}

// A fixed moment, so the event lines do not depend on the day the benchmark is run.
const platform::Instant kNow = platform::parseInstant("2025-05-10T12:00:00Z");

void BM_NoteRows(benchmark::State& state) {
  const platform::TimeZone zone = platform::TimeZone::of("Europe/Berlin");
  for (auto _ : state) {
    for (const Note& note : notes()) {
      // The order matters: the cover face is made from the part rows, and the event line needs the
      // face's headline.
      auto rows = partRows(note.payload.parts, zone);
      auto face = coverFace(note.objectId, note.payload, rows, note.event, zone);
      auto line = noteEventLine(note.event, face.cardHeadline(), kNow, zone);
      benchmark::DoNotOptimize(rows);
      benchmark::DoNotOptimize(face);
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_NoteRows)->Unit(benchmark::kMillisecond);

// The date library's reading of the same texts: a date at its local midnight in the zone, an
// instant with its offset or "Z".
std::optional<std::int64_t> plainMillis(const std::string& text, const date::time_zone* zone) {
  std::istringstream in(text);
  // Ten characters mean a calendar date. "next week" has nine, so it is tried as an instant, fails
  // to parse and yields no time.
  if (text.size() == 10) {
    date::local_days day;
    in >> date::parse("%F", day);
    if (in.fail()) return std::nullopt;
    // "2025-06-11" becomes 22:00 UTC on the 10th in Berlin. `choose::earliest` settles a midnight
    // that the clock change repeats or skips, where the conversion would otherwise throw.
    return date::zoned_time<std::chrono::milliseconds>(zone, day, date::choose::earliest)
        .get_sys_time()
        .time_since_epoch()
        .count();
  }
  date::sys_time<std::chrono::milliseconds> at;
  if (!text.empty() && text.back() == 'Z') {
    in >> date::parse("%FT%TZ", at);
  } else {
    in >> date::parse("%FT%T%Ez", at);
  }
  if (in.fail()) return std::nullopt;
  return at.time_since_epoch().count();
}

struct PlainPart {
  // Points into the notes, which live until the program ends, so no text is copied.
  const std::string* text;
  std::optional<std::int64_t> at;
  bool done;
};

void BM_PlainDateLibraryLoop(benchmark::State& state) {
  const date::time_zone* zone = date::locate_zone("Europe/Berlin");
  for (auto _ : state) {
    for (const Note& note : notes()) {
      std::vector<PlainPart> parts;
      parts.reserve(note.payload.parts.size());
      for (const note::NotePart& part : note.payload.parts) {
        if (part.state == note::NotePartState::LET_GO) continue;
        // A missing time and an unreadable one both end up empty, so the sort treats them alike.
        parts.push_back({&part.text, part.when ? plainMillis(*part.when, zone) : std::nullopt,
                         part.state == note::NotePartState::DONE});
      }
      // Open parts come before done ones, timed before untimed, then the earlier time; ties keep
      // their order in the note. Note 0 comes out as parts 0, 2, 7, 6, 3, 4, 8, 5, 1, with part 9
      // left out above.
      std::stable_sort(parts.begin(), parts.end(), [](const PlainPart& a, const PlainPart& b) {
        if (a.done != b.done) return !a.done;
        if (a.at.has_value() != b.at.has_value()) return a.at.has_value();
        return a.at && *a.at < *b.at;
      });
      auto start = plainMillis(note.event.start, zone);
      benchmark::DoNotOptimize(parts);
      benchmark::DoNotOptimize(start);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_PlainDateLibraryLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::sharedviewmodel::note_rows_bench_test
