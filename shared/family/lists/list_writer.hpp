#pragma once
// Turns verified list versions into an account's stored list, and switches a stored list into
// conflict with the server. Holds no state between calls and takes no lock: two writers of one
// list are kept apart by the store, whose head never moves backward nor changes in place.

#include <memory>
#include <string>
#include <vector>

#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/family/lists/recipient_list_store.hpp"
#include "shared/family/lists/recipient_notices.hpp"

namespace vorla::family {

class ListWriter {
 public:
  // The conflict hash recorded when the server has no head for the list.
  static const encryption::ListBytes& ZERO_HASH();

  // notices may be null: then no conflict notice is recorded.
  ListWriter(std::shared_ptr<RecipientListStore> store, encryption::RecipientListCodec codec,
             std::shared_ptr<RecipientNoticeStore> notices)
      : store_(std::move(store)), codec_(std::move(codec)), notices_(std::move(notices)) {}

  // Stores the newest (up to 16) of `versions` (oldest first, at least one) as the anchored
  // list, then drops the queued operations of that list and incarnation the new head settles.
  void persist(const std::string& accountId, encryption::ListKind kind, const encryption::ListBytes& listId,
               const std::vector<encryption::SignedVersion>& versions);
  // Stores `stored` in conflict with `conflictHash`, its head unmoved, and records one notice.
  void markConflict(const std::string& accountId, const StoredList& stored, const encryption::ListBytes& conflictHash);

  RecipientListStore& store() const noexcept { return *store_; }

 private:
  std::shared_ptr<RecipientListStore> store_;
  encryption::RecipientListCodec codec_;
  std::shared_ptr<RecipientNoticeStore> notices_;
};

}  // namespace vorla::family
