/*
 * Records analytics batches posted to a loopback server and answers them from a script of
 * statuses. Server threads fill the state and tests read copies of it, both under one mutex; a
 * condition variable wakes a test that waits for arrivals.
 */
#include "testing/analytics/capture_server.hpp"

namespace vorla::localservices {

CaptureServer::CaptureServer(int port, std::size_t keep, int idleSeconds)
    : server_(LoopbackServer::Transport::Plain, LoopbackOptions{.port = port, .idleSeconds = idleSeconds}),
      keep_(keep) {
  if (keep_ != 0) server_.keepLog(false);
  server_.route("POST", "/batch/", [this](const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    // With exceptions off, a bad body parses to a discarded value, which is stored as null below.
    auto body = nlohmann::ordered_json::parse(request.body, nullptr, false);
    requests_.push_back({request.header("Content-Type").value_or(""),
                         body.is_discarded() ? nlohmann::ordered_json(nullptr) : std::move(body)});
    ++received_;
    // The count of arrivals is not reduced here: with a cap of 2, a third request leaves 2 kept
    // and 3 received.
    if (keep_ != 0 && requests_.size() > keep_) requests_.erase(requests_.begin());
    int status = 200;
    if (!statuses_.empty()) {
      status = statuses_.front();
      statuses_.pop_front();
    }
    changed_.notify_all();
    return Reply{status, R"({"status":1})", "application/json"};
  });
}

void CaptureServer::answer(std::initializer_list<int> statuses) {
  std::lock_guard lock(mutex_);
  statuses_.insert(statuses_.end(), statuses);
}

std::vector<CaptureServer::Request> CaptureServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool CaptureServer::awaitRequests(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // Waits on arrivals, not on kept requests, so a count above the cap can still be reached.
  return changed_.wait_for(lock, bound, [&] { return received_ >= count; });
}

std::vector<nlohmann::ordered_json> CaptureServer::events() const {
  std::vector<nlohmann::ordered_json> all;
  // Works on a copy, without the lock; bodies that are no object or lack "batch" are skipped.
  for (const auto& request : requests())
    if (request.body.is_object() && request.body.contains("batch"))
      for (const auto& event : request.body.at("batch")) all.push_back(event);
  return all;
}

std::vector<std::string> CaptureServer::eventNames() const {
  std::vector<std::string> names;
  // An event without a text "event" member makes this throw.
  for (const auto& event : events()) names.push_back(event.at("event").get<std::string>());
  return names;
}

}  // namespace vorla::localservices
