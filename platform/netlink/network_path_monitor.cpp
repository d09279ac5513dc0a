/*
 * Reads links and default routes from the kernel over rtnetlink and runs the thread that watches
 * them for changes. A snapshot is three dumps, each on a socket of its own, while the watching
 * socket only tells that something changed: its messages are never parsed. The thread waits on
 * that socket and on an eventfd, which stop() writes to end it. The mutex guards the handler, the
 * descriptors and the thread object, but is not held while a snapshot is read or the handler runs.
 */
#include "platform/netlink/network_path_monitor.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Reads errno, so it has to follow the failed call directly, before another call can change it.
[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Sole owner of a descriptor, closing it on each way out, exceptions included. release() hands it
// on and leaves -1, which the destructor skips.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// `groups` is the mask of multicast groups to join: 0 gives a socket for requests only, the
// RTMGRP_* bits one that hears changes.
int openRouteSocket(unsigned groups) {
  Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (fd.get() < 0) throwErrno("netlink socket");
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = groups;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) throwErrno("netlink bind");
  return fd.release();
}

void parseLink(const nlmsghdr* header, NetworkSnapshot& snapshot) {
  const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
  NetworkInterface interface;
  interface.index = info->ifi_index;
  interface.type = info->ifi_type;
  interface.up = (info->ifi_flags & IFF_UP) != 0;
  interface.running = (info->ifi_flags & IFF_RUNNING) != 0;
  interface.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
  // The bytes still to be read: RTA_NEXT subtracts each aligned attribute from it, and RTA_OK ends
  // the walk when the rest cannot hold another.
  int length = static_cast<int>(IFLA_PAYLOAD(header));
  for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
    if (attribute->rta_type == IFLA_IFNAME) {
      const char* name = static_cast<const char*>(RTA_DATA(attribute));
      // The payload size bounds the search for the terminator, so a name without one does not run
      // into the next attribute.
      interface.name.assign(name, ::strnlen(name, RTA_PAYLOAD(attribute)));
    }
  }
  snapshot.interfaces.push_back(std::move(interface));
}

void parseRoute(const nlmsghdr* header, NetworkSnapshot& snapshot) {
  const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
  // A prefix length of 0 is the default route; types that drop traffic, such as blackhole or
  // unreachable, are left out.
  if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
  // The header field has only 8 bits. RTA_TABLE carries the full id and replaces it, which is why
  // the table is checked after the loop and not here.
  std::uint32_t table = route->rtm_table;
  // A route without RTA_PRIORITY keeps metric 0 and so sorts first.
  std::uint32_t metric = 0;
  std::optional<int> outputInterface;
  std::vector<int> hops;
  int length = static_cast<int>(RTM_PAYLOAD(header));
  for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
    const auto payload = RTA_PAYLOAD(attribute);
    switch (attribute->rta_type) {
      case RTA_TABLE:
        if (payload >= sizeof(std::uint32_t)) std::memcpy(&table, RTA_DATA(attribute), sizeof table);
        break;
      case RTA_PRIORITY:
        if (payload >= sizeof(std::uint32_t)) std::memcpy(&metric, RTA_DATA(attribute), sizeof metric);
        break;
      case RTA_OIF:
        if (payload >= sizeof(int)) {
          int index = 0;
          std::memcpy(&index, RTA_DATA(attribute), sizeof index);
          outputInterface = index;
        }
        break;
      case RTA_MULTIPATH: {
        const auto* bytes = static_cast<const unsigned char*>(RTA_DATA(attribute));
        std::size_t offset = 0;
        // Each hop is a header plus its own attributes, rtnh_len bytes in all. Two hops of 16
        // bytes in a payload of 32 are read at offsets 0 and 16. A length below the header's size
        // would stall the walk and one past the payload would overread, so either ends it.
        while (offset + sizeof(rtnexthop) <= payload) {
          rtnexthop hop;
          std::memcpy(&hop, bytes + offset, sizeof hop);
          if (hop.rtnh_len < sizeof(rtnexthop) || offset + hop.rtnh_len > payload) break;
          hops.push_back(hop.rtnh_ifindex);
          offset += RTNH_ALIGN(hop.rtnh_len);
        }
        break;
      }
      default:
        break;
    }
  }
  if (table != RT_TABLE_MAIN) return;
  if (outputInterface) hops.insert(hops.begin(), *outputInterface);
  for (int index : hops) snapshot.defaultRoutes.push_back(DefaultRoute{index, route->rtm_family, metric});
}

