#pragma once
// What the space-record readers ask of the verified recipient lists: the readers of the
// family space, the state of a signer's list at the head it signed under (also for a member
// who has left the family), the own account list's head, and the mark that dates a record
// fetch. The recipient-list repository implements it; the space records and the runner
// commands use it.

#include <cstdint>
#include <optional>
#include <string>

#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"

namespace vorla::encryption {

class IRecordLists {
 public:
  virtual ~IRecordLists() = default;

  // Blocks. The state of a departed member's account list (memberAccountId) at head, as an
  // account state, or none.
  virtual std::optional<AccountState> departedStateAt(const std::string& accountId, const ListBytes& memberAccountId,
                                                      const Head& head) = 0;
  // Blocks. The head of the stored own account list while it is anchored, else none.
  virtual std::optional<Head> ownHead(const std::string& accountId) = 0;
  // Does not block: the current record-fetch mark (one atomic read).
  virtual std::int64_t recordFetchMark() const = 0;
  // Blocks. The readers of the account's family space as the stored lists say.
  virtual RecordReader recordReader(const std::string& accountId) = 0;
  // Blocks. The verified state of the list at head, for a record fetched at fetchedAt, or none.
  virtual std::optional<ListState> stateAt(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                           const Head& head, std::int64_t fetchedAt) = 0;
};

}  // namespace vorla::encryption
