/*
 * Checks the default values and copy behaviour of the kit's layout, palette, typography and theme
 * types. The larger tables are compared through each type's Qt meta-object, so a property's name
 * is checked together with its value; single rules are checked on the C++ members. The tests build
 * their own values and share just the colour helper. The typography test also needs a
 * QGuiApplication with a primary screen, because its sizes are converted by that screen's
 * resolution.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QScreen>

#include <utility>
#include <vector>

#include "lumar-ui/lumar_layout.hpp"
#include "lumar-ui/lumar_palette.hpp"
#include "lumar-ui/lumar_theme.hpp"
#include "lumar-ui/lumar_typography.hpp"

namespace lumar::ui::lumar_values_test {
namespace {

// QColor keeps 16 bits per channel and compares them all, so a fractional alpha must be set as a
// fraction: 0.08 is stored as 5243 of 65535, while the 8-bit alpha 20 would be stored as 5140 and
// compare unequal.
QColor rgb(int r, int g, int b, double alpha = 1.0) {
  QColor colour(r, g, b);
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

TEST(LumarLayout, DefaultsAreTheTwentyOneValuesInOrder) {
  const std::vector<std::pair<const char*, double>> expected{
      {"extraSmall", 4}, {"small", 8},       {"medium", 12},        {"large", 14},         {"page", 16},
      {"section", 28},   {"cornerRadius", 16}, {"controlMinHeight", 44}, {"iconSmall", 16},   {"icon", 20},
      {"iconLarge", 24}, {"heroBox", 64},    {"heroIcon", 32},      {"otpWidth", 48},      {"otpHeight", 72},
      {"contentMaxWidth", 640}, {"borderWidth", 1}, {"focusBorderWidth", 2}, {"shadowRadius", 4},
      {"shadowYOffset", 2}, {"disabledOpacity", 0.6}};
  const LumarLayout layout{};
  const QMetaObject& meta = LumarLayout::staticMetaObject;
  // Fatal because the loop indexes the table by property number; an extra property would read past
  // its end.
  ASSERT_EQ(meta.propertyCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < meta.propertyCount(); ++i) {
    // Properties are numbered in declaration order, so reordering them fails here even when every
    // value is unchanged.
    const QMetaProperty property = meta.property(i);
    EXPECT_STREQ(property.name(), expected[static_cast<size_t>(i)].first) << i;
    // Reading as double lets whole numbers such as 4 and fractions such as 0.6 share one table.
    EXPECT_DOUBLE_EQ(property.readOnGadget(&layout).toDouble(), expected[static_cast<size_t>(i)].second)
        << property.name();
  }
}

TEST(LumarLayout, ACopyChangedForASubtreeLeavesTheOriginal) {
  const LumarTheme installed;
  LumarTheme inner = installed;
  inner.layout.page = 32;
  EXPECT_EQ(installed.layout.page, 16);
  // A designated initialiser replaces one value and leaves the others at their defaults, so large
  // is still 14.
  EXPECT_EQ(LumarLayout{.page = 32}.page, 32);
  EXPECT_EQ(LumarLayout{.page = 32}.large, 14);
  // The two themes differ in layout.page alone, 16 against 32, and that must be enough to make
  // them unequal.
  EXPECT_FALSE(inner == installed);
}

TEST(LumarPalette, ActionTextDefaultsToAccentAndFixedRolesAreSet) {
  const QColor accent = rgb(1, 2, 3);
  // The optional tenth colour is left out here, so actionText must take the first one, the accent.
  const LumarPalette without(accent, Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black, Qt::gray, Qt::cyan, Qt::magenta);
  EXPECT_EQ(without.actionText, accent);
  const LumarPalette with(accent, Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black, Qt::gray, Qt::cyan, Qt::magenta,
                          rgb(9, 9, 9));
  EXPECT_EQ(with.actionText, rgb(9, 9, 9));
  // The braces copy the palettes into a list that lives as long as the loop. However a palette is
  // built, these two roles must come out the same.
  for (const LumarPalette& palette : {without, with, LumarPalette::light(), LumarPalette::dark()}) {
    EXPECT_EQ(palette.inputOverlay, rgb(0x8E, 0x8E, 0x93, 0.2));
    EXPECT_EQ(palette.shadow, rgb(0, 0, 0, 0.08));
  }
  LumarPalette changed = without;
  changed.shadow = Qt::red;
  EXPECT_EQ(changed.inputOverlay, without.inputOverlay);
  EXPECT_EQ(changed.accent, without.accent);
}

TEST(LumarPalette, FixedPalettes) {
  struct Row {
    const char* role;
    QColor light;
    QColor dark;
  };
  // Rows are found by property name, so their order is free. Action text is darker than the accent
  // in the light palette and equal to it in the dark one.
  const std::vector<Row> rows{
      {"actionText", rgb(8, 127, 114), rgb(20, 184, 166)},
      {"accent", rgb(20, 184, 166), rgb(20, 184, 166)},
      {"primaryButton", rgb(29, 29, 29), rgb(235, 235, 235)},
      {"onPrimaryButton", rgb(255, 255, 255), rgb(28, 28, 30)},
      {"background", rgb(245, 245, 245), rgb(28, 28, 30)},
      {"surface", rgb(255, 255, 255), rgb(44, 44, 46)},
      {"text", rgb(51, 51, 51), rgb(224, 224, 224)},
      {"secondaryText", rgb(102, 102, 102), rgb(160, 160, 160)},
      {"border", rgb(0, 0, 0, 0.08), rgb(255, 255, 255, 0.1)},
      {"error", rgb(201, 75, 75), rgb(231, 111, 106)},
  };
  const LumarPalette light = LumarPalette::light();
  const LumarPalette dark = LumarPalette::dark();
  for (const Row& row : rows) {
    const int index = LumarPalette::staticMetaObject.indexOfProperty(row.role);
    // indexOfProperty gives -1 for an unknown name, so a renamed role stops the test here before
    // an invalid property is read.
    ASSERT_GE(index, 0) << row.role;
    const QMetaProperty property = LumarPalette::staticMetaObject.property(index);
    EXPECT_EQ(property.readOnGadget(&light).value<QColor>(), row.light) << row.role;
    EXPECT_EQ(property.readOnGadget(&dark).value<QColor>(), row.dark) << row.role;
  }
  LumarPalette copy = LumarPalette::light();
  copy.accent = Qt::red;
  EXPECT_EQ(LumarPalette::light().accent, rgb(20, 184, 166));
}

TEST(LumarTheme, PaletteForGivesDarkOnlyForDark) {
  LumarTheme theme = LumarTheme::defaultTheme();
  // Red marks this theme's own light palette, so a result taken from the stock
  // LumarPalette::light() would be noticed.
  theme.light.text = Qt::red;
  EXPECT_EQ(theme.palette(platform::ColorScheme::Dark), LumarPalette::dark());
  EXPECT_EQ(theme.palette(platform::ColorScheme::Light).text, QColor(Qt::red));
  EXPECT_EQ(theme.paletteFor(1), LumarPalette::dark());
  // Anything but 1 falls back to light, including negative and out-of-range numbers.
  for (int other : {0, 2, -1, 7}) EXPECT_EQ(theme.paletteFor(other).text, QColor(Qt::red)) << other;
}

TEST(LumarTypography, DefaultFaces) {
  struct Row {
    const char* role;
    QFont::Weight weight;
    double pixels;
  };
  // Sizes are in pixels, although the fonts are read back in points below.
  const std::vector<Row> rows{
      {"title", QFont::Black, 32},         {"title2", QFont::Bold, 22},         {"title3", QFont::DemiBold, 20},
      {"headline", QFont::DemiBold, 17},   {"headlineBold", QFont::ExtraBold, 17}, {"body", QFont::Normal, 17},
      {"subheadline", QFont::Normal, 15},  {"subheadlineBold", QFont::ExtraBold, 15},
      {"flowDescription", QFont::Medium, 15.5}, {"footnote", QFont::Normal, 13}, {"caption", QFont::Bold, 12},
  };
  const LumarTypography typography;
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  for (const Row& row : rows) {
    const int index = LumarTypography::staticMetaObject.indexOfProperty(row.role);
    ASSERT_GE(index, 0) << row.role;
    const QFont font = LumarTypography::staticMetaObject.property(index).readOnGadget(&typography).value<QFont>();
    EXPECT_EQ(font.families(), QStringList{"Nunito Sans"}) << row.role;
    EXPECT_EQ(font.weight(), row.weight) << row.role;
    // A point is 1/72 inch, so points * dpi / 72 gives pixels: at 96 dpi a 32 pixel title is held
    // as 24 points, and 24 * 96 / 72 = 32. The tolerance absorbs rounding in the division.
    EXPECT_NEAR(font.pointSizeF() * dpi / 72.0, row.pixels, 1e-9) << row.role;
  }
  // The table has eleven roles; the digit face is checked separately below. A new role changes
  // this count and needs a row of its own.
  EXPECT_EQ(LumarTypography::staticMetaObject.propertyCount(), 12);
  EXPECT_EQ(typography.digit.weight(), QFont::Bold);
  // QFontInfo describes the font that was really matched, not the one requested, so this fails if
  // the family is not available to the process.
  const QFontInfo digit(typography.digit);
  EXPECT_EQ(digit.family(), "DejaVu Sans Mono");
  EXPECT_TRUE(digit.fixedPitch());
  EXPECT_NEAR(typography.digit.pointSizeF() * dpi / 72.0, 26, 1e-9);

  // Fatal because the next line dereferences the result.
  ASSERT_TRUE(lumarFace("NunitoSans-Medium"));
  EXPECT_EQ(lumarFace("NunitoSans-Medium")->weight, QFont::Medium);
  EXPECT_FALSE(lumarFace("NunitoSans-Light"));
  EXPECT_FALSE(lumarFace("Figtree-Medium"));
}

TEST(LumarTheme, DefaultsAndIconLookup) {
  const LumarTheme theme = LumarTheme::defaultTheme();
  EXPECT_EQ(theme.light, LumarPalette::light());
  EXPECT_EQ(theme.dark, LumarPalette::dark());
  EXPECT_EQ(theme.layout, LumarLayout{});
  EXPECT_EQ(theme.typography, LumarTypography{});
  const QUrl x = theme.icon("ic_x");
  EXPECT_EQ(x, QUrl("image://icon/lumar_ic_x"));
  // The icon name sits in the URL's path, where QUrl keeps upper case; it would lower-case a host.
  EXPECT_EQ(theme.iconSource("Ic_Chevron_Left").path(), "/lumar_Ic_Chevron_Left");

  LumarTheme custom = theme;
  // The lookup is a replaceable function and iconSource goes through it, so a custom one decides
  // the whole URL and no lumar_ prefix is added.
  custom.icon = [](const QString& name) { return QUrl("qrc:/app/" + name); };
  EXPECT_EQ(custom.iconSource("ic_x"), QUrl("qrc:/app/ic_x"));
  EXPECT_EQ(theme.icon("ic_x"), x);
  // Comparing addresses shows that one shared object is returned, not an equal copy per call.
  EXPECT_EQ(&environmentDefaultTheme(), &environmentDefaultTheme());
  EXPECT_EQ(environmentDefaultTheme(), theme);
}

}  // namespace
}  // namespace lumar::ui::lumar_values_test
