#pragma once
// Starting an httplib server's loop on its own thread.

#include <httplib.h>

#include <chrono>
#include <thread>

namespace vorla::localservices {

// httplib ignores a stop() that comes before its listen loop has started, so a server is
// only handed out once that loop runs (bounded wait).
inline void startListening(httplib::Server& server, std::thread& thread) {
  thread = std::thread([&server] { server.listen_after_bind(); });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
}

}  // namespace vorla::localservices
