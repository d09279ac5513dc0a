#pragma once
// The analytics host's stand-in on the loopback server: takes batches on POST "/batch/",
// records each request and answers with the next scripted status (200 once the script is used
// up), always with {"status":1}.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/loopback/loopback_server.hpp"

namespace vorla::localservices {

class CaptureServer {
 public:
  struct Request {
    std::string contentType;
    // Null when the body is not JSON.
    nlohmann::ordered_json body;
  };

  // `port` 0: a free one. `keep` caps the requests kept (oldest dropped; 0 keeps all).
  explicit CaptureServer(int port = 0, std::size_t keep = 0, int idleSeconds = 5);

  std::string host() const { return server_.origin(); }
  LoopbackServer& server() { return server_; }

  // The statuses the next batches get, in order.
  void answer(std::initializer_list<int> statuses);

  std::vector<Request> requests() const;
  // Waits (at most `bound`) until `count` requests have arrived.
  bool awaitRequests(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // The events of every batch received, in order.
  std::vector<nlohmann::ordered_json> events() const;
  std::vector<std::string> eventNames() const;

 private:
  LoopbackServer server_;
  std::size_t keep_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Request> requests_;
  std::size_t received_ = 0;
  std::deque<int> statuses_;
};

}  // namespace vorla::localservices
