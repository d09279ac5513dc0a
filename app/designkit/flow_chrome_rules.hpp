#pragma once
// The rules of the sheet and flow chrome, apart from drawing: the back button's answer to a
// click or a key, the sizes of fitted and flow sheets, the hero screen's scrolling rule, its
// theme and the width of a code-digit block, the text input's theme and content type, and the
// environment keys the chrome reads. All pure; QML reaches them through `FlowChrome`.

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

#include "lumar-ui/lumar_text_input.hpp"
#include "lumar-ui/lumar_theme.hpp"

namespace platform {
class NamedEnvironmentKey;
}

namespace vorla::app {

// The environment keys of the chrome, registered on first use (main thread), at the latest
// when the application object exists or QML first reaches the design kit:
//   "macFlowRefresh"            a MacFlowRefresh, or absent; set by a refresh control
//   "macSheetFormHeight"        an object with `report(height)`, or absent; set by a fitted sheet
//   "macSheetKeepsActionsAtFoot" Boolean, false
//   "macFocusesHeaderTitle"     Boolean, false
//   "macFlowHeaderInset"        number, 0: the height of a pinned header over the content,
//                               set by a modal flow scaffold (a form starts below it)
const platform::NamedEnvironmentKey& macFlowRefreshKey();
const platform::NamedEnvironmentKey& macSheetFormHeightKey();
const platform::NamedEnvironmentKey& macSheetKeepsActionsAtFootKey();
const platform::NamedEnvironmentKey& macFocusesHeaderTitleKey();
const platform::NamedEnvironmentKey& macFlowHeaderInsetKey();
void registerFlowChromeKeys();

// What made a back button act: a click (or anything that is not a key press), or a key press
// with the desktop's modifier flags (platform::keyflags).
struct BackTrigger {
  bool isKey = false;
  int key = 0;                // Qt::Key
  std::uint32_t flags = 0;    // platform::keyflags bits
  static BackTrigger click() { return {}; }
  static BackTrigger keyPress(int key, std::uint32_t flags) { return {true, key, flags}; }
};

// A close button ("ic_x") always calls back. A back button ignores Command-period (exactly
// Command among Shift, Control, Option and Command) and calls back on anything else.
bool backButtonCallsBack(const QString& iconName, const BackTrigger& trigger);
// Whether a key press is one of the button's cancel keys: Escape without Shift, Control,
// Option or Command, or "." with exactly Command. Caps Lock, Function and Numeric Pad never count.
bool isCancelKey(int key, std::uint32_t flags);
// Whether the button offers its action to the menu's "Back": enabled and not a close button.
bool backButtonOffersBack(const QString& iconName, bool isEnabled);

// The corner radius of the control glass: half the smaller side.
double controlGlassRadius(QSizeF size);

// Sheet sizes. `window` is the parent's width and content height, absent until reported.
inline constexpr double kSheetMinimumHeight = 280;
inline constexpr double kSheetWindowMargin = 40;
inline constexpr double kFittedSheetWidth = 460;
inline constexpr double kFittedSheetDefaultHeight = 480;
// max(min(window height − 40, form height or 480), 280); no limit without a window.
double fittedSheetHeight(const std::optional<QSizeF>& window, const std::optional<double>& formHeight);
// Width max(minWidth, min(window width − 40, width)), height max(min(window height − 40, height), 280);
// without a window max(minWidth, width) by max(height, 280).
QSizeF flowSheetSize(double width, double height, double minWidth, const std::optional<QSizeF>& window);

// The hero screen's kinds of input and description tones.
enum class HeroFlowEntry { field = 0, digits = 1 };
enum class HeroFlowDescriptionTone { secondary = 0, error = 1 };

// true when asked; else false without an entry; else the opposite of keeps-at-foot.
bool heroScrollsActions(bool scrollActions, std::optional<HeroFlowEntry> entry, bool keepsActionsAtFoot);
// The widest a code-digit block may be: (s × 48) × 6 + 40.
double heroDigitsMaxWidth(double scale);

struct HeroThemeInputs {
  double iconBoxSize = 64;
  double iconSize = 32;
  QColor iconTint;
  QFont headlineFont;
  QFont descriptionFont;
  HeroFlowDescriptionTone descriptionTone = HeroFlowDescriptionTone::secondary;
  double maxContentWidth = 640;
};
// A copy of `outer` with the hero's sizes, fonts and tint, `section` 28, a transparent
// background and, for the error tone only, "errorColor" as the secondary text of both sides.
lumar::ui::LumarTheme heroFlowTheme(lumar::ui::LumarTheme outer, const HeroThemeInputs& inputs);

// The platform's text content types that have a kit counterpart ("username", "password",
// "newPassword", "emailAddress"); any other, and none, map to none.
std::optional<lumar::ui::LumarTextInputContentType> kitContentType(const std::optional<QString>& textContentType);
// The text input's theme: `title3` Figtree Regular 17 × s, `medium` 8, `page` 8,
// `cornerRadius` 10, `controlMinHeight` 34.
lumar::ui::LumarTheme textInputTheme(lumar::ui::LumarTheme theme, double scale);

}  // namespace vorla::app
