#pragma once
// The one-shot location service the shared core programs against, its time limits, the
// authorization states and what a lookup yields, plus a service for systems without location.

#include <boost/describe.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shared/model/tool_presentation.hpp"

namespace vorla::services {

struct LocationTimeouts {
  // The longest wait for a position fix.
  static constexpr std::chrono::seconds FIX{12};
  // The longest wait for turning a position into an address, or an address into a position.
  static constexpr std::chrono::seconds GEOCODE{4};
};

enum class LocationAuthorization { GRANTED, NOT_DETERMINED, DENIED, UNAVAILABLE };
BOOST_DESCRIBE_ENUM(LocationAuthorization, GRANTED, NOT_DETERMINED, DENIED, UNAVAILABLE)

// True while the app has, or may still be given, the right to locate the device.
constexpr bool mayLocate(LocationAuthorization authorization) {
  return authorization == LocationAuthorization::GRANTED || authorization == LocationAuthorization::NOT_DETERMINED;
}

namespace location_result {

struct Place {
  model::GeographicLocation location;
  std::optional<std::string> displayAddress;

  bool operator==(const Place&) const = default;
};
BOOST_DESCRIBE_STRUCT(Place, (), (location, displayAddress))

// Why no place could be given.
struct Unavailable {
  std::string reason;

  bool operator==(const Unavailable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unavailable, (), (reason))

}  // namespace location_result

using LocationResult = std::variant<location_result::Place, location_result::Unavailable>;

class ILocationService {
 public:
  virtual ~ILocationService() = default;
  // Does not block.
  virtual LocationAuthorization authorization() = 0;
  // Blocking: the device's place now. May take long; callers bound it with their own limit.
  virtual LocationResult currentPlace() = 0;
  // Blocking: the place a name or an address stands for.
  virtual LocationResult resolvePlace(const std::string& query) = 0;
};

// For a system without location: never authorized, never a place.
class UnavailableLocationService final : public ILocationService {
 public:
  explicit UnavailableLocationService(std::string reason) : reason_(std::move(reason)) {}

  LocationAuthorization authorization() override { return LocationAuthorization::UNAVAILABLE; }
  LocationResult currentPlace() override { return location_result::Unavailable{reason_}; }
  LocationResult resolvePlace(const std::string&) override { return location_result::Unavailable{reason_}; }

  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace vorla::services
