/*
 * Builds the value that tells the renderer how Markdown looks, one per text style, and reads
 * citation marks out of link destinations. configFor picks chatConfig or inkConfig, and both get
 * their fonts from textFonts and codeFonts, which apply the scale once. Colours stay light and
 * dark pairs and are not resolved here. Many style structs are filled by position, so the field
 * order in the header decides what each value means. The installed font styles and the chat text
 * colour are made on first use and then kept.
 */
#include "app/markdown/quick/markdown_render_config.hpp"

#include <QFontDatabase>
#include <QStringList>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "app/designkit/design_colors.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/url/query_params.hpp"

namespace vorla::app {
namespace {

struct FaceStyle {
  std::string_view name;
  const char* style;  // as the font database names it
  QFont::Weight weight;
  bool italic;
};

// A face needs a row here to be found: figtreeFaceLookup gives none for another name, and
// textFonts then falls back to the system font.
constexpr FaceStyle kFaceStyles[] = {
    {"Figtree-Regular", "Regular", QFont::Normal, false},
    {"Figtree-Italic", "Italic", QFont::Normal, true},
    {"Figtree-Bold", "Bold", QFont::Bold, false},
    {"Figtree-BoldItalic", "Bold Italic", QFont::Bold, true},
    {"Figtree-SemiBold", "SemiBold", QFont::DemiBold, false},
    {"Figtree-SemiBoldItalic", "SemiBold Italic", QFont::DemiBold, true},
};

QFont systemFont(double size, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setWeight(weight);
  platform::setDesignSize(font, size);
  return font;
}

NamedColor withOpacity(NamedColor color, double opacity) {
  color.light.setAlphaF(static_cast<float>(color.light.alphaF() * opacity));
  color.dark.setAlphaF(static_cast<float>(color.dark.alphaF() * opacity));
  return color;
}

NamedColor plain(QColor color) { return {color, color}; }

MarkdownElementStyle element(const MarkdownFontSet& fonts, const NamedColor& color) { return {fonts, color}; }

struct Sizes {
  double size;
  double lineHeight;
};

}  // namespace

// The Figtree styles the font database has, read once (after the application's fonts are
// registered): a configuration is built at every change of a view's text.
const QStringList& installedFigtreeStyles() {
  static const QStringList styles = [] {
    // Must come before the query: the list is read once, so a family registered later would stay
    // unseen and its faces would remain system fonts.
    ensureFigtreeFontsRegistered();
    const QString family = QString::fromUtf8(kFigtreeFamily.data(), static_cast<qsizetype>(kFigtreeFamily.size()));
    return QFontDatabase::families().contains(family) ? QFontDatabase::styles(family) : QStringList();
  }();
  return styles;
}

MarkdownFaceLookup figtreeFaceLookup() {
  return [](std::string_view face, double size) -> std::optional<QFont> {
    for (const FaceStyle& known : kFaceStyles) {
      if (known.name != face) continue;
      // Asked before the font is built, because Qt quietly substitutes another font for a missing
      // one, and the fallback in textFonts would then never be reached.
      if (!installedFigtreeStyles().contains(QString::fromLatin1(known.style))) return std::nullopt;
      QFont font;
      font.setFamilies({QString::fromUtf8(kFigtreeFamily.data(), static_cast<qsizetype>(kFigtreeFamily.size()))});
      font.setWeight(known.weight);
      font.setItalic(known.italic);
      platform::setDesignSize(font, size);
      return font;
    }
    return std::nullopt;
  };
}

// The lookup receives the size already scaled: 18/24 at scale 1.5 gives 27/36. In the fallback,
// indices 0 and 1 get normal weight, so a missing italic face turns upright and a missing
// semi-bold heading face loses its weight.
MarkdownFontSet textFonts(const MarkdownFaceNames& faces, double size, double lineHeight, double scale,
                          const MarkdownFaceLookup& lookup) {
  const double scaled = size * scale;
  auto face = [&](std::size_t index) {
    if (std::optional<QFont> font = lookup(faces[index], scaled)) return *font;
    return systemFont(scaled, index < 2 ? QFont::Normal : QFont::Bold);
  };
  return {face(0), face(1), face(2), face(3), scaled, lineHeight * scale};
}

// One font fills all four faces, so picking the bold or italic face for code changes nothing.
MarkdownFontSet codeFonts(double size, double lineHeight, double scale) {
  const double scaled = size * scale;
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setWeight(QFont::Normal);
  platform::setDesignSize(font, scaled);
  return {font, font, font, font, scaled, lineHeight * scale};
}

// textAnimation takes part in equality, and MarkdownParses::accept compares whole configurations:
// two requests that differ just in this flag would not match.
MarkdownRenderConfig MarkdownRenderConfig::withTextAnimation(bool on) const {
  MarkdownRenderConfig copy = *this;
  copy.textAnimation = on;
  return copy;
}

MarkdownRenderConfig MarkdownRenderConfig::withContextMenu(std::optional<std::vector<MarkdownMenuItem>> menu) const {
  MarkdownRenderConfig copy = *this;
  copy.contextMenu = std::move(menu);
  return copy;
}

const NamedColor& chatTextColor() {
  // The desktop's label colour: near-black on light, near-white on dark.
  static const NamedColor color{QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)};
  return color;
}

