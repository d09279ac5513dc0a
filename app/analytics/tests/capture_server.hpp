#pragma once
// A local analytics host: takes batches on POST /batch/, records each request and answers
// with the next scripted status (200 once the script is used up).

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/json.hpp"

namespace vorla::app::test_support {

class CaptureServer {
 public:
  struct Request {
    std::string contentType;
    platform::OrderedJson body;
  };

  CaptureServer() {
    server_.Post("/batch/", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      requests_.push_back({request.get_header_value("Content-Type"), platform::OrderedJson::parse(request.body)});
      int status = 200;
      if (!statuses_.empty()) {
        status = statuses_.front();
        statuses_.pop_front();
      }
      response.status = status;
      response.set_content("{\"status\":1}", "application/json");
      changed_.notify_all();
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the listening loop has begun would leave it running for ever.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  }
  ~CaptureServer() {
    server_.stop();
    thread_.join();
  }

  std::string host() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void answer(std::initializer_list<int> statuses) {
    std::lock_guard lock(mutex_);
    statuses_.insert(statuses_.end(), statuses);
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Waits (at most `bound`) until `count` requests have arrived.
  bool awaitRequests(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return requests_.size() >= count; });
  }

  // The events of every batch received, in order.
  std::vector<platform::OrderedJson> events() const {
    std::vector<platform::OrderedJson> all;
    for (const auto& request : requests())
      for (const auto& event : request.body.at("batch")) all.push_back(event);
    return all;
  }

  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    for (const auto& event : events()) names.push_back(event.at("event").get<std::string>());
    return names;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Request> requests_;
  std::deque<int> statuses_;
};

}  // namespace vorla::app::test_support
