/*
 * Checks how a network path is reduced to one link kind and how that result reaches the network
 * status repository. The first two tests feed `networkLink` with hand-made paths, then with paths
 * that `networkPath` derives from interface and route snapshots. The other two drive the handler
 * from `connectivityPathHandler`, once by direct calls and once through a running monitor. Both
 * observe it through `RecordingRepo`, which forwards to a real repository and keeps the order of
 * the calls, because the online flag has to arrive before the link.
 */
#include "app/shell/startup/connectivity.hpp"

#include <gtest/gtest.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vorla::app::connectivity_test {
namespace {

using inference::NetworkLink;
using platform::InterfaceKind;
using platform::NetworkPath;
using platform::NetworkPathStatus;

TEST(ConnectivityTest, LinkKindOfAPath) {
  struct Case {
    const char* what;
    NetworkPath path;
    NetworkLink expected;
  };
  // Builds a satisfied path listing the kinds in the given order, naming the entries if0, if1 and
  // so on from the number already pushed.
  const auto over = [](std::vector<InterfaceKind> kinds) {
    NetworkPath path{NetworkPathStatus::satisfied, {}};
    for (auto kind : kinds) path.interfaces.push_back({"if" + std::to_string(path.interfaces.size()), kind});
    return path;
  };
  // Order in the list must not matter: Wi-Fi wins over wired from either position, and cellular
  // wins over wired even when wired comes first. An unsatisfied status wins over whatever is
  // listed.
  const std::vector<Case> cases = {
      {"unsatisfied", {}, NetworkLink::OFFLINE},
      {"unsatisfied whatever it lists", {NetworkPathStatus::unsatisfied, {{"wlan0", InterfaceKind::wifi}}},
       NetworkLink::OFFLINE},
      {"wired then wifi", over({InterfaceKind::wiredEthernet, InterfaceKind::wifi}), NetworkLink::WIFI},
      {"wifi then wired", over({InterfaceKind::wifi, InterfaceKind::wiredEthernet}), NetworkLink::WIFI},
      {"cellular and wired", over({InterfaceKind::wiredEthernet, InterfaceKind::cellular}), NetworkLink::CELLULAR},
      {"wired", over({InterfaceKind::wiredEthernet}), NetworkLink::WIRED},
      {"a tunnel", over({InterfaceKind::other}), NetworkLink::OTHER},
      {"loopback", over({InterfaceKind::loopback}), NetworkLink::OTHER},
  };
  for (const auto& c : cases) EXPECT_EQ(networkLink(c.path), c.expected) << c.what;
}

// Over snapshots as the kernel gives them: loopback alone has no default route, so the path
// is offline; with Wi-Fi and wired both up and the default route on Wi-Fi, the link is Wi-Fi.
TEST(ConnectivityTest, LinkKindOfASnapshot) {
  // The process id keeps parallel runs of this test from sharing, and deleting, one another's
  // folder.
  const auto root = std::filesystem::temp_directory_path() / ("net-" + std::to_string(::getpid()));
  // Both `eth0` and `wlan0` carry `ARPHRD_ETHER` below, so the hardware type cannot tell them
  // apart; the `wireless` folder exists for `wlan0` alone.
  std::filesystem::create_directories(root / "wlan0" / "wireless");
  std::filesystem::create_directories(root / "eth0");
  const platform::NetworkInterface lo{1, "lo", ARPHRD_LOOPBACK, true, true, true};
  const platform::NetworkInterface eth{2, "eth0", ARPHRD_ETHER, true, true, false};
  const platform::NetworkInterface wlan{3, "wlan0", ARPHRD_ETHER, true, true, false};
  EXPECT_EQ(networkLink(platform::networkPath({{lo}, {}}, root)), NetworkLink::OFFLINE);
  // Interfaces that are up are not enough: with an empty route list the path stays offline.
  EXPECT_EQ(networkLink(platform::networkPath({{lo, eth, wlan}, {}}, root)), NetworkLink::OFFLINE);
  EXPECT_EQ(networkLink(platform::networkPath({{lo, eth, wlan}, {{3, AF_INET, 600}}}, root)), NetworkLink::WIFI);
  // The route names interface 2, so the link is wired although `wlan0` is up too. Wi-Fi wins only
  // among the interfaces the path lists.
  EXPECT_EQ(networkLink(platform::networkPath({{lo, eth, wlan}, {{2, AF_INET, 100}}}, root)), NetworkLink::WIRED);
  std::filesystem::remove_all(root);
}

// Records the calls in order and passes them to a real repository.
class RecordingRepo final : public inference::INetworkStatusRepo {
 public:
  platform::StateStream<bool> isOnline() const override { return repo_.isOnline(); }
  platform::StateStream<bool> isSimulatingOffline() const override { return repo_.isSimulatingOffline(); }
  platform::StateStream<std::optional<NetworkLink>> link() const override { return repo_.link(); }
  void update(bool isOnline) override {
    // The real repository is updated before the call is recorded, so whoever `waitForCalls` wakes
    // already finds the new value in `repo_`.
    repo_.update(isOnline);
    record(std::string("online=") + (isOnline ? "true" : "false"));
  }
  void updateLink(NetworkLink link) override {
    repo_.updateLink(link);
    record("link=" + std::string(inference::nameOf(link)));
  }
  void simulateOffline(bool enabled) override { repo_.simulateOffline(enabled); }

