/*
 * Turns a filter choice into a delayed first-page request, and serves paging and single-connector
 * detail by publishing changes into the shared account state. A search cancels the pending task,
 * advances the catalogue generation and shows the filter; its task later reads the filter back
 * from the state, fetches, trims, caches and publishes. Detail loads run a similar course under a
 * generation of their own. Each request carries the session and generation it began with, and its
 * updates are dropped once either has moved on. searchMutex_ guards the pending job, cacheMutex_
 * the page list.
 */
#include "shared/connectors/connector_catalog_browser.hpp"

#include <algorithm>
#include <set>

#include "platform/core/errors.hpp"
#include "platform/text/truncation.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::connectors {

using model::dto::Connector;
using model::dto::ConnectorCatalogPage;

namespace {

// The connectors without every repeated id after its first occurrence.
std::vector<Connector> withoutRepeatedIds(const std::vector<Connector>& connectors) {
  std::set<std::string> seen;
  std::vector<Connector> out;
  out.reserve(connectors.size());
  for (const auto& connector : connectors) {
    if (seen.insert(connector.id).second) out.push_back(connector);
  }
  return out;
}

bool isFiltered(const std::string& query, const std::string& category) {
  return !platform::isBlank(query) || !platform::isBlank(category);
}

}  // namespace

// The account state and the metrics are held by reference and must outlive the browser; the other
// collaborators are moved in.
ConnectorCatalogBrowser::ConnectorCatalogBrowser(Collaborators k)
    : service_(std::move(k.service)),
      auth_(std::move(k.auth)),
      network_(std::move(k.network)),
      scope_(std::move(k.scope)),
      accountState_(k.accountState),
      metrics_(k.metrics),
      timeSource_(std::move(k.timeSource)) {}

// The search task captures `this`, so it must have ended before the members are destroyed. The job
// is taken out under the lock but waited for after the lock is released.
ConnectorCatalogBrowser::~ConnectorCatalogBrowser() {
  std::shared_ptr<platform::Job> job;
  {
    std::lock_guard lock(searchMutex_);
    job = std::move(searchJob_);
  }
  if (job) job->cancelAndJoin();
}

void ConnectorCatalogBrowser::cancelSearchJob() {
  // Called with searchMutex_ held; the task is not waited for: its results are stale once the
  // generation moves on.
  if (searchJob_) searchJob_->cancel("Superseded by a newer search");
  searchJob_.reset();
}

// Gives a copy, so the caller can use the page after cacheMutex_ is released. The key must match
// exactly; {"", ""} is the unfiltered page.
std::optional<ConnectorCatalogPage> ConnectorCatalogBrowser::cachedPage(const CacheKey& key) const {
  std::lock_guard lock(cacheMutex_);
  for (const auto& [cachedKey, page] : pageCache_) {
    if (cachedKey == key) return page;
  }
  return std::nullopt;
}

bool ConnectorCatalogBrowser::isCatalogCurrent(const AccountSession& session, std::int64_t generation) const {
  return accountState_.isCurrent(session) && catalogGeneration_.load() == generation;
}

// The generation is tested inside the update rather than before it, so a request superseded just
// before its transform runs still leaves the state as it was.
void ConnectorCatalogBrowser::publishForSearch(std::int64_t generation, const AccountSession& session,
                                               const Transform& transform) {
  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    return catalogGeneration_.load() == generation ? transform(state) : state;
  });
}

void ConnectorCatalogBrowser::publishForDetail(std::int64_t generation, const AccountSession& session,
                                               const Transform& transform) {
  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    return detailGeneration_.load() == generation ? transform(state) : state;
  });
}

void ConnectorCatalogBrowser::setTab(ConnectorsTab tab) {
  tabChosen_.store(true);
  accountState_.update([&](const ConnectorsState& state) {
    auto next = state;
    next.tab = tab;
    return next;
  });
}

void ConnectorCatalogBrowser::clearDetail() {
  // Advanced before the state is cleared, so a detail load still running cannot bring the closed
  // connector back.
  detailGeneration_.fetch_add(1);
  accountState_.update([](const ConnectorsState& state) {
    auto next = state;
    next.detail.reset();
    next.detailLoading = false;
    next.detailError = false;
    return next;
  });
}

void ConnectorCatalogBrowser::resetBrowsing() {
  {
    std::lock_guard lock(searchMutex_);
    cancelSearchJob();
  }
  catalogGeneration_.fetch_add(1);
  tabChosen_.store(false);
  clearDetail();
  const auto cached = cachedPage({"", ""});
  accountState_.update([&](const ConnectorsState& state) {
    auto next = state;
    next.query.clear();
    next.category.clear();
    next.catalog = cached.value_or(ConnectorCatalogPage{});
    next.catalogLoading = false;
    next.catalogError = false;
    next.catalogLoaded = false;
    return next;
  });
}

