// The committed user-interface assets: every icon the kit's manifest names is in the bundle
// and draws; the fonts register under their family names and hold the characters screens
// show; the named colours have both appearances.

#include <gtest/gtest.h>

#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/resources/app_assets.hpp"
#include "lumar-ui/lumar_typography.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/qt/quick/template_icon_provider.hpp"

namespace vorla::app::ui_assets_test {
namespace {

// The tests read the source tree, not the resource folder the running program would find.
const std::filesystem::path kSource = VORLA_SOURCE_DIR;
const std::filesystem::path kKitBundle = kSource / "lumar-ui" / "resources" / "LumarNative_LumarUI.bundle";
const std::filesystem::path kAppFonts = kSource / "app" / "resources" / "fonts";

// A file that is missing or malformed makes parse() throw, which fails the calling test.
nlohmann::ordered_json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::ordered_json::parse(in);
}

QString qs(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

TEST(UiAssets, EveryManifestIconIsInTheBundleAndDraws) {
  const auto manifest = readJson(kSource / "lumar-ui" / "resources" / "icon-manifest.json");
  ASSERT_TRUE(manifest.is_object());
  // Checks a few names by hand, so that an empty manifest, over which the loop below would pass
  // without a single check, still fails.
  for (const char* name : {"lumar_ic_mail", "lumar_ic_x", "lumar_ic_chevron_left"}) EXPECT_TRUE(manifest.contains(name)) << name;
  platform::TemplateIconProvider provider({qs(kKitBundle / "icons")});
  for (const auto& [ours, theirs] : manifest.items()) {
    ASSERT_TRUE(theirs.is_string()) << ours;
    // Asserted, not just expected: without a file there is nothing to render, so the test ends at
    // the first such icon.
    ASSERT_TRUE(provider.fileOf(QString::fromStdString(ours))) << ours << " has no file";
    QSize size;
    const QImage image = provider.requestImage(QString::fromStdString(ours), &size, QSize(24, 24));
    ASSERT_FALSE(image.isNull()) << ours;
    // One pixel with any alpha is enough. This catches an SVG that loads but renders fully
    // transparent, which the null check above lets through.
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
      for (int x = 0; x < image.width() && !drawn; ++x) drawn = image.pixelColor(x, y).alpha() > 0;
    }
    EXPECT_TRUE(drawn) << ours << " draws nothing";
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(kKitBundle / "icons" / "LICENSE.txt"));
}

// Whether `image` has a pixel that is not fully transparent.
bool drawsSomething(const QImage& image) {
  // A null image has height 0, so the loop never runs and the answer is false. Callers need no
  // null check of their own.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).alpha() > 0) return true;
    }
  }
  return false;
}

TEST(UiAssets, EveryApplicationIconAndOurOwnArtworkIsThereAndDraws) {
  const auto manifest = readJson(kSource / "app" / "resources" / "icon-manifest.json");
  std::vector<std::string> names;
  for (const auto& [ours, theirs] : manifest.items()) names.push_back(ours);
  // The toasts name their icons without the "ic_" prefix.
  for (const char* toast : {"alert_circle", "check_circle"}) EXPECT_TRUE(manifest.contains(toast)) << toast;
  // These names are added by hand because the loop over the manifest collects only what the
  // manifest lists.
  for (const char* own : {"ic_quib", "ic_quibs", "agent_logo_grok", "agent_logo_claude", "agent_logo_chatgpt", "agent_logo_gemini",
                          "composio_logo"}) {
    names.push_back(own);
  }
  const auto resources = kSource / "app" / "resources";
  // Both folders go to one provider, so a name passes if either holds its file.
  platform::TemplateIconProvider provider({qs(resources / "icons"), qs(resources / "artwork")});
  for (const std::string& name : names) {
    ASSERT_TRUE(provider.fileOf(QString::fromStdString(name))) << name << " has no file";
    QSize size;
    EXPECT_TRUE(drawsSomething(provider.requestImage(QString::fromStdString(name), &size, QSize(24, 24)))) << name;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(resources / "icons" / "LICENSE.txt"));
}

struct Face {
  std::filesystem::path file;
  QString family;
  QString style;
};

