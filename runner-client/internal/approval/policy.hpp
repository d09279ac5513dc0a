#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runner-client/internal/approval/approval.hpp"
#include "runner-client/internal/support/context.hpp"

namespace vorla::runnerclient {

// Fetches the envelope bytes of the list; throws on failure.
using ListSource = std::function<Bytes(const ContextPtr&)>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct HttpSourceSettings {
  std::string url;
  std::string caPem;  // extra trust for the list origin (tests); empty uses the system store
  std::chrono::milliseconds timeout{10000};
};
ListSource httpSource(HttpSourceSettings settings);

enum class ListStatus { None = 0, Current = 1, Stale = 2 };

// The held approved-release list: verified against the anchor, moving only forward, kept
// in a cache file and refreshed with pacing.
class Policy {
 public:
  Policy(Scheme scheme, Bytes anchor, ListSource source, WallClock now = nullptr,
         std::chrono::milliseconds fetchLimit = std::chrono::seconds(10));

  void setCacheDir(const std::string& directory);
  void refresh(const ContextPtr& context);  // without forcing; throws RunnerFault
  void checkFresh(const ContextPtr& context, const std::string& digest);
  void catchUp(const ContextPtr& context, std::uint64_t version);
  void check(const std::string& digest) const;
  std::optional<AppMinimum> minimum(const std::string& digest) const;
  std::pair<ListStatus, std::shared_ptr<const Verified>> status() const;
  void accept(std::span<const std::uint8_t> envelope);

 private:
  struct Inflight {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
  };

  void refreshInternal(const ContextPtr& context, bool force);
  void acceptLocked(std::span<const std::uint8_t> envelope);
  void loadCacheLocked();
  void writeCacheLocked(std::span<const std::uint8_t> envelope);
  std::chrono::system_clock::time_point now() const;

  Scheme scheme_;
  Bytes anchor_;
  ListSource source_;
  WallClock clock_;
  std::chrono::milliseconds fetchLimit_;

  mutable std::mutex mu_;
  std::string cacheDir_;
  bool loaded_ = false;
  std::shared_ptr<const Verified> current_;
  Bytes raw_;
  std::optional<std::chrono::system_clock::time_point> lastSuccess_;
  std::optional<std::chrono::system_clock::time_point> lastAttempt_;
  std::shared_ptr<Inflight> inflight_;
};

}  // namespace vorla::runnerclient
