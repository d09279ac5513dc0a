#pragma once
// The kit's twelve fonts. Making a typography (the default one included) first registers the
// kit's six NunitoSans faces for the process, once: later makers, and makers that arrive while
// the first registers, wait for it and go on. Build other typographies with designated
// initialisers (`LumarTypography{.title = ...}`) or by changing a copy.

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>

#include "platform/qt/fonts.hpp"

namespace lumar::ui {

// The kit's faces, by the names the kit addresses them with ("NunitoSans-Medium"): family
// "Nunito Sans" at the face's weight. Empty for a name outside the table.
struct LumarFace {
  QString family;
  QFont::Weight weight = QFont::Normal;
};
std::optional<LumarFace> lumarFace(std::string_view faceName);

// `faceName` at `points` (drawn as that many pixels). An unknown face gives the application's
// default family at that size.
QFont lumarFont(std::string_view faceName, double points);

// The digits' fixed-pitch family (DejaVu Sans Mono), bold, at `points`.
QFont lumarDigitFont(double points);

// Registers the bundle's faces (its "fonts" folder) in the order Regular, Medium, SemiBold,
// Bold, ExtraBold, Black, skipping a file the bundle does not have. Runs once per process; every caller returns only
// after that one run ended.
void ensureLumarFontsRegistered();

// Tests: the registrar the process's one registration uses instead of the platform's font
// database. Has an effect only before the first typography is made.
void setFontRegistrarForProcess(platform::IFontRegistrar* registrar);

namespace detail {
// Runs the registration when a typography is made: its first member.
struct RegisterLumarFonts {
  RegisterLumarFonts() { ensureLumarFontsRegistered(); }
  bool operator==(const RegisterLumarFonts&) const = default;
};
}  // namespace detail

struct LumarTypography {
  Q_GADGET
  QML_VALUE_TYPE(lumarTypography)
  Q_PROPERTY(QFont title MEMBER title)
  Q_PROPERTY(QFont title2 MEMBER title2)
  Q_PROPERTY(QFont title3 MEMBER title3)
  Q_PROPERTY(QFont headline MEMBER headline)
  Q_PROPERTY(QFont headlineBold MEMBER headlineBold)
  Q_PROPERTY(QFont body MEMBER body)
  Q_PROPERTY(QFont subheadline MEMBER subheadline)
  Q_PROPERTY(QFont subheadlineBold MEMBER subheadlineBold)
  Q_PROPERTY(QFont flowDescription MEMBER flowDescription)
  Q_PROPERTY(QFont footnote MEMBER footnote)
  Q_PROPERTY(QFont caption MEMBER caption)
  Q_PROPERTY(QFont digit MEMBER digit)

 public:
  bool operator==(const LumarTypography&) const = default;

  // Not a font: making one runs the registration before the fonts are stored.
  [[no_unique_address]] detail::RegisterLumarFonts registration{};

  QFont title = lumarFont("NunitoSans-Black", 32);
  QFont title2 = lumarFont("NunitoSans-Bold", 22);
  QFont title3 = lumarFont("NunitoSans-SemiBold", 20);
  QFont headline = lumarFont("NunitoSans-SemiBold", 17);
  QFont headlineBold = lumarFont("NunitoSans-ExtraBold", 17);
  QFont body = lumarFont("NunitoSans-Regular", 17);
  QFont subheadline = lumarFont("NunitoSans-Regular", 15);
  QFont subheadlineBold = lumarFont("NunitoSans-ExtraBold", 15);
  QFont flowDescription = lumarFont("NunitoSans-Medium", 15.5);
  QFont footnote = lumarFont("NunitoSans-Regular", 13);
  QFont caption = lumarFont("NunitoSans-Bold", 12);
  QFont digit = lumarDigitFont(26);
};

}  // namespace lumar::ui
