// The location vocabulary and the service that never locates.
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/services/location/location_service.hpp"

namespace vorla::services::location_service_test {
namespace {

// An undecided authorization counts as allowed because the user may still grant it.
TEST(LocationServiceTest, OnlyGrantedAndUndecidedMayLocate) {
  EXPECT_TRUE(mayLocate(LocationAuthorization::GRANTED));
  EXPECT_TRUE(mayLocate(LocationAuthorization::NOT_DETERMINED));
  EXPECT_FALSE(mayLocate(LocationAuthorization::DENIED));
  EXPECT_FALSE(mayLocate(LocationAuthorization::UNAVAILABLE));
  // A position fix followed by one address lookup can take 12 + 4 = 16 seconds at their limits.
  EXPECT_EQ(LocationTimeouts::FIX + LocationTimeouts::GEOCODE, std::chrono::seconds(16));
}

TEST(LocationServiceTest, TheUnavailableServiceGivesItsReasonForEveryLookup) {
  UnavailableLocationService service("No location on this system");
  EXPECT_FALSE(mayLocate(service.authorization()));
  // Typed as the variant, so the comparisons check both that the result is Unavailable and that
  // the reason matches.
  const LocationResult expected = location_result::Unavailable{"No location on this system"};
  EXPECT_EQ(service.currentPlace(), expected);
  EXPECT_EQ(service.resolvePlace("Lisbon"), expected);
  // An empty query gets the same answer, as the argument is never looked at.
  EXPECT_EQ(service.resolvePlace(""), expected);
}

TEST(LocationServiceTest, PlacesCompareByLocationAndAddress) {
  const model::GeographicLocation here{38.7, -9.1, "Lisbon", "Lisboa", std::nullopt, "PT"};
  // Two absent addresses are equal, while an absent one differs from any present one, even for the
  // same location.
  EXPECT_EQ((location_result::Place{here, std::nullopt}), (location_result::Place{here, std::nullopt}));
  EXPECT_EQ((location_result::Place{here, "Rua A"}), (location_result::Place{here, "Rua A"}));
  EXPECT_NE((location_result::Place{here, "Rua A"}), (location_result::Place{here, std::nullopt}));
  EXPECT_EQ(platform::toText(location_result::Unavailable{"off"}), "Unavailable(reason=off)");
}

}  // namespace
}  // namespace vorla::services::location_service_test
