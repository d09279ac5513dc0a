#pragma once
// Watches the network path over rtnetlink. Once started, a thread of its own listens for link,
// address and route changes; after each burst of changes it reads a fresh snapshot and calls
// the handler with the path when the path differs from the last one reported. The first path
// is reported right after start. The handler runs on that thread only, one call at a time.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/netlink/network_path.hpp"

namespace platform {

// Reads the current interfaces and default routes of the main table. Throws std::system_error
// when the kernel cannot be asked.
NetworkSnapshot readNetworkSnapshot();

class NetworkPathMonitor {
 public:
  using Handler = std::function<void(const NetworkPath&)>;

  explicit NetworkPathMonitor(std::filesystem::path sysfsRoot = kSysClassNet);
  // Stops the thread, if it runs.
  ~NetworkPathMonitor();
  NetworkPathMonitor(const NetworkPathMonitor&) = delete;
  NetworkPathMonitor& operator=(const NetworkPathMonitor&) = delete;

  // Set before start; a handler set later is ignored.
  void setPathUpdateHandler(Handler handler);

  // Starts the thread, named `threadName` (the kernel keeps the first 15 bytes). A second call
  // does nothing. Throws std::system_error when the netlink socket cannot be opened; nothing
  // runs then.
  void start(const std::string& threadName);

  // Ends the thread and waits for it; no handler call starts afterwards. Never from the handler.
  void stop();

 private:
  void run();

  std::filesystem::path sysfsRoot_;
  std::mutex mutex_;
  Handler handler_;
  bool started_ = false;
  int socket_ = -1;
  int wake_ = -1;
  std::thread thread_;
};

}  // namespace platform
