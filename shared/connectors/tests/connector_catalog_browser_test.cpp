// The catalogue browser on a virtual clock over a scripted connectors service: the search cut
// and debounce, paging, the first-page cache, the detail, and their events.

#include "shared/connectors/connector_catalog_browser.hpp"

#include <gtest/gtest.h>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/connectors/tests/connectors_test_support.hpp"

namespace vorla::connectors::connector_catalog_browser_test {
namespace {

using namespace testing_support;
using model::dto::ConnectorCatalogPage;

// Runs the browser against a scripted service and reads the results from the account state it
// writes to. search() sets the filter at once and sends its request later, when the virtual clock
// has passed the debounce; loadCatalog(false) fetches a first page immediately and
// loadCatalog(true) the page after it. loadDetail() and clearDetail() handle one connector, which
// may be previewed from a page loaded before. The service's list of calls shows what was sent, and
// the analytics events show what was counted, including outcomes without a request.
std::vector<model::dto::Connector> numbered(const std::string& prefix, int count) {
  std::vector<model::dto::Connector> out;
  for (int i = 0; i < count; ++i) out.push_back(connector(prefix + std::to_string(i)));
  return out;
}

class ConnectorCatalogBrowserTest : public ::testing::Test {
 protected:
  ConnectorCatalogBrowserTest() { auth->signIn("user-1"); }
  // Members are destroyed after this body has run. Joining the scope's job here means that no task
  // is still running when the service, the account state and the clock go away.
  ~ConnectorCatalogBrowserTest() override {
    browser.reset();
    scope.job()->cancelAndJoin();
  }

  // Returns a snapshot by value, so a test can keep one and compare it with a later state.
  ConnectorsState state() const { return accountState->state().value(); }
  // Advances virtual time in steps until the service has seen `count` catalogue requests.
  bool advanceUntilCatalogs(std::size_t count) {
    // The count is tested before the clock moves, and each poll adds 50 ms until enough requests
    // are in. A task may need several polls to catch up, so the virtual time of a request can be
    // later than its timer was due; tests can rely on a lower bound but not on an exact time.
    return eventually([&] {
      if (service->catalogs().size() >= count) return true;
      clock->advanceBy(std::chrono::milliseconds(50));
      return false;
    });
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Scope and browser get the same clock, so the delays of the tasks and the browser's own times
  // both follow advanceBy().
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(true, false);
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<ScriptedConnectorsService> service = std::make_shared<ScriptedConnectorsService>();
  // Default member initialisers run before the constructor's body, so its sign-in would come too
  // late for this object. The comma expression signs in first and then builds the account state
  // with the account already present.
  std::unique_ptr<ConnectorsAccountState> accountState =
      (auth->signIn("user-1"), std::make_unique<ConnectorsAccountState>(auth, network));
  ConnectorOperationMetrics metrics{analytics};
  // Declared last, since its initialiser reads the members above it.
  std::unique_ptr<ConnectorCatalogBrowser> browser =
      std::make_unique<ConnectorCatalogBrowser>(ConnectorCatalogBrowser::Collaborators{.service = service,
                                                                                       .auth = auth,
                                                                                       .network = network,
                                                                                       .scope = scope,
                                                                                       .accountState = *accountState,
                                                                                       .metrics = metrics,
                                                                                       .timeSource = clock});
};

// The debounced searches run as tasks of the scope, beside the test's thread.
class ConnectorCatalogBrowserThreads : public ConnectorCatalogBrowserTest {};

TEST_F(ConnectorCatalogBrowserThreads, ASearchTextIsCutTo200UnitsAndNeverInsideAPair) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    std::string query;
    std::string kept;
  };
  // Each query is 250 units long. In the first the emoji would take units 200 and 201, so a cut at
  // 200 would split it; it is dropped whole and 199 units remain. In the second the leading space
  // counts and is kept: 1 + 199. In the third the emoji ends exactly at 198 + 2 = 200 and stays.
  const std::vector<Case> cases = {
      {std::string(199, 'x') + emoji + std::string(49, 'y'), std::string(199, 'x')},
      {" " + std::string(248, 'z') + " ", " " + std::string(199, 'z')},
      {std::string(198, 'x') + emoji + std::string(50, 'y'), std::string(198, 'x') + emoji},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    browser->search(cases[i].query, "mail");
    EXPECT_EQ(state().query, cases[i].kept);
    EXPECT_EQ(state().category, "mail");
    // The service's list grows over the passes, hence i + 1. Waiting here also lets this search
    // send before the next one takes its place.
    ASSERT_TRUE(advanceUntilCatalogs(i + 1));
    EXPECT_EQ(service->catalogs().back(), (CatalogCall{cases[i].kept, "mail", ""}));
  }
}

TEST_F(ConnectorCatalogBrowserThreads, TwoSearchesWithinTheDebounceSendOneRequestForTheSecond) {
  // When each request came, on the virtual clock: a failure then tells which task sent it.
  std::mutex timesMutex;
  std::vector<std::int64_t> times;
  service->answerCatalog([&](const CatalogCall&) {
    // The answer runs on a task of the scope while the test's thread may read the times for a
    // message, so both sides lock.
    std::lock_guard lock(timesMutex);
    times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now()).count());
    return ConnectorCatalogPage{};
  });
  auto sentAt = [&] {
    std::lock_guard lock(timesMutex);
    std::string text = "requests at (ms):";
    for (auto t : times) text += " " + std::to_string(t);
    return text;
  };
  browser->search("a", "");
  // The first search's timer must be registered before time moves. Otherwise the 200 ms would pass
  // without it, and the overlap of the two searches would not be tested.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(std::chrono::milliseconds(200));
  const auto secondAt = clock->now();
  browser->search("ab", "");
  ASSERT_TRUE(advanceUntilCatalogs(1));
  // With a debounce of 300 ms the first search would be due at 300 and the second at 200 + 300 =
  // 500. A first search that was not dropped would send only 100 ms after the second was typed,
  // and this check would catch it.
  EXPECT_GE(clock->now() - secondAt, std::chrono::milliseconds(300)) << sentAt();
  // Two more seconds give a superseded search ample time to send. The single request below shows
  // that it was really dropped and not merely late.
  clock->advanceBy(std::chrono::seconds(2));
  EXPECT_EQ(service->catalogs(), (std::vector<CatalogCall>{{"ab", "", ""}})) << sentAt();
  ASSERT_TRUE(eventually([&] { return state().catalogLoaded && !state().catalogLoading; }));
  EXPECT_EQ(analytics->outcomes(), std::vector<std::string>{"catalog_search/success"});
}

