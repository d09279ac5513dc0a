#pragma once
// The two backend procedures that describe the family's runner, and their strict reading: every
// reply must name exactly what was asked for, every field must have its form, and a broken reply
// fails instead of being repaired. Each runner status read is recorded in the status cache.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/json/json.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/runner/runner_status_cache.hpp"
#include "shared/family/runner_connection/runner_backend.hpp"

namespace vorla::family {

// Issues "runner_status" and "runner_personal_status"; the replies come back unread.
class RunnerStatusReads {
 public:
  using Call = std::function<platform::OrderedJson(const std::string& accountId, FamilyRunnerOperation operation,
                                                   const platform::OrderedJson& parameters)>;

  explicit RunnerStatusReads(Call call) : call_(std::move(call)) {}
  static RunnerStatusReads over(std::shared_ptr<IFamilyRunnerBackend> backend);
  static RunnerStatusReads over(std::shared_ptr<services::IAccountRpc> rpc);

  // Blocks. {"p_family_id": familyId}.
  platform::OrderedJson status(const std::string& accountId, const std::string& familyId) const;
  // Blocks. {"p_enrollment_id": enrollmentId}.
  platform::OrderedJson personal(const std::string& accountId, const std::string& enrollmentId) const;

 private:
  Call call_;
};

class CheckedRunnerReads {
 public:
  CheckedRunnerReads(RunnerStatusReads reads, SpaceKeyReads spaceKeys, std::shared_ptr<RunnerStatusCache> cache);

  // Blocks. The family's runner status, remembered by the cache unless it was cleared meanwhile.
  // "Failed requirement." for a family id that is not canonical (before any call) and for
  // integers outside 0 to 2^53 - 1; "Check failed." for a reply naming another family or
  // carrying runner keys without enrollment; "Required value was null." for a missing key.
  FamilyRunnerStatus readStatus(const std::string& accountId, const std::string& familyId);
  // Blocks. The runner's grant to the device's personal space, none for a JSON null reply.
  std::optional<FamilyRunnerPersonalAccess> readPersonal(const FamilyDeviceIdentity& device,
                                                         const FamilyRunnerIdentity& identity);
  // Blocks. The space's key status object, which must name the space asked for.
  platform::OrderedJson spaceStatus(const std::string& accountId, const std::string& spaceId);

 private:
  RunnerStatusReads reads_;
  SpaceKeyReads spaceKeys_;
  std::shared_ptr<RunnerStatusCache> cache_;
};

// The reading rules of these replies, for the callers that read further keys.
namespace runner_reply {
// The value's primitive content; none when missing or null; IllegalArgumentError for an object
// or array.
std::optional<std::string> textOf(const platform::OrderedJson& object, const std::string& key);
// Present with a primitive (else IllegalArgumentError) whose content reads as a 64-bit integer
// (else NumberFormatError; digits in a string count) in 0 to 2^53 - 1 (else "Failed requirement.").
std::int64_t integerOf(const platform::OrderedJson& object, const std::string& key);
}  // namespace runner_reply

}  // namespace vorla::family
