/*
 * Runs checks for newer builds and reports what they find. A check starts on the main thread,
 * fetches the feed and its signature and verifies them in a task of the scope, then posts an
 * outcome back to the main thread. There finish sets the timer for the next check, tells the
 * delegate and opens the window when the kind of check calls for it. The checking_ flag spans that
 * whole trip, so checks do not overlap. Pending callbacks hold the updater weakly and do nothing
 * once it is gone.
 */
#include "app/shell/updates/feed_updater.hpp"

#include "platform/core/errors.hpp"

namespace vorla::app::updates {

namespace {

// The body of a 200 answer; anything else is a failed check.
std::string fetched(platform::HttpClient& http, const std::string& url) {
  // Throwing is enough to report a bad answer: check catches it and turns it into a failed
  // outcome.
  platform::HttpRequest request;
  request.url = url;
  const platform::HttpResponse response = http.execute(std::move(request));
  if (response.status != 200) throw FeedError("the feed's host answered " + std::to_string(response.status));
  return response.body;
}

}  // namespace

std::shared_ptr<FeedUpdater> FeedUpdater::make(FeedUpdaterOptions options, UpdaterDelegate& delegate) {
  return std::shared_ptr<FeedUpdater>(new FeedUpdater(std::move(options), delegate));
}

FeedUpdater::FeedUpdater(FeedUpdaterOptions options, UpdaterDelegate& delegate)
    : options_(std::move(options)),
      delegate_(delegate),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, options_.worker)) {}

FeedUpdater::~FeedUpdater() {
  if (timer_) options_.clock->cancelTimer(*timer_);
  scope_.cancel("The updater is gone");
  scope_.join();
}

void FeedUpdater::startUpdater() {
  // Both refusals come before any state changes, so a start without a build leaves started_ false
  // and checkForUpdates doing nothing.
  if (started_) throw UpdaterStartError("the updater was started before");
  if (!options_.currentBuild) throw UpdaterStartError("the running build is not known");
  started_ = true;
  canCheck_.set(true);
  check(CheckKind::scheduled);
}

void FeedUpdater::checkForUpdates() {
  if (!started_ || checking_) return;
  check(CheckKind::user);
}

void FeedUpdater::check(CheckKind kind) {
  if (checking_) return;
  checking_ = true;
  canCheck_.set(false);
  // A user's check replaces the scheduled one still waiting. finish sets a new timer, so the next
  // 24 hours count from the end of this check.
  if (timer_) {
    options_.clock->cancelTimer(*timer_);
    timer_.reset();
  }
  // The delegate is asked here, on the main thread, and the task works with a copy of its answer.
  const std::set<std::string> channels = delegate_.allowedChannels();
  std::weak_ptr<FeedUpdater> weak = weak_from_this();
  // The task holds what it reads, never the updater: it may outlive it.
  scope_.launch([weak, kind, channels, main = options_.main, http = options_.http, crypto = options_.crypto,
                 configuration = options_.configuration, build = *options_.currentBuild] {
    Outcome outcome;
    try {
      const std::string feed = fetched(*http, configuration.feedUrl);
      const std::string signature = fetched(*http, signatureUrl(configuration.feedUrl));
      outcome.offered = newestOffered(verifiedReleases(*crypto, feed, signature, configuration.publicKey), build, channels);
    } catch (...) {
      // Cancellation must pass through, or a cancelled task would count as a failed check.
      platform::rethrowIfCancelled();
      outcome.failed = true;
    }
    main->dispatch([weak, kind, outcome] {
      if (auto updater = weak.lock()) updater->finish(kind, outcome);
    });
  });
}

void FeedUpdater::finish(CheckKind kind, const Outcome& outcome) {
  checking_ = false;
  canCheck_.set(true);
  scheduleNext();
  if (kind == CheckKind::scheduled) {
    if (outcome.offered) {
      if (delegate_.shouldHandleShowingScheduledUpdate(false)) {
        kind = CheckKind::user;  // shown as the user's check shows it
      } else {
        delegate_.willHandleShowingUpdate(false, *outcome.offered);
        delegate_.didFinishUpdateCycle();
        return;
      }
    } else {
      // Nothing newer and a failed check end alike here: a scheduled check opens no window for
      // either.
      delegate_.didFinishUpdateCycle();
      return;
    }
  }
  UpdateWindowContent content;
  content.currentVersion = options_.currentVersion;
  if (outcome.offered) {
    content.kind = UpdateWindowContent::Kind::update;
    content.release = outcome.offered;
    delegate_.willHandleShowingUpdate(true, *outcome.offered);
  } else {
    content.kind = outcome.failed ? UpdateWindowContent::Kind::failed : UpdateWindowContent::Kind::upToDate;
  }
  // Only a shown update makes a session, so closing an up-to-date or failed window does not report
  // one as finished.
  const bool session = outcome.offered.has_value();
  std::weak_ptr<FeedUpdater> weak = weak_from_this();
  if (options_.window) {
    options_.window->show(content, [weak, session] {
      auto updater = weak.lock();
      if (updater && session) updater->delegate_.willFinishUpdateSession();
    });
  }
  delegate_.didFinishUpdateCycle();
}

void FeedUpdater::scheduleNext() {
  if (timer_) options_.clock->cancelTimer(*timer_);
  std::weak_ptr<FeedUpdater> weak = weak_from_this();
  timer_ = options_.clock->schedule(options_.clock->now() + kCheckInterval, [weak, main = options_.main] {
    main->dispatch([weak] {
      auto updater = weak.lock();
      if (!updater) return;
      // This timer has fired, so its id is dropped before check could try to cancel it.
      updater->timer_.reset();
      updater->check(CheckKind::scheduled);
    });
  });
}

}  // namespace vorla::app::updates
