/*
 * Runs a ConversationRowOrder through chains of list edits and checks two things after each edit:
 * the rows equal those that the static sorted builds from the same entries, and the number of new
 * row objects is the one the edit calls for. Each edit starts from the list before it, so one
 * order object has to carry its kept rows through the whole chain. Comparing with sorted cannot
 * show that the sorting rule itself is right, so one test spells out the expected ids for a small
 * list.
 */
#include "shared/chat/conversation/conversation_row_order.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vorla::chat::conversation_row_order_test {
namespace {

using Entry = ConversationRowOrder::Entry;
using Row = ConversationRowOrder::Row;
using Entries = platform::SharedVector<Entry>;

// Minutes count from one fixed base time, 60 000 ms apiece, so a negative minute is earlier. A
// space other than "p" also marks the entry as shared.
Entry entry(std::string id, std::int64_t minute, std::optional<std::string> pinnedAt = std::nullopt,
            std::string spaceId = "p") {
  Entry e;
  e.row.id = std::move(id);
  e.row.name = "name " + e.row.id;
  e.row.lastActivityAt = space::isoTextOf(1'767'225'600'000 + minute * 60'000);
  e.row.pinnedAt = std::move(pinnedAt);
  e.spaceId = std::move(spaceId);
  e.shared = e.spaceId != "p";
  return e;
}

// `entries` with the entry listed at `index` changed by `change`.
Entries changedAt(const Entries& entries, std::size_t index, const std::function<void(Entry&)>& change) {
  // Copies the list of pointers, not the entries, so the entries at other places stay the same
  // objects. The one at `index` becomes a new object even when `change` alters nothing, which lets
  // a step test an equal copy.
  auto elements = entries.elements();
  Entry next = entries[index];
  change(next);
  elements[index] = std::make_shared<const Entry>(std::move(next));
  return Entries(std::move(elements));
}

std::function<void(Entry&)> activeAt(std::int64_t minute) {
  return [minute](Entry& e) { e.row.lastActivityAt = space::isoTextOf(1'767'225'600'000 + minute * 60'000); };
}

// Each step edits the list before it; the rows kept must equal the rows sorted from nothing, and
// exactly the rows of the entries the step made anew are new objects.
TEST(ConversationRowOrderTest, KeepsTheSortedOrderAndEveryUnchangedRowThroughEachChange) {
  // The steps name places in this list: 0 to 39 are c0 to c39, 40 is "pinned", 41 "bad-pin", 42
  // and 43 the two "dup" entries, 44 "no-time". An entry added before the end would shift them.
  std::vector<Entry> start;
  for (int i = 0; i < 40; ++i) start.push_back(entry("c" + std::to_string(i), i % 13));
  start.push_back(entry("pinned", 1, "2026-01-02T00:00:00Z"));
  start.push_back(entry("bad-pin", 2, "not a time"));
  start.push_back(entry("dup", 5));                     // the same id in two spaces, equally active:
  start.push_back(entry("dup", 5, std::nullopt, "f"));  // listed order decides
  start.push_back(entry("no-time", 0));
  start.back().row.lastActivityAt = "x";

  struct Step {
    const char* what;
    std::function<Entries(const Entries&)> edit;
    std::size_t newRows;
  };
  // In the equal activity step c3 moves to minute 12, where c12, c25 and c38 already are, and
  // lands between c25 and c38, since ids compare as text. The removal and the addition cancel out,
  // so the step that changes every activity meets 45 entries again. After the empty list there is
  // nothing left to keep, so the same entries make 45 new rows.
  const Step steps[] = {
      {"newer activity moves a row to the top", [](const Entries& e) { return changedAt(e, 7, activeAt(100)); }, 1},
      {"older activity moves it to the end", [](const Entries& e) { return changedAt(e, 7, activeAt(-100)); }, 1},
      {"a rename stays in place",
       [](const Entries& e) { return changedAt(e, 20, [](Entry& x) { x.row.name = "New"; }); }, 1},
      {"an equal activity orders by id", [](const Entries& e) { return changedAt(e, 3, activeAt(12)); }, 1},
      {"a pin",
       [](const Entries& e) { return changedAt(e, 11, [](Entry& x) { x.row.pinnedAt = "2026-01-03T00:00:00Z"; }); }, 1},
      {"an unpin", [](const Entries& e) { return changedAt(e, 40, [](Entry& x) { x.row.pinnedAt.reset(); }); }, 1},
      {"one of two equal entries moves", [](const Entries& e) { return changedAt(e, 42, activeAt(4)); }, 1},
      {"the other one joins it", [](const Entries& e) { return changedAt(e, 43, activeAt(4)); }, 1},
      {"an equal copy of an entry keeps its row", [](const Entries& e) { return changedAt(e, 9, [](Entry&) {}); }, 0},
      {"a change outside the row keeps its row",
       [](const Entries& e) { return changedAt(e, 9, [](Entry& x) { x.labelsRevision = 4; }); }, 0},
      {"two changes at once",
       [](const Entries& e) { return changedAt(changedAt(e, 1, activeAt(50)), 2, activeAt(-50)); }, 2},
      {"into the family space", [](const Entries& e) { return changedAt(e, 30, [](Entry& x) { x.shared = true; }); },
       1},
      {"a removal",
       [](const Entries& e) { return platform::erasedWhere(e, [](const Entry& x) { return x.row.id == "c5"; }); }, 0},
      {"an addition", [](const Entries& e) { return platform::appended(e, entry("added", 6)); }, 1},
      {"every activity changed",
       [](const Entries& e) {
         auto next = e;
         for (std::size_t i = 0; i < e.size(); ++i)
           next = changedAt(next, i, activeAt(200 + static_cast<std::int64_t>(i % 7)));
         return next;
       },
       45},
      {"nothing", [](const Entries&) { return Entries(); }, 0},
      {"all again", [start](const Entries&) { return Entries(start); }, start.size()},
  };

  ConversationRowOrder order;
  Entries entries(start);
  auto rows = order.rowsOf(entries);
  EXPECT_EQ(rows, ConversationRowOrder::sorted(entries));
  for (const auto& step : steps) {
    const auto next = step.edit(entries);
    const auto nextRows = order.rowsOf(next);
    EXPECT_EQ(nextRows, ConversationRowOrder::sorted(next)) << step.what;
    // Rows are told apart by address. `rows` still holds the old objects here, so a freed address
    // cannot come back as a new row and be counted as kept.
    std::set<const Row*> before;
    for (const auto& row : rows.elements()) before.insert(row.get());
    std::size_t made = 0;
    for (const auto& row : nextRows.elements()) made += before.contains(row.get()) ? 0 : 1;
    EXPECT_EQ(made, step.newRows) << step.what;
    entries = next;
    rows = nextRows;
  }
}

TEST(ConversationRowOrderTest, SortsPinnedThenActiveThenByIdInCodeUnitOrder) {
  // "\u00e9" sorts after "z" by code unit; an unreadable time counts as 0 for activity and pins.
  const Entries entries(std::vector<Entry>{entry("z", 3), entry("\u00e9", 3), entry("a", 3, "x"), entry("b", 4),
                                           entry("p", 0, "2026-01-05T00:00:00Z"), entry("f", 3, std::nullopt, "f")});
  std::vector<std::string> ids;
  std::vector<bool> shared;
  ConversationRowOrder order;
  for (const auto& row : order.rowsOf(entries)) {
    ids.push_back(row.id);
    shared.push_back(row.isShared);
  }
  // p comes first despite the oldest activity, because its pin has a readable time. The pin "x"
  // still places a above b, which was active a minute later. Among the three others, active at the
  // same minute, the id decides.
  EXPECT_EQ(ids, (std::vector<std::string>{"p", "a", "b", "f", "z", "\u00e9"}));
  EXPECT_EQ(shared, (std::vector<bool>{false, false, false, true, false, false}));
}

// A long list (its rows held in pieces) through many single changes, as runner news makes them:
// after each the rows equal the rows sorted from nothing and exactly one row is a new object.
TEST(ConversationRowOrderTest, ALongListMovesOneRowPerChangeThroughManyChanges) {
  std::vector<Entry> start;
  // The minutes run through 0 to 100 in mixed order and repeat after 101 entries, so c0, c101,
  // c202 and c303 tie at minute 0. Eight entries, c0, c50 and so on up to c350, are pinned.
  for (int i = 0; i < 400; ++i) {
    std::optional<std::string> pinnedAt;
    if (i % 50 == 0) pinnedAt = space::isoTextOf(1'767'225'600'000 + i);
    start.push_back(entry("c" + std::to_string(i), (i * 37) % 101, pinnedAt));
  }
  ConversationRowOrder order;
  Entries entries(start);
  auto rows = order.rowsOf(entries);
  for (std::size_t n = 0; n < 300; ++n) {
    // The size stays 400 and 7919 shares no factor with it, so the 300 rounds change 300 different
    // entries, starting with places 0, 319 and 238.
    const std::size_t place = (n * 7919) % entries.size();
    // Newer, older or the same activity, in turn.
    const auto step = static_cast<std::int64_t>(n);
    const std::int64_t minute = n % 3 == 0 ? 200 + step : n % 3 == 1 ? -step : 50;
    auto next = entries;
    Entry changed = entries[place];
    activeAt(minute)(changed);
    // An entry already at minute 50 would come out equal and keep its row, so its name changes
    // instead and the count of one new row below still holds.
    if (changed == entries[place]) changed.row.name += "!";
    next.replace(place, std::make_shared<const Entry>(std::move(changed)));
    const auto nextRows = order.rowsOf(next);
    ASSERT_EQ(nextRows, ConversationRowOrder::sorted(next)) << n;
    std::set<const Row*> before;
    for (const auto& row : rows.elements()) before.insert(row.get());
    std::size_t made = 0;
    for (const auto& row : nextRows.elements()) made += before.contains(row.get()) ? 0 : 1;
    ASSERT_EQ(made, 1u) << n;
    entries = next;
    rows = nextRows;
  }
}

}  // namespace
}  // namespace vorla::chat::conversation_row_order_test
