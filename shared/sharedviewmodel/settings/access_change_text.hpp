#pragma once
// The wording of access changes: the one sentence the devices page lists and the toasts show
// for a recipient-list notice, its kind, the form factor of the own device it is about, and
// whether it belongs to the family's section. Stateless: every name and label arrives as an
// argument. Pure; any thread.

#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/ordered_map.hpp"
#include "shared/family/devices/device_labels.hpp"
#include "shared/family/lists/recipient_notices.hpp"

namespace vorla::sharedviewmodel {

enum class AccessChangeKind { DEVICE, PIN, MEMBER, HOST, FAMILY, AGENT, WARNING };
BOOST_DESCRIBE_ENUM(AccessChangeKind, DEVICE, PIN, MEMBER, HOST, FAMILY, AGENT, WARNING)

struct AccessChangeText {
  static constexpr std::string_view A_DEVICE = "a device";
  static constexpr std::string_view A_DEVICE_AT_START = "A device";
  static constexpr std::string_view A_MEMBER = "A family member";
  static constexpr std::string_view A_MEMBER_IN_SENTENCE = "a family member";
  static constexpr std::string_view CLEARED = "Removed an entry Vorla couldn’t verify";
  static constexpr std::string_view CONFLICT_PERSONAL =
      "Vorla can’t confirm who can read your personal space. Adding devices, members and hosts is paused.";
  static constexpr std::string_view CONFLICT_FAMILY =
      "Vorla can’t confirm who can read your family space. Adding devices, members and hosts is paused.";
  static constexpr std::string_view RECIPIENTS_UNVERIFIED =
      "Vorla found an entry it can’t verify and is waiting before sharing keys.";
  static constexpr std::string_view FAMILY_RESTORED = "Your family access was restored";
  static constexpr std::string_view FAMILY_RESTARTED =
      "Your family started again. Shared chats from before are gone; your personal space is untouched.";

  // Device key id → label; account id → display name.
  using Labels = std::map<std::string, std::string>;
  using Names = std::map<std::string, std::string>;
  using Devices = platform::OrderedMap<std::string, family::ProvenOwnDevice>;

  // None: the notice has no sentence for this user.
  static std::optional<std::string> render(const family::RecipientNotice& notice, const std::string& ownAccount,
                                           const Labels& labels, const Names& names);
  static AccessChangeKind kind(family::NoticeChange change);
  static family::DeviceFormFactor deviceFormFactor(const family::RecipientNotice& notice,
                                                   const std::string& ownAccount, const Devices& devices);
  static bool isFamilyNotice(const family::RecipientNotice& notice, const std::string& ownAccount);
};

}  // namespace vorla::sharedviewmodel
