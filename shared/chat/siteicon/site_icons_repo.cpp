/*
 * Answers icon lookups from memory, then from the disk store, and otherwise queues the host for a
 * delayed job that asks the service. icon() registers a waiter and starts the job; runBatch()
 * sleeps through the window, takes one batch, records the answers and only then completes the
 * waiters. The queue, its lookup map and batchJob_ change under mutex_, while the service call and
 * the waiting happen outside it.
 */
#include "shared/chat/siteicon/site_icons_repo.hpp"

#include <chrono>

#include "platform/core/errors.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/time/clock.hpp"

namespace vorla::chat {

SiteIconsRepo::SiteIconsRepo(std::shared_ptr<services::ISiteIconsService> service,
                             std::shared_ptr<ISiteIconStore> store, platform::Scope scope,
                             std::int64_t batchWindowMillis, Now now)
    : service_(std::move(service)),
      store_(std::move(store)),
      scope_(std::move(scope)),
      batchWindowMillis_(batchWindowMillis),
      now_(now ? std::move(now) : Now([] { return platform::systemWallClock().now().time_since_epoch().count(); })) {}

std::optional<std::string> SiteIconsRepo::icon(const std::string& host) {
  const std::string key = platform::toLowerCase(host);  // locale-independent
  // The outer optional says whether memory or disk had an answer, the inner one is the icon
  // itself. A remembered miss is therefore known but empty, and returns none without a request.
  std::optional<std::optional<std::string>> known;
  std::optional<Answer> waiting;
  mutex_.withLock([&] {
    if (auto found = memory_.find(key); found != memory_.end()) {
      known = found->second;
      return;
    }
    if (auto kept = store_->read(key, now_())) {
      memory_[key] = kept->icon;
      known = kept->icon;
      return;
    }
    // A second caller for a queued host waits on the same result. Once takeBatch() has erased the
    // host, a new caller queues it again unless the answer is already in memory.
    if (auto found = pendingByHost_.find(key); found != pendingByHost_.end()) {
      waiting = found->second;
      return;
    }
    if (!batchJob_) startBatchJob();
    // A child of the scope: cancelling the scope cancels every waiter with it.
    Answer answer(scope_.job());
    pending_.emplace_back(key, answer);
    pendingByHost_.emplace(key, answer);
    waiting = answer;
  });
  if (known) return *known;
  return waiting->await();
}

void SiteIconsRepo::startBatchJob() {
  // Atomic: the body always runs, also in a cancelled scope, so that its waiters get an answer.
  batchJob_ = scope_.launch([this] { runBatch(); }, platform::Start::Atomic);
}

SiteIconsRepo::Batch SiteIconsRepo::takeBatch() {
  Batch batch;
  while (!pending_.empty() && batch.size() < kMaxBatchHosts) {
    auto entry = std::move(pending_.front());
    pending_.pop_front();
    pendingByHost_.erase(entry.first);
    batch.push_back(std::move(entry));
  }
  // Reset before rescheduling: icon() starts a job only when batchJob_ is empty. With 45 hosts
  // queued and no more arriving, three jobs take 20, 20 and 5.
  batchJob_.reset();
  if (!pending_.empty()) startBatchJob();  // waits its own window
  return batch;
}

void SiteIconsRepo::runBatch() {
  Batch batch;
  bool taken = false;
  try {
    platform::delay(std::chrono::milliseconds(batchWindowMillis_));
    batch = mutex_.withLock([&] { return takeBatch(); });
    taken = true;

    std::vector<std::string> hosts;
    hosts.reserve(batch.size());
    for (const auto& [host, answer] : batch) hosts.push_back(host);
    std::optional<model::dto::SiteIconMap> answer;
    try {
      answer = service_->icons(hosts);
    } catch (...) {
      // Any ordinary failure is "no answer": nothing is remembered, so the hosts are asked again.
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    }
    model::dto::SiteIconMap icons;
    if (answer) {
      for (const auto& host : hosts) {
        const auto* icon = answer->find(host);  // hosts the service added are ignored
        icons.put(host, icon ? *icon : std::nullopt);
      }
      // Recorded before the waiters are completed, so a woken caller that asks again finds the
      // answer in memory.
      mutex_.withLock([&] {
        for (const auto& [host, icon] : icons) memory_[host] = icon;
        store_->write(icons, now_());
      });
    }
    // at() finds every host, because one that the answer lacks was put in as none above.
    for (auto& [host, result] : batch) result.complete(answer ? icons.at(host) : std::nullopt);
  } catch (...) {
    auto error = std::current_exception();
    if (!taken) {
      // Ended while gathering: every host still pending was waiting for this job.
      auto self = platform::currentJob();
      batch = platform::withNonCancellable([&] {
        return mutex_.withLock([&] {
          Batch all;
          // When batchJob_ names another job or nothing, the queue is not this job's to empty.
          if (batchJob_ != self) return all;
          while (!pending_.empty()) {
            all.push_back(std::move(pending_.front()));
            pending_.pop_front();
          }
          pendingByHost_.clear();
          batchJob_.reset();
          return all;
        });
      });
    }
    const bool cancelled = platform::isCancellation(error);
    for (auto& [host, result] : batch) {
      if (cancelled) {
        result.cancel(platform::messageOf(error).value_or("Job was cancelled"));
      } else {
        result.complete(std::nullopt);
      }
    }
    throw;
  }
}

}  // namespace vorla::chat
