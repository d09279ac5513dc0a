/*
 * Turns the closed set of list failures into text and into an iterable table. Both tables are
 * built at compile time and indexed by an enumerator's position, so the exception's message is one
 * array lookup on its error. That works only while the strings, the enumerators and the count of
 * 48 stay in step.
 */
#include "shared/encryption/protocol/list_errors.hpp"

#include <string>

namespace vorla::encryption {
namespace {

// Positional: BAD_MAGIC is the third enumerator, so its value 2 selects "bad_magic". A surplus
// string fails to compile, but a missing one would leave an empty last entry without a diagnostic.
constexpr std::array<std::string_view, kListErrorCount> kCodes = {
    "truncated",
    "trailing_bytes",
    "bad_magic",
    "unknown_list_kind",
    "unknown_change",
    "reserved_change",
    "unknown_signer_kind",
    "zero_id",
    "bad_incarnation",
    "bad_seq",
    "bad_prev_hash",
    "bad_flag",
    "count_out_of_range",
    "unsorted",
    "duplicate_key_id",
    "invalid_key",
    "unknown_evidence",
    "evidence_unsorted",
    "evidence_length",
    "non_canonical",
    "wrong_list",
    "incarnation_mismatch",
    "genesis_expected",
    "unexpected_genesis",
    "seq_not_next",
    "prev_hash_mismatch",
    "anchor_mismatch",
    "signer_not_allowed",
    "signer_unknown",
    "pending_member",
    "bad_signature",
    "evidence_missing",
    "evidence_unexpected",
    "state_mismatch",
    "bad_proof",
    "not_a_member",
    "account_state_unknown",
    "ref_not_forward",
    "invitation_mismatch",
    "invitation_inviter",
    "invitation_expired",
    "invitation_window_unknown",
    "invitation_replayed",
    "duplicate_recipient",
    "server_recipient_unverified",
    "held_recipient_present",
    "recovery_missing",
    "unknown_extension",
};

// Casting the index is valid because the enumerators carry no explicit values and so run from 0
// without gaps.
constexpr std::array<ListError, kListErrorCount> makeAll() {
  std::array<ListError, kListErrorCount> out{};
  for (std::size_t i = 0; i < kListErrorCount; ++i) out[i] = static_cast<ListError>(i);
  return out;
}

constexpr std::array<ListError, kListErrorCount> kAll = makeAll();

}  // namespace

const std::array<ListError, kListErrorCount>& allListErrors() noexcept { return kAll; }

// Precondition: error is a declared enumerator, as the index is used unchecked.
std::string_view code(ListError error) noexcept { return kCodes[static_cast<std::size_t>(error)]; }

RecipientListException::RecipientListException(ListError error)
    : Error(std::string(code(error))), error_(error) {}

}  // namespace vorla::encryption
