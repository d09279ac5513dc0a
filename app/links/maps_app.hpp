#pragma once
// The two map applications a place can be opened in, and the web addresses of a place in each.
// Every place or address link of the application is an Apple Maps web address built here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::app {

enum class MapsApp { apple, google };

// Both applications, in the order the chooser offers them.
inline constexpr MapsApp kAllMapsApps[] = {MapsApp::apple, MapsApp::google};

// The untranslated button label: "Apple Maps" or "Google Maps".
std::string_view mapsAppLabel(MapsApp app);

// The web address of a place in `app`, or nullopt when the query is blank and there is no
// coordinate. The coordinate ("lat,lon") is used as given.
std::optional<std::string> placeURL(MapsApp app, std::string_view query,
                                    const std::optional<std::string>& coordinate = std::nullopt);

// Hosts come from the bundle ("VorlaAppleMapsHost", "VorlaGoogleMapsHost"), else the defaults.
inline constexpr std::string_view kAppleMapsHostKey = "VorlaAppleMapsHost";
inline constexpr std::string_view kGoogleMapsHostKey = "VorlaGoogleMapsHost";
std::string appleMapsHost();
std::string googleMapsHost();

// Percent-encodes a query value: A-Z a-z 0-9 and - . _ ~ ! $ ' * , ; : @ / stay, every other
// byte of the UTF-8 text becomes %XX (upper-case hex), so "&", "=", "+", "#", "?" and
// parentheses never split or end the query.
std::string encodeMapsQueryValue(std::string_view text);

// The place a maps address asks about.
struct MapsChoice {
  std::string query;
  std::optional<std::string> coordinate;
  std::vector<MapsApp> apps{MapsApp::apple, MapsApp::google};
  bool operator==(const MapsChoice&) const = default;
};

// The choice for an opened address: an https Apple Maps address (scheme and host in any case)
// whose first "q" item has a non-empty decoded value; the first "ll" item is the coordinate.
// Anything else gives nullopt and is opened as it is.
std::optional<MapsChoice> mapsChoiceFor(std::string_view url);

}  // namespace vorla::app
