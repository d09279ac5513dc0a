#pragma once
// How Markdown text looks: the three styles of the one Markdown view (chat replies, note
// blocks on paper, the home intro) and the configuration of our renderer that each maps to.
// Fonts are built at the user's text size; colours stay design tokens (both appearances) and
// are resolved when drawn, so a configuration compares equal across a change of scheme.
#include <QFont>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/resources/app_assets.hpp"

namespace vorla::app {

enum class MarkdownTextStyle { chat, paper, home };

// A regular, an italic, a bold and a bold-italic face at one size, with a line height (both
// in points, the text scale applied).
struct MarkdownFontSet {
  QFont regular;
  QFont italic;
  QFont bold;
  QFont boldItalic;
  double size = 0;
  double lineHeight = 0;
  bool operator==(const MarkdownFontSet&) const = default;
};

// A face by its name ("Figtree-SemiBoldItalic") at a size, or none when it is not installed.
using MarkdownFaceLookup = std::function<std::optional<QFont>(std::string_view face, double size)>;

// The application's Figtree faces (registered on first use).
MarkdownFaceLookup figtreeFaceLookup();

using MarkdownFaceNames = std::array<std::string_view, 4>;  // regular, italic, bold, bold italic
inline constexpr MarkdownFaceNames kBodyFaces{"Figtree-Regular", "Figtree-Italic", "Figtree-Bold", "Figtree-BoldItalic"};
inline constexpr MarkdownFaceNames kHeadingFaces{"Figtree-SemiBold", "Figtree-SemiBoldItalic", "Figtree-Bold",
                                                 "Figtree-BoldItalic"};

// Each face at size × scale; a face that is missing is the system font at that size, regular
// for the regular and italic faces, bold for the others.
MarkdownFontSet textFonts(const MarkdownFaceNames& faces, double size, double lineHeight, double scale,
                          const MarkdownFaceLookup& lookup = figtreeFaceLookup());
// The system's monospaced font, regular, in all four faces.
MarkdownFontSet codeFonts(double size, double lineHeight, double scale);

// One item of the text context menu: what it is called by and what it shows.
struct MarkdownMenuItem {
  std::string identifier;
  QString title;
  bool operator==(const MarkdownMenuItem&) const = default;
};

struct MarkdownElementStyle {
  MarkdownFontSet fonts;
  NamedColor color;
  bool operator==(const MarkdownElementStyle&) const = default;
};

struct MarkdownRenderConfig {
  bool textAnimation = false;  // glyphs fading in; kept, not drawn
  MarkdownElementStyle paragraph;
  MarkdownElementStyle numberedList;
  MarkdownElementStyle blockQuote;
  std::array<MarkdownElementStyle, 6> headings;
  struct Table {
    MarkdownFontSet fonts;
    NamedColor headerText;
    NamedColor bodyText;
    NamedColor headerBackground;
    NamedColor border;
    NamedColor actionButtons;
    bool operator==(const Table&) const = default;
  } table;
  NamedColor boldText;
  struct Link {
    QFont font;
    NamedColor color;
    bool underline = true;
    bool operator==(const Link&) const = default;
  } link;
  struct InlineCode {
    QFont font;
    double size = 0;
    NamedColor text;
    NamedColor background;
    NamedColor underline;
    bool operator==(const InlineCode&) const = default;
  } inlineCode;
  struct Citations {
    bool enabled = false;
    QFont font;
    NamedColor text;
    NamedColor background;
    bool operator==(const Citations&) const = default;
  } citations;
  struct CodeBlock {
    std::string highlightTheme = "xcode";  // kept, not drawn: code has no syntax colours here
    NamedColor background;
    NamedColor foreground;
    MarkdownFontSet code;
    MarkdownFontSet chrome;  // the fence's language word
    bool operator==(const CodeBlock&) const = default;
  } codeBlock;
  double blockSpacing = 12;
  struct Selection {
    bool enabled = true;
    std::optional<NamedColor> background;  // none: the platform's
    bool operator==(const Selection&) const = default;
  } selection;
  NamedColor thematicBreak;
  struct Images {
    bool enabled = false;
    std::vector<std::string> allowedKinds;
    bool fullScreenViewer = true;
    bool operator==(const Images&) const = default;
  } images;
  // The text context menu; none shows no menu.
  std::optional<std::vector<MarkdownMenuItem>> contextMenu;

  bool operator==(const MarkdownRenderConfig&) const = default;

  MarkdownRenderConfig withTextAnimation(bool on) const;
  MarkdownRenderConfig withContextMenu(std::optional<std::vector<MarkdownMenuItem>> menu) const;
};

// The system text colour, made once.
const NamedColor& chatTextColor();

// Replies: body 18/24, headings 28/34 down to 15/22, tables 15/22, citations on, no selection.
MarkdownRenderConfig chatConfig(bool animated, double scale, const MarkdownFaceLookup& lookup = figtreeFaceLookup());
// Notes and the home intro in `ink` with `secondary`: body 17/23, citations off, selectable.
MarkdownRenderConfig inkConfig(const NamedColor& ink, const NamedColor& secondary, double scale,
                               const MarkdownFaceLookup& lookup = figtreeFaceLookup());
// The configuration of a style at `scale` (animation as given; only chat animates).
MarkdownRenderConfig configFor(MarkdownTextStyle style, bool animated, double scale);

// Citations: a link whose destination carries "vorlaCitation" = "vorla-source" shows the value
// of "vorlaCitationTitle" and speaks "vorlaCitationA11y".
inline constexpr std::string_view kCitationKey = "vorlaCitation";
inline constexpr std::string_view kCitationValue = "vorla-source";
inline constexpr std::string_view kCitationTitleKey = "vorlaCitationTitle";
inline constexpr std::string_view kCitationAccessibilityKey = "vorlaCitationA11y";

struct MarkdownCitation {
  std::string title;
  std::string accessibilityText;
  bool operator==(const MarkdownCitation&) const = default;
};
// The citation a destination marks, if any (query values percent-decoded).
std::optional<MarkdownCitation> citationOf(std::string_view destination);

}  // namespace vorla::app
