#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "runner-client/internal/approval/policy.hpp"
#include "runner-client/internal/support/fault.hpp"
#include "testing/runner/publisher.hpp"

namespace vorla::runnerclient::policy_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

namespace fs = std::filesystem;

std::optional<Fault> faultOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const RunnerFault& f) {
    return f.fault();
  }
  return std::nullopt;
}

class PolicyTest : public ::testing::Test {
 protected:
  PolicyTest() {
    dir = fs::temp_directory_path() / ("vorla-policy-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  ~PolicyTest() override { fs::remove_all(dir); }

  std::unique_ptr<Policy> makePolicy() {
    return std::make_unique<Policy>(
        Scheme::v2(), anchor.publicKey,
        [this](const ContextPtr&) {
          std::lock_guard lock(mu);
          ++fetches;
          if (!served) throw std::runtime_error("offline");
          return *served;
        },
        [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(clock.load())); });
  }
  void serve(const Document& doc, const SigningKey* key = nullptr, std::optional<Bytes> intro = std::nullopt) {
    std::lock_guard lock(mu);
    served = intro ? Scheme::v2().sign(doc, (key ? *key : anchor).secretKey, std::span<const std::uint8_t>(*intro))
                   : Scheme::v2().sign(doc, (key ? *key : anchor).secretKey);
  }
  int fetchCount() {
    std::lock_guard lock(mu);
    return fetches;
  }
  std::uint64_t heldVersion(Policy& policy) {
    auto [status, list] = policy.status();
    return list ? list->document.version : 0;
  }
  ContextPtr ctx() { return Context::withTimeout(std::chrono::seconds(5)); }

  fs::path dir;
  SigningKey anchor = SigningKey::generate();
  std::mutex mu;
  std::optional<Bytes> served;
  int fetches = 0;
  // 2026-12-01T10:00:00Z, the issue time of the sample lists.
  std::atomic<long long> clock{1796119200};
};

TEST_F(PolicyTest, FetchesArePaced) {
  auto policy = makePolicy();
  serve(sampleDocument(1));
  policy->refresh(ctx());
  EXPECT_EQ(fetchCount(), 1);
  clock += 599;
  policy->refresh(ctx());
  EXPECT_EQ(fetchCount(), 1);
  clock += 1;
  policy->refresh(ctx());
  EXPECT_EQ(fetchCount(), 2);
  clock += 30;
  policy->catchUp(ctx(), 5);  // forced, but within 60 s of the last attempt
  EXPECT_EQ(fetchCount(), 2);
  clock += 30;
  policy->catchUp(ctx(), 5);
  EXPECT_EQ(fetchCount(), 3);
}

TEST_F(PolicyTest, HeldListKeepsServingWhileFetchesFail) {
  auto policy = makePolicy();
  EXPECT_EQ(faultOf([&] { policy->refresh(ctx()); }), Fault::ListUnavailable);
  EXPECT_EQ(faultOf([&] { policy->check(kRunnerDigest); }), Fault::ListUnavailable);
  clock += 60;
  serve(sampleDocument(1));
  policy->refresh(ctx());
  {
    std::lock_guard lock(mu);
    served.reset();
  }
  clock += 100000000;
  EXPECT_EQ(faultOf([&] { policy->refresh(ctx()); }), std::nullopt);
  EXPECT_EQ(faultOf([&] { policy->check(kRunnerDigest); }), std::nullopt);
  EXPECT_EQ(faultOf([&] { policy->check(digestOf('e')); }), Fault::ReleaseNotApproved);
}

TEST_F(PolicyTest, ListsOnlyMoveForward) {
  auto policy = makePolicy();
  policy->accept(Scheme::v2().sign(sampleDocument(2), anchor.secretKey));
  EXPECT_EQ(faultOf([&] { policy->accept(Scheme::v2().sign(sampleDocument(1), anchor.secretKey)); }),
            Fault::ListVersionBelowCache);
  auto other = sampleDocument(2);
  other.issuedAt = "2026-12-01T11:00:00Z";
  EXPECT_EQ(faultOf([&] { policy->accept(Scheme::v2().sign(other, anchor.secretKey)); }), Fault::ListDiffersAtSameVersion);
  EXPECT_EQ(heldVersion(*policy), 2u);

  // Hand over to a successor key; afterwards the anchor alone no longer moves the list.
  auto successor = SigningKey::generate();
  auto handover = sampleDocument(3);
  handover.successorKey = successor.publicBase64();
  Bytes intro = Scheme::v2().sign(handover, anchor.secretKey);
  policy->accept(intro);
  policy->accept(Scheme::v2().sign(sampleDocument(4), successor.secretKey, std::span<const std::uint8_t>(intro)));
  EXPECT_EQ(heldVersion(*policy), 4u);
  EXPECT_EQ(faultOf([&] { policy->accept(Scheme::v2().sign(sampleDocument(5), anchor.secretKey)); }),
            Fault::ListNotSignedBySuccessor);
}

TEST_F(PolicyTest, IdenticalFetchCountsAsSuccessWithoutRewritingTheCache) {
  auto policy = makePolicy();
  policy->setCacheDir(dir.string());
  serve(sampleDocument(1));
  policy->refresh(ctx());
  fs::remove(dir / "approved-releases.v2");
  clock += 600;
  policy->refresh(ctx());
  EXPECT_EQ(fetchCount(), 2);
  EXPECT_FALSE(fs::exists(dir / "approved-releases.v2"));
  clock += 599;
  policy->refresh(ctx());
  EXPECT_EQ(fetchCount(), 2);
}

TEST_F(PolicyTest, CacheSurvivesARestartWithPrivateModes) {
  fs::path nested = dir / "a" / "b";
  {
    auto policy = makePolicy();
    policy->setCacheDir(nested.string());
    serve(sampleDocument(3));
    policy->refresh(ctx());
  }
  struct stat info {};
  ASSERT_EQ(::stat(nested.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((nested / "approved-releases.v2").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(nested), fs::directory_iterator()), 1);

  {
    std::lock_guard lock(mu);
    served.reset();
  }
  auto restarted = makePolicy();
  restarted->setCacheDir(nested.string());
  EXPECT_EQ(faultOf([&] { restarted->check(kRunnerDigest); }), Fault::ListUnavailable);  // not read yet
  restarted->refresh(ctx());  // reads the cache, still fetches once
  EXPECT_EQ(heldVersion(*restarted), 3u);
  EXPECT_EQ(fetchCount(), 2);
}

TEST_F(PolicyTest, MovingTheCacheDirectory) {
  auto policy = makePolicy();
  policy->accept(Scheme::v2().sign(sampleDocument(5), anchor.secretKey));
  fs::create_directories(dir / "other");
  Bytes older = Scheme::v2().sign(sampleDocument(2), anchor.secretKey);
  std::ofstream(dir / "other" / "approved-releases.v2", std::ios::binary).write(reinterpret_cast<const char*>(older.data()),
                                                                               static_cast<std::streamsize>(older.size()));
  policy->setCacheDir((dir / "other").string());
  EXPECT_EQ(heldVersion(*policy), 5u);
  std::ifstream in(dir / "other" / "approved-releases.v2", std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Scheme::v2().verify(bytesOf(written), anchor.publicKey).document.version, 5u);

  policy->setCacheDir("");
  policy->accept(Scheme::v2().sign(sampleDocument(6), anchor.secretKey));
  EXPECT_EQ(Scheme::v2().verify(bytesOf(written), anchor.publicKey).document.version, 5u);
  std::ifstream again(dir / "other" / "approved-releases.v2", std::ios::binary);
  std::string unchanged((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(unchanged, written);
  EXPECT_EQ(heldVersion(*policy), 6u);
}

TEST_F(PolicyTest, StatusTurnsStaleAfterSevenDays) {
  auto policy = makePolicy();
  policy->accept(Scheme::v2().sign(sampleDocument(1), anchor.secretKey));
  clock += 604800;
  EXPECT_EQ(policy->status().first, ListStatus::Current);
  clock += 1;
  EXPECT_EQ(policy->status().first, ListStatus::Stale);
  EXPECT_EQ(faultOf([&] { policy->check(kRunnerDigest); }), std::nullopt);
}

TEST_F(PolicyTest, CheckFreshFetchesOnceForAnUnknownRelease) {
  auto policy = makePolicy();
  serve(sampleDocument(1));
  policy->refresh(ctx());
  serve(sampleDocument(2, {kRunnerDigest, digestOf('e')}));
  clock += 60;
  EXPECT_EQ(faultOf([&] { policy->checkFresh(ctx(), digestOf('e')); }), std::nullopt);
  EXPECT_EQ(fetchCount(), 2);
  EXPECT_EQ(faultOf([&] { policy->checkFresh(ctx(), digestOf('f')); }), Fault::ReleaseNotApproved);
  EXPECT_EQ(fetchCount(), 2);
}

TEST_F(PolicyTest, ConcurrentRefreshesShareOneFetch) {
  std::mutex gate;
  std::condition_variable cv;
  bool open = false, started = false;
  int calls = 0;
  Bytes list = Scheme::v2().sign(sampleDocument(1), anchor.secretKey);
  Policy policy(Scheme::v2(), anchor.publicKey, [&](const ContextPtr&) {
    std::unique_lock lock(gate);
    ++calls;
    started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return list;
  });
  std::thread first([&] { policy.refresh(ctx()); });
  {
    std::unique_lock lock(gate);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
  }
  // Without a list the second caller waits for the first one's fetch, within its own limit.
  EXPECT_EQ(faultOf([&] { policy.refresh(Context::withTimeout(std::chrono::milliseconds(50))); }), Fault::ListUnavailable);
  std::optional<Fault> second = Fault::Request;
  std::thread waiter([&] { second = faultOf([&] { policy.refresh(ctx()); }); });
  {
    std::lock_guard lock(gate);
    open = true;
    cv.notify_all();
  }
  first.join();
  waiter.join();
  EXPECT_EQ(second, std::nullopt);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vorla::runnerclient::policy_test
