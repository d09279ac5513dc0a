/*
 * Drives a SiteIconsRepo against a local test backend and a settings file in a temporary folder. A
 * test starts its callers with ask(), fires the batch timer with passWindows(), then awaits the
 * answers and compares them with the requests the backend recorded. Two times run apart from each
 * other: `clock` moves the batch window, `now` dates the kept answers. The running total `reads`
 * ties ask() to the counting store, so a test that calls the repo directly before ask() must
 * correct it.
 */
#include "shared/chat/siteicon/site_icons_repo.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "platform/async/timer_clock.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/backend/app_functions.hpp"

namespace vorla::chat::site_icons_repo_test {
namespace {

using namespace std::chrono_literals;
using localservices::Reply;
using Answer = platform::Deferred<std::optional<std::string>>;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'700'000'000'000;

// The settings-backed store, counting reads so that a test knows when a caller has asked.
class CountingStore final : public ISiteIconStore {
 public:
  explicit CountingStore(std::shared_ptr<ISiteIconStore> inner) : inner_(std::move(inner)) {}
  std::optional<KeptSiteIcon> read(const std::string& host, std::int64_t now) override {
    // The inner read comes before the count, so whoever sees the count knows that this read is
    // over.
    auto kept = inner_->read(host, now);
    std::lock_guard lock(mutex_);
    ++reads_;
    changed_.notify_all();
    return kept;
  }
  void write(const model::dto::SiteIconMap& answers, std::int64_t now) override { inner_->write(answers, now); }
  // True as soon as the total reaches `count`, false after ten real seconds. The predicate also
  // covers a read that was counted before the wait began.
  bool awaitReads(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return reads_ >= count; });
  }

 private:
  std::shared_ptr<ISiteIconStore> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_; a total over the store's whole life, never reset.
  int reads_ = 0;
};

class SiteIconsRepoTest : public ::testing::Test, public services::testing_support::RpcFixture {
 protected:
  SiteIconsRepoTest() {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-icons-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    settings = platform::SettingsStore::openFile(folder / "settings.json");
    diskStore = std::make_shared<SettingsSiteIconStore>(settings);
    store = std::make_shared<CountingStore>(diskStore);
    // The window of 60 must match the step in passWindows(). The lambda reads `now` at each call,
    // so a later change of it takes effect.
    repo = std::make_unique<SiteIconsRepo>(service, store, repoScope, 60, [this] { return now.load(); });
  }
  ~SiteIconsRepoTest() override {
    // `functions` is a member here and `backend` belongs to a base class, so `functions` is
    // destroyed first; the server has to stop before that.
    backend.server().release();
    backend.server().stop();  // no handler of `functions` runs past this
    // Both scopes are joined before the repo goes, since the callers' tasks reach it through
    // `this`.
    repoScope.job()->cancelAndJoin();
    callers.job()->cancelAndJoin();
    repo.reset();
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Starts one caller per host, waits until each has asked, and lets the window pass.
  std::vector<Answer> ask(const std::vector<std::string>& hosts) {
    // Callers start one at a time, so the store reads follow the order of `hosts`. The virtual
    // clock stands still in here: the window stays open until passWindows().
    std::vector<Answer> answers;
    for (const auto& host : hosts) {
      answers.push_back(callers.async([this, host] { return repo->icon(host); }));
      // Counts on from earlier calls: after ask() with two hosts, the next one waits for read 3.
      // EXPECT is used because ASSERT needs a function returning void.
      EXPECT_TRUE(store->awaitReads(++reads));
    }
    return answers;
  }
  // Lets every batch window pass, one chained batch after the other.
  void passWindows(int windows) {
    for (int i = 0; i < windows; ++i) {
      // The timer must be registered before the clock moves; one registered afterwards would still
      // have its full 60 ms ahead.
      ASSERT_TRUE(clock->awaitPendingTimers(1));
      clock->advanceBy(60ms);
    }
  }

  localservices::LocalAppFunctions functions{backend};
  std::shared_ptr<services::SiteIconsService> service = std::make_shared<services::SiteIconsService>(
      [this] { return http; },
      std::make_shared<services::testing_support::FixedTokens>(supabase->currentAccessTokenOrNull()),
      services::WebToolsConfig(backend.url()), [] { return services::WebToolAppInfo{"2.1", "57", "Linux"}; });
  std::filesystem::path folder;
  std::shared_ptr<platform::SettingsStore> settings;
  std::shared_ptr<SettingsSiteIconStore> diskStore;
  std::shared_ptr<CountingStore> store;
  // Declared before repoScope, whose initializer uses it.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope repoScope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  // Has no virtual clock, so advancing `clock` concerns the repo's scope alone.
  platform::Scope callers = platform::Scope::create();
  // Atomic because the repo may read it from the callers' threads.
  std::atomic<std::int64_t> now{kNow};
  int reads = 0;
  std::unique_ptr<SiteIconsRepo> repo;
};

TEST_F(SiteIconsRepoTest, HostsDifferingInCaseShareOneExchange) {
  functions.setSiteIcon("example.com", "icon-e");
  // Each spelling makes its own store read, so ask() sees two reads although one host is sent.
  auto answers = ask({"Example.COM", "example.com"});
  passWindows(1);
  for (auto& answer : answers) EXPECT_EQ(answer.await(), "icon-e");
  // One exchange, naming the host once and in lower case.
  EXPECT_EQ(functions.siteIconRequests(), (std::vector<std::vector<std::string>>{{"example.com"}}));
  // Known now: answered from memory, and kept on disk.
  EXPECT_EQ(repo->icon("EXAMPLE.com"), "icon-e");
  EXPECT_EQ(functions.siteIconRequests().size(), 1u);
  EXPECT_EQ(diskStore->read("example.com", kNow), (KeptSiteIcon{"icon-e"}));
}

TEST_F(SiteIconsRepoTest, FortyFiveHostsMakeExchangesOfTwentyTwentyAndFive) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 45; ++i) hosts.push_back("site" + std::to_string(i) + ".example");
  functions.setSiteIcon("site44.example", "icon-44");
  auto answers = ask(hosts);
  // At most 20 hosts leave per window: 45, then 25, then 5 are waiting, which takes three windows.
  passWindows(3);
  // A host for which the backend has no icon gets an empty answer, not an error.
  for (int i = 0; i < 45; ++i) EXPECT_EQ(answers[i].await(), i == 44 ? std::optional<std::string>("icon-44") : std::nullopt);
  // The exchanges may overlap, so they reach the server in any order; each takes the next
  // hosts in insertion order.
  auto requests = functions.siteIconRequests();
  ASSERT_EQ(requests.size(), 3u);
  // Sorts the exchanges by the position of their first host in `hosts`, so the slices below can be
  // compared by index.
  std::sort(requests.begin(), requests.end(), [&](const auto& a, const auto& b) {
    return std::find(hosts.begin(), hosts.end(), a.front()) < std::find(hosts.begin(), hosts.end(), b.front());
  });
  EXPECT_EQ(requests[0], std::vector<std::string>(hosts.begin(), hosts.begin() + 20));
  EXPECT_EQ(requests[1], std::vector<std::string>(hosts.begin() + 20, hosts.begin() + 40));
  EXPECT_EQ(requests[2], std::vector<std::string>(hosts.begin() + 40, hosts.end()));
}

