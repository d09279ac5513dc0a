#pragma once
// The failures of the recipient-list protocol: one closed set of codes carried by one
// exception. Decoding, encoding and verification raise only RecipientListException; the
// message is the error's code, so logs and peers see the same short text.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/core/errors.hpp"

namespace vorla::encryption {

// Declaration order is part of the contract (ordinal = position from 0).
enum class ListError {
  TRUNCATED,
  TRAILING_BYTES,
  BAD_MAGIC,
  UNKNOWN_LIST_KIND,
  UNKNOWN_CHANGE,
  RESERVED_CHANGE,
  UNKNOWN_SIGNER_KIND,
  ZERO_ID,
  BAD_INCARNATION,
  BAD_SEQ,
  BAD_PREV_HASH,
  BAD_FLAG,
  COUNT_OUT_OF_RANGE,
  UNSORTED,
  DUPLICATE_KEY_ID,
  INVALID_KEY,
  UNKNOWN_EVIDENCE,
  EVIDENCE_UNSORTED,
  EVIDENCE_LENGTH,
  NON_CANONICAL,
  WRONG_LIST,
  INCARNATION_MISMATCH,
  GENESIS_EXPECTED,
  UNEXPECTED_GENESIS,
  SEQ_NOT_NEXT,
  PREV_HASH_MISMATCH,
  ANCHOR_MISMATCH,
  SIGNER_NOT_ALLOWED,
  SIGNER_UNKNOWN,
  PENDING_MEMBER,
  BAD_SIGNATURE,
  EVIDENCE_MISSING,
  EVIDENCE_UNEXPECTED,
  STATE_MISMATCH,
  BAD_PROOF,
  NOT_A_MEMBER,
  ACCOUNT_STATE_UNKNOWN,
  REF_NOT_FORWARD,
  INVITATION_MISMATCH,
  INVITATION_INVITER,
  INVITATION_EXPIRED,
  INVITATION_WINDOW_UNKNOWN,
  INVITATION_REPLAYED,
  DUPLICATE_RECIPIENT,
  SERVER_RECIPIENT_UNVERIFIED,
  HELD_RECIPIENT_PRESENT,
  RECOVERY_MISSING,
  UNKNOWN_EXTENSION,
};

inline constexpr std::size_t kListErrorCount = 48;

// Every entry, in declaration order.
const std::array<ListError, kListErrorCount>& allListErrors() noexcept;

// The entry's name in lower case ("bad_magic" for BAD_MAGIC).
std::string_view code(ListError error) noexcept;

class RecipientListException : public platform::Error {
 public:
  explicit RecipientListException(ListError error);
  ListError error() const noexcept { return error_; }

 private:
  ListError error_;
};

}  // namespace vorla::encryption