TEST_F(ConnectorCatalogBrowserThreads, ClearingTheDetailHidesTheLaterReplyOfItsRequest) {
  platform::CompletableDeferred<void> asked;
  platform::CompletableDeferred<void> answer;
  // The two deferreds fix the order: the first reports that the request has reached the service,
  // the second keeps its reply back until the detail has been cleared.
  service->answerDetail([&](const std::string& id) {
    asked.complete();
    answer.asDeferred().await();
    return connector(id, "Late");
  });
  // loadDetail returns only after the reply, which this test itself releases, so it has to run on
  // a task and not on the test's thread.
  auto job = scope.launch([&] { browser->loadDetail("gmail"); });
  asked.asDeferred().await();
  EXPECT_TRUE(state().detailLoading);
  // The loading mark goes at once although the request is still running. Its reply must later be
  // recognised as outdated: it changes nothing in the state but is still recorded, as stale.
  browser->clearDetail();
  EXPECT_FALSE(state().detailLoading);
  answer.complete();
  job->join();
  EXPECT_EQ(state().detail, std::nullopt);
  EXPECT_FALSE(state().detailLoading);
  EXPECT_FALSE(state().detailError);
  EXPECT_EQ(analytics->outcomes(), std::vector<std::string>{"detail/stale"});
}