  // Returns a copy taken under the lock, so the caller can inspect it while further calls are
  // being recorded.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool waitForCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate makes this return at once when enough calls came before the wait, and ignores
    // spurious wakeups. After 30 seconds without them it returns false instead of hanging the
    // test.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return calls_.size() >= count; });
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }

  inference::NetworkStatusRepo repo_{true, false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

TEST(ConnectivityTest, HandlerReportsTheOnlineFlagThenTheLinkOnTheRepositoryOfTheMoment) {
  const auto repo = std::make_shared<RecordingRepo>();
  int lookups = 0;
  // The handler is given a lookup, not a repository. Two paths cause four repository calls but
  // only two lookups, so one path's flag and link go to the same repository.
  const auto handler = connectivityPathHandler([&] {
    ++lookups;
    return repo;
  });
  // A default path counts as unsatisfied, hence `online=false` and `link=OFFLINE`.
  handler(NetworkPath{});
  handler(NetworkPath{NetworkPathStatus::satisfied, {{"eth0", InterfaceKind::wiredEthernet}}});
  EXPECT_EQ(repo->calls(), (std::vector<std::string>{"online=false", "link=OFFLINE", "online=true", "link=WIRED"}));
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(repo->link().value(), NetworkLink::WIRED);
  EXPECT_TRUE(repo->isOnline().value());
}

TEST(ConnectivityThreads, TheMonitorOnThisMachineReportsAFirstPathAndStops) {
  const auto repo = std::make_shared<RecordingRepo>();
  {
    platform::NetworkPathMonitor monitor;
    monitor.setPathUpdateHandler(connectivityPathHandler([repo] { return repo; }));
    monitor.start(kConnectivityQueueLabel);
    // Two calls make up one whole report, the flag and the link. They also guarantee that
    // `calls[0]` and `calls[1]` exist below.
    ASSERT_TRUE(repo->waitForCalls(2));
    monitor.stop();
  }
  const auto calls = repo->calls();
  // The machine's real connection is unknown, so only the prefixes are compared: `rfind` with
  // position 0 returns 0 exactly when the text starts with them.
  EXPECT_EQ(calls[0].rfind("online=", 0), 0u);
  EXPECT_EQ(calls[1].rfind("link=", 0), 0u);
  EXPECT_TRUE(repo->link().value().has_value());
}

}  // namespace
}  // namespace vorla::app::connectivity_test
