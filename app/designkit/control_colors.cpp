/*
 * Builds a QPalette from the design kit's named colours and copies it, colour by colour, into the
 * Qt Quick palette of the object that a ControlColors is attached to. A new scheme number runs
 * through setScheme to apply, which asks controlPalette for the colours and writes them by
 * property name into the active, inactive and disabled groups. The target is held only as the
 * QObject parent, and its palette is looked up afresh at each apply, never stored.
 */
#include "control_colors.hpp"

#include <QMetaProperty>
#include <QVariant>

#include <utility>
#include <vector>

#include "design_colors.hpp"

namespace vorla::app {

QPalette controlPalette(platform::ColorScheme scheme) {
  auto named = [scheme](const char* name) { return DesignColors::asset(name).in(scheme); };
  // Only the bevel roles branch on this flag; the named colours are already picked for the scheme.
  const bool dark = scheme == platform::ColorScheme::Dark;
  const QColor background = named("backgroundColor");
  const QColor foreground = named("foregroundColor");
  const QColor border = named("borderColorSubtle");
  const QColor text = named("primaryTextColor");
  const QColor secondary = named("secondaryTextColor");

  QPalette palette;
  // The roles here and in roleNames are the same set. A role that roleNames lists but this table
  // lacks would be written to the target with QPalette's own default colour.
  const std::vector<std::pair<QPalette::ColorRole, QColor>> roles = {
      {QPalette::Window, background},
      {QPalette::WindowText, text},
      {QPalette::Base, named("textBackgroundColor")},
      {QPalette::AlternateBase, foreground},
      {QPalette::Text, text},
      {QPalette::Button, background},
      {QPalette::ButtonText, text},
      {QPalette::BrightText, named("errorColor")},
      {QPalette::Highlight, named("accent")},
      {QPalette::HighlightedText, named("textBackgroundColor")},
      {QPalette::Link, named("accent")},
      {QPalette::LinkVisited, named("accent")},
      {QPalette::Light, dark ? foreground.lighter(130) : foreground},
      {QPalette::Midlight, dark ? foreground : border.lighter(105)},
      {QPalette::Mid, border},
      {QPalette::Dark, dark ? border.darker(130) : border.darker(120)},
      {QPalette::Shadow, QColor(0, 0, 0)},
      {QPalette::ToolTipBase, foreground},
      {QPalette::ToolTipText, text},
      {QPalette::PlaceholderText, named("placeholderTextColor")},
  };
  // Without a group argument setColor fills all three groups, so the Disabled overrides have to
  // come after this loop or they would be overwritten.
  for (const auto& [role, color] : roles) palette.setColor(role, color);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, secondary);
  }
  palette.setColor(QPalette::Disabled, QPalette::HighlightedText, secondary);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, border);
  return palette;
}

ControlColors::ControlColors(QObject* target) : QObject(target) {}

void ControlColors::setScheme(int scheme) {
  if (scheme_ == scheme) return;
  scheme_ = scheme;
  // The palette is written before the signal, so a handler of schemeChanged already finds the new
  // colours. A return to a negative number also emits, but leaves the colours last written in
  // place.
  apply();
  Q_EMIT schemeChanged();
}

namespace {

// The QML names of the roles a QQuickColorGroup has.
const std::vector<std::pair<const char*, QPalette::ColorRole>>& roleNames() {
  static const std::vector<std::pair<const char*, QPalette::ColorRole>> names = {
      {"window", QPalette::Window},
      {"windowText", QPalette::WindowText},
      {"base", QPalette::Base},
      {"alternateBase", QPalette::AlternateBase},
      {"text", QPalette::Text},
      {"button", QPalette::Button},
      {"buttonText", QPalette::ButtonText},
      {"brightText", QPalette::BrightText},
      {"highlight", QPalette::Highlight},
      {"highlightedText", QPalette::HighlightedText},
      {"link", QPalette::Link},
      {"linkVisited", QPalette::LinkVisited},
      {"light", QPalette::Light},
      {"midlight", QPalette::Midlight},
      {"mid", QPalette::Mid},
      {"dark", QPalette::Dark},
      {"shadow", QPalette::Shadow},
      {"toolTipBase", QPalette::ToolTipBase},
      {"toolTipText", QPalette::ToolTipText},
      {"placeholderText", QPalette::PlaceholderText},
  };
  return names;
}

}  // namespace

void ControlColors::apply() {
  if (scheme_ < 0 || parent() == nullptr) return;
  // The palette of an item or a window (Qt Quick's Palette, reached by its QML properties).
  QObject* palette = parent()->property("palette").value<QObject*>();
  if (palette == nullptr) return;
  const QPalette colors = controlPalette(static_cast<platform::ColorScheme>(scheme_));
  const std::pair<const char*, QPalette::ColorGroup> groups[] = {
      {"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
  for (const auto& [groupName, group] : groups) {
    QObject* colorGroup = palette->property(groupName).value<QObject*>();
    // A palette object without this group is skipped, and the remaining groups are still written.
    if (colorGroup == nullptr) continue;
    for (const auto& [roleName, role] : roleNames()) colorGroup->setProperty(roleName, colors.color(group, role));
  }
}

}  // namespace vorla::app