TEST_F(ConnectorCatalogBrowserTest, PagesKeepFortyDistinctConnectorsAndStopWhenTheCursorRepeats) {
  service->answerCatalog([](const CatalogCall& call) {
    if (call.cursor.empty()) {
      auto connectors = numbered("c", 50);
      auto repeats = numbered("c", 5);
      connectors.insert(connectors.begin() + 10, repeats.begin(), repeats.end());  // 55 with 5 repeated ids
      return ConnectorCatalogPage{connectors, {{"mail", "Mail"}}, "page-2", 120};
    }
    auto second = numbered("c", 1);
    second[0].name = "a newer record of c0";
    second.push_back(connector("fresh"));
    // Hands back the very cursor it was asked with. A browser that accepted it would request the
    // same page for ever, so a repeated cursor counts as the end and nextCursor becomes empty.
    return ConnectorCatalogPage{second, {{"docs", "Docs"}}, call.cursor, 120};
  });
  browser->loadCatalog(false);
  auto page = state().catalog;
  ASSERT_EQ(page.connectors.size(), 40u);
  // The reply runs c0 to c9, then c0 to c4 again, then c10 to c49. Without the repeats c10 moves
  // from index 15 to index 10, and the 50 distinct connectors are cut to the first 40.
  EXPECT_EQ(page.connectors[10].id, "c10");
  EXPECT_EQ(page.nextCursor, "page-2");
  EXPECT_TRUE(state().catalogLoaded);

  browser->loadCatalog(true);
  page = state().catalog;
  ASSERT_EQ(page.connectors.size(), 41u);
  // The further page brought c0 under a new name, but a connector already listed keeps its first
  // record. Only "fresh" is added, which makes 41. The categories, in contrast, are those of the
  // latest page.
  EXPECT_EQ(page.connectors[0].name, "c0");
  EXPECT_EQ(page.connectors.back().id, "fresh");
  EXPECT_EQ(page.categories, (std::vector<model::dto::ConnectorCategory>{{"docs", "Docs"}}));
  EXPECT_EQ(page.nextCursor, std::nullopt);

  browser->loadCatalog(true);  // no next cursor: nothing is sent or recorded
  EXPECT_EQ(service->catalogs(), (std::vector<CatalogCall>{{"", "", ""}, {"", "", "page-2"}}));
  const auto events = analytics->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].properties["operation"], "catalog_browse");
  EXPECT_EQ(events[0].properties["catalog_result_count"], 40);
  EXPECT_EQ(events[1].properties["operation"], "catalog_page");
  // Counts the connectors of the page itself: 2 although just one of them was new to the list. The
  // first event likewise has 40, after repeats and the cut, and not the 55 received.
  EXPECT_EQ(events[1].properties["catalog_result_count"], 2);
}

TEST_F(ConnectorCatalogBrowserTest, TheCacheKeepsTheLastTwentyFirstPagesInTheOrderTheyWereFirstStored) {
  std::atomic<int> served{0};
  service->answerCatalog([&](const CatalogCall& call) {
    auto connectors = numbered(call.query + "-", 2);
    connectors[0].name = "serving " + std::to_string(served.fetch_add(1));
    return ConnectorCatalogPage{connectors, {}, std::nullopt, 2};
  });
  // loadCatalog sends at once, so a page is fetched and cached without the clock moving, and the
  // debounce of the search before it never runs out.
  auto store = [&](const std::string& query) {
    browser->search(query, "");
    browser->loadCatalog(false);
  };
  for (int i = 0; i < 20; ++i) store("k" + std::to_string(i));
  store("k0");  // replaces its page in place
  browser->search("k0", "");
  EXPECT_TRUE(state().catalogLoaded);
  // Requests are numbered from 0: k0 to k19 took 0 to 19, and the second store of k0 took 20.
  // Seeing 20 after a plain search proves that the cached page was replaced.
  EXPECT_EQ(state().catalog.connectors[0].name, "serving 20");
  const auto cached = analytics->events().back().properties;
  EXPECT_EQ(cached["operation"], "catalog_search");
  EXPECT_EQ(cached["outcome"], "cached");
  EXPECT_EQ(cached["duration_ms"], 0);
  EXPECT_EQ(cached["catalog_cached"], true);
  EXPECT_EQ(cached["catalog_filtered"], true);
  EXPECT_EQ(cached["catalog_result_count"], 2);

  store("k20");  // the 21st key: k0 was stored first, so it goes
  const auto eventsBefore = analytics->events().size();
  // k0 was replaced and searched last, yet it is the one dropped: neither a refresh nor a use
  // renews its place. A miss empties the list and records nothing as long as no request has been
  // made.
  browser->search("k0", "");
  EXPECT_FALSE(state().catalogLoaded);
  EXPECT_TRUE(state().catalog.connectors.empty());
  EXPECT_EQ(analytics->events().size(), eventsBefore);
  // k1, the next oldest, is still there, so the 21st key pushed out a single page.
  browser->search("k1", "");
  EXPECT_TRUE(state().catalogLoaded);

  // Back to the unfiltered catalogue: its cached page, not marked loaded, no request.
  store("");
  browser->search("k2", "");
  const auto requests = service->catalogs().size();
  browser->resetBrowsing();
  EXPECT_EQ(state().query, "");
  // The ids are built from the query, a dash and a number, so "-0" identifies the page stored for
  // the empty query.
  EXPECT_EQ(state().catalog.connectors[0].id, "-0");
  EXPECT_FALSE(state().catalogLoaded);
  // A second on the clock would let a request of the reset, or of a search still waiting from
  // above, go out.
  clock->advanceBy(std::chrono::seconds(1));
  EXPECT_EQ(service->catalogs().size(), requests);
}

