#pragma once
// The catalogue side of the connectors screen: the tab, the search text and category with a
// debounced first-page request, paging by cursor, a cache of the last 20 first pages, and one
// connector's detail. Everything is published into the repository's state through the shared
// account state; a superseded request (its generation moved on) neither shows its result nor
// clears its successor's loading flag. Browsing never takes the operation runner's lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/scope.hpp"
#include "shared/connectors/connector_operation_runner.hpp"
#include "shared/connectors/connectors_service.hpp"

namespace vorla::connectors {

// The result of one catalogue read: "success" with the number of connectors kept from the
// received page, else "stale", "error" or "cancelled" with 0.
struct CatalogRead {
  std::string outcome;
  std::int32_t count = 0;

  bool operator==(const CatalogRead&) const = default;
};
BOOST_DESCRIBE_STRUCT(CatalogRead, (), (outcome, count))

class ConnectorCatalogBrowser {
 public:
  static constexpr std::size_t kLongestQuery = 200;  // UTF-16 units
  static constexpr std::chrono::milliseconds kSearchDebounce{300};
  static constexpr std::size_t kConnectorsPerPage = 40;
  static constexpr std::size_t kCachedPages = 20;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<IConnectorsService> service;
    std::shared_ptr<account::IAuthRepo> auth;
    std::shared_ptr<inference::INetworkStatusRepo> network;
    platform::Scope scope;
    ConnectorsAccountState& accountState;
    const ConnectorOperationMetrics& metrics;
    std::shared_ptr<const platform::MonotonicClock> timeSource;
  };

  explicit ConnectorCatalogBrowser(Collaborators collaborators);
  ~ConnectorCatalogBrowser();

  // Back to the unfiltered catalogue (the cached unfiltered page, if any); starts no request.
  void resetBrowsing();
  void setTab(ConnectorsTab tab);
  // Publishes the filter at once (a cached first page with it) and loads its first page 300 ms
  // later, unless another search comes first.
  void search(const std::string& query, const std::string& category);
  // Blocks. The first page (`more` false) or the next one for the filter in the state; does
  // nothing while a catalogue request is in flight, signed out or offline.
  void loadCatalog(bool more);
  // Blocks. Shows the connector known so far at once, then the one the service gives.
  void loadDetail(const std::string& id);
  void clearDetail();

  // What an account change does to the browser: the pending search cancelled, both
  // generations advanced, the cache emptied, the tab no longer chosen.
  void forgetAccount();
  bool tabChosen() const { return tabChosen_.load(); }

 private:
  using CacheKey = std::pair<std::string, std::string>;
  using Transform = std::function<ConnectorsState(const ConnectorsState&)>;

  CatalogRead readCatalog(const ConnectorsState& snapshot, bool more, const AccountSession& session,
                          std::int64_t generation);
  std::string readDetail(const std::string& id, const AccountSession& session, std::int64_t generation);
  void publishForSearch(std::int64_t generation, const AccountSession& session, const Transform& transform);
  void publishForDetail(std::int64_t generation, const AccountSession& session, const Transform& transform);
  bool isCatalogCurrent(const AccountSession& session, std::int64_t generation) const;
  std::optional<model::dto::ConnectorCatalogPage> cachedPage(const CacheKey& key) const;
  void cancelSearchJob();

  std::shared_ptr<IConnectorsService> service_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<inference::INetworkStatusRepo> network_;
  platform::Scope scope_;
  ConnectorsAccountState& accountState_;
  const ConnectorOperationMetrics& metrics_;
  std::shared_ptr<const platform::MonotonicClock> timeSource_;

  std::mutex searchMutex_;
  std::shared_ptr<platform::Job> searchJob_;
  std::atomic<std::int64_t> catalogGeneration_{0};
  std::atomic<std::int64_t> detailGeneration_{0};
  mutable std::mutex cacheMutex_;
  // Oldest first; a replaced page keeps its place.
  std::vector<std::pair<CacheKey, model::dto::ConnectorCatalogPage>> pageCache_;
  std::atomic<bool> tabChosen_{false};
};

}  // namespace vorla::connectors