TEST_F(SiteIconsRepoTest, KeptAnswersAreUsedWhileFresh) {
  // A kept miss lasts seven days: at six it is used, at eight it is asked again. An icon lasts
  // longer and still counts at 29 days.
  diskStore->write({{"miss6.example", std::nullopt}}, kNow - 6 * kDay);
  diskStore->write({{"miss8.example", std::nullopt}}, kNow - 8 * kDay);
  diskStore->write({{"icon29.example", "icon-29"}}, kNow - 29 * kDay);
  diskStore->write({{"future.example", "icon-f"}}, kNow + 1);
  // Called directly, with no window passed: a host that joined a batch would wait on a clock
  // nobody moves.
  EXPECT_EQ(repo->icon("miss6.example"), std::nullopt);
  EXPECT_EQ(repo->icon("icon29.example"), "icon-29");
  // The two direct calls above each read the store once, so ask() must wait for the third and
  // fourth read.
  reads = 2;
  EXPECT_TRUE(functions.siteIconRequests().empty());

  // future.example gets no icon here, so its empty answer below shows that the kept "icon-f" was
  // not used.
  functions.setSiteIcon("miss8.example", "icon-8");
  auto answers = ask({"miss8.example", "future.example"});
  passWindows(1);
  EXPECT_EQ(answers[0].await(), "icon-8");
  EXPECT_EQ(answers[1].await(), std::nullopt);  // asked again: the future stamp counts as expired
  EXPECT_EQ(functions.siteIconRequests(),
            (std::vector<std::vector<std::string>>{{"miss8.example", "future.example"}}));
}

TEST_F(SiteIconsRepoTest, AFailingExchangeStoresNothingAndIsAskedAgain) {
  functions.setSiteIconsReply(Reply{500, R"({"error":{"code":"down","message":"Down"}})"});
  auto first = ask({"a.example"});
  passWindows(1);
  EXPECT_EQ(first[0].await(), std::nullopt);
  // Neither entry nor index may appear: a failure kept as a miss would hide the icon for seven
  // days.
  EXPECT_FALSE(settings->contains("site-icon.a.example"));
  EXPECT_FALSE(settings->contains("site-icon.hosts"));

  // Clears the fixed reply, so the backend answers per host again.
  functions.setSiteIconsReply(std::nullopt);
  functions.setSiteIcon("a.example", "icon-a");
  auto second = ask({"a.example"});
  passWindows(1);
  EXPECT_EQ(second[0].await(), "icon-a");
  // The failed exchange counts as well, hence two.
  EXPECT_EQ(functions.siteIconRequests().size(), 2u);
}

