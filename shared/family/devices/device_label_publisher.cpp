/*
 * Runs each label publication as a job holding copies of its arguments, keeps the unfinished jobs
 * in a list guarded by a mutex so that join can wait for them, and ends them all on destruction.
 */
#include "shared/family/devices/device_label_publisher.hpp"

#include "platform/core/errors.hpp"

namespace vorla::family {

DeviceLabelPublisher::DeviceLabelPublisher(Labels labels, CurrentAccount currentAccount, platform::Scope scope)
    : labels_(std::move(labels)), currentAccount_(std::move(currentAccount)), scope_(std::move(scope)) {}

DeviceLabelPublisher::~DeviceLabelPublisher() {
  if (!scope_) return;
  // Jobs hold a raw this, so they must have ended before the members they use are destroyed.
  scope_->cancel();
  scope_->job()->join();
}

void DeviceLabelPublisher::loaded(const std::string& accountId, const FamilySetupSnapshot& snapshot) {
  if (!scope_) return;
  std::shared_ptr<platform::Job> job = scope_->launch([this, accountId, snapshot] { publish(accountId, snapshot); });
  std::lock_guard lock(mutex_);
  std::erase_if(started_, [](const std::shared_ptr<platform::Job>& started) { return started->isCompleted(); });
  started_.push_back(std::move(job));
}

void DeviceLabelPublisher::join() const {
  if (!scope_) return;
  std::vector<std::shared_ptr<platform::Job>> started;
  {
    // Copied under the lock and awaited outside it, so a slow publication does not block loaded.
    std::lock_guard lock(mutex_);
    started = started_;
  }
  for (const auto& job : started) job->join();
}

void DeviceLabelPublisher::publish(const std::string& accountId, const FamilySetupSnapshot& snapshot) {
  try {
    if (!snapshot.personalSpaceId || !snapshot.deviceKeyId) return;
    if (snapshot.availability != FamilySetupAvailability::READY || !snapshot.personalReady) return;
    // Asked when the job runs, not at launch, because the account may have changed in between.
    if (currentAccount_() != accountId) return;
    labels_()->publish(accountId, *snapshot.personalSpaceId, *snapshot.deviceKeyId);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
  }
}

}  // namespace vorla::family
