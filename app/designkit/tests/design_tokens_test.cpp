// The colour and motion tokens, the committed names they use, and the application theme.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/designkit/app_theme.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/designkit/design_motion.hpp"
#include "app/resources/app_assets.hpp"
#include "shared/note/note_payload.hpp"

namespace vorla::app::design_tokens_test {
namespace {

namespace fs = std::filesystem;
using platform::ColorScheme;

// Holds the design kit's colours, animation parameters and themes to literal values, then scans
// the kit's own sources for asset names. Colour checks go through DesignColors and
// AppAssets::shared(), and compare either whole QColor values or the four channels of Rgba. Theme
// checks build a theme for a text-size factor and turn its fonts back into logical pixels with
// drawnSize. The asset scan reads JSON and source files under kSource, so that folder has to exist
// on the machine that runs the tests.
const fs::path kSource = VORLA_SOURCE_DIR;

// Compares channels alone, while QColor's own equality also looks at how the colour is stored. The
// order is red, green, blue, alpha, unlike Qt's eight-digit hex text, which puts alpha first.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
// GoogleTest picks this up to print a failed comparison as four readable numbers.
std::ostream& operator<<(std::ostream& out, const Rgba& c) { return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")"; }
Rgba rgba(const QColor& c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

// Eight digits carry alpha at the end: in "#60A5FA80" the last pair, 80, is 8 * 16 = 128. Six
// digits give an opaque 255.
TEST(ColorFromHex, ReadsSixOrEightDigitsWithNumberSignsAtTheEnds) {
  struct Case {
    const char* text;
    std::optional<Rgba> expected;
  };
  // Number signs are dropped at the ends but not inside, so "12#456" is refused. One leading plus
  // is accepted and counts towards the six characters: "+12345" has the value 0x012345, which is
  // 1, 35, 69. A second plus, a minus sign or a leading space makes the text unreadable.
  const std::vector<Case> cases{
      {"#60A5FA", Rgba{96, 165, 250, 255}},
      {"60A5FA", Rgba{96, 165, 250, 255}},
      {"##60A5FA#", Rgba{96, 165, 250, 255}},
      {"60a5fa", Rgba{96, 165, 250, 255}},
      {"#60A5FA80", Rgba{96, 165, 250, 128}},
      {"+12345", Rgba{1, 35, 69, 255}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#FFF", std::nullopt},
      {"12345", std::nullopt},
      {"1234567", std::nullopt},
      {"12#456", std::nullopt},
      {"#12#456", std::nullopt},
      {"GGGGGG", std::nullopt},
      {"++1234", std::nullopt},
      {" 12345", std::nullopt},
      {"-12345", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto colour = colorFromHex(c.text);
    // ASSERT leaves the test on a mismatch, so the body below cannot dereference an empty
    // c.expected.
    ASSERT_EQ(colour.has_value(), c.expected.has_value()) << c.text;
    if (colour) {
      EXPECT_EQ(rgba(*colour), *c.expected) << c.text;
      // QColor equality includes the spec, so a colour stored as HSV, say, would differ from an
      // RGB one even when rgba() agrees.
      EXPECT_EQ(colour->spec(), QColor::Rgb) << c.text;
    }
  }
}

TEST(DesignColors, TheApplicationPaletteTakesEachNamedColourOfItsScheme) {
  const AppAssets& assets = AppAssets::shared();
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    const lumar::ui::LumarPalette palette = DesignColors::named(scheme);
    // scheme is captured by reference, so the name resolves to the side that belongs to the
    // current turn of the loop.
    const auto named = [&](const char* name) { return assets.color(name).in(scheme); };
    EXPECT_EQ(palette.actionText, palette.accent);
    EXPECT_EQ(palette.accent, named("accent"));
    EXPECT_EQ(palette.primaryButton, named("primaryButtonTint"));
    // The label on the primary button takes the text background colour, so it turns from white in
    // the light scheme to #1E1E1E in the dark one.
    EXPECT_EQ(palette.onPrimaryButton, named("textBackgroundColor"));
    EXPECT_EQ(palette.background, named("backgroundColor"));
    EXPECT_EQ(palette.surface, named("foregroundColor"));
    EXPECT_EQ(palette.text, named("primaryTextColor"));
    EXPECT_EQ(palette.secondaryText, named("secondaryTextColor"));
    EXPECT_EQ(palette.border, named("borderColorSubtle"));
    EXPECT_EQ(palette.error, named("errorColor"));
    // These two are fixed and the same in both schemes. Alpha 51 is 20% of 255; the shadow's 20 is
    // about 8%.
    EXPECT_EQ(rgba(palette.inputOverlay), (Rgba{0x8E, 0x8E, 0x93, 51}));
    EXPECT_EQ(rgba(palette.shadow), (Rgba{0, 0, 0, 20}));
  }
  EXPECT_EQ(DesignColors::named(ColorScheme::Light).onPrimaryButton, QColor("#FFFFFF"));
  EXPECT_EQ(DesignColors::named(ColorScheme::Dark).onPrimaryButton, QColor("#1E1E1E"));
  // If both schemes had the same accent, the loop above could not notice an accent taken from the
  // wrong side.
  EXPECT_NE(DesignColors::named(ColorScheme::Light).accent, DesignColors::named(ColorScheme::Dark).accent);
}

TEST(DesignColors, PairsConstantsAndTheNotePalette) {
  EXPECT_EQ(DesignColors::notePaperYellow().light, QColor("#FBE38A"));
  EXPECT_EQ(DesignColors::notePaperYellow().dark, QColor("#4A3F1E"));
  EXPECT_EQ(DesignColors::noteAccentYellow().light, QColor("#8A6800"));
  EXPECT_EQ(DesignColors::noteAccentYellow().dark, QColor("#F5D36B"));
  // Addresses are compared, not values: the lookup by cover colour must return a reference to the
  // very object that the named accessor returns.
  EXPECT_EQ(&DesignColors::notePaper(note::NoteCoverColor::YELLOW), &DesignColors::notePaperYellow());
  EXPECT_EQ(&DesignColors::noteAccent(note::NoteCoverColor::PURPLE), &DesignColors::noteAccentPurple());
  EXPECT_EQ(DesignColors::notePaper(note::NoteCoverColor::BLUE).in(ColorScheme::Dark), QColor("#1E3A52"));
  EXPECT_EQ(DesignColors::vorlaContainerBackground().in(ColorScheme::Light), QColor("#E5E5EA"));
  EXPECT_EQ(DesignColors::vorlaContainerBackground().in(ColorScheme::Dark), QColor("#2C2C2E"));
  EXPECT_EQ(rgba(DesignColors::notePaperShadow().dark), (Rgba{0, 0, 0, 31}));
  EXPECT_EQ(DesignColors::white().dark, QColor(Qt::white));
  // An unreadable side is the standard gray; the other side is kept.
  const NamedColor half = DesignColors::pair("#123456", "nope");
  EXPECT_EQ(half.light, QColor("#123456"));
  // fromRgba keeps the alpha byte of the packed value, whereas the QColor constructor that takes a
  // QRgb ignores it.
  EXPECT_EQ(half.dark, QColor::fromRgba(lumar::ui::kStandardGray));
}

// The index wraps upwards for negatives: -1 and -7 both land on entry 5, 6 on entry 0 and 13 on
// entry 1. The plain % of C++ gives -1 for both -1 and -7, which is no valid index.
TEST(DesignColors, TheAvatarPaletteIsIndexedModuloSixNeverNegative) {
  const auto palette = DesignColors::avatarPalette();
  // ASSERT, because the lines below index up to 5 and would read past the end of a shorter list.
  ASSERT_EQ(palette.size(), 6u);
  EXPECT_EQ(palette[0], AppAssets::shared().color("accent"));
  EXPECT_EQ(palette[1].light, QColor("#60A5FA"));
  EXPECT_EQ(rgba(palette[4].light), (Rgba{245, 166, 35, 255}));
  EXPECT_EQ(palette[5].dark, QColor("#4ADE80"));
  EXPECT_EQ(DesignColors::avatarColor(-1).light, QColor("#4ADE80"));
  EXPECT_EQ(DesignColors::avatarColor(-7).light, QColor("#4ADE80"));
  EXPECT_EQ(DesignColors::avatarColor(6), palette[0]);
  EXPECT_EQ(DesignColors::avatarColor(13).light, QColor("#60A5FA"));
  // A new list on every call: changing one changes no other.
  auto changed = DesignColors::avatarPalette();
  changed[1].light = Qt::red;
  EXPECT_EQ(DesignColors::avatarPalette()[1].light, QColor("#60A5FA"));
}

// An unknown name still gives a usable colour instead of a failure, so a caller that has to tell
// the difference asks hasColor.
TEST(DesignColors, AMissingNameIsTheStandardGray) {
  const NamedColor missing = AppAssets::shared().color("noSuchColour");
  EXPECT_EQ(missing.light, QColor::fromRgba(lumar::ui::kStandardGray));
  EXPECT_EQ(missing.dark, QColor::fromRgba(lumar::ui::kStandardGray));
  EXPECT_FALSE(AppAssets::shared().hasColor("noSuchColour"));
}

// Equal addresses show that all eight threads were given one object. The check means most when
// this accessor has not been used earlier in the process, so keep noteAccentPink out of the other
// tests here.
TEST(DesignColors, TheConstantsAreBuiltOnceUnderConcurrentFirstReads) {
  std::vector<const NamedColor*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own slot of a vector that already has its full size, so no lock is
    // needed. i is captured by value because the loop goes on changing it while threads run.
    threads.emplace_back([&, i] { seen[i] = &DesignColors::noteAccentPink(); });
  }
  // Joining orders the threads' writes before the reads below. It is also required before the
  // vector goes away, since destroying a joinable std::thread terminates the process.
  for (auto& thread : threads) thread.join();
  for (const NamedColor* each : seen) EXPECT_EQ(each, seen[0]);
}

TEST(DesignMotion, SpringsAndCurvesCarryTheirParameters) {
  EXPECT_EQ(DesignMotion::quickSpring().springParameters, (platform::Spring{0.22, 0.78}));
  EXPECT_EQ(DesignMotion::landingSpring().springParameters, (platform::Spring{0.45, 0.7}));
  EXPECT_EQ(DesignMotion::landingSpring().blendDuration, 0);
  EXPECT_EQ(DesignMotion::bouncySpring().springParameters, (platform::Spring{0.55, 0.6}));
  // A spring's duration is derived: the settling time in seconds, times 1000, rounded to the
  // nearest millisecond.
  EXPECT_EQ(DesignMotion::smoothSpring().durationMs(),
            static_cast<int>(std::lround(platform::Spring{0.35, 0.85}.settlingTime() * 1000)));
  EXPECT_EQ(DesignMotion::panelCurve().curve, (CubicCurve{0.32, 0.72, 0, 1}));
  EXPECT_EQ(DesignMotion::panelCurve().durationMs(), 450);
  EXPECT_EQ(DesignMotion::fadeEase().curve, kEaseInOut);
  EXPECT_EQ(DesignMotion::settleEase().durationMs(), 280);
  EXPECT_EQ(DesignMotion::hoverEase().curve, kEaseOut);
  EXPECT_EQ(DesignMotion::briefEaseOut().durationMs(), 100);
  EXPECT_EQ(DesignMotion::delayedEaseIn().curve, kEaseIn);
  EXPECT_EQ(DesignMotion::delayedEaseIn().durationMs(), 60);
  EXPECT_EQ(DesignMotion::delayedEaseIn().delayMs(), 220);
  // The chat card's four animations must equal shared tokens by value, so changing one side alone
  // fails here.
  EXPECT_EQ(DesignMotion::chatCardOpenAnimation(), DesignMotion::panelCurve());
  EXPECT_EQ(DesignMotion::chatCardCloseAnimation(), DesignMotion::settleEase());
  EXPECT_EQ(DesignMotion::chatCardBackdropInAnimation(), DesignMotion::briefEaseOut());
  EXPECT_EQ(DesignMotion::chatCardBackdropOutAnimation(), DesignMotion::delayedEaseIn());
  // A cubic segment is listed as two control points and its end point, the form QML's
  // easing.bezierCurve takes: (0.42, 0), (0.58, 1), then (1, 1).
  EXPECT_EQ(DesignMotion::fadeEase().bezierCurve(), (QVariantList{0.42, 0.0, 0.58, 1.0, 1.0, 1.0}));
  const QVariantList spring = DesignMotion::gentleSpring().bezierCurve();
  ASSERT_FALSE(spring.isEmpty());
  // A spring may need several segments of six numbers each, so the length must be a multiple of
  // six. The last number is the final y, which must be 1 for the animation to land on its target.
  EXPECT_EQ(spring.size() % 6, 0);
  EXPECT_DOUBLE_EQ(spring.last().toDouble(), 1.0);
  EXPECT_EQ(&DesignMotion::quickSpring(), &DesignMotion::quickSpring());
}

// The size a font is drawn at, in logical pixels.
double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

TEST(AppTheme, FigtreeAtTheTextSizeAndTheKitLayoutWithScaledIcons) {
  const lumar::ui::LumarTheme normal = appTheme(1.0);
  // The size passes through points and the screen's resolution, hence the tolerance. At 96 dpi, 17
  // pixels are 12.75 points, and 12.75 * 96 / 72 is 17 again.
  EXPECT_NEAR(drawnSize(normal.typography.body), 17, 1e-9);
  // QFontInfo reports the font that was matched rather than the one requested, so a substituted
  // family fails here.
  EXPECT_EQ(QFontInfo(normal.typography.body).family(), "Figtree");
  EXPECT_EQ(QFontInfo(normal.typography.body).styleName(), "Regular");
  EXPECT_EQ(QFontInfo(normal.typography.title).styleName(), "SemiBold");
  EXPECT_EQ(QFontInfo(normal.typography.headlineBold).styleName(), "Bold");
  EXPECT_EQ(QFontInfo(normal.typography.flowDescription).styleName(), "Medium");
  EXPECT_NEAR(drawnSize(normal.typography.flowDescription), 15.5, 1e-9);
  EXPECT_NEAR(drawnSize(normal.typography.digit), 36, 1e-9);
  EXPECT_EQ(normal.layout.icon, 20);
  EXPECT_EQ(normal.layout.large, 14);
  EXPECT_EQ(normal.layout, lumar::ui::LumarLayout{}) << "the kit's layout at 1.0";
  EXPECT_EQ(normal.light, DesignColors::named(ColorScheme::Light));
  EXPECT_EQ(normal.dark, DesignColors::named(ColorScheme::Dark));

  // Text and icons grow with the factor: body 17 * 1.3 = 22.1, caption 12 * 1.3 = 15.6, and the
  // icon sizes 16, 20 and 24 become 20.8, 26 and 31.2.
  const lumar::ui::LumarTheme larger = appTheme(1.3);
  EXPECT_NEAR(drawnSize(larger.typography.body), 22.1, 1e-9);
  EXPECT_NEAR(drawnSize(larger.typography.caption), 15.6, 1e-9);
  EXPECT_DOUBLE_EQ(larger.layout.icon, 26);
  EXPECT_DOUBLE_EQ(larger.layout.iconSmall, 20.8);
  EXPECT_DOUBLE_EQ(larger.layout.iconLarge, 31.2);
  // Puts the icon sizes back to their values at 1.0. If the copy then equals the normal layout, no
  // other field moved; a further scaled field would need its own reset here.
  lumar::ui::LumarLayout rest = larger.layout;
  rest.iconSmall = 16;
  rest.icon = 20;
  rest.iconLarge = 24;
  EXPECT_EQ(rest, normal.layout) << "only the icon sizes follow the text size";
}

// The window theme: the code boxes and the body font follow the text size, the rest is the app
// theme's.
TEST(AppTheme, TheWindowThemeScalesTheCodeBoxesAndTheBodyFont) {
  // The boxes are 48 * 1.15 = 55.2 wide and 82.8 = 72 * 1.15 high, and the body font is 17 * 1.15
  // = 19.55 pixels.
  const lumar::ui::LumarTheme window = macWindowTheme(1.15);
  EXPECT_DOUBLE_EQ(window.layout.otpWidth, 55.2);
  EXPECT_DOUBLE_EQ(window.layout.otpHeight, 82.8);
  EXPECT_NEAR(drawnSize(macWindowFont(1.15)), 19.55, 1e-9);
  EXPECT_EQ(QFontInfo(macWindowFont(1.15)).styleName(), "Regular");
  // Only the box sizes are reset. The icon sizes stay scaled, because the comparison is with
  // appTheme at the same factor and not with the kit's default layout.
  lumar::ui::LumarLayout rest = window.layout;
  rest.otpWidth = 48;
  rest.otpHeight = 72;
  EXPECT_EQ(rest, appTheme(1.15).layout);
  EXPECT_EQ(window.typography.body, appTheme(1.15).typography.body);
}

TEST(AppTheme, IconsAreTheApplicationsImages) {
  const lumar::ui::LumarTheme theme = appTheme(1.0);
  EXPECT_EQ(theme.icon(QStringLiteral("ic_chevron_right")), QUrl("image://icon/ic_chevron_right"));
  // The icon lookup does not depend on the text size; scaling is left to the layout's icon fields.
  EXPECT_EQ(theme.icon, appTheme(1.6).icon);
  const auto icons = AppAssets::shared().iconsDirectory();
  ASSERT_TRUE(icons.has_value());
  EXPECT_TRUE(fs::is_regular_file(*icons / "ic_chevron_right.svg"));
}

// Every colour and icon name the design kit's sources use is committed in the assets.
TEST(DesignKitAssets, EveryNameUsedIsCommitted) {
  // Parsing a stream that failed to open throws, so a missing JSON file fails the test instead of
  // leaving nothing to check.
  std::ifstream colourFile(kSource / "app" / "resources" / "colors.json");
  const auto colours = nlohmann::json::parse(colourFile);
  std::ifstream manifestFile(kSource / "app" / "resources" / "icon-manifest.json");
  const auto manifest = nlohmann::json::parse(manifestFile);

  // Finds a literal name directly after the parenthesis, as in color("accent"). The name must be
  // letters up to the closing quote; one built at run time is not seen.
  const QRegularExpression assetColour(QStringLiteral(R"re((?:asset|colou?r)\("([A-Za-z]+)")re"));
  // Covers a choice between two names, such as asset(root.active ? "first" : "second"), which the
  // pattern above misses because no quote follows the parenthesis. Both names are captured, since
  // either can be requested. The single spaces are part of the pattern.
  const QRegularExpression chosenColour(QStringLiteral(R"re(asset\(root\.\w+ \? "(\w+)" : "(\w+)")re"));
  // Takes a quoted ic_ name wherever it stands, whatever call it is in. A digit or capital in the
  // name prevents the match.
  const QRegularExpression icon(QStringLiteral(R"re("(ic_[a-z_]+)")re"));
  std::set<std::string> colourNames;
  std::set<std::string> iconNames;
  // directory_iterator does not descend, so a new subfolder has to be added to this list. The
  // tests folder stays out, otherwise made-up names such as noSuchColour would be demanded of the
  // assets.
  for (const auto& folder : {kSource / "app" / "designkit", kSource / "app" / "designkit" / "qml", kSource / "app" / "designkit" / "gallery"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const auto extension = entry.path().extension();
      if (extension != ".qml" && extension != ".cpp") continue;
      std::ifstream in(entry.path());
      const QString text = QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
      for (auto match = assetColour.globalMatch(text); match.hasNext();) colourNames.insert(match.next().captured(1).toStdString());
      for (auto match = chosenColour.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        colourNames.insert(found.captured(1).toStdString());
        colourNames.insert(found.captured(2).toStdString());
      }
      for (auto match = icon.globalMatch(text); match.hasNext();) iconNames.insert(match.next().captured(1).toStdString());
    }
  }
  // If the colour patterns stopped matching, the loop below would have nothing to check and would
  // pass. These known names show that the scan still finds something.
  for (const char* needed : {"accent", "textBackgroundColor", "backgroundColor", "errorColor", "secondaryTextColor"}) {
    EXPECT_TRUE(colourNames.contains(needed)) << needed << " is not found by the scan";
  }
  for (const std::string& name : colourNames) EXPECT_TRUE(colours.contains(name)) << "colour " << name;
  // Required whether or not the scan met them; the set absorbs duplicates.
  for (const char* kitAsks : {"ic_x", "ic_chevron_left", "ic_mail", "ic_chevron_right"}) iconNames.insert(kitAsks);
  for (const std::string& name : iconNames) {
    // An icon needs both a manifest entry and an .svg file of the same name.
    EXPECT_TRUE(manifest.contains(name)) << "icon " << name;
    EXPECT_TRUE(fs::is_regular_file(kSource / "app" / "resources" / "icons" / (name + ".svg"))) << "icon " << name;
  }
}

}  // namespace
}  // namespace vorla::app::design_tokens_test
