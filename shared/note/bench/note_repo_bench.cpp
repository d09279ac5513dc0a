// One changed note stored into 5,000 held notes (100 of them moved to the family) and the state
// published again, against the plainest form of the same work: a stable sort of the 5,000
// records by the display keys and one derived copy id per let-go personal note.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/async/scope.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::note::note_repo_bench_test {
namespace {

constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
constexpr const char* kPersonal = "b1111111-1111-4111-8111-111111111111";
constexpr const char* kFamily = "c1111111-1111-4111-8111-111111111111";
// Counts records, not distinct notes: 4,900 personal ones plus 100 family copies.
constexpr int kNotes = 5000;
constexpr int kMoved = 100;

// Zero-padded hex keeps string order equal to numeric order: 2500 ends in 0000000009c4.
std::string noteId(int n) { return fmt::format("d0000000-0000-4000-8000-{:012x}", n); }

// Notes in memory; writes keep the revision rule of the record store.
class MemoryNoteRecords final : public INoteRecords {
 public:
  std::vector<NoteRecord> read(const std::string&, const std::string& spaceId,
                               const std::vector<std::string>& objectIds) override {
    std::vector<NoteRecord> out;
    for (const std::string& id : objectIds) {
      // An id that is not stored is skipped, so the result can be shorter than the request but
      // keeps its order.
      const auto found = stored[spaceId].find(id);
      if (found != stored[spaceId].end()) out.push_back(found->second);
    }
    return out;
  }
  std::map<std::string, std::int64_t> revisions(const std::string&, const std::string& spaceId) override {
    std::map<std::string, std::int64_t> out;
    for (const auto& [id, record] : stored[spaceId]) out[id] = record.revision;
    return out;
  }
  void write(const std::string&, const std::string& spaceId, const std::string& objectId, std::int64_t expected,
             const NotePayload& payload, const Json& preserved) override {
    NoteRecord& record = stored[spaceId][objectId];
    // A write that expects revision 1 leaves revision 2, which revisions() lists from then on.
    record.revision = expected + 1;
    record.payload = payload;
    record.preserved = preserved;
  }
  // Space id, then object id, to record. Public so that the benchmark can fill it without going
  // through write().
  std::map<std::string, std::map<std::string, NoteRecord>> stored;
};

// Makes the same records on every call, so both benchmarks work on equal data. The first 100
// numbers yield two records each, a family copy and the let-go original; the other 4,800 yield
// one.
std::vector<NoteRecord> heldNotes(encryption::ICryptoBox& crypto) {
  std::vector<NoteRecord> notes;
  for (int n = 0; n < kNotes - kMoved; ++n) {
    NoteRecord record;
    record.spaceId = kPersonal;
    record.objectId = noteId(n);
    record.revision = 1;
    record.payload.text = fmt::format("Note {} with a few words of text", n);
    // Weights run from 0 to 16 and repeat, so many notes tie and the order falls through to the
    // ids. Every 50th note is pinned: 0, 50, 100 and so on.
    record.payload.weight = n % 17;
    record.payload.pinned = n % 50 == 0;
    if (n < kMoved) {
      record.payload.state = NoteState::LET_GO;
      // Copied after the text, weight and pin are set, so the pair differs only in space, id and
      // state. The id comes from the repository's own derivation, which ties the copy to its
      // original.
      NoteRecord copy = record;
      copy.spaceId = kFamily;
      copy.objectId = NoteRepo::familyCopyId(crypto, record.objectId, kFamily);
      copy.payload.state = NoteState::HELD;
      notes.push_back(copy);
    }
    notes.push_back(record);
  }
  return notes;
}

void BM_StoreIntoHeldNotes(benchmark::State& state) {
  auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  auto records = std::make_shared<MemoryNoteRecords>();
  for (const NoteRecord& record : heldNotes(*crypto)) records->stored[record.spaceId][record.objectId] = record;
  platform::Scope scope = platform::Scope::create();
  const NoteSpaces spaces{kAccount, kPersonal, std::string(kFamily), {}};
  NoteRepo repo(NoteRepo::Collaborators{
      .records = records,
      .crypto = crypto,
      .spaces = [spaces] { return std::optional(spaces); },
      .scope = scope,
      .announced = false,
      // No `linkNotes`, `onFailure`, `snapshots` nor `homes`: the pass measures the repository alone.
      .intervalMs = 30000,
  });
  // Loads the held notes before timing starts, so the loop measures storing a change and not the
  // first read.
  repo.refresh();
  // Number 2500 lies beyond the first 100, so this is a held personal note without a family copy.
  NoteRecord changed = records->stored[kPersonal][noteId(kNotes / 2)];
  bool pinned = false;
  for (auto _ : state) {
    pinned = !pinned;
    // Each pass hands in the record the previous one returned, so its revision keeps up with the
    // stored one. The alternating pin means no pass asks for the same value as the pass before it.
    changed = repo.setPinned(changed, pinned);
    benchmark::DoNotOptimize(changed);
  }
  // Cancelled before the join, which would otherwise wait for work that is still running.
  scope.cancel();
  scope.join();
}
BENCHMARK(BM_StoreIntoHeldNotes)->Unit(benchmark::kMicrosecond);

void BM_PlainSortAndDerive(benchmark::State& state) {
  auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  const std::vector<NoteRecord> held = heldNotes(*crypto);
  for (auto _ : state) {
    // A fresh copy each pass, because sorting an already sorted list would be cheaper. The copying
    // is part of the measured time.
    std::vector<NoteRecord> notes = held;
    // Pinned notes come first, then heavier ones, then ascending space and object id: a pinned
    // note of weight 2 precedes an unpinned one of weight 16. The two ids together are unique, so
    // no two records tie.
    std::stable_sort(notes.begin(), notes.end(), [](const NoteRecord& a, const NoteRecord& b) {
      if (a.payload.pinned != b.payload.pinned) return a.payload.pinned;
      if (a.payload.weight != b.payload.weight) return a.payload.weight > b.payload.weight;
      if (a.spaceId != b.spaceId) return a.spaceId < b.spaceId;
      return a.objectId < b.objectId;
    });
    std::vector<std::string> copies;
    for (const NoteRecord& note : notes) {
      // Matches the 100 let-go originals; their copies are held and in the family space, so each
      // pass derives 100 ids.
      if (note.spaceId == kPersonal && note.payload.state == NoteState::LET_GO) {
        copies.push_back(space::derivedObjectId(*crypto, encryption::labels::kNoteMove, note.objectId, kFamily, 0));
      }
    }
    benchmark::DoNotOptimize(notes);
    benchmark::DoNotOptimize(copies);
  }
}
BENCHMARK(BM_PlainSortAndDerive)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::note::note_repo_bench_test