MarkdownRenderConfig chatConfig(bool animated, double scale, const MarkdownFaceLookup& lookup) {
  const NamedColor text = chatTextColor();
  const NamedColor secondary = DesignColors::asset("secondaryTextColor");
  const NamedColor border = DesignColors::asset("borderColorSubtle");
  const NamedColor accent = DesignColors::asset("accent");
  const NamedColor container = DesignColors::vorlaContainerBackground();
  const MarkdownFontSet body = textFonts(kBodyFaces, 18, 24, scale, lookup);

  MarkdownRenderConfig config;
  config.textAnimation = animated;
  config.paragraph = element(body, text);
  config.numberedList = element(body, text);
  config.blockQuote = element(body, secondary);
  constexpr Sizes headings[] = {{28, 34}, {22, 29}, {20, 27}, {17, 24}, {15, 22}, {15, 22}};
  // Index 0 is the largest heading. The size table needs six entries, as the loop reads up to
  // index 5.
  for (std::size_t i = 0; i < 6; ++i) {
    config.headings[i] = element(textFonts(kHeadingFaces, headings[i].size, headings[i].lineHeight, scale, lookup), text);
  }
  config.table = {textFonts(kBodyFaces, 15, 22, scale, lookup), text, text, container, border, accent};
  config.boldText = text;
  config.link = {body.bold, accent, true};
  const MarkdownFontSet code = codeFonts(15, 22, scale);
  // code.size already carries the scale, 30 at scale 2, and must not be scaled again.
  config.inlineCode = {code.regular, code.size, text, container, withOpacity(accent, 0.35)};
  const MarkdownFontSet caption = textFonts(kBodyFaces, 12, 18, scale, lookup);
  config.citations = {true, caption.bold, secondary, withOpacity(plain(QColor(128, 128, 128)), 0.2)};
  config.codeBlock = {"xcode", container, secondary, code, caption};
  config.blockSpacing = 12;
  config.selection = {false, NamedColor{Qt::transparent, Qt::transparent}};
  config.thematicBreak = border;
  return config;
}

MarkdownRenderConfig inkConfig(const NamedColor& ink, const NamedColor& secondary, double scale,
                               const MarkdownFaceLookup& lookup) {
  const NamedColor border = DesignColors::asset("borderColorSubtle");
  const MarkdownFontSet body = textFonts(kBodyFaces, 17, 23, scale, lookup);

  MarkdownRenderConfig config;
  config.textAnimation = false;
  config.paragraph = element(body, ink);
  config.numberedList = element(body, ink);
  config.blockQuote = element(body, secondary);
  constexpr Sizes headings[] = {{22, 29}, {20, 27}, {17, 24}, {17, 24}, {15, 22}, {15, 22}};
  for (std::size_t i = 0; i < 6; ++i) {
    config.headings[i] = element(textFonts(kHeadingFaces, headings[i].size, headings[i].lineHeight, scale, lookup), ink);
  }
  // Tables reuse the body fonts, 17/23 where chat has 15/22, and the border colour also fills the
  // header row's background.
  config.table = {body, ink, ink, border, border, ink};
  config.boldText = ink;
  config.link = {body.bold, ink, true};
  const MarkdownFontSet code = codeFonts(15, 22, scale);
  config.inlineCode = {code.regular, code.size, ink, border, plain(Qt::transparent)};
  const MarkdownFontSet caption = textFonts(kBodyFaces, 12, 18, scale, lookup);
  config.citations = {false, caption.regular, secondary, border};
  config.codeBlock = {"xcode", border, ink, code, caption};
  config.blockSpacing = 12;
  // An empty background leaves the selection colour to the platform, unlike the transparent one
  // chatConfig sets.
  config.selection = {true, std::nullopt};
  config.thematicBreak = border;
  return config;
}

MarkdownRenderConfig configFor(MarkdownTextStyle style, bool animated, double scale) {
  switch (style) {
    case MarkdownTextStyle::chat: return chatConfig(animated, scale);
    case MarkdownTextStyle::paper:
      return inkConfig(DesignColors::noteText(), DesignColors::noteSecondaryText(), scale);
    case MarkdownTextStyle::home:
      return inkConfig(DesignColors::asset("primaryTextColor"), DesignColors::asset("secondaryTextColor"), scale);
  }
  // Reached only by a value outside the enumerators; without it such a call would end with no
  // return value, which is undefined behaviour.
  return chatConfig(animated, scale);
}

std::optional<MarkdownCitation> citationOf(std::string_view destination) {
  // Spares links without the key a URL parse. A hit is no proof of a citation: vorlaCitationTitle
  // contains the key too, so the loop must still see the marking value.
  if (destination.find(kCitationKey) == std::string_view::npos) return std::nullopt;
  const auto parsed = boost::urls::parse_uri_reference(destination);
  if (!parsed) return std::nullopt;
  bool marked = false;
  MarkdownCitation citation;
  // "?vorlaCitation=vorla-source&vorlaCitationTitle=Report%202" gives the title "Report 2".
  // Parameters may come in any order, since marked is tested after the loop; of repeated titles
  // the last one stays, and a marked link without a title gives an empty one.
  for (const auto& param : platform::queryParams(*parsed)) {
    if (!param.has_value) continue;
    if (param.key == kCitationKey && param.value == kCitationValue) marked = true;
    if (param.key == kCitationTitleKey) citation.title = param.value;
    if (param.key == kCitationAccessibilityKey) citation.accessibilityText = param.value;
  }
  if (!marked) return std::nullopt;
  return citation;
}

}  // namespace vorla::app
