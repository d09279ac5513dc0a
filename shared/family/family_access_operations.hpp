#pragma once
// The six server operations on family access requests (ask again, cancel, leave the held
// family, list the other devices' requests, approve one, decline one), and the records of
// what a personal reset would do to the account's family membership.
//
// Holds its collaborators only; every operation blocks on the server and keeps no state
// between calls. An approval signs the family list change inside the device identity access.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/family_access.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"

namespace vorla::family {

enum class PersonalResetFamilyMode { NONE, HELD, RESET };
BOOST_DESCRIBE_ENUM(PersonalResetFamilyMode, NONE, HELD, RESET)

// The wire word: the entry's name in lower case ("held").
std::string wireName(PersonalResetFamilyMode mode);
// The entry whose wire word is exactly `word`, or none.
std::optional<PersonalResetFamilyMode> personalResetFamilyModeOf(std::string_view word);

// What a personal reset of the account would do to its family membership ("family_mode"),
// whether the server allows it ("allowed"), whether its "reason" is "session_stale", and
// whether another device of the account is signed in ("other_device_signed_in").
struct PersonalResetPreview {
  PersonalResetFamilyMode familyMode = PersonalResetFamilyMode::NONE;
  bool allowed = false;
  bool sessionStale = false;
  bool otherDeviceSignedIn = false;

  bool operator==(const PersonalResetPreview&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalResetPreview, (), (familyMode, allowed, sessionStale, otherDeviceSignedIn))

// The pattern every recipient hash of a pending request must match.
inline constexpr std::string_view kRecipientHashPattern = "^[0-9a-f]{64}$";
// Whether `text` is 64 lower-case hexadecimal digits.
bool isRecipientHash(std::string_view text);

class FamilyAccessOperations {
 public:
  // `devices` and `flows` may be absent: then approve fails with "Required value was null.".
  // `lists` is the repository the flows work over; it commits an approved family version.
  FamilyAccessOperations(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<IFamilyDeviceAccess> devices,
                         std::optional<ListFlows> flows, std::shared_ptr<RecipientListRepo> lists);

  // Blocks. A new request under a new random id ("family_access_request").
  FamilyAccessRequest askAgain(const std::string& accountId);
  // Blocks. Request ids must be canonical ("Failed requirement." before any call).
  void cancel(const std::string& accountId, const std::string& requestId);
  void decline(const std::string& accountId, const std::string& requestId);
  // Blocks. Leaves the held family; the family id must be canonical.
  void leave(const std::string& accountId, const std::string& familyId);
  // Blocks. The other devices' requests in the server's order.
  std::vector<PendingFamilyAccessRequest> pendingRequests(const std::string& accountId);
  // Blocks. Re-accepts the requester's new account incarnation on the family list and
  // submits it with the approval ("space_status", then "list_family_access_approve").
  void approve(const std::string& accountId, const std::string& familyId, const PendingFamilyAccessRequest& request);

 private:
  void approveListed(const std::string& accountId, const std::string& familyId,
                     const PendingFamilyAccessRequest& request, std::int64_t revision,
                     const FamilyDeviceIdentity& device);

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::optional<ListFlows> flows_;
  std::shared_ptr<RecipientListRepo> lists_;
};

// The family space's "authority_revision" from a "space_status" reply: an object whose member
// is a primitive holding a 64-bit integer, else the JSON layer's error.
std::int64_t authorityRevisionOf(const platform::OrderedJson& reply);

// "\x" followed by the lower-case hex of the bytes, as byte parameters travel.
std::string byteParameter(platform::ByteView bytes);

}  // namespace vorla::family
