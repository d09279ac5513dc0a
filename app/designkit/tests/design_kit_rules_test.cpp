// The design kit's rules apart from drawing: sizes, theme copies, hit shapes, clamps, the
// spoken title and the flow arrangement.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTranslator>

#include <limits>
#include <vector>

#include "app/designkit/app_theme.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/designkit/design_kit_rules.hpp"
#include "app/designkit/flow_layout.hpp"

namespace vorla::app::design_kit_rules_test {
namespace {

using platform::ColorScheme;

// Converts the font's point size to pixels on the primary screen, so that expectations can be
// written as design sizes whatever the screen's density: 12 points at 96 dots per inch are 16.
// Needs a running QGuiApplication with a screen.
double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

// At 1.3 the regular icon grows from 20 to 26, but its circle would be 46.8 and stops at 44, the
// clickable size. Below 1 the circle shrinks freely: 36 * 0.85 = 30.6. The large circle stays at
// 56 while its icon still grows, 24 * 1.6 = 38.4.
TEST(CircularButtonMetrics, FollowTheTextScaleWithTheRegularCircleCapped) {
  EXPECT_EQ(circularButtonMetrics(CircularButtonSize::Regular, 1.0), (CircularButtonMetrics{20, 36, 44}));
  const auto larger = circularButtonMetrics(CircularButtonSize::Regular, 1.3);
  EXPECT_DOUBLE_EQ(larger.icon, 26);
  EXPECT_DOUBLE_EQ(larger.circle, 44);
  EXPECT_DOUBLE_EQ(larger.clickable, 44);
  EXPECT_DOUBLE_EQ(circularButtonMetrics(CircularButtonSize::Regular, 0.85).circle, 30.6);
  EXPECT_EQ(circularButtonMetrics(CircularButtonSize::Large, 1.0), (CircularButtonMetrics{24, 56, 56}));
  const auto large = circularButtonMetrics(CircularButtonSize::Large, 1.6);
  EXPECT_NEAR(large.icon, 38.4, 1e-12);
  EXPECT_EQ(large.circle, 56);
}

TEST(HitShapes, TheCircleMissesTheCornersAndTheOverhangReachesTheMinimum) {
  const QRectF square(0, 0, 44, 44);
  // The circle has its centre at (22, 22) and a radius of 22. A point exactly on the edge, such as
  // (22, 0), counts as inside; (3, 3) is about 26.9 from the centre and (42, 41) about 27.6, so
  // both miss although the square holds them.
  EXPECT_TRUE(circleContains(square, {22, 22}));
  EXPECT_TRUE(circleContains(square, {22, 0}));
  EXPECT_FALSE(circleContains(square, {3, 3}));
  EXPECT_FALSE(circleContains(square, {42, 41}));

  // A height of 30 lacks 14 to the minimum of 44: shared, that is 7 above and 7 below; with the
  // last argument true, all 14 go below and the top edge stays put. The width is never changed
  // here.
  EXPECT_EQ(overhangingRect(QRectF(0, 0, 100, 30), 44, false), QRectF(0, -7, 100, 44));
  EXPECT_EQ(overhangingRect(QRectF(0, 0, 100, 30), 44, true), QRectF(0, 0, 100, 44));
  EXPECT_EQ(overhangingRect(QRectF(5, 10, 100, 50), 44, false), QRectF(5, 10, 100, 50)) << "taller: as drawn";
  EXPECT_EQ(overhangingRect(QRectF(0, 0, 100, 44), 44, true), QRectF(0, 0, 100, 44));
}

// A tint is drawn in exactly one of two ways, in the glass or flat beneath it, depending on the
// first argument. Without a tint both flags stay false.
TEST(GlassLayers, TintedGlassOnlyWhenActiveAndTinted) {
  EXPECT_EQ(glassLayers(true, true), (GlassLayers{.flatTintBelow = false, .tintedGlass = true}));
  EXPECT_EQ(glassLayers(false, true), (GlassLayers{.flatTintBelow = true, .tintedGlass = false}));
  EXPECT_EQ(glassLayers(true, false), (GlassLayers{}));
  EXPECT_EQ(glassLayers(false, false), (GlassLayers{}));
}

TEST(ClampedFraction, BelowZeroIsZeroAboveOneIsOne) {
  EXPECT_EQ(clampedFraction(-0.2), 0);
  EXPECT_EQ(clampedFraction(0), 0);
  EXPECT_EQ(clampedFraction(0.25), 0.25);
  EXPECT_EQ(clampedFraction(1), 1);
  EXPECT_EQ(clampedFraction(1.5), 1);
  // NaN compares false with everything, so a plain pair of comparisons would let it through; it
  // has to come out as 0.
  EXPECT_EQ(clampedFraction(std::numeric_limits<double>::quiet_NaN()), 0);
  DesignKit kit;
  // The form QML calls keeps "no fraction" apart from zero: an absent value comes back null
  // instead of being clamped to a number.
  EXPECT_TRUE(kit.clampedFraction(QVariant()).isNull());
  EXPECT_TRUE(kit.clampedFraction(QVariant::fromValue(nullptr)).isNull());
  EXPECT_EQ(kit.clampedFraction(1.5).toDouble(), 1.0);
}

// A missing part must take its space with it, so that no double or trailing space is left in the
// spoken title.
TEST(SpokenToggleTitle, JoinsWhatIsPresentBySpaces) {
  EXPECT_EQ(spokenToggleTitle("Title", QString("Prefix"), QString("Suffix")), "Title Prefix Suffix");
  EXPECT_EQ(spokenToggleTitle("Title", std::nullopt, QString("Suffix")), "Title Suffix");
  EXPECT_EQ(spokenToggleTitle("Title", QString("Prefix"), std::nullopt), "Title Prefix");
  EXPECT_EQ(spokenToggleTitle("Title", std::nullopt, std::nullopt), "Title");
  DesignKit kit;
  // QML passes null where C++ passes nullopt; both mean that the part is absent.
  EXPECT_EQ(kit.spokenToggleTitle("Title", QVariant::fromValue(nullptr), "New"), "Title New");
}

// A title that asks ("Share this reply with your family?") was told "family?. It stays private…",
// and a part left empty as ". " before or after the rest.
TEST(SpokenSentences, EachSentenceEndsOnceAndNothingEmptyIsTold) {
  struct Row {
    QStringList parts;
    QString told;
  };
  // A full stop is added between parts only where the earlier one has no ending of its own; a
  // question mark, an ellipsis or a colon counts as one. A stop inside a closing quote counts too,
  // while an unfinished quote or bracket gets its stop after the closing sign. Parts are trimmed,
  // blank ones drop out, and the last part gets nothing added: "Only" stays "Only".
  const std::vector<Row> rows = {
      {{"Share this reply with your family?", "It stays private until you share it."},
       "Share this reply with your family? It stays private until you share it."},
      {{"Not enough storage", "Free 2 GB to download it."}, "Not enough storage. Free 2 GB to download it."},
      {{"PIN saved.", "Next, the terms"}, "PIN saved. Next, the terms"},
      {{"Done!", "Wait\u2026", "Reads:", "Buy milk"}, "Done! Wait\u2026 Reads: Buy milk"},
      {{"Rename \u201CTrip.\u201D", "Buy \u201Cmilk\u201D", "(see below)", "last"},
       "Rename \u201CTrip.\u201D Buy \u201Cmilk\u201D. (see below). last"},
      {{"", "Title", "  ", "Message  "}, "Title. Message"},
      {{"Only"}, "Only"},
      {{"", ""}, ""},
  };
  for (const Row& row : rows) EXPECT_EQ(spokenSentences(row.parts), row.told) << row.parts.join("|").toStdString();
  DesignKit kit;
  // The QML form takes variants, so undefined and null entries are skipped just as empty text is.
  EXPECT_EQ(kit.sentences({QString("Leave?"), QVariant(), QVariant::fromValue(nullptr), QString("You can come back.")}),
            "Leave? You can come back.");
}

TEST(WrapperThemes, EachChangesOnlyItsOwnMembersOfACopy) {
  const lumar::ui::LumarTheme app = appTheme(1.0);

  const auto prominent = prominentButtonTheme(app);
  EXPECT_EQ(prominent.layout.controlMinHeight, 26);
  // Putting the one changed member back and comparing the whole theme shows that nothing else was
  // touched. It also pins the application theme's own minimum height at 44.
  auto back = prominent;
  back.layout.controlMinHeight = 44;
  EXPECT_EQ(back, app);

  const QColor tint("#F472B6");
  // The arguments after the theme are the tint, whether the button is compact, and the text scale.
  const auto tinted = secondaryButtonTheme(app, tint, false, 1.0);
  EXPECT_EQ(tinted.layout.controlMinHeight, 34);
  // The tint replaces both the text colour and the accent in either palette, so switching the
  // scheme cannot bring the theme's colour back; the other colours checked below stay as they
  // were.
  for (const auto* palette : {&tinted.light, &tinted.dark}) {
    EXPECT_EQ(palette->actionText, tint);
    EXPECT_EQ(palette->accent, tint);
  }
  EXPECT_EQ(tinted.light.primaryButton, app.light.primaryButton);
  EXPECT_EQ(tinted.dark.text, app.dark.text);
  EXPECT_EQ(tinted.layout.large, 14);
  EXPECT_EQ(tinted.typography, app.typography);

  // Without a tint the light palette must be equal as a whole. Compact sizes are multiplied by the
  // scale, 12 * 1.3 = 15.6 for the text and 16 * 1.3 = 20.8 for the icon, while the paddings 12
  // and 0 are not.
  const auto compact = secondaryButtonTheme(app, std::nullopt, true, 1.3);
  EXPECT_EQ(compact.light, app.light);
  EXPECT_NEAR(drawnSize(compact.typography.headline), 15.6, 1e-9);
  EXPECT_EQ(compact.typography.headline.weight(), QFont::DemiBold);
  EXPECT_DOUBLE_EQ(compact.layout.icon, 16 * 1.3);
  EXPECT_EQ(compact.layout.large, 12);
  EXPECT_EQ(compact.layout.small, 0);

  const QFont font = figtreeFont("Figtree-Bold", 13);
  // The last argument makes the button destructive: the error colour goes to the action text
  // alone, and the accent stays the application's.
  const auto text = textButtonTheme(app, font, true);
  EXPECT_EQ(text.typography.title3, font);
  EXPECT_EQ(text.layout.controlMinHeight, 34);
  EXPECT_EQ(text.light.actionText, DesignColors::asset("errorColor").light);
  EXPECT_EQ(text.dark.actionText, DesignColors::asset("errorColor").dark);
  EXPECT_EQ(text.light.accent, app.light.accent);
  EXPECT_EQ(textButtonTheme(app, font, false).light.actionText, app.light.actionText);

  const QFont subtitle = figtreeFont("Figtree-Regular", 11);
  // The header's title and subtitle fonts land in title3 and subheadline, and the 30 becomes the
  // medium spacing; the small spacing is left alone.
  const auto section = sectionHeaderTheme(app, font, subtitle, 30);
  EXPECT_EQ(section.typography.title3, font);
  EXPECT_EQ(section.typography.subheadline, subtitle);
  EXPECT_EQ(section.layout.medium, 30);
  EXPECT_EQ(section.layout.small, app.layout.small);
}

// Children of fixed sizes that, asked for a narrower width, take it and keep their height.
std::vector<FlowMeasure> fixed(const std::vector<QSizeF>& sizes) {
  std::vector<FlowMeasure> children;
  for (QSizeF size : sizes) {
    // A measure called without a width gives the child's ideal size. The size is captured by value
    // because the callback outlives the loop variable.
    children.push_back([size](std::optional<double> width) { return width ? QSizeF(*width, size.height()) : size; });
  }
  return children;
}

TEST(FlowArrangement, RowsBreakWhereTheNextChildWouldNotFit) {
  const FlowLayoutSpec spec{.spacing = 8, .verticalSpacing = std::nullopt, .alignment = FlowAlignment::Top};
  EXPECT_EQ(flowSizeThatFits(spec, 300.0, {}), QSizeF(0, 0));
  EXPECT_EQ(flowArrangement(spec, 300, {}).size, QSizeF(0, 0));

  // Three children of 40 with two gaps of 8 need exactly 136, which still fits. At 135 the third,
  // which would end at 136, starts a new row at y 28: the row height of 20 plus 8, since an unset
  // vertical spacing falls back to the horizontal one. The width reported is then that of the
  // longest row, 88, not the width offered.
  const auto three = fixed({{40, 20}, {40, 20}, {40, 20}});
  const FlowArrangement fits = flowArrangement(spec, 136, three);
  EXPECT_EQ(fits.frames[2], QRectF(96, 0, 40, 20));
  EXPECT_EQ(fits.size, QSizeF(136, 20));
  const FlowArrangement breaks = flowArrangement(spec, 135, three);
  EXPECT_EQ(breaks.frames[1], QRectF(48, 0, 40, 20));
  EXPECT_EQ(breaks.frames[2], QRectF(0, 28, 40, 20));
  EXPECT_EQ(breaks.size, QSizeF(88, 48));
  // No proposed width: one row.
  EXPECT_EQ(flowSizeThatFits(spec, std::nullopt, three), QSizeF(136, 20));
  EXPECT_EQ(flowSizeThatFits(spec, 135.0, three), QSizeF(88, 48));
}

TEST(FlowArrangement, RowHeightsSpacingAndAlignment) {
  FlowLayoutSpec spec{.spacing = 8, .verticalSpacing = 6.0, .alignment = FlowAlignment::Top};
  // Two rows (each child alone), 20 and 30 high.
  const auto rows = fixed({{100, 20}, {100, 30}});
  // Both children would need 208 of the 150 offered, so each has its own row: 20 + 6 + 30 = 56,
  // and 58 once the vertical spacing falls back to 8.
  EXPECT_EQ(flowArrangement(spec, 150, rows).size.height(), 56);
  spec.verticalSpacing.reset();
  EXPECT_EQ(flowArrangement(spec, 150, rows).size.height(), 58);

  const auto shared = fixed({{20, 20}, {20, 30}});
  // The row is as high as its tallest child, 30. The child of 20 has 10 to spare, which goes below
  // it, above it or half to each side; the tallest one stays at 0 throughout.
  for (auto [alignment, offset] : {std::pair{FlowAlignment::Top, 0.0}, {FlowAlignment::Bottom, 10.0}, {FlowAlignment::Center, 5.0}}) {
    spec.alignment = alignment;
    const FlowArrangement arranged = flowArrangement(spec, 200, shared);
    EXPECT_EQ(arranged.frames[0].y(), offset);
    EXPECT_EQ(arranged.frames[1].y(), 0);
  }
}

TEST(FlowArrangement, AChildWiderThanTheRowIsMeasuredAtItsWidthAndPlacedAlone) {
  const FlowLayoutSpec spec{.spacing = 8};
  // A wrapping child: at a narrower width it grows taller.
  std::vector<FlowMeasure> children = fixed({{30, 20}});
  // Its ideal width of 300 exceeds the row's 100, so it is measured again at 100 and becomes 60
  // high. The next child therefore starts at 28 + 60 + 8 = 96.
  children.push_back([](std::optional<double> width) { return width ? QSizeF(*width, 60) : QSizeF(300, 20); });
  children.push_back(fixed({{30, 20}})[0]);
  const FlowArrangement arranged = flowArrangement(spec, 100, children);
  EXPECT_EQ(arranged.frames[0], QRectF(0, 0, 30, 20));
  EXPECT_EQ(arranged.frames[1], QRectF(0, 28, 100, 60));
  EXPECT_EQ(arranged.frames[2], QRectF(0, 96, 30, 20));
  // One that cannot shrink keeps its width, and the flow reports it.
  const FlowArrangement rigid = flowArrangement(spec, 100, {[](std::optional<double>) { return QSizeF(150, 20); }});
  EXPECT_EQ(rigid.frames[0], QRectF(0, 0, 150, 20));
  EXPECT_EQ(rigid.size.width(), 150);
}

}  // namespace
}  // namespace vorla::app::design_kit_rules_test

