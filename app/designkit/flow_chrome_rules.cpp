/*
 * Answers the chrome's questions about keys, buttons, sheet sizes and themes through free
 * functions. The only state kept here is the environment keys, each a function-local static behind
 * its accessor; a startup hook calls registerFlowChromeKeys, which runs those accessors so that
 * the names are registered. The theme functions change and return their own copy of the theme.
 */
#include "app/designkit/flow_chrome_rules.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

#include "app/designkit/app_theme.hpp"
#include "app/designkit/design_colors.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

namespace {

platform::NamedEnvironmentKey registered(const char* name, const QVariant& defaultValue) {
  return platform::EnvironmentValues::registerKey(QString::fromLatin1(name), defaultValue);
}

// Shift, Control, Option and Command: the modifiers that count for the chrome's keys.
constexpr std::uint32_t kCountedModifiers =
    platform::keyflags::shift | platform::keyflags::control | platform::keyflags::option | platform::keyflags::command;

}  // namespace

const platform::NamedEnvironmentKey& macFlowRefreshKey() {
  // Registered once, on the first call; later calls return the same object, so callers may keep
  // the reference. The invalid QVariant stands for an absent value.
  static const platform::NamedEnvironmentKey key = registered("macFlowRefresh", QVariant());
  return key;
}

const platform::NamedEnvironmentKey& macSheetFormHeightKey() {
  static const platform::NamedEnvironmentKey key = registered("macSheetFormHeight", QVariant());
  return key;
}

const platform::NamedEnvironmentKey& macSheetKeepsActionsAtFootKey() {
  static const platform::NamedEnvironmentKey key = registered("macSheetKeepsActionsAtFoot", false);
  return key;
}

const platform::NamedEnvironmentKey& macFocusesHeaderTitleKey() {
  static const platform::NamedEnvironmentKey key = registered("macFocusesHeaderTitle", false);
  return key;
}

const platform::NamedEnvironmentKey& macFlowHeaderInsetKey() {
  static const platform::NamedEnvironmentKey key = registered("macFlowHeaderInset", 0.0);
  return key;
}

void registerFlowChromeKeys() {
  // The results are dropped, as the calls are made for the registration behind them. A key left
  // out here would wait for its first C++ caller.
  macFlowHeaderInsetKey();
  macFlowRefreshKey();
  macSheetFormHeightKey();
  macSheetKeepsActionsAtFootKey();
  macFocusesHeaderTitleKey();
}

// QML reads the keys by name: they exist as soon as the application object does.
Q_COREAPP_STARTUP_FUNCTION(registerFlowChromeKeys)

bool isCancelKey(int key, std::uint32_t flags) {
  // Masked before the exact comparisons: Command with Caps Lock still matches for the period,
  // Command with Shift does not.
  const std::uint32_t counted = flags & kCountedModifiers;
  if (key == Qt::Key_Escape) return counted == 0;
  if (key == Qt::Key_Period) return counted == platform::keyflags::command;
  return false;
}

bool backButtonCallsBack(const QString& iconName, const BackTrigger& trigger) {
  // Tested before the trigger, so even Command-period calls back on a close button.
  if (iconName == QStringLiteral("ic_x")) return true;
  if (trigger.isKey && trigger.key == Qt::Key_Period && (trigger.flags & kCountedModifiers) == platform::keyflags::command) {
    return false;
  }
  return true;
}

bool backButtonOffersBack(const QString& iconName, bool isEnabled) { return isEnabled && iconName != QStringLiteral("ic_x"); }

double controlGlassRadius(QSizeF size) { return std::min(size.width(), size.height()) / 2; }

double fittedSheetHeight(const std::optional<QSizeF>& window, const std::optional<double>& formHeight) {
  const double limit = window ? window->height() - kSheetWindowMargin : std::numeric_limits<double>::infinity();
  const double wanted = formHeight.value_or(kFittedSheetDefaultHeight);
  // The minimum is applied last and wins over the window: without a form height, a window 700 high
  // gives min(660, 480) = 480, but one 300 high gives 260, raised to 280.
  return std::max(std::min(limit, wanted), kSheetMinimumHeight);
}

QSizeF flowSheetSize(double width, double height, double minWidth, const std::optional<QSizeF>& window) {
  if (!window) return {std::max(minWidth, width), std::max(height, kSheetMinimumHeight)};
  // Here too the minimums win: for width 600, minWidth 480 and a window 500 wide, min(460, 600) =
  // 460 becomes 480.
  return {std::max(minWidth, std::min(window->width() - kSheetWindowMargin, width)),
          std::max(std::min(window->height() - kSheetWindowMargin, height), kSheetMinimumHeight)};
}

bool heroScrollsActions(bool scrollActions, std::optional<HeroFlowEntry> entry, bool keepsActionsAtFoot) {
  if (scrollActions) return true;
  if (!entry) return false;
  return !keepsActionsAtFoot;
}

double heroDigitsMaxWidth(double scale) { return (scale * 48) * 6 + 40; }

lumar::ui::LumarTheme heroFlowTheme(lumar::ui::LumarTheme outer, const HeroThemeInputs& inputs) {
  outer.layout.heroBox = inputs.iconBoxSize;
  outer.layout.heroIcon = inputs.iconSize;
  outer.layout.contentMaxWidth = inputs.maxContentWidth;
  outer.layout.section = 28;
  outer.typography.title = inputs.headlineFont;
  outer.typography.flowDescription = inputs.descriptionFont;
  for (lumar::ui::LumarPalette* palette : {&outer.light, &outer.dark}) {
    palette->accent = inputs.iconTint;
    palette->background = QColor(Qt::transparent);
  }
  // Any other tone writes nothing, so the outer theme's secondaryText stays in both palettes.
  if (inputs.descriptionTone == HeroFlowDescriptionTone::error) {
    const NamedColor error = DesignColors::asset("errorColor");
    outer.light.secondaryText = error.light;
    outer.dark.secondaryText = error.dark;
  }
  return outer;
}

std::optional<lumar::ui::LumarTextInputContentType> kitContentType(const std::optional<QString>& textContentType) {
  using lumar::ui::LumarTextInputContentType;
  // An absent type and an unknown name both give nullopt, so callers cannot tell them apart.
  // Matching is case-sensitive.
  if (!textContentType) return std::nullopt;
  if (*textContentType == QStringLiteral("username")) return LumarTextInputContentType::username;
  if (*textContentType == QStringLiteral("password")) return LumarTextInputContentType::password;
  if (*textContentType == QStringLiteral("newPassword")) return LumarTextInputContentType::newPassword;
  if (*textContentType == QStringLiteral("emailAddress")) return LumarTextInputContentType::emailAddress;
  return std::nullopt;
}

lumar::ui::LumarTheme textInputTheme(lumar::ui::LumarTheme theme, double scale) {
  // Only the font follows the scale: 1.5 gives 25.5, while the layout numbers below stay fixed.
  theme.typography.title3 = figtreeFont("Figtree-Regular", 17 * scale);
  theme.layout.medium = 8;
  theme.layout.page = 8;
  theme.layout.cornerRadius = 10;
  theme.layout.controlMinHeight = 34;
  return theme;
}

}  // namespace vorla::app
