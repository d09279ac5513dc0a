#pragma once
// Refreshes an account's list views before records signed at a head newer than the stored
// list are verified: one refresh per account at a time, and at most one for all records
// fetched before a refresh began. The fetch mark grows by one whenever a refresh begins; the
// record side reads it before fetching and passes it back as fetchedAt.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "shared/family/lists/shared_list_views.hpp"

namespace vorla::family {

class RecordReadRefreshes {
 public:
  using Views = std::function<ListViews(const std::string& account)>;

  explicit RecordReadRefreshes(Views views) : views_(std::move(views)) {}

  // Returns when no refresh is needed or the refresh ended. List-level failures of the refresh
  // are absorbed; other failures still count as a completed refresh and pass; a cancellation
  // leaves no trace.
  void refreshForRecords(const std::string& account, std::int64_t fetchedAt);
  std::int64_t fetchMark() const noexcept { return fetchMark_.load(); }

 private:
  std::optional<std::int64_t> beginRecordRefresh(const std::string& account, std::int64_t fetchedAt);
  void complete(const std::string& account, std::int64_t mark);

  Views views_;
  std::atomic<std::int64_t> fetchMark_{0};
  // Guards completed_, accountLocks_ and every increment of the mark; never held while
  // waiting for an account's lock or while a refresh runs.
  platform::Mutex mutex_;
  std::map<std::string, std::int64_t> completed_;
  std::map<std::string, std::shared_ptr<platform::Mutex>> accountLocks_;
};

}  // namespace vorla::family
