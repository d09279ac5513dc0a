/*
 * Maps the protocol's enumerations to their wire bytes and back. List and signer kinds are their
 * position plus one, while changes go through an explicit table because their codes repeat between
 * list kinds. Reading a change therefore starts from the list kind, searches only that kind's
 * changes and compares each one's code with the byte.
 */
#include "shared/encryption/protocol/list_kinds.hpp"

#include "shared/encryption/protocol/list_errors.hpp"

namespace vorla::encryption {

// ACCOUNT, FAMILY and AGENT become 1, 2 and 3, so reordering the enumerators would change the wire
// format.
std::uint8_t code(ListKind kind) noexcept { return static_cast<std::uint8_t>(static_cast<int>(kind) + 1); }

std::uint8_t code(SignerKind kind) noexcept { return static_cast<std::uint8_t>(static_cast<int>(kind) + 1); }

std::uint8_t code(Change change) noexcept {
  switch (change) {
    case Change::GENESIS: return 1;
    case Change::DEVICE_ADD: return 2;
    case Change::DEVICE_REMOVE: return 3;
    case Change::RECOVERY_SET: return 4;
    case Change::RUNNER_PERSONAL_SET: return 5;
    case Change::RUNNER_PERSONAL_REMOVE: return 6;
    case Change::MEMBER_ADD: return 5;
    case Change::MEMBER_REMOVE: return 6;
    case Change::RUNNER_SET: return 7;
    case Change::RUNNER_REMOVE: return 8;
    case Change::REF_UPDATE: return 9;
    case Change::MEMBER_REACCEPT: return 10;
    case Change::LINK_ADD: return 2;
    case Change::LINK_UPDATE: return 3;
    case Change::LINK_REMOVE: return 4;
    case Change::SKIPPABLE: return 128;
  }
  return 0;
}

// The range check must precede the cast: byte 0 would otherwise give -1, and 4 a kind that does
// not exist.
ListKind resolveListKind(std::uint8_t wire) {
  if (wire < 1 || wire > 3) throw RecipientListException(ListError::UNKNOWN_LIST_KIND);
  return static_cast<ListKind>(wire - 1);
}

SignerKind resolveSignerKind(std::uint8_t wire) {
  if (wire < 1 || wire > 3) throw RecipientListException(ListError::UNKNOWN_SIGNER_KIND);
  return static_cast<SignerKind>(wire - 1);
}

// The lists are function-local statics, so the returned reference stays valid after the call.
const std::vector<Change>& changesOf(ListKind kind) {
  static const std::vector<Change> account{Change::DEVICE_ADD, Change::DEVICE_REMOVE, Change::RECOVERY_SET,
                                           Change::RUNNER_PERSONAL_SET, Change::RUNNER_PERSONAL_REMOVE};
  static const std::vector<Change> family{Change::MEMBER_ADD, Change::MEMBER_REMOVE,  Change::RUNNER_SET,
                                          Change::RUNNER_REMOVE, Change::REF_UPDATE, Change::MEMBER_REACCEPT};
  static const std::vector<Change> agent{Change::LINK_ADD, Change::LINK_UPDATE, Change::LINK_REMOVE};
  switch (kind) {
    case ListKind::ACCOUNT: return account;
    case ListKind::FAMILY: return family;
    case ListKind::AGENT: return agent;
  }
  return agent;
}

// Byte 5 is RUNNER_PERSONAL_SET in an account list, MEMBER_ADD in a family list and UNKNOWN_CHANGE
// in an agent list.
Change resolveChange(ListKind kind, std::uint8_t wire) {
  if (wire == 1) return Change::GENESIS;
  // Tested before the skippable range, which would otherwise accept 255.
  if (wire == 15 || wire == 255) throw RecipientListException(ListError::RESERVED_CHANGE);
  if (kind == ListKind::ACCOUNT && wire == 8) throw RecipientListException(ListError::RESERVED_CHANGE);
  // The exact byte is lost here: 200 gives SKIPPABLE, whose code is 128. Body::changeCode has room
  // for the real one.
  if (wire >= 128) return Change::SKIPPABLE;
  for (Change change : changesOf(kind)) {
    if (code(change) == wire) return change;
  }
  throw RecipientListException(ListError::UNKNOWN_CHANGE);
}

}  // namespace vorla::encryption
