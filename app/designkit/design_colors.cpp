/*
 * Resolves colour tokens to light/dark pairs and hands QML the side that its scheme number asks
 * for. Asset colours are looked up in the shared AppAssets on each call, while the fixed constants
 * are built once and then returned by reference. DesignColors works with pairs and enums;
 * DesignColorsQml turns QML's integers and strings into those, calls the matching DesignColors
 * function and picks one side last.
 */
#include "app/designkit/design_colors.hpp"

#include <array>
#include <cstdint>

#include "shared/note/note_payload.hpp"

namespace vorla::app {
namespace {

using platform::ColorScheme;

QColor standardGray() { return QColor::fromRgba(lumar::ui::kStandardGray); }

// Any number other than Dark's counts as light, so an unexpected integer from QML never becomes an
// enum value of its own.
ColorScheme schemeOf(int scheme) { return scheme == static_cast<int>(ColorScheme::Dark) ? ColorScheme::Dark : ColorScheme::Light; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For colours that don't depend on the scheme: both sides hold the same value, so callers can
// still pick a side as usual.
NamedColor same(QColor colour) { return NamedColor{colour, colour}; }

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

// None for an unknown name; the callers, notePaper and noteAccent, then choose purple.
std::optional<note::NoteCoverColor> coverNamed(const QString& name) {
  static const std::array<std::pair<const char*, note::NoteCoverColor>, 5> covers{{
      {"yellow", note::NoteCoverColor::YELLOW},
      {"pink", note::NoteCoverColor::PINK},
      {"blue", note::NoteCoverColor::BLUE},
      {"green", note::NoteCoverColor::GREEN},
      {"purple", note::NoteCoverColor::PURPLE},
  }};
  for (const auto& [text, cover] : covers) {
    if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return cover;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QColor> colorFromHex(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  while (!text.empty() && text.back() == '#') text.remove_suffix(1);
  // The length is taken after the "#" signs are gone but before a "+" is, so a "+" counts as one
  // of the six or eight characters: "+12345" passes and reads as 0x012345.
  const std::size_t length = text.size();
  if (length != 6 && length != 8) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  // For "#F8C4CF" the value is 0xF8C4CF, so the shifts 16, 8 and 0 give 248, 196 and 207. With
  // eight digits the three colours sit one byte higher and the lowest byte is alpha, unlike Qt's
  // own "#AARRGGBB" text, where alpha comes first.
  const auto component = [&](int shift) { return static_cast<int>((value >> shift) & 0xFF); };
  if (length == 6) return QColor::fromRgb(component(16), component(8), component(0), 255);
  return QColor::fromRgb(component(24), component(16), component(8), component(0));
}

lumar::ui::LumarPalette DesignColors::named(ColorScheme scheme) {
  const auto colour = [scheme](std::string_view name) { return asset(name).in(scheme); };
  // The colours are passed by position and each is a QColor, so two swapped arguments would still
  // compile.
  lumar::ui::LumarPalette palette(colour("accent"), colour("primaryButtonTint"), colour("textBackgroundColor"),
                                  colour("backgroundColor"), colour("foregroundColor"), colour("primaryTextColor"),
                                  colour("secondaryTextColor"), colour("borderColorSubtle"), colour("errorColor"),
                                  colour("accent"));
  palette.inputOverlay = withAlpha(standardGray(), 0.2);
  palette.shadow = withAlpha(QColor(Qt::black), 0.08);
  return palette;
}

NamedColor DesignColors::asset(std::string_view name) { return AppAssets::shared().color(name); }

NamedColor DesignColors::pair(std::string_view lightHex, std::string_view darkHex) {
  // Each side falls back by itself, so one unreadable text leaves the other side's colour intact.
  return NamedColor{colorFromHex(lightHex).value_or(standardGray()), colorFromHex(darkHex).value_or(standardGray())};
}

// Each constant is a function-local static: C++ builds it on the first call while concurrent
// callers wait, and the returned reference stays valid until static destruction at exit. Building
// on first use also avoids any dependence on the initialisation order of other source files.
#define VORLA_DESIGN_CONSTANT(function, value)  \
  const NamedColor& DesignColors::function() {  \
    static const NamedColor constant = value;   \
    return constant;                            \
  }

VORLA_DESIGN_CONSTANT(vorlaContainerBackground, pair("#E5E5EA", "#2C2C2E"))
VORLA_DESIGN_CONSTANT(noteText, pair("#2A2A2A", "#F3F0E8"))
VORLA_DESIGN_CONSTANT(noteSecondaryText, pair("#5F5A4E", "#C2BAA8"))
VORLA_DESIGN_CONSTANT(notePaperShadow, same(withAlpha(QColor(Qt::black), 0.12)))
VORLA_DESIGN_CONSTANT(white, same(QColor(Qt::white)))
VORLA_DESIGN_CONSTANT(notePaperYellow, pair("#FBE38A", "#4A3F1E"))
VORLA_DESIGN_CONSTANT(notePaperPink, pair("#F8C4CF", "#4C2833"))
VORLA_DESIGN_CONSTANT(notePaperBlue, pair("#C3E0F4", "#1E3A52"))
VORLA_DESIGN_CONSTANT(notePaperGreen, pair("#CDECCD", "#213F2C"))
VORLA_DESIGN_CONSTANT(notePaperPurple, pair("#DCD3FA", "#342D57"))
VORLA_DESIGN_CONSTANT(noteAccentYellow, pair("#8A6800", "#F5D36B"))
VORLA_DESIGN_CONSTANT(noteAccentPink, pair("#B8355A", "#F5A3B8"))
VORLA_DESIGN_CONSTANT(noteAccentBlue, pair("#1A5FCC", "#8EC8F5"))
VORLA_DESIGN_CONSTANT(noteAccentGreen, pair("#2A7048", "#8ED6A6"))
VORLA_DESIGN_CONSTANT(noteAccentPurple, pair("#5B45C2", "#BBAAF7"))

#undef VORLA_DESIGN_CONSTANT

const NamedColor& DesignColors::notePaper(note::NoteCoverColor cover) {
  switch (cover) {
    case note::NoteCoverColor::YELLOW: return notePaperYellow();
    case note::NoteCoverColor::PINK: return notePaperPink();
    case note::NoteCoverColor::BLUE: return notePaperBlue();
    case note::NoteCoverColor::GREEN: return notePaperGreen();
    case note::NoteCoverColor::PURPLE: return notePaperPurple();
  }
  // Reached only by a value that matches none of the cases, which a C++ enum can hold; it gets
  // purple, the same default that the QML functions use for an unknown name.
  return notePaperPurple();
}

const NamedColor& DesignColors::noteAccent(note::NoteCoverColor cover) {
  switch (cover) {
    case note::NoteCoverColor::YELLOW: return noteAccentYellow();
    case note::NoteCoverColor::PINK: return noteAccentPink();
    case note::NoteCoverColor::BLUE: return noteAccentBlue();
    case note::NoteCoverColor::GREEN: return noteAccentGreen();
    case note::NoteCoverColor::PURPLE: return noteAccentPurple();
  }
  return noteAccentPurple();
}

std::vector<NamedColor> DesignColors::avatarPalette() {
  const NamedColor accent = asset("accent");
  const auto hexOrAccent = [&](std::string_view hex) {
    const auto colour = colorFromHex(hex);
    // An unreadable text yields the accent pair here, not the standard gray that pair would give.
    return colour ? same(*colour) : accent;
  };
  return {accent,
          hexOrAccent("#60A5FA"),
          hexOrAccent("#A78BFA"),
          hexOrAccent("#F472B6"),
          same(QColor::fromRgbF(245.0f / 255, 166.0f / 255, 35.0f / 255, 1.0f)),
          hexOrAccent("#4ADE80")};
}

NamedColor DesignColors::avatarColor(long long index) {
  const std::vector<NamedColor> palette = avatarPalette();
  const auto count = static_cast<long long>(palette.size());
  // The % operator keeps the sign of its left operand, so one remainder alone could be a negative
  // index. With six entries, −1 gives −1, then 5 after adding 6, and 5 again after the second %; 8
  // gives 2, then 8, then 2.
  return palette[static_cast<std::size_t>(((index % count) + count) % count)];
}

lumar::ui::LumarPalette DesignColorsQml::named(int scheme) const { return DesignColors::named(schemeOf(scheme)); }

QColor DesignColorsQml::asset(const QString& name, int scheme) const {
  return DesignColors::asset(name.toStdString()).in(schemeOf(scheme));
}

QColor DesignColorsQml::fixed(const QString& name, int scheme) const {
  using Constant = const NamedColor& (*)();
  // The table holds function pointers, so a look-up builds only the constant it names. Names must
  // match exactly, including case, unlike the cover names. The array size is written out and has
  // to grow with a new entry.
  static const std::array<std::pair<const char*, Constant>, 15> constants{{
      {"vorlaContainerBackground", &DesignColors::vorlaContainerBackground},
      {"noteText", &DesignColors::noteText},
      {"noteSecondaryText", &DesignColors::noteSecondaryText},
      {"notePaperShadow", &DesignColors::notePaperShadow},
      {"white", &DesignColors::white},
      {"notePaperYellow", &DesignColors::notePaperYellow},
      {"notePaperPink", &DesignColors::notePaperPink},
      {"notePaperBlue", &DesignColors::notePaperBlue},
      {"notePaperGreen", &DesignColors::notePaperGreen},
      {"notePaperPurple", &DesignColors::notePaperPurple},
      {"noteAccentYellow", &DesignColors::noteAccentYellow},
      {"noteAccentPink", &DesignColors::noteAccentPink},
      {"noteAccentBlue", &DesignColors::noteAccentBlue},
      {"noteAccentGreen", &DesignColors::noteAccentGreen},
      {"noteAccentPurple", &DesignColors::noteAccentPurple},
  }};
  for (const auto& [text, constant] : constants) {
    if (name == QLatin1String(text)) return constant().in(schemeOf(scheme));
  }
  return standardGray();
}

QColor DesignColorsQml::notePaper(const QString& cover, int scheme) const {
  return DesignColors::notePaper(coverNamed(cover).value_or(note::NoteCoverColor::PURPLE)).in(schemeOf(scheme));
}

QColor DesignColorsQml::noteAccent(const QString& cover, int scheme) const {
  return DesignColors::noteAccent(coverNamed(cover).value_or(note::NoteCoverColor::PURPLE)).in(schemeOf(scheme));
}

QColor DesignColorsQml::avatar(int index, int scheme) const { return DesignColors::avatarColor(index).in(schemeOf(scheme)); }

QColor DesignColorsQml::pair(const QString& lightHex, const QString& darkHex, int scheme) const {
  return DesignColors::pair(lightHex.toStdString(), darkHex.toStdString()).in(schemeOf(scheme));
}

QVariant DesignColorsQml::fromHex(const QString& text) const {
  const auto colour = colorFromHex(text.toStdString());
  // A null pointer in the QVariant reaches QML as null, whereas an empty QVariant would arrive as
  // undefined.
  return colour ? QVariant::fromValue(*colour) : QVariant::fromValue(nullptr);
}

}  // namespace vorla::app