TEST_F(SiteIconsRepoTest, CancellingTheScopeInTheWindowEndsEveryWaiter) {
  // Three waiters on two hosts, so the cancellation must also reach both callers that share
  // a.example.
  auto answers = ask({"a.example", "b.example", "a.example"});
  // Waits for the batch timer, so that the cancellation falls inside the window.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  repoScope.cancel();
  for (auto& answer : answers) EXPECT_THROW(answer.await(), platform::CancellationError);
  EXPECT_TRUE(functions.siteIconRequests().empty());
  // Asking again after the close does not hang either.
  EXPECT_THROW(repo->icon("c.example"), platform::CancellationError);
}

TEST_F(SiteIconsRepoTest, TheStoreKeepsTheHundredMostRecentlyWrittenHosts) {
  // Fills the index to its limit of 100 without pushing any host out.
  for (int i = 0; i < 100; ++i) diskStore->write({{"h" + std::to_string(i), std::nullopt}}, kNow);
  diskStore->write({{"h0", "icon-0"}}, kNow);  // re-written: moves to the end, listed once
  diskStore->write({{"h100", std::nullopt}}, kNow);
  // The order is now h2 to h99, h0, h100: h0 moved behind h99, and h100 as the 101st host pushed
  // out h1.
  auto index = model::codec::parseJsonText(*settings->getString("site-icon.hosts"));
  ASSERT_EQ(index.size(), 100u);
  EXPECT_EQ(index[0], "h2");
  EXPECT_EQ(index[98], "h0");
  EXPECT_EQ(index[99], "h100");
  EXPECT_FALSE(settings->contains("site-icon.h1"));  // the oldest-written host went
  EXPECT_EQ(*settings->getString("site-icon.h0"), R"({"icon":"icon-0","at":1700000000000})");
  // A miss is written without the "icon" key; only its time is kept.
  EXPECT_EQ(*settings->getString("site-icon.h100"), R"({"at":1700000000000})");

  // Unreadable entries and indexes count as absent.
  settings->putString("site-icon.bad", R"({"at":1,"extra":2})");
  // One entry has an unknown key, the other lacks "at"; each makes the whole entry unreadable.
  settings->putString("site-icon.noat", R"({"icon":"x"})");
  EXPECT_EQ(diskStore->read("bad", 1), std::nullopt);
  EXPECT_EQ(diskStore->read("noat", 1), std::nullopt);
  // At exactly seven days the miss is still fresh, one millisecond later it is not.
  // KeptSiteIcon{nullopt} is a known miss, a bare nullopt means nothing is kept.
  EXPECT_EQ(diskStore->read("h100", kNow + 7 * kDay), (KeptSiteIcon{std::nullopt}));
  EXPECT_EQ(diskStore->read("h100", kNow + 7 * kDay + 1), std::nullopt);
  // A broken index does not stop a write; the new one starts with the written host alone.
  settings->putString("site-icon.hosts", "not json");
  diskStore->write({{"fresh", std::nullopt}}, kNow);
  EXPECT_EQ(*settings->getString("site-icon.hosts"), R"(["fresh"])");
}

// Many callers on many threads against a real-time window: every caller gets its host's icon.
class SiteIconsThreads : public SiteIconsRepoTest {};

TEST_F(SiteIconsThreads, ConcurrentCallersAllGetTheirIcons) {
  auto realScope = platform::Scope::create();
  // Uses the fixture's service and store but a scope without the virtual clock, so its window of 5
  // passes by itself.
  SiteIconsRepo realTime(service, store, realScope, 5, [this] { return now.load(); });
  for (int i = 0; i < 30; ++i) functions.setSiteIcon("s" + std::to_string(i) + ".example", "icon-" + std::to_string(i));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        // Thread t starts at host 5t and wraps around: t = 5, i = 10 gives 35 % 30 = 5. The
        // threads thus overlap on hosts at different moments.
        int h = (i + t * 5) % 30;
        // Odd threads ask in upper case, so hosts differing in case meet across threads too.
        auto host = (t % 2 ? "S" : "s") + std::to_string(h) + ".example";
        if (realTime.icon(host) != "icon-" + std::to_string(h)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // How many exchanges there are depends on timing, so only the limit of 20 hosts is checked.
  for (const auto& hosts : functions.siteIconRequests()) EXPECT_LE(hosts.size(), 20u);
  // Joined while realTime still exists: as the later local it is destroyed before realScope.
  realScope.job()->cancelAndJoin();
}

}  // namespace
}  // namespace vorla::chat::site_icons_repo_test
