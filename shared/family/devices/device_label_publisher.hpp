#pragma once
// Publishes this device's label into the account's personal space after each account load:
// a READY load whose personal space is ready and whose account is still the signed-in one
// starts one publication in the publisher's own scope. Every failure but cancellation is
// swallowed; a publication that did not finish is tried again at the next load.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <string>

#include "platform/async/scope.hpp"
#include "shared/family/devices/device_labels.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"

namespace vorla::family {

class DeviceLabelPublisher {
 public:
  // Resolved on the first publication.
  using Labels = std::function<std::shared_ptr<DeviceLabelStore>()>;
  // Blocks; the signed-in account, none when nobody is signed in.
  using CurrentAccount = std::function<std::optional<std::string>()>;

  DeviceLabelPublisher(Labels labels, CurrentAccount currentAccount,
                       platform::Scope scope = platform::Scope::create());
  virtual ~DeviceLabelPublisher();
  DeviceLabelPublisher(const DeviceLabelPublisher&) = delete;
  DeviceLabelPublisher& operator=(const DeviceLabelPublisher&) = delete;

  // Returns at once; a publication for a READY account runs in the publisher's own scope.
  virtual void loaded(const std::string& accountId, const FamilySetupSnapshot& snapshot);

  // Blocks until every publication started so far has ended (for tests and shutdown).
  void join() const;

 protected:
  // For stand-ins that replace loaded.
  DeviceLabelPublisher() = default;

 private:
  void publish(const std::string& accountId, const FamilySetupSnapshot& snapshot);

  Labels labels_;
  CurrentAccount currentAccount_;
  std::optional<platform::Scope> scope_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<platform::Job>> started_;
};

}  // namespace vorla::family
