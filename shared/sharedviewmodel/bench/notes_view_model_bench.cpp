// 500 ready notes, one of them changed, through the notes view model until its screen state
// holds the change, against building the same 500 rows with the same row functions and laying
// them out with HomeLayout::sections in a plain loop over a std::vector<NoteRecord>.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/note/note_event.hpp"
#include "shared/sharedviewmodel/notes/home_layout.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::sharedviewmodel::notes_view_model_bench_test {
namespace {

// Must stay above 7, because both benchmarks change `records[7]`.
constexpr int kNotes = 500;

// Builds the same note for the same index, so both benchmarks start from equal data. Every
// fiftieth note is pinned, which gives 10 of the 500.
note::NoteRecord noteOf(int i) {
  note::NoteRecord record;
  record.spaceId = "personal";
  record.objectId = "note-" + std::to_string(i);
  record.revision = 1;
  record.payload.text = "Note " + std::to_string(i) + "\nWith a second line to read.";
  record.payload.pinned = i % 50 == 0;
  for (int p = 0; p < 3; ++p) {
    note::NotePart part;
    part.id = "part-" + std::to_string(p);
    part.text = "Step " + std::to_string(p);
    // Only the first part has a date. `1 + i % 9` stays between 1 and 9, so the single digit after
    // the 0 always forms a valid day: note 7 gets 2026-06-08.
    part.when = p == 0 ? std::optional<std::string>("2026-06-0" + std::to_string(1 + i % 9)) : std::nullopt;
    record.payload.parts.push_back(part);
  }
  return record;
}

// Takes the notes by value, so a caller passing its own vector keeps it and can change it for the
// next round. The personal space id must equal the `spaceId` that `noteOf` sets.
note::notes_state::Ready readyOf(std::vector<note::NoteRecord> notes) {
  note::notes_state::Ready ready;
  ready.spaces.accountId = "account";
  ready.spaces.personalSpaceId = "personal";
  ready.notes = std::move(notes);
  return ready;
}

// Publishes the notes the benchmark sets; writes are never asked for.
class BenchNotes final : public note::INoteRepo {
 public:
  // Starts as Loading. The benchmark publishes by setting this stream directly, and `state()`
  // hands out its read side.
  platform::MutableStateStream<note::NotesState> notesState{note::notes_state::Loading{}};
  platform::StateStream<note::NotesState> state() const override { return notesState.asStateStream(); }
  void follow(platform::Flow<bool>) override {}
  // This and the other write methods only satisfy the interface: they report success or return the
  // note they were given, and publish nothing to the stream.
  bool holds(const std::string&, const std::string&, const note::NotePayload&, const std::optional<note::Json>&) override {
    return true;
  }
  note::NoteRecord letGo(const note::NoteRecord& n) override { return n; }
  note::NoteRecord moveToFamily(const note::NoteRecord& n, const std::set<std::string>&) override { return n; }
  void refresh() override {}
  note::NoteRecord restore(const note::NoteRecord& n) override { return n; }
  note::NoteRecord setPartState(const note::NoteRecord& n, const std::string&, note::NotePartState) override {
    return n;
  }
  note::NoteRecord setPinned(const note::NoteRecord& n, bool) override { return n; }
  note::NoteRecord track(const note::NoteRecord& n) override { return n; }
  bool writeIfUnchanged(const std::string&, const std::string&, std::int64_t, const note::NotePayload&,
                        const std::optional<note::Json>&) override {
    return true;
  }
};

// Times the whole way from publishing a changed note to seeing its text in the screen state,
// including the copy of all 500 records that each publish makes.
void BM_NotesViewModelOneChangedNote(benchmark::State& state) {
  platform::Scope flowScope = platform::Scope::create();
  auto notesFlow = std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  auto chat = std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  auto notes = std::make_shared<BenchNotes>();
  std::vector<note::NoteRecord> records;
  for (int i = 0; i < kNotes; ++i) records.push_back(noteOf(i));
  notes->notesState.set(readyOf(records));
  {
    // The view model lives in this inner block, so it is destroyed before the flow scope used by
    // the chat coordinator is cancelled and joined.
    NotesSharedViewModel::Collaborators k;
    k.coordinator = notesFlow;
    k.noteChats = std::make_shared<NoteChats>(chat, nullptr, notes, NoteChats::LinkNotes{}, NoteChats::OnFailure{},
                                              notesFlow);
    k.analytics = std::make_shared<lumar::NoOpAnalyticsService>();
    k.scope = platform::Scope::create();
    NotesSharedViewModel viewModel(std::move(k));
    // Waits for the first full set of rows, so the initial load stays out of the measured time.
    viewModel.uiState().waitUntil([](const NotesUiState& s) { return s.notes.size() == kNotes; });
    std::int64_t revision = 1;
    for (auto _ : state) {
      ++revision;
      // The text is new in every iteration ("Changed 2", then "Changed 3"), so a state left from
      // the round before cannot satisfy the wait below.
      const std::string text = "Changed " + std::to_string(revision);
      records[7].revision = revision;
      records[7].payload.text = text;
      notes->notesState.set(readyOf(records));
      viewModel.uiState().waitUntil([&](const NotesUiState& s) {
        // Finds the row by its object id, so the check does not depend on where the layout puts
        // the note. A state without that row counts as not ready yet.
        for (const auto& row : s.notes) {
          if (row.objectId == "note-7") return row.text == text;
        }
        return false;
      });
    }
  }
  // Cancel comes before join, so the join waits for work that has already been told to stop.
  flowScope.cancel();
  flowScope.join();
}
BENCHMARK(BM_NotesViewModelOneChangedNote)->Unit(benchmark::kMillisecond);

// The baseline for the benchmark above: it makes the same change to note 7, then rebuilds all 500
// rows on the calling thread, with no streams or scopes between the change and the result.
void BM_PlainRowsAndSections(benchmark::State& state) {
  std::vector<note::NoteRecord> records;
  for (int i = 0; i < kNotes; ++i) records.push_back(noteOf(i));
  const auto& bodies = *PlainNoteBody::instance();
  // Read once before the loop, so every iteration words its event lines against the same moment.
  const platform::Instant now = platform::systemWallClock().now();
  std::int64_t revision = 1;
  for (auto _ : state) {
    ++revision;
    records[7].revision = revision;
    records[7].payload.text = "Changed " + std::to_string(revision);
    std::vector<NoteRow> rows;
    rows.reserve(records.size());
    for (const auto& record : records) {
      // The zone is read again for each row, so its lookup is part of the measured time, 500 times
      // per iteration.
      const platform::TimeZone zone = platform::currentTimeZone();
      NoteRow row;
      row.spaceId = record.spaceId;
      row.objectId = record.objectId;
      row.text = record.payload.text;
      row.isPinned = record.payload.pinned;
      row.size = record.payload.size;
      row.body = bodies.read(record.payload, record.payload.size);
      // The order of these steps matters: `coverFace` reads the finished `row.parts`, and the
      // event line needs the headline of the finished `row.face`.
      row.parts = partRows(record.payload.parts, zone);
      const auto event = note::NoteEvent::readPreserved(record.preserved);
      row.face = coverFace(record.objectId, record.payload, row.parts, event, zone);
      if (event) row.event = noteEventLine(*event, row.face.cardHeadline(), now, zone);
      rows.push_back(std::move(row));
    }
    // The sections are built from the records together with the order computed from the rows.
    // DoNotOptimize keeps the unused result from being removed.
    benchmark::DoNotOptimize(HomeLayout::instance().sections(std::nullopt, records, ruledFeedOrder(rows), {}, {}));
  }
}
BENCHMARK(BM_PlainRowsAndSections)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::sharedviewmodel::notes_view_model_bench_test
