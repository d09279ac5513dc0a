#pragma once
// A location service with GeoClue2's names on a (private) system bus: the Manager hands out
// clients, a client sends the scripted positions as LocationUpdated once it is started, and
// every step is recorded for the tests.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace vorla::localservices {

struct GeoClueScript {
  std::uint32_t availableAccuracy = 8;
  std::optional<std::string> getClientError;  // a D-Bus error name GetClient answers with
  std::optional<std::string> startError;      // a D-Bus error name Start answers with
  std::vector<std::pair<double, double>> updates;  // latitude, longitude: sent after Start
};

struct GeoClueClientRecord {
  std::string path;
  std::string desktopId;
  std::uint32_t requestedAccuracy = 0;
  int starts = 0;
  int stops = 0;
  bool deleted = false;

  bool operator==(const GeoClueClientRecord&) const = default;
};

class FakeGeoClue {
 public:
  explicit FakeGeoClue(GeoClueScript script);
  ~FakeGeoClue();
  FakeGeoClue(const FakeGeoClue&) = delete;
  FakeGeoClue& operator=(const FakeGeoClue&) = delete;

  std::vector<GeoClueClientRecord> clients() const;
  // Waits (at most `bound`, real time) until `check` holds for the recorded clients.
  template <class Check>
  bool awaitClients(Check check, std::chrono::milliseconds bound = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return check(clients_); });
  }

 private:
  struct Client;
  void getClient(std::string& path);
  Client* clientAt(const std::string& path);

  GeoClueScript script_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> manager_;
  std::vector<std::unique_ptr<Client>> clientObjects_;
  std::vector<std::unique_ptr<sdbus::IObject>> locations_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<GeoClueClientRecord> clients_;
};

}  // namespace vorla::localservices