// Shows the filter now and leaves the request to a delayed task. Typing "a", "ab", "abc" within
// 300 ms of each other publishes three filters but lets only the last task reach loadCatalog.
void ConnectorCatalogBrowser::search(const std::string& query, const std::string& category) {
  std::lock_guard lock(searchMutex_);
  cancelSearchJob();
  catalogGeneration_.fetch_add(1);
  // Never inside a surrogate pair: a cut emoji would be sent as an invalid text.
  const auto kept = platform::truncateToUtf16Units(query, kLongestQuery);
  const auto cached = cachedPage({kept, category});
  accountState_.update([&](const ConnectorsState& state) {
    auto next = state;
    next.query = kept;
    next.category = category;
    if (cached) {
      next.catalog = *cached;
    } else {
      // The old connectors and cursor belong to another filter and are dropped; the categories are
      // carried over so they do not vanish until the new page arrives.
      next.catalog = ConnectorCatalogPage{.categories = state.catalog.categories};
    }
    // Must be cleared here: a superseded request can no longer clear its own flag, and loadCatalog
    // returns at once while the flag is set.
    next.catalogLoading = false;
    next.catalogError = false;
    next.catalogLoaded = cached.has_value();
    return next;
  });
  if (cached) {
    metrics_.record(isFiltered(kept, category) ? "catalog_search" : "catalog_browse", "cached", 0,
                    static_cast<std::int32_t>(cached->connectors.size()), isFiltered(kept, category));
  }
  // A cached page is still requested again, so it serves only until the fresh one arrives. The
  // task captures no filter; loadCatalog takes it from the state when the delay ends.
  searchJob_ = scope_.launch([this] {
    platform::delay(kSearchDebounce);
    loadCatalog(false);
  });
}

void ConnectorCatalogBrowser::forgetAccount() {
  {
    std::lock_guard lock(searchMutex_);
    cancelSearchJob();
  }
  // Advanced before the cache is emptied. readCatalog tests the generation under cacheMutex_, so a
  // request of the old account either stores its page before the clear or finds itself stale and
  // stores nothing.
  catalogGeneration_.fetch_add(1);
  detailGeneration_.fetch_add(1);
  {
    std::lock_guard lock(cacheMutex_);
    pageCache_.clear();
  }
  tabChosen_.store(false);
}

void ConnectorCatalogBrowser::loadCatalog(bool more) {
  // This snapshot fixes the filter, the cursor and the connectors already shown for the whole
  // request, whatever the state becomes meanwhile.
  const auto snapshot = accountState_.state().value();
  if (snapshot.catalogLoading) return;
  if (more && !snapshot.catalog.nextCursor) return;
  const auto accountId = accountState_.signedInAccountId();
  if (!accountId) return;
  if (!network_->isOnline().value()) return;

  const auto session = accountState_.session(*accountId);
  const auto generation = catalogGeneration_.load();
  const auto mark = platform::TimeMark::markNow(timeSource_);
  // Starts as "error", so a read that throws is recorded as a failure without further assignment.
  CatalogRead read{"error", 0};

  publishForSearch(generation, session, [](const ConnectorsState& state) {
    auto next = state;
    next.catalogLoading = true;
    next.catalogError = false;
    return next;
  });

  // Runs on success, failure and cancellation alike, or the loading flag would block later loads.
  // The metric is recorded even for a superseded request; only the flag is guarded by the
  // generation.
  auto finish = [&] {
    metrics_.record(ConnectorOperationMetrics::catalogOperationName(more, snapshot.query, snapshot.category),
                    read.outcome, elapsedMilliseconds(mark), read.count, isFiltered(snapshot.query, snapshot.category));
    publishForSearch(generation, session, [](const ConnectorsState& state) {
      auto next = state;
      next.catalogLoading = false;
      return next;
    });
  };

  try {
    read = readCatalog(snapshot, more, session, generation);
  } catch (...) {
    auto error = std::current_exception();
    if (platform::isCancellation(error)) {
      read = CatalogRead{"cancelled", 0};
      finish();
      throw;
    }
    if (!platform::isOrdinaryFailure(error)) {
      finish();
      throw;
    }
    // Only an ordinary failure is shown as an error; cancellation and fatal errors have been
    // passed on above. The connectors already on show stay, and catalogErrorOnMore tells a failed
    // next page from a failed first one.
    publishForSearch(generation, session, [&](const ConnectorsState& state) {
      auto next = state;
      next.catalogErrorOnMore = more;
      next.catalogError = true;
      return next;
    });
  }
  finish();
}

