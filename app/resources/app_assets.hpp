#pragma once
// The application's own assets in its resource folder: the named colours of "colors.json"
// (each a light and a dark value), the Figtree faces of "fonts" and the template icons of
// "icons" and "artwork". Colours are read once per process; a name the file lacks is logged once and reads
// as the standard gray. The fonts are registered once per process, as the kit registers its
// own. QML images reach the icons through one "icon" provider that serves the application's
// icons first, then its own artwork, then the kit bundle's ("image://icon/ic_x", "image://icon/lumar_ic_x").

#include <QColor>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/qt/color_scheme.hpp"

class QQmlEngine;

namespace vorla::app {

// One named colour: what it shows under the light and under the dark appearance.
struct NamedColor {
  QColor light;
  QColor dark;
  // `dark` for the dark scheme, `light` for any other.
  QColor in(platform::ColorScheme scheme) const { return scheme == platform::ColorScheme::Dark ? dark : light; }
  bool operator==(const NamedColor&) const = default;
};

class AppAssets {
 public:
  // The assets of `resourcesFolder` (none: every colour is gray, no fonts, no icons).
  explicit AppAssets(std::optional<std::filesystem::path> resourcesFolder);

  // The process's assets, over appResourcesFolder(), made on first use. Any thread.
  static const AppAssets& shared();

  const std::optional<std::filesystem::path>& folder() const { return folder_; }

  // The colour `name`, or the standard gray on both sides when the file does not name it
  // (logged once per name). Any thread.
  NamedColor color(std::string_view name) const;
  bool hasColor(std::string_view name) const;

  // "<folder>/icons" and "<folder>/fonts", when the folder exists.
  std::optional<std::filesystem::path> iconsDirectory() const;
  // "<folder>/artwork": the pictures drawn for the application itself (the mascot's icons, the
  // agents' lettered tiles), beside the fetched icons.
  std::optional<std::filesystem::path> artworkDirectory() const;
  // The SVG file of a full-colour picture `name` (a plain name), from the artwork, then the
  // icons; none when there is no such file or the name is not a plain one.
  std::optional<std::filesystem::path> pictureFile(const QString& name) const;
  std::optional<std::filesystem::path> fontsDirectory() const;

 private:
  std::optional<std::filesystem::path> folder_;
  std::map<std::string, NamedColor, std::less<>> colors_;
  mutable std::mutex missingMutex_;
  mutable std::set<std::string, std::less<>> reportedMissing_;
};

// The Figtree faces the application draws with, by the names screens use ("Figtree-SemiBold").
inline constexpr std::string_view kFigtreeFamily = "Figtree";

// Registers the Figtree files of the process's assets ("Figtree-Regular.ttf", ...) with the
// platform's font database. Runs once per process; every caller returns after that one run.
void ensureFigtreeFontsRegistered();

// Gives `engine` the "icon" image provider over the application's icons, then the kit
// bundle's, replacing whatever "icon" provider it had.
void installAppIconProvider(QQmlEngine& engine);

}  // namespace vorla::app
