#pragma once
// The device's location on Linux: one position fix from GeoClue2 on the system bus, turned into
// a street, city and region by a geocoder, and names of places looked up by the same geocoder.
// Every failure is a LocationResult's Unavailable with a fixed sentence; nothing here throws
// for a location problem (cancellation of the caller still ends a call as a cancellation).

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "shared/model/tool_presentation.hpp"
#include "shared/services/location/location_service.hpp"

namespace vorla::desktop {

// Where a fix or a placemark puts the device, in degrees.
struct LocationCoordinate {
  double latitude = 0;
  double longitude = 0;

  bool operator==(const LocationCoordinate&) const = default;
};
BOOST_DESCRIBE_STRUCT(LocationCoordinate, (), (latitude, longitude))

namespace location_fix {

struct Success {
  LocationCoordinate location;

  bool operator==(const Success&) const = default;
};
BOOST_DESCRIBE_STRUCT(Success, (), (location))

struct Failure {
  std::string reason;

  bool operator==(const Failure&) const = default;
};
BOOST_DESCRIBE_STRUCT(Failure, (), (reason))

}  // namespace location_fix

// The outcome of one fix request.
using LocationFix = std::variant<location_fix::Success, location_fix::Failure>;

struct ReverseGeocodedLocation {
  model::GeographicLocation location;
  std::optional<std::string> displayAddress;

  bool operator==(const ReverseGeocodedLocation&) const = default;
};
BOOST_DESCRIBE_STRUCT(ReverseGeocodedLocation, (), (location, displayAddress))

// What a geocoder knows about a place; every text as the geocoder gave it (untrimmed).
struct Placemark {
  std::optional<std::string> locality;
  std::optional<std::string> administrativeArea;
  std::optional<std::string> isoCountryCode;
  std::optional<std::string> subThoroughfare;  // the house number
  std::optional<std::string> thoroughfare;     // the street name
  std::optional<std::string> postalCode;
  std::optional<LocationCoordinate> location;

  bool operator==(const Placemark&) const = default;
};
BOOST_DESCRIBE_STRUCT(Placemark, (), (locality, administrativeArea, isoCountryCode, subThoroughfare, thoroughfare,
                                      postalCode, location))

// Turns positions into places and names into positions. Both calls block in the caller's task
// and must end promptly with CancellationError when that task is cancelled; none is "no
// placemark". A failure counts as none too.
class IGeocoder {
 public:
  virtual ~IGeocoder() = default;
  virtual std::optional<Placemark> reverseGeocode(const LocationCoordinate& location) = 0;
  virtual std::optional<Placemark> geocodeAddress(const std::string& query) = 0;
};

// Nothing on this system serves geocoding: every answer is none.
class NoGeocoder final : public IGeocoder {
 public:
  std::optional<Placemark> reverseGeocode(const LocationCoordinate&) override { return std::nullopt; }
  std::optional<Placemark> geocodeAddress(const std::string&) override { return std::nullopt; }
};

// The authorization statuses the messages and the service's table speak of.
enum LocationStatus : std::int32_t {
  LOCATION_NOT_DETERMINED = 0,
  LOCATION_RESTRICTED = 1,
  LOCATION_DENIED = 2,
  LOCATION_AUTHORIZED = 3,
};

// The sentence for a status that keeps the app from locating.
std::string permissionFailureMessage(std::int32_t status);

// The place a placemark names, with the given coordinates; none without a locality or an
// administrative area.
std::optional<ReverseGeocodedLocation> reverseGeocodedLocationOf(const Placemark& placemark, double latitude,
                                                                 double longitude);

inline constexpr const char* kDefaultLocationDesktopId = "ai.vorlaapp.vorla";

class AppleLocationService final : public services::ILocationService {
 public:
  // No geocoder (places are never named) and the default desktop id.
  AppleLocationService();
  // `desktopId`: the desktop entry GeoClue2 and its agent know the app by.
  explicit AppleLocationService(std::shared_ptr<IGeocoder> geocoder,
                                std::string desktopId = kDefaultLocationDesktopId);

  // One bounded question to the bus; an answer that does not come counts as restricted.
  services::LocationAuthorization authorization() override;
  // A fix within LocationTimeouts::FIX, then its place within GEOCODE.
  services::LocationResult currentPlace() override;
  services::LocationResult resolvePlace(const std::string& query) override;

  // One fix: a GeoClue2 client at street level, started, its first position taken, then
  // stopped and deleted on every way out. No time limit of its own.
  LocationFix requestFix();
  std::optional<ReverseGeocodedLocation> reverseGeocode(double latitude, double longitude);
  std::optional<ReverseGeocodedLocation> geocodeAddress(const std::string& query);

 private:
  LocationFix requestFixOnBus();

  std::shared_ptr<IGeocoder> geocoder_;
  std::string desktopId_;
  // What this process has learnt: a fix (authorized) or a refusal (denied).
  std::atomic<std::int32_t> learntStatus_{LOCATION_NOT_DETERMINED};
};

}  // namespace vorla::desktop