namespace vorla::app::design_kit_rules_test {
namespace {

// A string table that knows one key.
class OneKeyTranslator : public QTranslator {
 public:
  // A null string tells Qt that this translator has no entry, which lets the lookup go on to the
  // fallback text.
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QByteArray(context) == "Localizable" && QByteArray(source) == "family.section") return QStringLiteral("Familie");
    return {};
  }
  // A QTranslator that has loaded no file reports itself empty, and installTranslator() then
  // returns false without announcing a language change. This one answers from code, so it must say
  // that it has content.
  bool isEmpty() const override { return false; }
};

TEST(DesignKitLocalized, TheKeyFormLooksUpTheKeyAndFallsBackToTheEnglishText) {
  const DesignKit kit;
  EXPECT_EQ(kit.localized("family.section", "Family"), "Family");
  OneKeyTranslator translator;
  // The application keeps only a pointer to this local translator. It is removed again before the
  // end of the test, and the last check shows that the English text returns.
  QCoreApplication::installTranslator(&translator);
  EXPECT_EQ(kit.localized("family.section", "Family"), "Familie");
  // Another key keeps its English text, never the key.
  EXPECT_EQ(kit.localized("family.members.you", "You"), "You");
  QCoreApplication::removeTranslator(&translator);
  EXPECT_EQ(kit.localized("family.section", "Family"), "Family");
}

}  // namespace
}  // namespace vorla::app::design_kit_rules_test