TEST_F(ConnectorCatalogBrowserTest, OfflineTheCatalogueWaitsWhileTheDetailShowsItsPreview) {
  service->answerCatalog([](const CatalogCall&) { return ConnectorCatalogPage{{connector("gmail", "Gmail")}, {}, {}, 1}; });
  browser->loadCatalog(false);
  network->update(false);
  const auto before = state();
  const auto eventsBefore = analytics->events().size();
  browser->loadCatalog(false);
  // The whole state is compared, so an offline load may not even touch the loading or error marks.
  EXPECT_EQ(state(), before);
  EXPECT_EQ(analytics->events().size(), eventsBefore);
  EXPECT_EQ(service->catalogs().size(), 1u);

  browser->loadDetail("gmail");
  // The name comes from the catalogue page loaded before the network went away. No detail request
  // is made, and the missing connection is not shown as an error.
  EXPECT_EQ(state().detail->name, "Gmail");
  EXPECT_FALSE(state().detailLoading);
  EXPECT_FALSE(state().detailError);
  EXPECT_TRUE(service->details().empty());
  EXPECT_EQ(analytics->outcomes().back(), "detail/offline");
}

TEST_F(ConnectorCatalogBrowserTest, DetailRepliesAreCheckedAndFailuresFlagged) {
  // Echoes the requested id for gmail only. For another connector the reply names a different id,
  // and the browser must treat that as a failure instead of showing the wrong connector.
  service->answerDetail([](const std::string& id) { return connector(id == "gmail" ? "gmail" : "someone-else", "Answer"); });
  browser->loadDetail("gmail");
  EXPECT_EQ(state().detail->name, "Answer");
  EXPECT_FALSE(state().detailError);

  browser->loadDetail("notion");
  EXPECT_TRUE(state().detailError);
  EXPECT_FALSE(state().detailLoading);
  EXPECT_EQ(state().detail, std::nullopt);  // no preview known for it, and the reply was refused

  service->answerDetail([](const std::string&) -> model::dto::Connector { throw std::runtime_error("down"); });
  browser->loadDetail("gmail");
  EXPECT_TRUE(state().detailError);
  EXPECT_EQ(analytics->outcomes(), (std::vector<std::string>{"detail/success", "detail/error", "detail/error"}));

  browser->clearDetail();
  EXPECT_EQ(state().detail, std::nullopt);
  EXPECT_FALSE(state().detailError);

  auth->signOut();
  browser->loadDetail("gmail");
  // Still the three events from before: without an account a detail request ends before anything
  // is counted.
  EXPECT_EQ(analytics->events().size(), 3u);
}

TEST_F(ConnectorCatalogBrowserTest, ACatalogueFailureIsFlaggedWithWhetherItWasAFurtherPage) {
  service->answerCatalog([](const CatalogCall& call) -> ConnectorCatalogPage {
    // Fails for a further page only, so the first load succeeds and leaves the cursor that the
    // second one needs.
    if (!call.cursor.empty()) throw std::runtime_error("down");
    return ConnectorCatalogPage{{connector("a")}, {}, "next", 2};
  });
  browser->loadCatalog(false);
  browser->loadCatalog(true);
  EXPECT_TRUE(state().catalogError);
  EXPECT_TRUE(state().catalogErrorOnMore);
  EXPECT_FALSE(state().catalogLoading);
  EXPECT_EQ(analytics->outcomes().back(), "catalog_page/error");

  // The account stays signed in but has no token. The load is recorded as an error, and the flag
  // left by the failed further page is gone too.
  auth->setToken(std::nullopt);
  browser->loadCatalog(false);
  EXPECT_FALSE(state().catalogError);  // a missing token shows no error flag
  EXPECT_EQ(analytics->outcomes().back(), "catalog_browse/error");
}

}  // namespace
}  // namespace vorla::connectors::connector_catalog_browser_test
