#pragma once
// The sorted rows of the conversation list, kept from one list of entries to the next. The order:
// most recently pinned first, then most recently active, then by id in code-unit order; entries
// equal in all three keep their listed order (an unreadable time counts as 0, so a bad pin time
// still pins). A next list that replaces a few entries in their places only moves their rows, each
// found and placed by binary search; any other list is sorted anew. Either way a row whose entry is
// the very same object as before stays the very same row object, so a list of 5,000 rows with one
// changed entry costs one row, not 5,000, here and in every compare downstream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/core/shared_vector.hpp"
#include "shared/model/dto/conversation_list_row.hpp"
#include "shared/space/space_conversation_entry.hpp"

namespace vorla::chat {

class ConversationRowOrder {
 public:
  using Entry = space::SpaceConversationEntry;
  using Row = model::dto::ConversationListRow;

  // The rows of `entries`, in order, made from the rows of the list before.
  const platform::SharedVector<Row>& rowsOf(const platform::SharedVector<Entry>& entries);
  // The rows of each list of `entries`, each collection keeping its own order.
  static platform::Flow<platform::SharedVector<Row>> follow(platform::Flow<platform::SharedVector<Entry>> entries);
  // The rows of `entries` sorted from nothing.
  static std::vector<Row> sorted(const platform::SharedVector<Entry>& entries);

 private:
  struct Key {
    std::int64_t pinned;
    std::int64_t activity;
    const std::string* id;  // in the entry held by entries_
  };
  static Key keyOf(const Entry& entry);
  static Row rowOf(const Entry& entry);
  static std::vector<std::size_t> sortedIndices(const std::vector<Key>& keys);
  // Whether entry `a` comes before entry `b`, by their keys and then their places.
  bool before(std::size_t a, std::size_t b) const;
  // Moves the rows of the few entries replaced in their places; false (nothing changed) when
  // the list differs in more than that.
  bool moveReplaced(const platform::SharedVector<Entry>& entries);
  void sortAnew(const platform::SharedVector<Entry>& entries);

  platform::SharedVector<Entry> entries_;
  std::vector<Key> keys_;           // by entry
  std::vector<std::size_t> order_;  // the entry of each row
  platform::SharedVector<Row> rows_;
};

}  // namespace vorla::chat
