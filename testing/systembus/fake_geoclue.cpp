/*
 * Plays a location service on the bus: a caller gets a client object from the manager, sets its
 * properties and starts it, and the scripted positions are sent as signals. Each client exists
 * twice, joined by its path: the bus object in `clientObjects_`, used by the handlers on the event
 * loop thread, and a plain record in `clients_`, guarded by `mutex_` and copied out for the test.
 */
#include "testing/systembus/fake_geoclue.hpp"

#include <sdbus-c++/sdbus-c++.h>

namespace vorla::localservices {

namespace {
constexpr const char* kGeoClueName = "org.freedesktop.GeoClue2";
constexpr const char* kGeoClueManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kGeoClueManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
}  // namespace

// The bus side of one client. "/" stands for no location yet, since a D-Bus object path cannot be
// empty.
struct FakeGeoClue::Client {
  std::unique_ptr<sdbus::IObject> object;
  std::string location = "/";
};

FakeGeoClue::FakeGeoClue(GeoClueScript script)
    : script_(std::move(script)), connection_(sdbus::createSystemBusConnection(kGeoClueName)) {
  manager_ = sdbus::createObject(*connection_, kGeoClueManagerPath);
  manager_->registerMethod("GetClient").onInterface(kGeoClueManagerInterface).implementedAs([this] {
    std::string path;
    getClient(path);
    return sdbus::ObjectPath(path);
  });
  manager_->registerMethod("DeleteClient")
      .onInterface(kGeoClueManagerInterface)
      .implementedAs([this](sdbus::ObjectPath path) {
        std::lock_guard lock(mutex_);
        for (auto& client : clients_) {
          // Only marked: the record stays readable for the test, and the bus object stays in
          // place, so its number is not given out again.
          if (client.path == path) client.deleted = true;
        }
        changed_.notify_all();
      });
  manager_->registerProperty("AvailableAccuracyLevel").onInterface(kGeoClueManagerInterface).withGetter([this] {
    return script_.availableAccuracy;
  });
  manager_->finishRegistration();
  connection_->enterEventLoopAsync();
}

// Ends the loop first, because its handlers use the members destroyed next.
FakeGeoClue::~FakeGeoClue() { connection_->leaveEventLoop(); }

std::vector<GeoClueClientRecord> FakeGeoClue::clients() const {
  std::lock_guard lock(mutex_);
  return clients_;
}

// Runs on the stand-in's own thread, as every handler here does.
void FakeGeoClue::getClient(std::string& path) {
  // Thrown before anything is made, so a refused call leaves no client record; the caller receives
  // it as a D-Bus error.
  if (script_.getClientError) throw sdbus::Error(*script_.getClientError, "Refused by the script");
  // The first client is ".../Client/1", the second ".../Client/2".
  path = "/org/freedesktop/GeoClue2/Client/" + std::to_string(clientObjects_.size() + 1);
  auto client = std::make_unique<Client>();
  client->object = sdbus::createObject(*connection_, path);
  auto* object = client->object.get();
  object->registerProperty("DesktopId").onInterface(kClientInterface)
      .withGetter([this, path] {
        std::lock_guard lock(mutex_);
        // Looked up by path on each call, because a pointer into `clients_` would not survive the
        // vector growing.
        for (auto& c : clients_) {
          if (c.path == path) return c.desktopId;
        }
        return std::string();
      })
      .withSetter([this, path](const std::string& id) {
        std::lock_guard lock(mutex_);
        for (auto& c : clients_) {
          if (c.path == path) c.desktopId = id;
        }
        changed_.notify_all();
      });
  object->registerProperty("RequestedAccuracyLevel").onInterface(kClientInterface)
      .withGetter([] { return std::uint32_t{0}; })
      .withSetter([this, path](const std::uint32_t& level) {
        std::lock_guard lock(mutex_);
        for (auto& c : clients_) {
          if (c.path == path) c.requestedAccuracy = level;
        }
        changed_.notify_all();
      });
  object->registerProperty("Location").onInterface(kClientInterface).withGetter([this, path] {
    auto* c = clientAt(path);
    return sdbus::ObjectPath(c ? c->location : "/");
  });
  object->registerSignal("LocationUpdated").onInterface(kClientInterface)
      .withParameters<sdbus::ObjectPath, sdbus::ObjectPath>();
  object->registerMethod("Start").onInterface(kClientInterface).implementedAs([this, path] {
    {
      // Counted before the scripted error, so a refused start shows in the record too. The lock
      // ends with this block and is not held while signals are sent.
      std::lock_guard lock(mutex_);
      for (auto& c : clients_) {
        if (c.path == path) ++c.starts;
      }
      changed_.notify_all();
    }
    if (script_.startError) throw sdbus::Error(*script_.startError, "Refused by the script");
    // Found for a call that arrives here: `getClient` runs on the same thread and has stored the
    // client before the loop takes the next call.
    auto* c = clientAt(path);
    // Sends the whole script at once, before the reply to "Start". With two updates on a fresh
    // service the signals carry ("/", Location/1) and then (Location/1, Location/2); a second
    // start goes on from Location/2 to Location/3.
    for (const auto& [latitude, longitude] : script_.updates) {
      const auto locationPath = "/org/freedesktop/GeoClue2/Location/" + std::to_string(locations_.size() + 1);
      auto location = sdbus::createObject(*connection_, locationPath);
      location->registerProperty("Latitude").onInterface(kLocationInterface).withGetter([latitude = latitude] {
        return latitude;
      });
      location->registerProperty("Longitude").onInterface(kLocationInterface).withGetter([longitude = longitude] {
        return longitude;
      });
      location->registerProperty("Accuracy").onInterface(kLocationInterface).withGetter([] { return 30.0; });
      // Registered before the signal names it, so a receiver can read the position at once. Kept
      // in `locations_`, an earlier location stays readable after the next one, and the size gives
      // the next number across all clients.
      location->finishRegistration();
      locations_.push_back(std::move(location));
      const auto previous = c->location;
      c->location = locationPath;
      c->object->emitSignal("LocationUpdated").onInterface(kClientInterface)
          .withArguments(sdbus::ObjectPath(previous), sdbus::ObjectPath(locationPath));
    }
  });
  object->registerMethod("Stop").onInterface(kClientInterface).implementedAs([this, path] {
    std::lock_guard lock(mutex_);
    // Only counted; "Start" has already sent its updates, so there is nothing left to halt.
    for (auto& c : clients_) {
      if (c.path == path) ++c.stops;
    }
    changed_.notify_all();
  });
  object->finishRegistration();
  // Moving the pointer leaves the object where it is. The path is returned only after registration
  // and both lists are done, so the caller's first use finds the client complete.
  clientObjects_.push_back(std::move(client));
  std::lock_guard lock(mutex_);
  clients_.push_back(GeoClueClientRecord{path});
  changed_.notify_all();
}

// Takes no lock, as it reads only what the event loop thread uses; null when no client has the
// path.
FakeGeoClue::Client* FakeGeoClue::clientAt(const std::string& path) {
  for (auto& client : clientObjects_) {
    if (client->object->getObjectPath() == path) return client.get();
  }
  return nullptr;
}

}  // namespace vorla::localservices
