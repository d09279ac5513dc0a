#pragma once
// Turns the application's foreground and background transitions into shared-core work: on
// the way back the account and the conversations are refreshed in the background; on the way
// out that work is cancelled and whatever must only run in the foreground stops.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::account {

class IAppLifecycleRepo {
 public:
  virtual ~IAppLifecycleRepo() = default;
  virtual platform::StateStream<bool> foreground() const = 0;
  // Blocks until the replies in flight have finished; their failures are reported, not thrown.
  virtual void awaitBackgroundReplies() = 0;
  virtual bool hasReplyInFlight() = 0;
  // Returns after onLeftForeground has returned.
  virtual void onBackgrounded() = 0;
  // Returns at once; the refreshes run in the repository's scope.
  virtual void onForegrounded() = 0;
};

class AppLifecycleRepo final : public IAppLifecycleRepo {
 public:
  using Operation = std::function<void()>;

  // Ends by handing `foreground` to `followForeground`, once.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    Operation refreshConversations;
    std::function<void(std::exception_ptr)> onRefreshFailure;
    platform::Scope scope;
    std::function<bool()> replyInFlight;
    Operation awaitReplies;
    Operation refreshAccount;
    std::function<void(platform::StateStream<bool>)> followForeground;
    Operation onLeftForeground;
  };

  explicit AppLifecycleRepo(Collaborators collaborators);
  // Stops the foreground work, which refers to this object.
  ~AppLifecycleRepo() override;

  platform::StateStream<bool> foreground() const override { return foreground_.asStateStream(); }
  void awaitBackgroundReplies() override;
  bool hasReplyInFlight() override { return replyInFlight_(); }
  void onBackgrounded() override;
  void onForegrounded() override;

 private:
  // Cancellations and fatal failures pass; any other failure goes to onRefreshFailure.
  void guarded(const Operation& operation);

  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  Operation refreshConversations_;
  std::function<void(std::exception_ptr)> onRefreshFailure_;
  platform::Scope scope_;
  std::function<bool()> replyInFlight_;
  Operation awaitReplies_;
  Operation refreshAccount_;
  Operation onLeftForeground_;

  std::atomic<int> backgrounded_{0};
  platform::MutableStateStream<bool> foreground_{true};
  std::mutex jobMutex_;
  std::shared_ptr<platform::Job> foregroundJob_;
  // Every foreground task not yet known to have ended: a cancelled one may still be finishing
  // a refresh that does not stop halfway.
  std::vector<std::shared_ptr<platform::Job>> foregroundJobs_;
};

// Runs lifecycle transitions one at a time: of transitions enqueued in quick succession only
// the running one and the newest run, in that order, and a started one always runs to its end.
class AppLifecycleTransitionSequencer {
 public:
  explicit AppLifecycleTransitionSequencer(platform::Scope scope) : scope_(std::move(scope)) {}
  // Waits for the transition in hand; dropped ones never start.
  ~AppLifecycleTransitionSequencer();

  std::shared_ptr<platform::Job> enqueue(std::function<void()> transition);

 private:
  platform::Scope scope_;
  platform::Mutex mutex_;
  std::mutex keptMutex_;
  std::shared_ptr<platform::Job> kept_;
  // Every task not yet known to have ended: a dropped one may still be finishing its transition.
  std::vector<std::shared_ptr<platform::Job>> started_;
};

}  // namespace vorla::account
