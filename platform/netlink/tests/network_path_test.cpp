/*
 * Checks path selection and interface kinds on hand-written snapshots against a temporary folder
 * that stands in for sysfs, then runs the snapshot reader and the monitor against the real kernel.
 * The first group has exact expected results. The second asserts only what holds on any Linux
 * machine, online or not, because its interfaces and routes are not known beforehand.
 */
#include "platform/netlink/network_path.hpp"

#include <gtest/gtest.h>
#include <linux/if_arp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/netlink/network_path_monitor.hpp"

namespace platform::network_path_test {
namespace {

// A temporary sysfs root for one test, removed with its contents when the test ends.
class SysfsFolder {
 public:
  SysfsFolder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "sysfs-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~SysfsFolder() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }

  // An empty `devtype` leaves the DEVTYPE line out, as for a link whose driver sets none.
  void add(const std::string& name, const std::string& devtype = {}, bool wireless = false) {
    std::filesystem::create_directories(root_ / name);
    if (wireless) std::filesystem::create_directories(root_ / name / "wireless");
    std::ofstream(root_ / name / "uevent") << "INTERFACE=" << name << "\n"
                                           << (devtype.empty() ? "" : "DEVTYPE=" + devtype + "\n");
  }

 private:
  std::filesystem::path root_;
};

// The link is always up, so `running` alone decides whether it is usable; the loopback flag
// follows from the type.
NetworkInterface link(int index, std::string name, unsigned type, bool running = true) {
  return NetworkInterface{index, std::move(name), type, true, running, type == ARPHRD_LOOPBACK};
}

TEST(NetworkPathTest, PathOverSnapshots) {
  SysfsFolder sysfs;
  sysfs.add("lo");
  sysfs.add("eth0");
  sysfs.add("wlan0", "wlan", true);
  sysfs.add("wlp2s0", "", true);  // a wireless extension without the device type
  // This link gets the Ethernet hardware type below, so only the device type can make it cellular.
  sysfs.add("wwan0", "wwan");
  // "bridge" is not a device type the classifier looks for, so the Ethernet type decides and the
  // link counts as wired.
  sysfs.add("br0", "bridge");
  sysfs.add("tun0");

  const auto lo = link(1, "lo", ARPHRD_LOOPBACK);
  const auto eth = link(2, "eth0", ARPHRD_ETHER);
  const auto wlan = link(3, "wlan0", ARPHRD_ETHER);
  const auto wlp = link(4, "wlp2s0", ARPHRD_ETHER);
  const auto wwan = link(5, "wwan0", ARPHRD_ETHER);
  // No folder was added for this name: the kind has to come from the hardware type alone.
  const auto rawip = link(6, "rmnet0", ARPHRD_RAWIP);
  const auto tun = link(7, "tun0", ARPHRD_NONE);
  const auto br = link(8, "br0", ARPHRD_ETHER);
  auto ethDown = eth;
  ethDown.running = false;

  struct Case {
    const char* what;
    NetworkSnapshot snapshot;
    NetworkPath expected;
  };
  using K = InterfaceKind;
  const auto satisfied = [](std::vector<UsedInterface> used) {
    return NetworkPath{NetworkPathStatus::satisfied, std::move(used)};
  };
  const NetworkPath unsatisfied;
  // Each snapshot lists its links, then routes as {index, family, metric}. In the case with both
  // Wi-Fi and wired, metrics 600, 100, 100 sort link 3 ahead of link 2, and its second route adds
  // nothing, leaving wlan0, eth0.
  const std::vector<Case> cases = {
      {"no default route", {{lo, eth}, {}}, unsatisfied},
      {"loopback only", {{lo}, {}}, unsatisfied},
      {"default route over an interface without carrier", {{lo, ethDown}, {{2, AF_INET, 0}}}, unsatisfied},
      {"default route over an unknown interface", {{lo, eth}, {{42, AF_INET, 0}}}, unsatisfied},
      {"wired", {{lo, eth}, {{2, AF_INET, 100}}}, satisfied({{"eth0", K::wiredEthernet}})},
      {"bridge over the wire", {{lo, br}, {{8, AF_INET, 0}}}, satisfied({{"br0", K::wiredEthernet}})},
      {"wifi and wired, both routed, lowest metric first",
       {{lo, eth, wlan}, {{2, AF_INET, 600}, {3, AF_INET, 100}, {3, AF_INET6, 100}}},
       satisfied({{"wlan0", K::wifi}, {"eth0", K::wiredEthernet}})},
      {"wifi by wireless extension", {{wlp}, {{4, AF_INET6, 0}}}, satisfied({{"wlp2s0", K::wifi}})},
      {"cellular modem", {{lo, wwan}, {{5, AF_INET, 0}}}, satisfied({{"wwan0", K::cellular}})},
      {"raw IP modem link", {{rawip}, {{6, AF_INET, 0}}}, satisfied({{"rmnet0", K::cellular}})},
      {"tunnel", {{lo, tun}, {{7, AF_INET, 0}}}, satisfied({{"tun0", K::other}})},
      {"default route over loopback", {{lo}, {{1, AF_INET, 0}}}, satisfied({{"lo", K::loopback}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(networkPath(c.snapshot, sysfs.root()), c.expected) << c.what;
  }
}

TEST(NetworkPathTest, NamesNeverLeaveTheRoot) {
  SysfsFolder sysfs;
  std::filesystem::create_directories(sysfs.root() / "wireless");
  // With an Ethernet type, a name that got past the check would come out as wiredEthernet or wifi,
  // so `other` shows that it was refused.
  EXPECT_EQ(interfaceKind(link(1, "..", ARPHRD_ETHER), sysfs.root() / "net"), InterfaceKind::other);
  EXPECT_EQ(interfaceKind(link(1, "a/../..", ARPHRD_ETHER), sysfs.root() / "net"), InterfaceKind::other);
}

// Needs a working netlink socket. A Linux network namespace has a loopback link of its own, so
// this one can be expected anywhere.
TEST(NetworkPathTest, SnapshotOfThisMachineListsLoopback) {
  const auto snapshot = readNetworkSnapshot();
  bool loopback = false;
  for (const auto& interface : snapshot.interfaces) loopback = loopback || interface.loopback;
  EXPECT_TRUE(loopback);
}

TEST(NetworkPathMonitorThreads, ReportsAFirstPathOnItsOwnThreadAndStops) {
  // Declared outside the monitor's block because the handler uses them by reference from the
  // monitor's thread, which ends with that block.
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<NetworkPath> first;
  std::string threadName;
  int calls = 0;
  {
    NetworkPathMonitor monitor;
    monitor.setPathUpdateHandler([&](const NetworkPath& path) {
      // Room for the 15 bytes of a thread name and its terminator.
      char name[16] = {};
      ::pthread_getname_np(::pthread_self(), name, sizeof name);
      std::lock_guard lock(mutex);
      ++calls;
      // A real network change during the test can bring further calls; only the first is kept.
      if (!first) {
        first = path;
        threadName = name;
      }
      arrived.notify_all();
    });
    monitor.start("example.watcher.thread");
    // Must have no effect: a second thread under this name could otherwise be the one recorded.
    monitor.start("ignored");
    {
      std::unique_lock lock(mutex);
      // The predicate also covers a path reported before the wait begins. If the wait times out,
      // the lock is released before the monitor's destructor joins the thread, so a handler
      // waiting for the mutex can finish.
      ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return first.has_value(); }));
    }
    monitor.stop();
    // A repeated stop must return at once, and the destructor then makes a third.
    monitor.stop();
  }
  std::lock_guard lock(mutex);
  // "example.watcher.thread" has 22 characters, of which the first 15 remain.
  EXPECT_EQ(threadName, "example.watcher");
  // Whether the machine is online is unknown, so only the agreement of status and interfaces is
  // checked.
  EXPECT_EQ(first->status == NetworkPathStatus::satisfied, !first->interfaces.empty());
  EXPECT_GE(calls, 1);
}

}  // namespace
}  // namespace platform::network_path_test
