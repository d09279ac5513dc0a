#pragma once
// The application's colour tokens: the application palette over the named colours of the
// assets, fixed light/dark pairs (the neutral container colour, the note palette), the avatar
// palette and the hexadecimal colour reader. Every value holds both appearances; a view picks
// `light` or `dark` by the colour scheme of its environment (Qt colours do not follow the
// appearance by themselves). The fixed constants are built once, on first use, from any thread,
// and never change.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>
#include <vector>

#include "app/resources/app_assets.hpp"
#include "lumar-ui/lumar_palette.hpp"
#include "platform/qt/color_scheme.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::note {
enum class NoteCoverColor;
}

namespace vorla::app {

// Six (RRGGBB) or eight (RRGGBBAA) hexadecimal digits, with any number of "#" at either end
// and one leading "+" tolerated; each component over 255, in sRGB. None for anything else.
std::optional<QColor> colorFromHex(std::string_view text);

class DesignColors {
 public:
  // The application palette for one appearance: every role from a named colour ("accent" for
  // both `actionText` and `accent`), `inputOverlay` the standard gray at 0.2, `shadow` black
  // at 0.08. Computed afresh on each call.
  static lumar::ui::LumarPalette named(platform::ColorScheme scheme);

  // The asset colour `name` (the standard gray when the assets lack it).
  static NamedColor asset(std::string_view name);

  // A light and a dark hexadecimal colour; an unreadable side is the standard gray.
  static NamedColor pair(std::string_view lightHex, std::string_view darkHex);

  static const NamedColor& vorlaContainerBackground();
  static const NamedColor& noteText();
  static const NamedColor& noteSecondaryText();
  static const NamedColor& notePaperShadow();
  static const NamedColor& white();

  static const NamedColor& notePaperYellow();
  static const NamedColor& notePaperPink();
  static const NamedColor& notePaperBlue();
  static const NamedColor& notePaperGreen();
  static const NamedColor& notePaperPurple();
  static const NamedColor& noteAccentYellow();
  static const NamedColor& noteAccentPink();
  static const NamedColor& noteAccentBlue();
  static const NamedColor& noteAccentGreen();
  static const NamedColor& noteAccentPurple();
  // The paper and the accent of a note's cover colour.
  static const NamedColor& notePaper(note::NoteCoverColor cover);
  static const NamedColor& noteAccent(note::NoteCoverColor cover);

  // The six avatar colours in order ("accent", "#60A5FA", "#A78BFA", "#F472B6", an orange,
  // "#4ADE80"), a new list on every call.
  static std::vector<NamedColor> avatarPalette();
  // The entry `index` modulo six, never negative (-1 is the last entry).
  static NamedColor avatarColor(long long index);
};

// QML's face of the colour tokens (import Vorla.DesignKit): every colour for a scheme
// (Environment.colorScheme).
class DesignColorsQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DesignColors)
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE lumar::ui::LumarPalette named(int scheme) const;
  // A named colour of the assets.
  Q_INVOKABLE QColor asset(const QString& name, int scheme) const;
  // A fixed constant by its name ("noteText", "notePaperYellow", "white", ...); the standard
  // gray for any other name.
  Q_INVOKABLE QColor fixed(const QString& name, int scheme) const;
  // The paper and accent of a cover colour by its name ("yellow" or "YELLOW", ...); purple's for
  // any other name.
  Q_INVOKABLE QColor notePaper(const QString& cover, int scheme) const;
  Q_INVOKABLE QColor noteAccent(const QString& cover, int scheme) const;
  Q_INVOKABLE QColor avatar(int index, int scheme) const;
  Q_INVOKABLE QColor pair(const QString& lightHex, const QString& darkHex, int scheme) const;
  // The colour, or null.
  Q_INVOKABLE QVariant fromHex(const QString& text) const;
};

}  // namespace vorla::app
