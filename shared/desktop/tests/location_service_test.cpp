// The location service: places built from placemarks, the permission texts, name look-ups,
// and fixes from a GeoClue2 stand-in on a private bus, timed on a virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/async/async.hpp"
#include "platform/dbus/private_bus.hpp"
#include "shared/desktop/location_service.hpp"
#include "testing/systembus/fake_geoclue.hpp"

namespace vorla::desktop::location_service_test {
namespace {

using namespace std::chrono_literals;
using localservices::FakeGeoClue;
using localservices::GeoClueClientRecord;
using localservices::GeoClueScript;
using services::LocationAuthorization;
using services::LocationResult;
using Place = services::location_result::Place;
using Unavailable = services::location_result::Unavailable;

// The expected texts are spelled out here, so a change of wording in the service fails these
// tests.
constexpr const char* kDeniedText = "Location permission is denied for Vorla.";
constexpr const char* kRestrictedText = "Location access is restricted on this computer.";
constexpr const char* kTimedOutText = "Timed out waiting for Location Services permission or a location fix.";
constexpr const char* kCityAndRegionText = "Couldn't resolve the city and region for your location.";

// Answers from a script and records what it was asked; `hang` waits until cancelled.
class ScriptedGeocoder final : public IGeocoder {
 public:
  // These three are read without the lock while a look-up runs, so a test sets them before it
  // starts the call.
  std::optional<Placemark> placemark;
  bool hang = false;
  bool fail = false;

