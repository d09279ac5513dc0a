/*
 * Finds the computer's position through GeoClue2 on the D-Bus system bus and turns coordinates or
 * a typed address into a place through the geocoder it was given. currentPlace runs requestFix and
 * then reverseGeocode, each under its own time limit, while resolvePlace needs only
 * geocodeAddress. During a fix, the position signal and the reply to Start compete through a
 * FixSink for the one outcome that counts. learntStatus_ carries what a request found out about
 * permission to authorization() and to later requests. Ordinary failures come back as values with
 * a reason, while cancellation is thrown on.
 */
#include "shared/desktop/location_service.hpp"

#include <chrono>
#include <functional>

#include "platform/async/async.hpp"
#include "platform/core/errors.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::desktop {

namespace {

using namespace std::chrono_literals;
using platform::DBusConnection;
using platform::DBusError;
using platform::DBusValue;
using services::LocationAuthorization;
using services::LocationResult;
using services::LocationTimeouts;
namespace errors = platform::dbus_error_names;

constexpr const char* kGeoClue = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
// GeoClue2's accuracy levels: 0 none, 1 country, 4 city, 5 neighbourhood, 6 street, 8 exact.
constexpr std::uint32_t kStreetLevel = 6;
// Each bookkeeping call on the bus; Start alone may wait for the person to decide.
constexpr auto kBusCallLimit = std::chrono::milliseconds(5'000);
// Applies to each of the two clean-up calls, so a service that does not answer can hold up the end
// of a request for about four seconds.
constexpr auto kCleanUpLimit = std::chrono::milliseconds(2'000);

constexpr const char* kTimedOut = "Timed out waiting for Location Services permission or a location fix.";
constexpr const char* kNoLocations = "CoreLocation returned no locations.";
constexpr const char* kNoCityAndRegion = "Couldn't resolve the city and region for your location.";
constexpr const char* kNotResolved = "Couldn't resolve that location.";
constexpr const char* kNoQuery = "No location was provided.";

// Missing, empty and blank texts all become nullopt, so callers need a single test. " Paris "
// becomes "Paris".
std::optional<std::string> cleaned(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = platform::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Only this error is remembered as a denial. Other bus errors leave learntStatus_ alone, so a
// later request may try again.
bool isRefusal(const DBusError& error) { return error.name() == errors::ACCESS_DENIED; }

// Whether GeoClue2 can locate at all: restricted when it is not on the bus, does not answer, or
// offers no accuracy.
bool geoClueCanLocate(DBusConnection& bus) {
  try {
    return bus.getProperty(kGeoClue, kManagerPath, kManagerInterface, "AvailableAccuracyLevel", kBusCallLimit)
               .asUInt32() != 0;
  } catch (const DBusError&) {
    return false;
  }
}

// Hands on the first outcome of a fix and ignores every later one (a second position, a late
// error). Outcomes come from the bus's thread and from the requesting task.
class FixSink {
 public:
  using Outcome = std::variant<std::string, location_fix::Failure>;  // a Location object's path, or why not

  // `first` runs only for the outcome that counts, before the waiting task hears of it.
  void deliver(Outcome outcome, const std::function<void()>& first = {}) {
    // The exchange is atomic: when the signal and the Start reply arrive together on different
    // threads, exactly one of them sees false and goes on. Completing the answer twice is thereby
    // ruled out.
    if (delivered_.exchange(true)) return;
    // Running this before the answer is completed means that whatever it stores is in place when
    // the waiting task continues.
    if (first) first();
    answer_.complete(std::move(outcome));
  }
  // Sets no time limit of its own; currentPlace puts one around the whole request.
  Outcome await() const { return answer_.await(); }

 private:
  std::atomic<bool> delivered_{false};
  platform::CompletableDeferred<Outcome> answer_;
};

// Stops and deletes a GeoClue2 client on every way out, also when the caller was cancelled.
class ClientCleanUp {
 public:
  // Holds the bus by reference, so the connection must outlive this object. requestFixOnBus
  // declares its bus pointer first, and locals are destroyed in reverse order.
  ClientCleanUp(DBusConnection& bus, std::string path) : bus_(bus), path_(std::move(path)) {}
  ~ClientCleanUp() {
    // Without this, the bus calls below could be cut short by the same cancellation that is ending
    // the request, leaving the client behind.
    platform::withNonCancellable([&] {
      // Each call has its own try block, so a failed Stop does not keep DeleteClient from being
      // sent. An exception leaving a destructor would end the program.
      try {
        bus_.call({kGeoClue, path_, kClientInterface, "Stop", {}}, kCleanUpLimit);
      } catch (const std::exception&) {
      }
      try {
        bus_.call({kGeoClue, kManagerPath, kManagerInterface, "DeleteClient", {DBusValue::objectPath(path_)}},
                  kCleanUpLimit);
      } catch (const std::exception&) {
      }
    });
  }
  // A copy would stop and delete the same client a second time.
  ClientCleanUp(const ClientCleanUp&) = delete;
  ClientCleanUp& operator=(const ClientCleanUp&) = delete;

 private:
  DBusConnection& bus_;
  std::string path_;
};

// Runs one geocoder call and turns an ordinary failure into "no placemark", the same result as
// finding nothing.
template <class Lookup>
std::optional<Placemark> placemarkOrNone(Lookup lookup) {
  try {
    return lookup();
  } catch (...) {
    auto error = std::current_exception();
    // Cancellation must go on upwards, or a cancelled task would carry on as though the lookup had
    // merely found nothing.
    platform::rethrowIfCancelled(error);
    if (!platform::isOrdinaryFailure(error)) throw;
    return std::nullopt;  // a geocoder's failure leaves no placemark
  }
}

}  // namespace

// An authorized status has no sentence of its own and would land in the default branch with its
// number.
std::string permissionFailureMessage(std::int32_t status) {
  switch (status) {
    case LOCATION_NOT_DETERMINED: return "Location permission has not been granted yet.";
    case LOCATION_RESTRICTED: return "Location access is restricted on this computer.";
    case LOCATION_DENIED: return "Location permission is denied for Vorla.";
    default:
      return "Location permission is unavailable. CoreLocation authorization status: " + std::to_string(status) + ".";
  }
}

// City and region are both required, and without either there is no result. A street leads the
// address, as in "12 Main St, Springfield, Illinois". Only without a street is the postal code
// shown, as in "Springfield, Illinois 62701".
std::optional<ReverseGeocodedLocation> reverseGeocodedLocationOf(const Placemark& placemark, double latitude,
                                                                 double longitude) {
  auto city = cleaned(placemark.locality);
  if (!city) return std::nullopt;
  auto region = cleaned(placemark.administrativeArea);
  if (!region) return std::nullopt;
  std::optional<std::string> countryCode;
  if (auto code = cleaned(placemark.isoCountryCode)) countryCode = platform::toUpperCase(*code);
  const auto houseNumber = cleaned(placemark.subThoroughfare);
  const auto streetName = cleaned(placemark.thoroughfare);
  std::optional<std::string> street;
  // Either half may be missing: a street name without a number still counts as the street, and so
  // does a number alone.
  if (houseNumber && streetName) {
    street = *houseNumber + " " + *streetName;
  } else if (houseNumber) {
    street = houseNumber;
  } else if (streetName) {
    street = streetName;
  }
  const auto postalCode = cleaned(placemark.postalCode);
  std::string displayAddress;
  if (street) {
    displayAddress = *street + ", " + *city + ", " + *region;
  } else if (postalCode) {
    displayAddress = *city + ", " + *region + " " + *postalCode;
  } else {
    displayAddress = *city + ", " + *region;
  }
  // City and region are moved out here, so displayAddress has to be complete before this point.
  return ReverseGeocodedLocation{
      model::GeographicLocation{latitude, longitude, std::move(*city), std::move(*region), std::move(street),
                                std::move(countryCode)},
      std::move(displayAddress)};
}

AppleLocationService::AppleLocationService() : AppleLocationService(std::make_shared<NoGeocoder>()) {}

// A null geocoder is replaced, so the lookups can use geocoder_ without checking it.
AppleLocationService::AppleLocationService(std::shared_ptr<IGeocoder> geocoder, std::string desktopId)
    : geocoder_(geocoder ? std::move(geocoder) : std::make_shared<NoGeocoder>()), desktopId_(std::move(desktopId)) {}

// Starts no client and so prompts nobody: it reads one property and the remembered status. An
// unreachable bus or service gives DENIED even if an earlier request succeeded, and so does a
// restricted status.
LocationAuthorization AppleLocationService::authorization() {
  std::shared_ptr<DBusConnection> bus;
  try {
    bus = DBusConnection::system();
  } catch (const DBusError&) {
    return LocationAuthorization::DENIED;
  }
  if (!geoClueCanLocate(*bus)) return LocationAuthorization::DENIED;
  switch (learntStatus_.load()) {
    case LOCATION_AUTHORIZED: return LocationAuthorization::GRANTED;
    case LOCATION_NOT_DETERMINED: return LocationAuthorization::NOT_DETERMINED;
    default: return LocationAuthorization::DENIED;
  }
}

LocationFix AppleLocationService::requestFix() {
  try {
    return requestFixOnBus();
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const DBusError& error) {
    return location_fix::Failure{error.description()};
  } catch (const std::exception& error) {
    // A reply of an unexpected shape: reported like an error of the location service.
    return location_fix::Failure{error.what()};
  }
}

// Checks that a fix is possible, obtains a client, configures it, listens, starts it, waits for
// one outcome and reads the coordinates. Errors not handled here are turned into a Failure by
// requestFix.
LocationFix AppleLocationService::requestFixOnBus() {
  std::shared_ptr<DBusConnection> bus;
  try {
    bus = DBusConnection::system();
  } catch (const DBusError&) {
    return location_fix::Failure{permissionFailureMessage(LOCATION_RESTRICTED)};
  }
  if (!geoClueCanLocate(*bus)) return location_fix::Failure{permissionFailureMessage(LOCATION_RESTRICTED)};
  // A remembered refusal ends the request before a client is created, so the person is not asked
  // again.
  if (const auto status = learntStatus_.load(); status != LOCATION_NOT_DETERMINED && status != LOCATION_AUTHORIZED) {
    return location_fix::Failure{permissionFailureMessage(status)};
  }

  std::string clientPath;
  std::string geoClueOwner;
  try {
    // D-Bus signals carry the sender's unique connection name, not its well-known one, so the
    // subscription below needs the current owner.
    geoClueOwner = bus->nameOwner(kGeoClue, kBusCallLimit);
    clientPath = bus->call({kGeoClue, kManagerPath, kManagerInterface, "GetClient", {}}, kBusCallLimit).at(0).asString();
  } catch (const DBusError& error) {
    if (isRefusal(error)) {
      learntStatus_ = LOCATION_DENIED;
      return location_fix::Failure{permissionFailureMessage(LOCATION_DENIED)};
    }
    // A service that is not there is reported as restricted but not remembered, so the next
    // request looks for it again.
    if (error.name() == errors::SERVICE_UNKNOWN || error.name() == errors::NAME_HAS_NO_OWNER) {
      return location_fix::Failure{permissionFailureMessage(LOCATION_RESTRICTED)};
    }
    return location_fix::Failure{error.description()};
  }
  // From here on every return and every exception stops and deletes the client.
  ClientCleanUp cleanUp(*bus, clientPath);

  // Shared with both callbacks, because either may still run after this function has returned, for
  // example when the time limit ended the wait.
  auto sink = std::make_shared<FixSink>();
  platform::DBusSubscription updates;
  try {
    // GeoClue2 needs the desktop id before Start, and the accuracy has to be set by then to apply
    // to this request.
    bus->setProperty(kGeoClue, clientPath, kClientInterface, "DesktopId", DBusValue::string(desktopId_), kBusCallLimit);
    bus->setProperty(kGeoClue, clientPath, kClientInterface, "RequestedAccuracyLevel", DBusValue::uint32(kStreetLevel),
                     kBusCallLimit);
    // Subscribing before Start ensures that a position sent at once is not missed.
    updates = bus->subscribe({geoClueOwner, clientPath, kClientInterface, "LocationUpdated"},
                             [sink](const platform::DBusSignal& signal) {
                               if (signal.arguments.size() < 2) return;
                               // The signal carries the old and the new location path, and the
                               // second is wanted. D-Bus has no empty object path, so "/" stands
                               // for no location.
                               const auto& location = signal.arguments[1].asString();
                               if (location.empty() || location == "/") {
                                 sink->deliver(location_fix::Failure{kNoLocations});
                               } else {
                                 sink->deliver(location);
                               }
                             });
  } catch (const DBusError& error) {
    return location_fix::Failure{error.description()};
  }
  // GeoClue2's agent asks the person at Start, whose reply waits for the answer.
  bus->callAsync({kGeoClue, clientPath, kClientInterface, "Start", {}}, std::nullopt,
                 [sink, this](platform::DBusReply reply) {
                   try {
                     // A successful reply delivers nothing: it only says that the client is
                     // running, and the position follows by signal.
                     reply.getOrThrow();
                   } catch (const DBusError& error) {
                     if (isRefusal(error)) {
                       // The denial is stored only if this outcome is the first. A refusal
                       // arriving after a position leaves the status alone.
                       sink->deliver(location_fix::Failure{permissionFailureMessage(LOCATION_DENIED)},
                                     [this] { learntStatus_ = LOCATION_DENIED; });
                     } else {
                       sink->deliver(location_fix::Failure{error.description()});
                     }
                   } catch (const std::exception& error) {
                     sink->deliver(location_fix::Failure{error.what()});
                   }
                 });
  auto outcome = sink->await();
  // One position is enough; any update already on its way is ignored by the sink.
  updates.cancel();
  if (auto* failure = std::get_if<location_fix::Failure>(&outcome)) return *failure;
  const auto& locationPath = std::get<std::string>(outcome);
  try {
    // Read while the client still exists, since cleanUp removes it only when this function
    // returns.
    const auto latitude = bus->getProperty(kGeoClue, locationPath, kLocationInterface, "Latitude", kBusCallLimit).asDouble();
    const auto longitude =
        bus->getProperty(kGeoClue, locationPath, kLocationInterface, "Longitude", kBusCallLimit).asDouble();
    // Set only after both coordinates were read, so a fix that fails at this last step does not
    // count as authorized.
    learntStatus_ = LOCATION_AUTHORIZED;
    return location_fix::Success{LocationCoordinate{latitude, longitude}};
  } catch (const DBusError& error) {
    return location_fix::Failure{error.description()};
  }
}

std::optional<ReverseGeocodedLocation> AppleLocationService::reverseGeocode(double latitude, double longitude) {
  auto placemark = placemarkOrNone([&] { return geocoder_->reverseGeocode(LocationCoordinate{latitude, longitude}); });
  if (!placemark) return std::nullopt;
  // The fix's coordinates, not the placemark's.
  return reverseGeocodedLocationOf(*placemark, latitude, longitude);
}

// Unlike reverseGeocode, this has no coordinates of its own, so a placemark without a location is
// no result, even if it names a city.
std::optional<ReverseGeocodedLocation> AppleLocationService::geocodeAddress(const std::string& query) {
  auto placemark = placemarkOrNone([&] { return geocoder_->geocodeAddress(query); });
  if (!placemark || !placemark->location) return std::nullopt;
  return reverseGeocodedLocationOf(*placemark, placemark->location->latitude, placemark->location->longitude);
}

LocationResult AppleLocationService::currentPlace() {
  // An empty optional means the time limit ran out, which becomes an ordinary Failure so that one
  // check below covers both cases.
  auto fix = platform::withTimeoutOrNull(LocationTimeouts::FIX, [&] { return requestFix(); })
                 .value_or(LocationFix{location_fix::Failure{kTimedOut}});
  if (auto* failure = std::get_if<location_fix::Failure>(&fix)) return services::location_result::Unavailable{failure->reason};
  const auto coordinate = std::get<location_fix::Success>(fix).location;
  auto place = platform::withTimeoutOrNull(LocationTimeouts::GEOCODE, [&] {
    return reverseGeocode(coordinate.latitude, coordinate.longitude);
  });
  // The outer optional is empty after a timeout, the inner one when no usable place was found.
  // Both give the same reason.
  if (!place || !*place) return services::location_result::Unavailable{kNoCityAndRegion};
  return services::location_result::Place{std::move((*place)->location), std::move((*place)->displayAddress)};
}

LocationResult AppleLocationService::resolvePlace(const std::string& query) {
  const auto trimmed = platform::trim(query);
  // A blank query is answered here, without asking the geocoder.
  if (trimmed.empty()) return services::location_result::Unavailable{kNoQuery};
  auto place = platform::withTimeoutOrNull(LocationTimeouts::GEOCODE, [&] { return geocodeAddress(trimmed); });
  if (!place || !*place) return services::location_result::Unavailable{kNotResolved};
  return services::location_result::Place{std::move((*place)->location), std::move((*place)->displayAddress)};
}

}  // namespace vorla::desktop
