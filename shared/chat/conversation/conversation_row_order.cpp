/*
 * Keeps sorted rows in step with successive lists of entries, reusing row objects where it can.
 * For each next list `rowsOf` returns the held rows, moves a few of them, or sorts anew. The
 * members form one unit: `keys_` is indexed by entry, `order_` gives the entry index for each row
 * place, `rows_` runs parallel to `order_`, and `entries_` keeps alive the ids that the keys point
 * to. Both update paths read the old `entries_`, so it is replaced last.
 */
#include "shared/chat/conversation/conversation_row_order.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "platform/text/utf16.hpp"
#include "shared/model/presentation/timestamps.hpp"

namespace vorla::chat {

namespace {

// Entries replaced in their places up to this share of the list move their rows one by one; more
// than that sorts the list anew (each move shifts up to the whole list).
constexpr std::size_t kMovedShare = 16;

using RowElement = platform::SharedVector<model::dto::ConversationListRow>::Element;

}  // namespace

ConversationRowOrder::Key ConversationRowOrder::keyOf(const Entry& entry) {
  const auto& row = entry.row;
  // An unpinned row gets the smallest value, so it sorts below a pin whose time was unreadable and
  // counts as 0. The key borrows the id's address and must not outlive the entry.
  return {row.pinnedAt ? model::parseTimestampMillis(*row.pinnedAt) : std::numeric_limits<std::int64_t>::min(),
          model::parseTimestampMillis(row.lastActivityAt), &row.id};
}

ConversationRowOrder::Row ConversationRowOrder::rowOf(const Entry& entry) {
  Row row = entry.row;
  // The shared flag comes from the entry and overrides the one in its row, so a change of `shared`
  // alone makes a different row.
  row.isShared = entry.shared;
  return row;
}

// Gives the entry index for each place: activities 10, 30, 20 with no pins yield 1, 2, 0. The
// comparison must agree with `before`, or the binary searches in `moveReplaced` would run over an
// order they do not expect.
std::vector<std::size_t> ConversationRowOrder::sortedIndices(const std::vector<Key>& keys) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a].pinned != keys[b].pinned) return keys[a].pinned > keys[b].pinned;
    if (keys[a].activity != keys[b].activity) return keys[a].activity > keys[b].activity;
    return platform::compareUtf16(*keys[a].id, *keys[b].id) < 0;
  });
  return order;
}

std::vector<ConversationRowOrder::Row> ConversationRowOrder::sorted(const platform::SharedVector<Entry>& entries) {
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.push_back(keyOf(entry));
  std::vector<Row> rows;
  rows.reserve(entries.size());
  for (auto index : sortedIndices(keys)) rows.push_back(rowOf(entries[index]));
  return rows;
}

// No two different entries tie here, because their places decide last. That is what lets a binary
// search find the exact place of one entry.
bool ConversationRowOrder::before(std::size_t a, std::size_t b) const {
  const Key& x = keys_[a];
  const Key& y = keys_[b];
  if (x.pinned != y.pinned) return x.pinned > y.pinned;
  if (x.activity != y.activity) return x.activity > y.activity;
  if (x.id != y.id) {
    const int byId = platform::compareUtf16(*x.id, *y.id);
    if (byId != 0) return byId < 0;
  }
  return a < b;  // the listed order, as a stable sort keeps it
}

const platform::SharedVector<ConversationRowOrder::Row>& ConversationRowOrder::rowsOf(
    const platform::SharedVector<Entry>& entries) {
  if (entries.sharesValuesWith(entries_)) return rows_;
  if (!moveReplaced(entries)) sortAnew(entries);
  // Until this point the old list keeps the old ids alive. By now each key points into an entry
  // object of the new list, either replaced or shared by both.
  entries_ = entries;
  return rows_;
}

bool ConversationRowOrder::moveReplaced(const platform::SharedVector<Entry>& entries) {
  const std::size_t count = entries.size();
  if (count != entries_.size() || count == 0) return false;
  // The budget is 1 for 10 entries and 313 for 5,000. Nothing has been changed yet, so giving up
  // here leaves the state whole for `sortAnew`.
  const auto replaced = entries.placesNotShared(entries_, 1 + count / kMovedShare);
  if (!replaced) return false;
  auto rows = rows_;
  auto placeOf = [&](std::size_t entry) {
    return static_cast<std::size_t>(std::lower_bound(order_.begin(), order_.end(), entry,
                                                     [&](std::size_t a, std::size_t b) { return before(a, b); }) -
                                    order_.begin());
  };
  for (auto entry : *replaced) {
    // Searches with the old key, which still matches the row's present place; replaced entries not
    // yet handled also keep their old keys until their turn.
    const std::size_t from = placeOf(entry);
    Row row = rowOf(entries[entry]);
    const Key key = keyOf(entries[entry]);
    if (row == rows[from]) {
      // The same row at the same place (its keys are made of its fields): only the id moves to
      // the new entry.
      keys_[entry].id = key.id;
      continue;
    }
    // The entry leaves `order_` before its key changes, so the second search runs over a sorted
    // list. With order 2, 0, 1 and entry 1 now the most active, the erase leaves 2, 0, the search
    // gives place 0 and the result is 1, 2, 0.
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(from));
    rows.erase(from);
    keys_[entry] = key;
    const std::size_t to = placeOf(entry);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(to), entry);
    rows.insert(to, std::make_shared<const Row>(std::move(row)));
  }
  rows_ = std::move(rows);
  return true;
}

void ConversationRowOrder::sortAnew(const platform::SharedVector<Entry>& entries) {
  // The row of every entry object listed before, to hand on the very same row.
  std::unordered_map<const Entry*, RowElement> previous;
  previous.reserve(order_.size());
  for (std::size_t place = 0; place < order_.size(); ++place) {
    // Keyed by object address. `entries_` still holds the old objects, so a new entry cannot have
    // the address of a freed one. This must run before `order_` is overwritten below.
    previous.emplace(entries_.element(order_[place]).get(), rows_.element(place));
  }
  keys_.clear();
  keys_.reserve(entries.size());
  for (const auto& entry : entries) keys_.push_back(keyOf(entry));
  order_ = sortedIndices(keys_);
  std::vector<RowElement> rows;
  rows.reserve(order_.size());
  for (auto index : order_) {
    auto found = previous.find(entries.element(index).get());
    rows.push_back(found != previous.end() ? found->second : std::make_shared<const Row>(rowOf(entries[index])));
  }
  rows_ = platform::SharedVector<Row>(std::move(rows));
}

platform::Flow<platform::SharedVector<ConversationRowOrder::Row>> ConversationRowOrder::follow(
    platform::Flow<platform::SharedVector<Entry>> entries) {
  using Rows = platform::SharedVector<Row>;
  return platform::Flow<Rows>([entries = std::move(entries)](const typename platform::Flow<Rows>::Emit& emit) {
    // Lives as long as one collection, so its first list has no earlier rows to reuse.
    ConversationRowOrder order;
    entries.collect([&](const platform::SharedVector<Entry>& next) { emit(order.rowsOf(next)); });
  });
}

}  // namespace vorla::chat
