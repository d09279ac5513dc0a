/*
 * Loads the named colours when an `AppAssets` is made and afterwards answers lookups of colours,
 * folders and picture files from that one resource folder. The shared instance feeds the two
 * functions at the end, which register the fonts and build the icon provider. A missing folder or
 * file leads to gray, an empty result or a skipped step instead of an exception. Since the colour
 * table never changes after construction, lookups from several threads need a lock only for the
 * record of names already reported.
 */
#include "app/resources/app_assets.hpp"

#include <QQmlEngine>
#include <QStringList>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/resources/app_resources.hpp"
#include "lumar-ui/lumar_bundle.hpp"
#include "lumar-ui/lumar_palette.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/qt/quick/template_icon_provider.hpp"

namespace vorla::app {
namespace fs = std::filesystem;
namespace {

platform::SystemLogger assetLog() { return platform::SystemLogger("ai.vorlaapp.vorla", "Assets"); }

// QColor reads eight hex digits with alpha first, so "#80FF0000" is a half-transparent red.
std::optional<QColor> readColor(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const QColor colour = QColor::fromString(QString::fromStdString(value.get<std::string>()));
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

std::map<std::string, NamedColor, std::less<>> readColors(const std::optional<fs::path>& folder) {
  std::map<std::string, NamedColor, std::less<>> colours;
  if (!folder) return colours;
  std::ifstream in(*folder / "colors.json");
  if (!in) return colours;
  // With exceptions off, malformed JSON gives a discarded value, which is no object and so ends in
  // the same logged branch as a wrong top-level type.
  const nlohmann::json table = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!table.is_object()) {
    assetLog().error("colors.json is not a table of colours");
    return colours;
  }
  const QColor gray = QColor::fromRgba(lumar::ui::kStandardGray);
  for (const auto& [name, entry] : table.items()) {
    if (!entry.is_object()) continue;
    // If neither side reads, the name is still entered with gray on both sides, so `hasColor` is
    // true for it and `color` logs nothing.
    const auto light = readColor(entry.value("light", nlohmann::json()));
    const auto dark = readColor(entry.value("dark", nlohmann::json()));
    // A colour with one side only shows that side under both appearances.
    colours.emplace(name, NamedColor{light.value_or(dark.value_or(gray)), dark.value_or(light.value_or(gray))});
  }
  return colours;
}

constexpr std::string_view kFigtreeFaces[] = {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black",
                                              "Italic", "SemiBoldItalic", "BoldItalic"};

}  // namespace

// `folder_` must stay declared before `colors_`: members are initialised in that order, and
// `readColors` reads the folder already moved into the member.
AppAssets::AppAssets(std::optional<fs::path> resourcesFolder)
    : folder_(std::move(resourcesFolder)), colors_(readColors(folder_)) {}

const AppAssets& AppAssets::shared() {
  static const AppAssets assets(appResourcesFolder());
  return assets;
}

NamedColor AppAssets::color(std::string_view name) const {
  if (auto found = colors_.find(name); found != colors_.end()) return found->second;
  bool first = false;
  {
    std::lock_guard lock(missingMutex_);
    // `emplace` reports an insertion for one caller only, so threads asking for the same missing
    // name log it once. The lock is released before logging.
    first = reportedMissing_.emplace(name).second;
  }
  if (first) assetLog().error("No colour named " + std::string(name) + " in the application's assets");
  const QColor gray = QColor::fromRgba(lumar::ui::kStandardGray);
  return NamedColor{gray, gray};
}

bool AppAssets::hasColor(std::string_view name) const { return colors_.find(name) != colors_.end(); }

std::optional<fs::path> AppAssets::iconsDirectory() const {
  if (!folder_) return std::nullopt;
  return *folder_ / "icons";
}

std::optional<fs::path> AppAssets::artworkDirectory() const {
  if (!folder_) return std::nullopt;
  return *folder_ / "artwork";
}

std::optional<fs::path> AppAssets::pictureFile(const QString& name) const {
  // The name check comes before the path is built, since the name goes into it unchanged.
  if (!folder_ || !platform::isTemplateIconName(name)) return std::nullopt;
  // The order decides: a picture found in both folders comes from "artwork".
  for (const char* sub : {"artwork", "icons"}) {
    fs::path file = *folder_ / sub / (name.toStdString() + ".svg");
    std::error_code error;
    if (fs::is_regular_file(file, error)) return file;
  }
  return std::nullopt;
}

std::optional<fs::path> AppAssets::fontsDirectory() const {
  if (!folder_) return std::nullopt;
  return *folder_ / "fonts";
}

void ensureFigtreeFontsRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto fonts = AppAssets::shared().fontsDirectory();
    if (!fonts) return;
    for (std::string_view face : kFigtreeFaces) {
      // `resourceFile` joins folder and subdirectory itself, so it gets the parent of "fonts".
      // "SemiBold" leads to "fonts/Figtree-SemiBold.ttf"; a missing face is skipped and the rest
      // still register.
      const auto file = resourceFile(fonts->parent_path(), "fonts", std::string(kFigtreeFamily) + "-" + std::string(face), "ttf");
      if (!file) continue;
      // A refusal leaves the platform's substitute in use.
      platform::systemFontRegistrar().addApplicationFont(QString::fromStdString(file->string()));
    }
  });
}

void installAppIconProvider(QQmlEngine& engine) {
  // The order of the directories is the order of precedence, so the kit's icons come last.
  QStringList directories;
  if (auto icons = AppAssets::shared().iconsDirectory()) directories << QString::fromStdString(icons->string());
  if (auto artwork = AppAssets::shared().artworkDirectory()) directories << QString::fromStdString(artwork->string());
  directories << QString::fromStdString(lumar::ui::lumarBundle().iconsDirectory().string());
  const QString id = QString::fromUtf8(lumar::ui::kIconProviderId);
  // The old provider goes first, so the id is free for the new one, which the engine then owns; it
  // must not be deleted here.
  if (engine.imageProvider(id) != nullptr) engine.removeImageProvider(id);
  engine.addImageProvider(id, new platform::TemplateIconProvider(directories));
}

}  // namespace vorla::app
