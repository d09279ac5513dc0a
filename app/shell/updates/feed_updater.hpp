#pragma once
// The update framework over the signed feed (update_feed.hpp): it checks once when started and
// then every 24 hours, and whenever the user asks. A scheduled check that finds a newer build of
// an allowed channel asks the delegate whether to show it; the delegate of this application says
// no, and announces it itself. The user's check opens the update window with what it found. It
// never downloads nor installs anything: the window offers the release's download page.
//
// Main thread only, but for the feed's transfer and verification, which run on `worker`; their
// result comes back to the main thread, and nothing comes back once the updater is gone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/updates/update_feed.hpp"
#include "app/shell/updates/updater_framework.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/http/http_client.hpp"

namespace vorla::app::updates {

inline constexpr std::chrono::hours kCheckInterval{24};

// What the update window shows for a user's check.
struct UpdateWindowContent {
  enum class Kind { update, upToDate, failed };
  Kind kind = Kind::upToDate;
  std::optional<Release> release;  // with `update`
  std::string currentVersion;
  bool operator==(const UpdateWindowContent&) const = default;
};

// The framework's own window. `closed` is called once when the person closes it.
class UpdateWindow {
 public:
  virtual ~UpdateWindow() = default;
  virtual void show(const UpdateWindowContent& content, std::function<void()> closed) = 0;
};

struct FeedUpdaterOptions {
  FeedConfiguration configuration;
  // The running build and version; no build makes the start fail.
  std::optional<std::int64_t> currentBuild;
  std::string currentVersion;
  std::shared_ptr<encryption::ICryptoBox> crypto;
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<platform::TimerClock> clock;
  std::shared_ptr<platform::MainDispatcher> main;
  std::shared_ptr<platform::Dispatcher> worker;
  std::shared_ptr<UpdateWindow> window;
};

class FeedUpdater final : public UpdateController, public std::enable_shared_from_this<FeedUpdater> {
 public:
  // `delegate` outlives the updater.
  static std::shared_ptr<FeedUpdater> make(FeedUpdaterOptions options, UpdaterDelegate& delegate);
  ~FeedUpdater() override;

  // UpdaterStartError when the running build is not known or the start was made before.
  void startUpdater() override;
  platform::StateStream<bool> canCheckForUpdates() const override { return canCheck_.asStateStream(); }
  void checkForUpdates() override;

  bool isChecking() const { return checking_; }

 private:
  enum class CheckKind { scheduled, user };
  struct Outcome {
    std::optional<Release> offered;
    bool failed = false;
  };

  FeedUpdater(FeedUpdaterOptions options, UpdaterDelegate& delegate);
  void check(CheckKind kind);
  void finish(CheckKind kind, const Outcome& outcome);
  void scheduleNext();

  FeedUpdaterOptions options_;
  UpdaterDelegate& delegate_;
  platform::Scope scope_;
  platform::MutableStateStream<bool> canCheck_{false};
  bool started_ = false;
  bool checking_ = false;
  std::optional<std::uint64_t> timer_;
};

}  // namespace vorla::app::updates