TEST(UiAssets, FontsRegisterUnderTheirFamiliesAndHoldLatinExtendedLetters) {
  std::vector<Face> faces;
  for (const char* face : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
    faces.push_back({kKitBundle / "fonts" / (std::string("NunitoSans-") + face + ".ttf"), "Nunito Sans", face});
  }
  for (const char* face : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
    faces.push_back({kAppFonts / (std::string("Figtree-") + face + ".ttf"), "Figtree", face});
  }
  faces.push_back({kAppFonts / "Figtree-Italic.ttf", "Figtree", "Italic"});
  // The style inside the font has a space that the file name lacks: "SemiBoldItalic" in the file,
  // "SemiBold Italic" in the database.
  faces.push_back({kAppFonts / "Figtree-SemiBoldItalic.ttf", "Figtree", "SemiBold Italic"});
  faces.push_back({kAppFonts / "Figtree-BoldItalic.ttf", "Figtree", "Bold Italic"});
  for (const Face& face : faces) {
    // An id of -1 means the file was refused, and the family lookup below needs a valid id.
    const int id = platform::systemFontRegistrar().addApplicationFont(qs(face.file));
    ASSERT_NE(id, -1) << face.file;
    // Compared with a list of exactly one name: a face that registered under a family of its own,
    // such as "Figtree SemiBold", would not be found by asking for "Figtree" with a weight.
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{face.family}) << face.file;
    EXPECT_TRUE(QFontDatabase::styles(face.family).contains(face.style)) << face.file;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(kKitBundle / "fonts" / "OFL.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(kAppFonts / "OFL.txt"));

  struct Resolved {
    QString family;
    QFont::Weight weight;
    QString style;
  };
  // Registering is not enough: Qt silently substitutes another face when a request has no match.
  // So one font of each family is requested by family and weight, and the face actually chosen is
  // compared.
  for (const Resolved& wanted : {Resolved{"Nunito Sans", QFont::Medium, "Medium"}, Resolved{"Figtree", QFont::Normal, "Regular"}}) {
    QFont font(wanted.family);
    font.setWeight(wanted.weight);
    platform::setDesignSize(font, 15.5);
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), wanted.family);
    EXPECT_EQ(info.styleName(), wanted.style);
    // A raw font stands for one physical face, so its character check is not satisfied by a glyph
    // that a fallback font would supply.
    const QRawFont raw = QRawFont::fromFont(font);
    EXPECT_EQ(raw.familyName(), wanted.family);
    // The second letter, U+0142, lies outside Latin-1 and stands for the extended letters; a
    // failure prints it as "U+142".
    for (char32_t letter : {U'a', U'ł'}) {
      EXPECT_TRUE(raw.supportsCharacter(letter)) << wanted.family.toStdString() << " lacks U+" << std::hex << static_cast<std::uint32_t>(letter);
    }
  }
}

// The program registers the application's and the kit's fonts on a thread of its own while the
// main thread starts: once that registration ran, the main thread's text is set in them, and text
// laid out meanwhile is laid out in the desktop's faces.
TEST(FontRegistrationThreads, FontsRegisteredOnAnotherThreadServeTheMainThread) {
  std::thread registration([] {
    lumar::ui::ensureLumarFontsRegistered();
    ensureFigtreeFontsRegistered();
  });
  // Keeps the main thread measuring text while the other thread may be registering. A new QFont is
  // made each round, and a positive width is enough, whichever face is used in the end.
  for (int line = 0; line < 50; ++line) {
    EXPECT_GT(QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"))).horizontalAdvance(QStringLiteral("a line")), 0);
  }
  // Must come before the checks below, which hold only once registration has finished. A
  // std::thread destroyed while still joinable would also end the program.
  registration.join();
  for (const QString& family : {QStringLiteral("Figtree"), QStringLiteral("Nunito Sans")}) {
    // QFontInfo names the family really in use, so a substitute would show up here under another
    // name.
    EXPECT_EQ(QFontInfo(QFont(family)).family(), family);
  }
}

// Reads the raw file instead of going through `AppAssets`, which would hide a missing side by
// filling it from the other one or with gray.
TEST(UiAssets, EveryNamedColourHasALightAndADarkValue) {
  const auto colours = readJson(kSource / "app" / "resources" / "colors.json");
  for (const char* name : {"accent", "primaryButtonTint", "backgroundColor", "foregroundColor", "primaryTextColor",
                           "secondaryTextColor", "borderColorSubtle", "errorColor", "violetText", "textBackgroundColor"}) {
    ASSERT_TRUE(colours.contains(name)) << name;
    for (const char* appearance : {"light", "dark"}) {
      const auto& value = colours[name][appearance];
      ASSERT_TRUE(value.is_string()) << name << " " << appearance;
      EXPECT_TRUE(QColor::fromString(QString::fromStdString(value.get<std::string>())).isValid()) << name << " " << appearance;
    }
  }
}

}  // namespace
}  // namespace vorla::app::ui_assets_test
