#pragma once
// Where the quick-chat panel stands, in screen coordinates with y growing downwards (Qt's): the
// panel is 656 wide and as tall as the screen's visible area up to 776, its content drawn inside
// a transparent margin of 48. It opens at the bottom centre of the visible area of the screen
// under the pointer, moved by the user's saved offset, and only its visible content (the
// 136-high composer box at its bottom, or the whole inner area while the chat card shows) has to
// stay inside a visible area. Pure functions.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vorla::app::quickchat {

inline constexpr double kPanelWidth = 656;
inline constexpr double kMaxPanelHeight = 776;
inline constexpr double kMargin = 48;
inline constexpr double kComposerBoxHeight = 136;
// The probe that picks the panel's screen: the middle of the composer box, above the bottom edge.
inline constexpr double kScreenProbeHeight = 116;
inline constexpr double kFadeSeconds = 0.15;
inline constexpr double kSettleSeconds = 0.45;

// One screen: its whole geometry and its available (visible) part.
struct QuickChatScreen {
  QRectF frame;
  QRectF visible;
};

// The visible area of the first screen (in the given order) whose frame holds `point`; else
// that of the primary screen (`primary`, an index into `screens`, none without one); else none.
std::optional<QRectF> visibleFrameContaining(QPointF point, const std::vector<QuickChatScreen>& screens,
                                             std::optional<std::size_t> primary);

// The panel's natural frame on the visible area `visible`: centred, its bottom on the bottom.
QRectF naturalFrame(const QRectF& visible);

// `frame` moved as little as needed for its content box to lie inside `visible`: the inner area
// (the frame less the margin), or only the composer box at its bottom while no chat card shows.
// A box wider than the area keeps the area's right edge inside, one taller keeps its top.
QRectF clamped(const QRectF& frame, const QRectF& visible, bool isChatSheetShown);

// The point that picks the screen of a panel at `frame`.
QPointF screenProbe(const QRectF& frame);

// The saved offset's text: "{x, y}", each the shortest decimal that reads back the same.
QString pointText(QPointF point);
// Reads pointText's form ("{x, y}", blanks allowed around the numbers); anything else is (0, 0).
QPointF pointFromText(const QString& text);

}  // namespace vorla::app::quickchat
