#pragma once
// The Qt Quick Controls' palette in the application's colours for one colour scheme, set on the
// item or window that carries it and inherited by every control and popup below it (menus,
// tool tips, text fields): every role the controls' style reads, so none falls back to the
// desktop's light default, and the disabled group dimmed ("secondaryTextColor" text) so a
// disabled menu entry is greyed in both schemes. One definition for the main window and every
// gallery column that draws its own scheme.
//
// QML (import Vorla.DesignKit):
//   ApplicationWindow { ControlColors.scheme: Environment.colorScheme }

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/color_scheme.hpp"

namespace vorla::app {

// The palette of `scheme`: window "backgroundColor", base "textBackgroundColor", text, window
// and button texts "primaryTextColor", highlight and link "accent", the bevels and tool tips
// from "foregroundColor" and "borderColorSubtle", placeholders "placeholderTextColor"; disabled
// texts "secondaryTextColor".
QPalette controlPalette(platform::ColorScheme scheme);

class ControlColors : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ControlColors only has attached properties")
  QML_ATTACHED(vorla::app::ControlColors)
  // An Environment colour scheme; −1 (the default) sets nothing.
  Q_PROPERTY(int scheme READ scheme WRITE setScheme NOTIFY schemeChanged)

 public:
  explicit ControlColors(QObject* target);
  static ControlColors* qmlAttachedProperties(QObject* target) { return new ControlColors(target); }

  int scheme() const { return scheme_; }
  void setScheme(int scheme);

 Q_SIGNALS:
  void schemeChanged();

 private:
  void apply();

  int scheme_ = -1;
};

}  // namespace vorla::app