// One dump request on a fresh socket, its replies parsed into `snapshot`.
void dump(std::uint16_t type, unsigned char family, NetworkSnapshot& snapshot) {
  // With no groups joined, change notifications cannot mix with the replies.
  Fd fd(openRouteSocket(0));
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.rtgen_family = family;
  if (::send(fd.get(), &request, request.header.nlmsg_len, 0) < 0) throwErrno("netlink dump request");

  std::vector<char> buffer(32 * 1024);
  for (;;) {
    // One read can hold several messages and a dump can span several reads, so only NLMSG_DONE or
    // an error ends the loop.
    const ssize_t received = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      throwErrno("netlink dump reply");
    }
    int remaining = static_cast<int>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_type == NLMSG_DONE) return;
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        if (error->error == 0) continue;
        // The kernel sends the errno value negated: -1 becomes 1, EPERM.
        errno = -error->error;
        throwErrno("netlink dump");
      }
      if (header->nlmsg_type == RTM_NEWLINK) parseLink(header, snapshot);
      if (header->nlmsg_type == RTM_NEWROUTE) parseRoute(header, snapshot);
    }
  }
}

}  // namespace

// The dumps are not one atomic view: a route may name a link that came after the link dump, and
// networkPath skips such a route. If a dump throws, the partial snapshot is dropped.
NetworkSnapshot readNetworkSnapshot() {
  NetworkSnapshot snapshot;
  dump(RTM_GETLINK, AF_UNSPEC, snapshot);
  dump(RTM_GETROUTE, AF_INET, snapshot);
  dump(RTM_GETROUTE, AF_INET6, snapshot);
  return snapshot;
}

NetworkPathMonitor::NetworkPathMonitor(std::filesystem::path sysfsRoot) : sysfsRoot_(std::move(sysfsRoot)) {}

// Joins first because the thread uses the members, and destroying a joinable std::thread would
// terminate the program.
NetworkPathMonitor::~NetworkPathMonitor() { stop(); }

void NetworkPathMonitor::setPathUpdateHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  if (!started_) handler_ = std::move(handler);
}

void NetworkPathMonitor::start(const std::string& threadName) {
  std::lock_guard lock(mutex_);
  // stop() leaves `started_` set, so a monitor runs once and cannot be started again.
  if (started_) return;
  // Joined before the thread reads its first snapshot, so a change during that read waits in the
  // socket and leads to another read. Both descriptors stay local until the two are open, so a
  // throw here closes them.
  Fd events(openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                            RTMGRP_IPV6_ROUTE));
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) throwErrno("eventfd");
  socket_ = events.release();
  wake_ = wake.release();
  started_ = true;
  // The kernel keeps at most 15 bytes of a thread's name.
  thread_ = std::thread([this, name = threadName.substr(0, 15)] {
    ::pthread_setname_np(::pthread_self(), name.c_str());
    run();
  });
}

void NetworkPathMonitor::stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    // The thread never reads the counter back, so the eventfd stays readable and the wake is not
    // lost if the thread is still busy elsewhere.
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    // Moved out so that the join happens without the mutex, which run() takes when it begins;
    // joining under it could deadlock. A later stop() finds nothing joinable and returns.
    thread = std::move(thread_);
  }
  thread.join();
  // The descriptors are closed only after the join, since the thread polls them until it ends.
  std::lock_guard lock(mutex_);
  ::close(socket_);
  ::close(wake_);
  socket_ = wake_ = -1;
}

void NetworkPathMonitor::run() {
  Handler handler;
  int socket = -1;
  int wake = -1;
  {
    // Copies what the loop needs, so that it runs without the mutex from here on.
    std::lock_guard lock(mutex_);
    handler = handler_;
    socket = socket_;
    wake = wake_;
  }
  std::optional<NetworkPath> last;
  std::vector<char> buffer(32 * 1024);
  bool changed = true;  // the first path is reported at once
  for (;;) {
    if (changed) {
      changed = false;
      std::optional<NetworkPath> path;
      try {
        path = networkPath(readNetworkSnapshot(), sysfsRoot_);
      } catch (const std::system_error&) {
        // The kernel did not answer this time; the next change asks again.
      }
      // `last` starts empty, so the first path read is reported even when it is unsatisfied. A
      // failed read leaves `last` as it was.
      if (path && path != last) {
        last = path;
        if (handler) handler(*path);
      }
    }
    pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the socket, so a stop wins over changes that are still queued.
    if (fds[1].revents != 0) return;
    // Drain the burst: every message means "something changed"; an overrun (ENOBUFS) too.
    for (;;) {
      // The socket itself is blocking; MSG_DONTWAIT makes an empty queue end the drain. Five
      // queued messages thus cost one snapshot, not five.
      const ssize_t received = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (received > 0) {
        changed = true;
        continue;
      }
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && errno == ENOBUFS) {
        changed = true;
        continue;
      }
      break;
    }
    // A socket that fails without an overrun to read again has ended: so does the watch.
    if (!changed && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
  }
}

}  // namespace platform
