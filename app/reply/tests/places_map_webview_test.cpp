// The places map in the web engine, on a loopback map service that serves a small stand-in of
// the map library (its digests set in the bundle, as the operator sets the real files'): the
// page made from the card, a marker click that selects its place, bodies that are not an index
// ignored, an appearance switch applied without a reload, and a new place name loading the page
// once more.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMetaObject>
#include <QQuickItem>
#include <QVariant>

#include <algorithm>
#include <string>
#include <vector>

#include "app/reply/tool_cards_qml.hpp"
#include "app/webview/tests/loopback_site.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::reply::places_map_webview_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using testing_support::LoopbackSite;

// What the page is written against: a map that reports its load, its configuration calls and
// its markers back through the page's channel.
constexpr const char* kStandInLibrary = R"(
(function () {
  function report(name, body) { if (window.postAppMessage) window.postAppMessage(name, body); }
  function Map(options) {
    this.options = options;
    this.handlers = {};
    var self = this;
    setTimeout(function () {
      (self.handlers.load || []).forEach(function (handler) { handler(); });
      report("standInLoaded", document.querySelectorAll(".marker").length + " " + mapboxgl.accessToken +
             " " + options.config.basemap.theme + " " + options.zoom);
    }, 0);
  }
  Map.prototype.on = function (name, handler) { (this.handlers[name] = this.handlers[name] || []).push(handler); };
  Map.prototype.addControl = function () {};
  Map.prototype.isStyleLoaded = function () { return true; };
  Map.prototype.setConfigProperty = function (scope, key, value) { report("standInConfig", key + "=" + value); };
  Map.prototype.setCenter = function () {};
  Map.prototype.setZoom = function () {};
  Map.prototype.fitBounds = function () {};
  function LngLatBounds() {}
  LngLatBounds.prototype.extend = function () { return this; };
  function Marker(options) { this.element = options.element; }
  Marker.prototype.setLngLat = function () { return this; };
  Marker.prototype.addTo = function () { document.getElementById("map").appendChild(this.element); return this; };
  window.mapboxgl = { accessToken: null, Map: Map, NavigationControl: function () {},
                      AttributionControl: function () {}, LngLatBounds: LngLatBounds, Marker: Marker };
})();
)";
// The style sheet is checked by digest just as the script is; its digest is computed from this
// text, so the two cannot drift apart.
constexpr const char* kStandInStyle = ".mapboxgl-map { position: relative; }\n";

// The form of an integrity attribute: the algorithm's name, a dash, then the raw digest in base64.
// The 48 bytes of SHA-384 become 64 characters.
std::string digest(const char* text) {
  return "sha384-" +
         QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha384).toBase64().toStdString();
}

// listen() records each message as one string, so the number 0 sent as "probe" is heard as "probe
// 0". It assigns a new array instead of pushing, because a change inside the old one would not
// notify the property.
constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Rectangle {
  id: root
  width: 420; height: 400
  property var presentation: ({})
  property int scheme: Environment.Light
  property var heard: []
  function listen(page) { page.messageReceived.connect((name, body) => root.heard = root.heard.concat([name + " " + body])) }
  Environment.theme: AppTheme.theme
  Environment.colorScheme: root.scheme
  PlacesResultCard { objectName: "card"; x: 10; y: 10; width: 400; places: root.presentation }
}
)";

// Only the first name can vary, so two results made with different names differ in nothing else,
// and a reload between them can be put down to the name.
model::PlacesPresentation threePlaces(const std::string& firstName = "Blue Door") {
  model::PlacesPresentation places;
  places.near = "Near Pine St";
  places.latitude = 45.5;
  places.longitude = -122.6;
  for (int i = 0; i < 3; ++i) {
    model::PlacePresentation place;
    place.name = i == 0 ? firstName : "Place " + std::to_string(i + 1);
    place.latitude = 45.5 + i / 100.0;
    place.longitude = -122.6;
    places.places.push_back(place);
  }
  return places;
}

// The card takes the places object alone, so it is picked out of the converted presentation
// instead of being built by hand in a second format.
QVariant placesValue(const model::PlacesPresentation& places) {
  model::ToolPresentation presentation;
  presentation.type = "places";
  presentation.places = places;
  return presentationValue(presentation).value("places");
}

class PlacesMapWeb : public ::testing::Test {
 protected:
  void SetUp() override { start(digest(kStandInLibrary)); }
  // A failed ASSERT leaves only this function, not the test that called it. A test that calls it
  // directly therefore has to check the page pointer before going on.
  void start(const std::string& scriptDigest) {
    site.page("/mapbox-gl-js/v3.25.0/mapbox-gl.js", {200, kStandInLibrary, "", "", "text/javascript"});
    site.page("/mapbox-gl-js/v3.25.0/mapbox-gl.css", {200, kStandInStyle, "", "", "text/css"});
    // The site's address is known only at run time, so the bundle is filled in here, and one
    // origin serves as both the library's and the map service's.
    const std::string origin = site.url("");
    bundle.emplace(platform::BundleInfo(platform::OrderedJson{{"MBXAccessToken", "pk.test"},
                                                               {"VorlaMapLibraryOrigin", origin},
                                                               {"VorlaMapServiceOrigin", origin},
                                                               {"VorlaMapLibraryScriptIntegrity", scriptDigest},
                                                               {"VorlaMapLibraryStyleIntegrity", digest(kStandInStyle)}}));
    // The places are passed as an initial property, so the card is built with them and the first
    // page already has its three markers.
    ASSERT_TRUE(view.loadText(kHarness, {{"presentation", placesValue(threePlaces())}}))
        << view.errors().toStdString();
    map = findItem(view.root(), "mapboxWebPlacesMap");
    ASSERT_NE(map, nullptr);
    // The page is needed for listen() below, and a message sent before that connection is made is
    // not recorded.
    page = findItem(map, "placesMapPage");
    ASSERT_NE(page, nullptr);
    // Every message the page sends, as "name body".
    ASSERT_TRUE(QMetaObject::invokeMethod(view.root(), "listen", Q_ARG(QVariant, QVariant::fromValue<QObject*>(page))));
  }
  QStringList messages() { return view.root()->property("heard").toStringList(); }
  // Matches a whole recorded message, and one that came before the call counts too. A test that
  // waits for a later message of the same kind empties the list first.
  bool heard(const QString& message, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    return waitUntil([&] { return messages().contains(message); }, bound);
  }
  // The script's result is not returned; a test sees its effect through a message or a property.
  void run(const QString& script) { QMetaObject::invokeMethod(page, "runScript", Q_ARG(QString, script)); }
  int selected() { return findItem(view.root(), "card")->property("effectiveSelectedIndex").toInt(); }

