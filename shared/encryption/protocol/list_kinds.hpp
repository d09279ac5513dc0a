#pragma once
// The three enumerations of the recipient lists whose one-byte codes appear on the wire:
// the kind of list, the kind of key that signed a version, and the change a version makes.
// Change codes overlap between list kinds, so a code means something only with its kind.

#include <array>
#include <cstdint>
#include <vector>

#include <boost/describe/enum.hpp>

namespace vorla::encryption {

enum class ListKind { ACCOUNT, FAMILY, AGENT };
BOOST_DESCRIBE_ENUM(ListKind, ACCOUNT, FAMILY, AGENT)

enum class SignerKind { DEVICE, RECOVERY, RUNNER };
BOOST_DESCRIBE_ENUM(SignerKind, DEVICE, RECOVERY, RUNNER)

enum class Change {
  GENESIS,
  DEVICE_ADD,
  DEVICE_REMOVE,
  RECOVERY_SET,
  RUNNER_PERSONAL_SET,
  RUNNER_PERSONAL_REMOVE,
  MEMBER_ADD,
  MEMBER_REMOVE,
  RUNNER_SET,
  RUNNER_REMOVE,
  REF_UPDATE,
  MEMBER_REACCEPT,
  LINK_ADD,
  LINK_UPDATE,
  LINK_REMOVE,
  // Any code 128..254: a change this version of the protocol may skip.
  SKIPPABLE,
};
BOOST_DESCRIBE_ENUM(Change, GENESIS, DEVICE_ADD, DEVICE_REMOVE, RECOVERY_SET, RUNNER_PERSONAL_SET,
                    RUNNER_PERSONAL_REMOVE, MEMBER_ADD, MEMBER_REMOVE, RUNNER_SET, RUNNER_REMOVE, REF_UPDATE,
                    MEMBER_REACCEPT, LINK_ADD, LINK_UPDATE, LINK_REMOVE, SKIPPABLE)

// Wire codes. For SKIPPABLE this is 128, the first code it stands for.
std::uint8_t code(ListKind kind) noexcept;
std::uint8_t code(SignerKind kind) noexcept;
std::uint8_t code(Change change) noexcept;

// The kind a wire byte names; throws RecipientListException UNKNOWN_LIST_KIND /
// UNKNOWN_SIGNER_KIND for any other byte.
ListKind resolveListKind(std::uint8_t code);
SignerKind resolveSignerKind(std::uint8_t code);

// What a change code means in a list of `kind`; throws RecipientListException with
// RESERVED_CHANGE (15, 255, and 8 in account lists) or UNKNOWN_CHANGE.
Change resolveChange(ListKind kind, std::uint8_t code);

// The changes particular to a kind, in declaration order (GENESIS and SKIPPABLE excluded).
const std::vector<Change>& changesOf(ListKind kind);

}  // namespace vorla::encryption
