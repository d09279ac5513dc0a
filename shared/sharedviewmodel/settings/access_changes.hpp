#pragma once
// The access-change history of an account: one item per recipient-list notice, split into the
// own account's changes and the family's, with a merged newest-first view. The source loads it,
// marks the notices seen, and shows new notices as toasts after each account refresh.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/family/devices/device_labels.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/settings/access_change_text.hpp"

namespace vorla::sharedviewmodel {

struct AccessChangeItem {
  std::string id;  // the notice's
  std::string text;
  bool unseen = false;   // not seen when the list was loaded
  bool warning = false;  // a conflict
  AccessChangeKind kind = AccessChangeKind::DEVICE;
  std::int64_t observedAtMs = 0;
  bool startsFamily = false;
  family::DeviceFormFactor deviceFormFactor = family::DeviceFormFactor::UNKNOWN;

  // Relative to now, on every read.
  std::string timeLabel() const;
  bool operator==(const AccessChangeItem&) const = default;
};
BOOST_DESCRIBE_STRUCT(AccessChangeItem, (),
                      (id, text, unseen, warning, kind, observedAtMs, startsFamily, deviceFormFactor))

struct AccessChanges {
  std::vector<AccessChangeItem> account;
  std::vector<AccessChangeItem> family;

  // Both lists without repeated ids, newest first; a family start below the family's other items.
  std::vector<AccessChangeItem> all() const;
  int unseenCount() const;
  bool operator==(const AccessChanges&) const = default;
};
BOOST_DESCRIBE_STRUCT(AccessChanges, (), (account, family))

// Holds no state; every call blocks on the caller's task and lets failures through.
class AccessChangesSource {
 public:
  static constexpr std::string_view TOAST_ICON = "check_circle";
  // Posts one toast with TOAST_ICON; none: the process's toast manager.
  using ShowToast = std::function<void(const std::string& message)>;
  // The process's toast manager, with TOAST_ICON.
  static ShowToast sharedToasts();

  AccessChangesSource(std::shared_ptr<family::IRecipientListRepo> lists,
                      std::shared_ptr<family::IOwnDeviceLabels> labels, std::shared_ptr<family::IMemberNames> names,
                      ShowToast toast = nullptr);

  AccessChanges load(const std::string& accountId) const;
  void markSeen(const std::string& accountId) const;
  // The new notices, at most three oldest first, then one summary of the rest.
  void showToasts(const std::string& accountId) const;

 private:
  std::shared_ptr<family::IRecipientListRepo> lists_;
  std::shared_ptr<family::IOwnDeviceLabels> labels_;
  std::shared_ptr<family::IMemberNames> names_;
  ShowToast toast_;
};

}  // namespace vorla::sharedviewmodel
