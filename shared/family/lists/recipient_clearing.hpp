#pragma once
// Clearing of the server's working records (device directory entries, the personal runner
// grant, family members and the family runner) that the verified recipient lists no longer
// carry: the outcome of one pass, the server replies a pass is keyed on, the stored result of
// the last clean pass, and the component the list upkeep runs.
//
// A pass compares each server record with the latest verified list state and asks the backend
// to clear, through one procedure per case, every record the lists no longer carry. Before a
// pass, a SHA-256 fingerprint ("basis") of everything the pass depends on is compared with the
// one stored after the last clean pass: equal and younger than FULL_PASS_INTERVAL_MS, the pass
// is skipped as settled. No lock is taken: two passes for one account may overlap, and the
// last writer of the stored record wins.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

class RecipientListRepo;

// The outcome of one pass.
struct ClearingPass {
  // The names of the records cleared, in the order of clearing.
  std::vector<std::string> cleared;
  // The names of the records whose clear the backend refused (403 or 409).
  std::vector<std::string> refused;
  // "settled", "device_unlisted" or "own_list_<sync>"; none when the pass ran.
  std::optional<std::string> skipped;
  bool complete = false;

  bool clean() const { return complete && !skipped && cleared.empty() && refused.empty(); }
  bool operator==(const ClearingPass&) const = default;
  // Over all four fields, each list with its length.
  std::size_t hashCode() const noexcept;
};
BOOST_DESCRIBE_STRUCT(ClearingPass, (), (cleared, refused, skipped, complete))

// The server replies the caller already read for the account; a pass is keyed on them.
struct ClearingReads {
  platform::OrderedJson personalSpace;
  std::optional<platform::OrderedJson> family;
  std::optional<platform::OrderedJson> familySpace;
  std::optional<std::string> heldFamily;

  bool operator==(const ClearingReads&) const = default;
};
BOOST_DESCRIBE_STRUCT(ClearingReads, (), (personalSpace, family, familySpace, heldFamily))

// The basis and time of the last clean pass, kept per account.
struct ClearingRecord {
  std::string basis;
  std::int64_t atMs = 0;

  bool operator==(const ClearingRecord&) const = default;
};
BOOST_DESCRIBE_STRUCT(ClearingRecord, (), (basis, atMs))

}  // namespace vorla::family

template <>
struct std::hash<vorla::family::ClearingPass> {
  std::size_t operator()(const vorla::family::ClearingPass& pass) const noexcept { return pass.hashCode(); }
};

namespace vorla::family {

class RecipientClearing {
 public:
  static constexpr std::int64_t FULL_PASS_INTERVAL_MS = 86'400'000;
  using Now = std::function<std::int64_t()>;

  // now defaults to the system clock in ms.
  RecipientClearing(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<services::IAccountRpc> rpc,
                    std::shared_ptr<encryption::ICryptoBox> crypto, Now now = {});
  virtual ~RecipientClearing() = default;

  // Blocks. One full pass. Malformed replies, other procedure failures and cancellation end
  // the pass there, keeping what was cleared; 403 and 409 land in `refused`.
  ClearingPass run(const std::string& accountId, const std::string& deviceKeyId, const std::string& devicePublicKey);
  // Blocks. One pass for the account, unless the last clean pass was made on the same replies
  // and lists recently enough. A clean pass with a basis stores the record; any other pass that
  // ran deletes it; a failed pass leaves it as it was.
  virtual ClearingPass runUnlessSettled(const std::string& accountId, const std::string& deviceKeyId,
                                        const std::string& devicePublicKey, const ClearingReads& reads);

  // The fingerprint of what a pass depends on; none when the state is not stable enough.
  std::optional<std::string> basis(const std::string& accountId, const std::string& deviceKeyId,
                                   const std::string& devicePublicKey, const ClearingReads& reads);

 protected:
  // For stand-ins that replace runUnlessSettled.
  RecipientClearing() = default;

 private:
  class Run;

  bool settled(const std::string& accountId, const std::string& basis);

  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<services::IAccountRpc> rpc_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  Now now_;
};

}  // namespace vorla::family
