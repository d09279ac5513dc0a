/*
 * Turns the runner's reply to a mutating command into a receipt, throwing PROTOCOL at the first
 * mismatch.
 */
#include "shared/runner/client/client_rules.hpp"

namespace vorla::runner::client {

RunnerCommandReceipt checkedReceipt(const RunnerReply& reply, std::string_view commandId,
                                    std::int64_t expectedRevision, std::optional<std::string_view> turnId) {
  const auto& receipt = expectKind<reply::Receipt>(reply);
  if (receipt.rootRecordRevision) check(isSafePositive(*receipt.rootRecordRevision));
  RunnerCommandReceipt copy = receipt.receipt;
  // The reply's value replaces the receipt's own, even when it is absent.
  copy.rootRecordRevision = receipt.rootRecordRevision;
  check(copy.commandId == commandId);
  if (turnId) check(copy.turnId == *turnId);
  // Strictly greater: with 4 expected, 4 fails and 5 passes.
  check(copy.revision > expectedRevision);
  check(isCanonicalUuid(copy.turnId));
  return copy;
}

}  // namespace vorla::runner::client