CatalogRead ConnectorCatalogBrowser::readCatalog(const ConnectorsState& snapshot, bool more,
                                                 const AccountSession& session, std::int64_t generation) {
  const auto token = auth_->getCurrentToken();
  if (!token) return CatalogRead{"error", 0};
  const std::string cursor = more ? snapshot.catalog.nextCursor.value_or("") : "";
  const auto received = service_->catalog(*token, snapshot.query, snapshot.category, cursor);

  // Repeats go before the cut, so they take no places on the page: 45 received with 5 repeats keep
  // all 40 distinct connectors.
  auto kept = withoutRepeatedIds(received.connectors);
  if (kept.size() > kConnectorsPerPage) kept.resize(kConnectorsPerPage);
  // A server that repeats the page it was asked for would otherwise be paged for ever.
  auto nextCursor = (more && received.nextCursor == cursor) ? std::nullopt : received.nextCursor;
  const auto keptCount = static_cast<std::int32_t>(kept.size());
  ConnectorCatalogPage fetched{std::move(kept), received.categories, std::move(nextCursor), received.total};

  ConnectorCatalogPage shown;
  if (more) {
    // The shown connectors come first, so on a repeated id the earlier entry and its position win.
    // With 40 shown and 40 fetched, 3 of them known, 77 are shown while the recorded count stays
    // 40.
    auto merged = snapshot.catalog.connectors;
    merged.insert(merged.end(), fetched.connectors.begin(), fetched.connectors.end());
    shown = ConnectorCatalogPage{withoutRepeatedIds(merged), fetched.categories, fetched.nextCursor, fetched.total};
  } else {
    {
      std::lock_guard lock(cacheMutex_);
      // Tested while cacheMutex_ is held, which pairs with forgetAccount advancing the generation
      // before it takes the same lock.
      if (isCatalogCurrent(session, generation)) {
        const CacheKey key{snapshot.query, snapshot.category};
        auto it = std::find_if(pageCache_.begin(), pageCache_.end(), [&](const auto& entry) { return entry.first == key; });
        if (it != pageCache_.end()) {
          it->second = fetched;
        } else {
          pageCache_.emplace_back(key, fetched);
        }
        // Drops from the front, where the oldest entries are: a 21st filter pushes out the first
        // one stored.
        if (pageCache_.size() > kCachedPages) {
          pageCache_.erase(pageCache_.begin(), pageCache_.end() - static_cast<std::ptrdiff_t>(kCachedPages));
        }
      }
    }
    shown = fetched;
  }

  // Set by the transform, because an update for the right session may still meet a newer
  // generation and return the state unchanged. Such a page is reported as "stale" with count 0.
  bool applied = false;
  const bool current = accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    applied = isCatalogCurrent(session, generation);
    if (!applied) return state;
    auto next = state;
    next.catalog = shown;
    next.catalogLoaded = true;
    return next;
  });
  if (current && applied) return CatalogRead{"success", keptCount};
  return CatalogRead{"stale", 0};
}

void ConnectorCatalogBrowser::loadDetail(const std::string& id) {
  // fetch_add gives the old value, hence the + 1: with the counter at 4 this load owns generation
  // 5, and a load holding 4 can no longer publish.
  const auto generation = detailGeneration_.fetch_add(1) + 1;
  const auto accountId = accountState_.signedInAccountId();
  if (!accountId) return;
  const auto session = accountState_.session(*accountId);
  const auto mark = platform::TimeMark::markNow(timeSource_);
  std::string outcome = "error";

  publishForDetail(generation, session, [&](const ConnectorsState& state) {
    auto next = state;
    // The catalogue page is searched before the connected list, and the first match wins. With no
    // match the detail becomes empty, so the previously opened connector does not linger.
    std::optional<Connector> preview;
    for (const auto* list : {&state.catalog.connectors, &state.connectors}) {
      if (preview) break;
      auto it = std::find_if(list->begin(), list->end(), [&](const Connector& c) { return c.id == id; });
      if (it != list->end()) preview = *it;
    }
    next.detail = std::move(preview);
    next.detailLoading = true;
    next.detailError = false;
    return next;
  });

  auto finish = [&] {
    metrics_.recordDetail(outcome, elapsedMilliseconds(mark));
    publishForDetail(generation, session, [](const ConnectorsState& state) {
      auto next = state;
      next.detailLoading = false;
      return next;
    });
  };

  try {
    outcome = readDetail(id, session, generation);
  } catch (...) {
    auto error = std::current_exception();
    if (platform::isCancellation(error)) {
      outcome = "cancelled";
      finish();
      throw;
    }
    if (!platform::isOrdinaryFailure(error)) {
      finish();
      throw;
    }
    // The preview stays on show beside the error flag, since only the flag is changed.
    publishForDetail(generation, session, [](const ConnectorsState& state) {
      auto next = state;
      next.detailError = true;
      return next;
    });
  }
  finish();
}

std::string ConnectorCatalogBrowser::readDetail(const std::string& id, const AccountSession& session,
                                                std::int64_t generation) {
  if (!network_->isOnline().value()) return "offline";
  const auto token = auth_->getCurrentToken();
  if (!token) return "error";
  auto connector = service_->detail(*token, id);
  // An answer for another id is treated as a failed load, so it never replaces the preview.
  if (connector.id != id) throw platform::IllegalArgumentError();
  bool applied = false;
  const bool current = accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    applied = detailGeneration_.load() == generation;
    if (!applied) return state;
    auto next = state;
    next.detail = connector;
    return next;
  });
  return current && applied ? "success" : "stale";
}

}  // namespace vorla::connectors