  std::optional<Placemark> reverseGeocode(const LocationCoordinate& location) override {
    // Recorded before answering, so a look-up that throws or hangs still shows up in calls().
    // std::to_string prints six decimals, which is why 48.85 is expected as 48.850000.
    record("reverse " + std::to_string(location.latitude) + "," + std::to_string(location.longitude));
    return answer();
  }
  std::optional<Placemark> geocodeAddress(const std::string& query) override {
    record("forward " + query);
    return answer();
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits in real time, not on the virtual clock, and gives false if the calls have not arrived
  // after ten seconds.
  bool awaitCalls(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
  }
  bool wasCancelled() const { return cancelled_; }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  std::optional<Placemark> answer() {
    // Failure is checked before hanging, so with both flags set the look-up throws.
    if (fail) throw std::runtime_error("geocoding service down");
    if (hang) {
      try {
        // Nobody completes this deferred, so the wait ends only by cancellation. The error is
        // noted and thrown on, so that the cancelled task still unwinds as cancelled.
        platform::CompletableDeferred<int>().await();
      } catch (const platform::CancellationError&) {
        cancelled_ = true;
        throw;
      }
    }
    return placemark;
  }

  // Mutable so that the const readers can lock and wait.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
  // Atomic because it is written and read outside the mutex.
  std::atomic<bool> cancelled_{false};
};

// The country code is lower case so that tests can see it upper-cased to FR. The coordinates
// differ slightly from the 48.85, 2.35 used for fixes, which shows whether a place took its
// position from the placemark or from the fix.
Placemark parisPlacemark() {
  Placemark placemark;
  placemark.locality = "Paris";
  placemark.administrativeArea = "Île-de-France";
  placemark.isoCountryCode = "fr";
  placemark.subThoroughfare = "5";
  placemark.thoroughfare = "Avenue Anatole France";
  placemark.postalCode = "75007";
  placemark.location = LocationCoordinate{48.8584, 2.2945};
  return placemark;
}

TEST(ReverseGeocodedLocationOf, BuildsTheStreetAndTheDisplayAddress) {
  struct Case {
    std::string name;
    Placemark placemark;
    std::optional<std::string> street;
    std::optional<std::string> countryCode;
    std::optional<std::string> displayAddress;  // none: no place at all
  };
  // Starts from the least that makes a place, a locality and a region, and lets each case change
  // only what it is about.
  auto with = [](auto change) {
    Placemark placemark;
    placemark.locality = "Berlin";
    placemark.administrativeArea = "Berlin State";
    change(placemark);
    return placemark;
  };
  const std::vector<Case> cases = {
      {"house number and street", with([](Placemark& p) {
         p.subThoroughfare = "12";
         p.thoroughfare = "Unter den Linden";
         p.postalCode = "10117";
       }),
       "12 Unter den Linden", std::nullopt, "12 Unter den Linden, Berlin, Berlin State"},
      {"street only", with([](Placemark& p) { p.thoroughfare = "Unter den Linden"; }), "Unter den Linden",
       std::nullopt, "Unter den Linden, Berlin, Berlin State"},
      {"house number only", with([](Placemark& p) { p.subThoroughfare = "12"; }), "12", std::nullopt,
       "12, Berlin, Berlin State"},
      {"no street, a postal code", with([](Placemark& p) { p.postalCode = "12345"; }), std::nullopt, std::nullopt,
       "Berlin, Berlin State 12345"},
      {"neither", with([](Placemark&) {}), std::nullopt, std::nullopt, "Berlin, Berlin State"},
      {"trimmed values, a blank value absent, the country code upper-cased", with([](Placemark& p) {
         // The no-break space and the ideographic space U+3000 count as blank too, so a trim that
         // knows only ASCII whitespace would fail this case. The thoroughfare becomes absent and
         // the house number stands alone as the street.
         p.locality = "\u00a0 Berlin\t";
         p.administrativeArea = " Berlin State ";
         p.thoroughfare = " \u3000 ";
         p.subThoroughfare = " 12 ";
         p.isoCountryCode = " de ";
         p.postalCode = "  ";
       }),
       "12", "DE", "12, Berlin, Berlin State"},
      {"no locality", with([](Placemark& p) {
         // The street does not stand in for the locality: without a city there is no place at all.
         p.locality = std::nullopt;
         p.thoroughfare = "Unter den Linden";
       }),
       std::nullopt, std::nullopt, std::nullopt},
      {"a blank locality", with([](Placemark& p) { p.locality = "  "; }), std::nullopt, std::nullopt, std::nullopt},
      {"no region", with([](Placemark& p) { p.administrativeArea = std::nullopt; }), std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The placemarks in the table carry no location, so the coordinates expected below can come
    // only from these arguments.
    const auto place = reverseGeocodedLocationOf(c.placemark, 52.5, 13.4);
    if (!c.displayAddress) {
      EXPECT_FALSE(place.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(place.has_value()) << c.name;
    EXPECT_EQ(place->displayAddress, c.displayAddress) << c.name;
    EXPECT_EQ(place->location, (model::GeographicLocation{52.5, 13.4, "Berlin", "Berlin State", c.street, c.countryCode}))
        << c.name;
  }
}

// Statuses 0 to 2 have their own texts; other values, negative ones included, fall through to a
// text that quotes the number.
TEST(PermissionFailureMessage, NamesEachStatus) {
  const std::vector<std::pair<std::int32_t, std::string>> table = {
      {0, "Location permission has not been granted yet."},
      {1, "Location access is restricted on this computer."},
      {2, "Location permission is denied for Vorla."},
      {7, "Location permission is unavailable. CoreLocation authorization status: 7."},
      {-1, "Location permission is unavailable. CoreLocation authorization status: -1."},
  };
  for (const auto& [status, text] : table) EXPECT_EQ(permissionFailureMessage(status), text) << status;
}

TEST(ResolvePlace, LooksUpTheTrimmedQueryAndKeepsThePlacemarksCoordinates) {
  auto geocoder = std::make_shared<ScriptedGeocoder>();
  geocoder->placemark = parisPlacemark();
  AppleLocationService service(geocoder);

  // A query that is blank after trimming is answered without asking the geocoder, as the empty
  // call list confirms.
  EXPECT_EQ(service.resolvePlace("   "), LocationResult(Unavailable{"No location was provided."}));
  EXPECT_TRUE(geocoder->calls().empty());

  const auto place = service.resolvePlace(" Paris ");
  EXPECT_EQ(geocoder->calls(), std::vector<std::string>{"forward Paris"});
  // No fix is involved in a look-up by name, so the position is the placemark's own.
  EXPECT_EQ(place, LocationResult(Place{model::GeographicLocation{48.8584, 2.2945, "Paris", "Île-de-France",
                                                                  "5 Avenue Anatole France", "FR"},
                                        "5 Avenue Anatole France, Paris, Île-de-France"}));
}

// Three causes end in the same answer: the geocoder finds nothing, it finds a placemark without
// coordinates, or it throws. The exception must not reach the caller.
TEST(ResolvePlace, NoPlacemarkNoLocationOrAFailingGeocoderCannotResolve) {
  const LocationResult notResolved = Unavailable{"Couldn't resolve that location."};
  auto geocoder = std::make_shared<ScriptedGeocoder>();
  AppleLocationService service(geocoder);
  EXPECT_EQ(service.resolvePlace("Atlantis"), notResolved);
  geocoder->placemark = parisPlacemark();
  geocoder->placemark->location = std::nullopt;
  EXPECT_EQ(service.resolvePlace("Paris"), notResolved);
  geocoder->placemark = parisPlacemark();
  geocoder->fail = true;
  EXPECT_EQ(service.resolvePlace("Paris"), notResolved);
  // The default service names no places.
  EXPECT_EQ(AppleLocationService().resolvePlace("Paris"), notResolved);
}

// GoogleTest builds a new fixture for each test, so the geocoder, clock and bus start fresh. A
// test's own fake and service are locals and are gone before the bus is torn down.
class GeoClueLocationTest : public ::testing::Test {
 protected:
  // Runs `body` as a task on the virtual clock and hands back its outcome.
  template <class F>
  auto onVirtualClock(F body) {
    // The scope carries the virtual clock, so the limits inside the body run out only when a test
    // advances it. Awaiting the returned task gives the result or rethrows its error.
    auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock_);
    return scope.async(std::move(body));
  }

  std::shared_ptr<ScriptedGeocoder> geocoder_ = std::make_shared<ScriptedGeocoder>();
  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
  platform::PrivateSystemBus bus_;
};

TEST_F(GeoClueLocationTest, AGrantThenAnUpdateGivesThePlaceAtTheFixesCoordinates) {
  FakeGeoClue geoClue(GeoClueScript{.updates = {{48.85, 2.35}}});
  geocoder_->placemark = parisPlacemark();
  AppleLocationService service(geocoder_);
  // Having GeoClue on the bus is not yet a grant; the status changes to granted only once a fix
  // has succeeded, as checked at the end.
  EXPECT_EQ(service.authorization(), LocationAuthorization::NOT_DETERMINED);

  const auto result = onVirtualClock([&] { return service.currentPlace(); }).await();
  // The position is the fix's 48.85, 2.35, not the placemark's 48.8584, 2.2945; only the names and
  // the address come from the geocoder.
  EXPECT_EQ(result, LocationResult(Place{model::GeographicLocation{48.85, 2.35, "Paris", "Île-de-France",
                                                                   "5 Avenue Anatole France", "FR"},
                                         "5 Avenue Anatole France, Paris, Île-de-France"}));
  EXPECT_EQ(geocoder_->calls(), std::vector<std::string>{"reverse 48.850000,2.350000"});
  // The deletion may reach the fake after the result is back, so the test waits for it before
  // comparing the whole record. That record shows one start, one stop and a deleted client.
  ASSERT_TRUE(geoClue.awaitClients([](const auto& clients) { return !clients.empty() && clients[0].deleted; }));
  EXPECT_EQ(geoClue.clients(), (std::vector<GeoClueClientRecord>{
                                   {"/org/freedesktop/GeoClue2/Client/1", "ai.vorlaapp.vorla", 6, 1, 1, true}}));
  EXPECT_EQ(service.authorization(), LocationAuthorization::GRANTED);
}

TEST_F(GeoClueLocationTest, TwoUpdatesUseTheFirst) {
  FakeGeoClue geoClue(GeoClueScript{.updates = {{1.5, 2.5}, {3.5, 4.5}}});
  geocoder_->placemark = parisPlacemark();
  // The second argument is the desktop id that the client registers with; the test above shows the
  // default.
  AppleLocationService service(geocoder_, "org.example.Other");
  const auto result = onVirtualClock([&] { return service.currentPlace(); }).await();
  // The streamed std::get runs only when the assertion fails. On success the variant holds a
  // Place, and reading the other alternative would throw.
  ASSERT_TRUE(std::holds_alternative<Place>(result)) << std::get<Unavailable>(result).reason;
  EXPECT_EQ(std::get<Place>(result).location.latitude, 1.5);
  EXPECT_EQ(std::get<Place>(result).location.longitude, 2.5);
  ASSERT_TRUE(geoClue.awaitClients([](const auto& clients) { return !clients.empty() && clients[0].deleted; }));
  EXPECT_EQ(geoClue.clients().at(0).desktopId, "org.example.Other");
}

TEST_F(GeoClueLocationTest, ARefusalGivesTheDeniedText) {
  // Access can be refused at two steps, when the client is requested or when it is started, and
  // both must give the same text and status.
  for (const auto& script : {GeoClueScript{.startError = "org.freedesktop.DBus.Error.AccessDenied"},
                             GeoClueScript{.getClientError = "org.freedesktop.DBus.Error.AccessDenied"}}) {
    FakeGeoClue geoClue(script);
    // A new service for each round, because a denial sticks to the service that received it.
    AppleLocationService service(geocoder_);
    EXPECT_EQ(onVirtualClock([&] { return service.currentPlace(); }).await(), LocationResult(Unavailable{kDeniedText}));
    EXPECT_EQ(service.authorization(), LocationAuthorization::DENIED);
    // Denied stays denied in this process: the next fix fails at once.
    EXPECT_EQ(service.requestFix(), LocationFix(location_fix::Failure{kDeniedText}));
    EXPECT_TRUE(geocoder_->calls().empty());
  }
}

TEST_F(GeoClueLocationTest, NoUpdateWithinTheFixLimitTimesOutAndStopsTheClient) {
  FakeGeoClue geoClue(GeoClueScript{});
  AppleLocationService service(geocoder_);
  auto call = onVirtualClock([&] { return service.currentPlace(); });
  // Both waits are needed before moving the clock: the client must have started and the limit's
  // timer must be pending. Otherwise the advance could pass before the timer is set, and the call
  // would never time out.
  ASSERT_TRUE(geoClue.awaitClients([](const auto& clients) { return !clients.empty() && clients[0].starts == 1; }));
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  clock_->advanceBy(11s);
  // The limit is 12 seconds: at 11 the call is still open, and one more second ends it.
  EXPECT_FALSE(call.isCompleted());
  clock_->advanceBy(1s);
  EXPECT_EQ(call.await(), LocationResult(Unavailable{kTimedOutText}));
  // Read without waiting, so the client has to be stopped and deleted before the call completes.
  const auto clients = geoClue.clients();
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].stops, 1);
  EXPECT_TRUE(clients[0].deleted);
  // A timeout says nothing about permission, so the status stays undetermined and a later call may
  // try again.
  EXPECT_EQ(service.authorization(), LocationAuthorization::NOT_DETERMINED);
}

TEST_F(GeoClueLocationTest, AGeocoderThatHangsIsCancelledAfterTheGeocodeLimit) {
  FakeGeoClue geoClue(GeoClueScript{.updates = {{48.85, 2.35}}});
  geocoder_->placemark = parisPlacemark();
  geocoder_->hang = true;
  AppleLocationService service(geocoder_);
  auto call = onVirtualClock([&] { return service.currentPlace(); });
  // Once the look-up is recorded the fix has already arrived, so the time advanced below counts
  // against the geocoding limit and not the fix limit.
  ASSERT_TRUE(geocoder_->awaitCalls(1));
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  // Four virtual seconds are enough to end the look-up. The answer is then the city and region
  // text, not the timeout text that a missing fix gives.
  clock_->advanceBy(4s);
  EXPECT_EQ(call.await(), LocationResult(Unavailable{kCityAndRegionText}));
  // Checked after the await: the hanging look-up must really be cancelled, not just left behind.
  EXPECT_TRUE(geocoder_->wasCancelled());
}

TEST_F(GeoClueLocationTest, NoPlacemarkOrAFailingGeocoderCannotNameTheCityAndRegion) {
  FakeGeoClue geoClue(GeoClueScript{.updates = {{48.85, 2.35}, {48.85, 2.35}, {48.85, 2.35}}});
  AppleLocationService service(geocoder_);
  // The geocoder has no placemark yet, so the fix succeeds but cannot be named. The second call
  // has a placemark and throws instead, with the same outcome.
  EXPECT_EQ(onVirtualClock([&] { return service.currentPlace(); }).await(), LocationResult(Unavailable{kCityAndRegionText}));
  geocoder_->placemark = parisPlacemark();
  geocoder_->fail = true;
  EXPECT_EQ(onVirtualClock([&] { return service.currentPlace(); }).await(), LocationResult(Unavailable{kCityAndRegionText}));
}

TEST_F(GeoClueLocationTest, NoGeoClueOrNoAccuracyMeansRestricted) {
  {
    // No fake is running in this block, so GeoClue is absent from the private bus. The status
    // reads denied, but the message is the restricted one, unlike a refusal by GeoClue itself.
    AppleLocationService service(geocoder_);
    EXPECT_EQ(service.authorization(), LocationAuthorization::DENIED);
    EXPECT_EQ(onVirtualClock([&] { return service.currentPlace(); }).await(), LocationResult(Unavailable{kRestrictedText}));
  }
  {
    // An update is scripted, but with an available accuracy of 0 the service gives up before it
    // creates a client, so the update is never used.
    FakeGeoClue geoClue(GeoClueScript{.availableAccuracy = 0, .updates = {{1, 2}}});
    AppleLocationService service(geocoder_);
    EXPECT_EQ(service.authorization(), LocationAuthorization::DENIED);
    EXPECT_EQ(onVirtualClock([&] { return service.currentPlace(); }).await(), LocationResult(Unavailable{kRestrictedText}));
    EXPECT_TRUE(geoClue.clients().empty());
  }
}

TEST_F(GeoClueLocationTest, ACancelledCallerStillStopsTheClient) {
  FakeGeoClue geoClue(GeoClueScript{});
  AppleLocationService service(geocoder_);
  auto call = onVirtualClock([&] { return service.currentPlace(); });
  // Cancelling only after the start makes sure there is a running client to clean up.
  ASSERT_TRUE(geoClue.awaitClients([](const auto& clients) { return !clients.empty() && clients[0].starts == 1; }));
  call.cancel();
  // The caller sees the cancellation itself, not an Unavailable result. The records are read right
  // afterwards without waiting, so the stop and the deletion must be finished before the await
  // throws.
  EXPECT_THROW(call.await(), platform::CancellationError);
  const auto clients = geoClue.clients();
  EXPECT_EQ(clients.at(0).stops, 1);
  EXPECT_TRUE(clients.at(0).deleted);
}

}  // namespace
}  // namespace vorla::desktop::location_service_test
