/*
 * Computes where the panel may stand and converts its saved offset to and from text. The functions
 * keep no state: a probe point taken from a frame selects a screen, and that screen's visible area
 * then gives the natural place or bounds a moved one. Coordinates grow downwards, so bottom is the
 * larger y.
 */
#include "quick_chat_geometry.hpp"

#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QStringList>

namespace vorla::app::quickchat {

namespace {

// Qt's QRectF::contains includes the right and bottom edges; a screen's frame holds the points
// before them only, so that two screens side by side never both hold a point.
bool holds(const QRectF& frame, QPointF point) {
  // With frames spanning 0 to 1920 and 1920 to 3840, x = 1920 belongs to the second only.
  return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
         point.y() < frame.bottom();
}

QString number(double value) {
  // -0 reads as 0.
  return value == 0 ? QStringLiteral("0") : QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

std::optional<QRectF> visibleFrameContaining(QPointF point, const std::vector<QuickChatScreen>& screens,
                                             std::optional<std::size_t> primary) {
  // The full frame is tested but the visible area returned, so a point over a menu bar or dock
  // still finds its screen. If frames overlap, the first in the list wins.
  for (const QuickChatScreen& screen : screens) {
    if (holds(screen.frame, point)) return screen.visible;
  }
  if (primary && *primary < screens.size()) return screens[*primary].visible;
  return std::nullopt;
}

QRectF naturalFrame(const QRectF& visible) {
  const double height = std::min(visible.height(), kMaxPanelHeight);
  return QRectF(visible.center().x() - kPanelWidth / 2, visible.bottom() - height, kPanelWidth, height);
}

QRectF clamped(const QRectF& frame, const QRectF& visible, bool isChatSheetShown) {
  QRectF box = frame.adjusted(kMargin, kMargin, -kMargin, -kMargin);
  // With the chat closed only the composer at the bottom has to stay visible, so the empty upper
  // part may leave the screen.
  if (!isChatSheetShown) box.setTop(box.bottom() - kComposerBoxHeight);
  // The second bound wins: the right edge, and (y growing downwards) the top.
  const double x = std::min(std::max(box.left(), visible.left()), visible.right() - box.width());
  // For a visible area from 0 to 800, a box 300 high at 600 moves up to 500; one 900 high gets
  // min(600, -100), then 0, and overflows at the bottom. The whole frame is then shifted by the
  // box's correction, its size unchanged.
  const double y = std::max(std::min(box.top(), visible.bottom() - box.height()), visible.top());
  return frame.translated(x - box.left(), y - box.top());
}

QPointF screenProbe(const QRectF& frame) {
  // Raised above the bottom edge because holds excludes that edge.
  return QPointF(frame.center().x(), frame.bottom() - kScreenProbeHeight);
}

QString pointText(QPointF point) {
  return QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y()));
}

QPointF pointFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  // Malformed text yields (0, 0), the same as no offset. A lone "{" passes this test but leaves a
  // single empty part and is rejected below.
  if (!trimmed.startsWith(QLatin1Char('{')) || !trimmed.endsWith(QLatin1Char('}'))) return {};
  const QStringList parts = trimmed.mid(1, trimmed.size() - 2).split(QLatin1Char(','));
  if (parts.size() != 2) return {};
  bool xOk = false;
  bool yOk = false;
  const double x = parts[0].trimmed().toDouble(&xOk);
  const double y = parts[1].trimmed().toDouble(&yOk);
  if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y)) return {};
  return QPointF(x, y);
}

}  // namespace vorla::app::quickchat
