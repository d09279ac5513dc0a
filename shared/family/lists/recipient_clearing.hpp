#pragma once
// Clearing of the server's working records (device directory entries, the personal runner
// grant, family members and the family runner) that the verified recipient lists no longer
// carry: the outcome of one pass, the server replies a pass is keyed on, and the one operation
// the list upkeep runs.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace vorla::family {

// The outcome of one pass.
struct ClearingPass {
  std::vector<std::string> cleared;
  std::vector<std::string> refused;
  // "settled", "device_unlisted" or "own_list_<sync>"; none when the pass ran.
  std::optional<std::string> skipped;
  bool complete = false;

  bool clean() const { return complete && !skipped && cleared.empty() && refused.empty(); }
  bool operator==(const ClearingPass&) const = default;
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

class RecipientClearing {
 public:
  virtual ~RecipientClearing() = default;
  // Blocks. One pass for the account, unless the last clean pass was made on the same replies
  // and lists recently enough.
  virtual ClearingPass runUnlessSettled(const std::string& accountId, const std::string& deviceKeyId,
                                        const std::string& devicePublicKey, const ClearingReads& reads) = 0;
};

}  // namespace vorla::family