  // Members are destroyed in reverse order: the view goes first, while the bundle override and the
  // site it loads from are still there.
  LoopbackSite site;
  std::optional<platform::ScopedBundleOverride> bundle;
  QmlView view;
  QQuickItem* map = nullptr;
  QQuickItem* page = nullptr;
};

TEST_F(PlacesMapWeb, AMarkerClickSelectsItsPlaceAndOtherBodiesChangeNothing) {
  ASSERT_TRUE(heard("standInLoaded 3 pk.test default 13")) << messages().join("; ").toStdString();
  const auto paths = site.requests();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/mapbox-gl-js/v3.25.0/mapbox-gl.js"), paths.end());
  EXPECT_EQ(map->property("pageLoads").toInt(), 1);

  run("document.querySelector('.marker[data-index=\"2\"]').click()");
  // The click travels from the page back to the card asynchronously, so the selection is waited
  // for.
  ASSERT_TRUE(waitUntil([&] { return selected() == 2; }, std::chrono::seconds(10)));
  // The redraw that follows is one script in the same page.
  ASSERT_TRUE(waitUntil([&] { return map->property("scriptRuns").toInt() >= 1; }));
  // Read only after the script run was seen; any earlier, a reload still to come could be missed.
  EXPECT_EQ(map->property("pageLoads").toInt(), 1);

  // A string, a fraction, a negative number and an index past the last place, 2. The string '1'
  // would select another card if it were converted. The probe goes last: once it is heard, the
  // bodies before it have arrived, so the unchanged selection is not just a check made too early.
  run("postAppMessage('placeSelected', '1'); postAppMessage('placeSelected', 1.5);"
      "postAppMessage('placeSelected', -1); postAppMessage('placeSelected', 7); postAppMessage('probe', 0)");
  ASSERT_TRUE(heard("probe 0"));
  EXPECT_EQ(selected(), 2);
}

TEST_F(PlacesMapWeb, AnAppearanceSwitchIsAppliedInPlaceAndANewNameReloadsOnce) {
  ASSERT_TRUE(heard("standInLoaded 3 pk.test default 13")) << messages().join("; ").toStdString();
  view.root()->setProperty("scheme", 1);
  ASSERT_TRUE(heard("standInConfig theme=monochrome")) << messages().join("; ").toStdString();
  EXPECT_TRUE(heard("standInConfig lightPreset=night"));
  EXPECT_EQ(map->property("pageLoads").toInt(), 1);

  // Emptied so that what is heard from here on belongs to the new name.
  view.root()->setProperty("heard", QStringList());
  view.root()->setProperty("presentation", placesValue(threePlaces("Red Door")));
  // The new page starts with the monochrome theme in its options: a reload takes up the current
  // appearance and does not begin from the default.
  ASSERT_TRUE(heard("standInLoaded 3 pk.test monochrome 13")) << messages().join("; ").toStdString();
  EXPECT_EQ(map->property("pageLoads").toInt(), 2);
  EXPECT_TRUE(map->property("reloadKey").toString().contains("Red Door"));
}

TEST_F(PlacesMapWeb, ALibraryThatFailsItsDigestNeverRuns) {
  // SetUp has already started a page with the right digest, so its override is dropped and its
  // page pointer cleared before the second start.
  bundle.reset();
  page = nullptr;
  // The site serves the same library, but the bundle now holds the digest of another text. Loading
  // the harness again also gives a new, empty list of messages, so the first page's report cannot
  // be mistaken for one from this page.
  start(digest("something else"));
  ASSERT_NE(page, nullptr);
  // Ask the page until it has loaded: the library is fetched but never run.
  ASSERT_TRUE(waitUntil(
      [&] {
        // Asked again on each poll, since an early answer may come from a document that is still
        // loading. "complete" means the scripts have been dealt with, and "undefined" that the
        // library left no global behind.
        run("postAppMessage('state', document.readyState + ' ' + typeof window.mapboxgl)");
        return messages().contains("state complete undefined");
      },
      std::chrono::seconds(20)))
      << messages().join("; ").toStdString();
  // Joined and searched as a substring, because the report carries further values after its name.
  EXPECT_FALSE(messages().join(" ").contains("standInLoaded"));
  const auto paths = site.requests();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/mapbox-gl-js/v3.25.0/mapbox-gl.js"), paths.end());
}

}  // namespace
}  // namespace vorla::app::reply::places_map_webview_test
