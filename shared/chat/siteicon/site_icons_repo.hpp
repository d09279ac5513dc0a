#pragma once
// The icons of the sites that replies cite. Requests arriving within a short window are
// gathered into batches of at most 20 hosts for one exchange with the backend; answers are
// kept in memory for the repository's life and on disk in the site-icon store. Callers asking
// for the same host before its batch is sent share one answer.
//
// One mutex guards the memory, the pending hosts, the batch job and every store call; it is
// never held across the exchange or while waiting for an answer. Every waiter is answered on
// every way out of its batch: the icon, none (failed exchange), or a cancellation when the
// batch was cancelled, also while it was still gathering.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "shared/chat/siteicon/site_icon_store.hpp"
#include "shared/services/rpc/site_icons_service.hpp"

namespace vorla::chat {

class ISiteIconsRepo {
 public:
  virtual ~ISiteIconsRepo() = default;
  // Blocks. The host's icon text, or none when it has none or it could not be fetched.
  virtual std::optional<std::string> icon(const std::string& host) = 0;
};

class SiteIconsRepo final : public ISiteIconsRepo {
 public:
  static constexpr std::int64_t kBatchWindowMillis = 60;
  static constexpr std::size_t kMaxBatchHosts = 20;
  using Now = std::function<std::int64_t()>;

  // `scope`: a supervisor on which the batch jobs run (their delays use its clock).
  // `now`: milliseconds since the epoch (none: the wall clock).
  SiteIconsRepo(std::shared_ptr<services::ISiteIconsService> service, std::shared_ptr<ISiteIconStore> store,
                platform::Scope scope, std::int64_t batchWindowMillis = kBatchWindowMillis, Now now = nullptr);

  std::optional<std::string> icon(const std::string& host) override;

 private:
  using Answer = platform::CompletableDeferred<std::optional<std::string>>;
  using Batch = std::vector<std::pair<std::string, Answer>>;

  void runBatch();
  // Under the mutex: the next batch out of `pending_`, scheduling the job after it.
  Batch takeBatch();
  void startBatchJob();

  std::shared_ptr<services::ISiteIconsService> service_;
  std::shared_ptr<ISiteIconStore> store_;
  platform::Scope scope_;
  std::int64_t batchWindowMillis_;
  Now now_;

  platform::Mutex mutex_;
  std::unordered_map<std::string, std::optional<std::string>> memory_;  // never trimmed
  std::deque<std::pair<std::string, Answer>> pending_;                   // insertion order
  std::unordered_map<std::string, Answer> pendingByHost_;
  std::shared_ptr<platform::Job> batchJob_;
};

}  // namespace vorla::chat
