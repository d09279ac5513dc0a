/*
 * Breaks measured children into rows and applies the resulting frames to real items. Property
 * setters, item changes and geometry changes go to the follower, and updatePolish runs
 * layOutChildren through it. That wraps each visible child in a measuring function, sets the
 * implicit width from the one-row size, then arranges at the actual width and sets the implicit
 * height. Measuring can resize a child, so frames are applied only after all measuring is done.
 */
#include "app/designkit/flow_layout.hpp"

#include <algorithm>
#include <cmath>

namespace vorla::app {
FlowArrangement flowArrangement(const FlowLayoutSpec& spec, double maxWidth, const std::vector<FlowMeasure>& children) {
  const double lineSpacing = spec.verticalSpacing.value_or(spec.spacing);
  std::vector<std::vector<FlowLineItem>> rows;
  std::vector<FlowLineItem> row;
  double x = 0;
  for (std::size_t index = 0; index < children.size(); ++index) {
    QSizeF size = children[index](std::nullopt);
    if (maxWidth < size.width()) size = children[index](maxWidth);
    // x already includes the gap before this child. With maxWidth 100, spacing 8 and widths 40, 40
    // and 30, the third would end at 96 + 30 = 126 and starts a new row. The x > 0 test keeps an
    // overwide first child from pushing an empty row.
    if (x > 0 && maxWidth < x + size.width()) {
      rows.push_back(std::move(row));
      // A moved-from vector has no specified content, so it is emptied before reuse.
      row.clear();
      x = 0;
    }
    row.push_back(FlowLineItem{index, size, x});
    x += size.width() + spec.spacing;
  }
  if (!row.empty()) rows.push_back(std::move(row));

  FlowArrangement arrangement;
  arrangement.frames.assign(children.size(), QRectF());
  double y = 0;
  double width = 0;
  for (const auto& line : rows) {
    double height = 0;
    // The row's full height must be known before any child in it can be aligned.
    for (const FlowLineItem& item : line) height = std::max(height, item.size.height());
    for (const FlowLineItem& item : line) {
      const double room = height - item.size.height();
      const double offset = spec.alignment == FlowAlignment::Top ? 0 : spec.alignment == FlowAlignment::Bottom ? room : room / 2;
      arrangement.frames[item.index] = QRectF(QPointF(item.xPosition, y + offset), item.size);
      width = std::max(width, item.xPosition + item.size.width());
    }
    y += height + lineSpacing;
  }
  // Each row added a gap after itself, so the last one is taken off: heights 20 and 30 with a gap
  // of 6 give 62 - 6 = 56. Without rows the clamp keeps the height at 0.
  arrangement.size = QSizeF(width, std::max(0.0, y - lineSpacing));
  return arrangement;
}

QSizeF flowSizeThatFits(const FlowLayoutSpec& spec, std::optional<double> proposedWidth,
                        const std::vector<FlowMeasure>& children) {
  double total = 0;
  for (const FlowMeasure& child : children) total += child(std::nullopt).width();
  // The guard also keeps size() - 1 from wrapping around when there are no children.
  if (children.size() > 1) total += spec.spacing * static_cast<double>(children.size() - 1);
  const double maxWidth = proposedWidth ? std::min(total, *proposedWidth) : total;
  return flowArrangement(spec, maxWidth, children).size;
}

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, false);
}

void FlowLayout::setSpacing(double spacing) {
  if (spec_.spacing == spacing) return;
  spec_.spacing = spacing;
  relayout();
  Q_EMIT layoutChanged();
}

QVariant FlowLayout::verticalSpacing() const {
  return spec_.verticalSpacing ? QVariant(*spec_.verticalSpacing) : QVariant::fromValue(nullptr);
}

void FlowLayout::setVerticalSpacing(const QVariant& spacing) {
  std::optional<double> value;
  // Null, undefined, non-numeric and non-finite values all leave the optional empty, which falls
  // back to spacing.
  if (spacing.isValid() && !spacing.isNull()) {
    bool ok = false;
    const double number = spacing.toDouble(&ok);
    if (ok && std::isfinite(number)) value = number;
  }
  if (spec_.verticalSpacing == value) return;
  spec_.verticalSpacing = value;
  relayout();
  Q_EMIT layoutChanged();
}

void FlowLayout::setVerticalAlignment(int alignment) {
  if (alignment_ == alignment) return;
  alignment_ = alignment;
  // Top wins if both bits are set; alignment_ keeps the raw value for the getter.
  spec_.alignment = (alignment & Qt::AlignTop) != 0      ? FlowAlignment::Top
                    : (alignment & Qt::AlignBottom) != 0 ? FlowAlignment::Bottom
                                                         : FlowAlignment::Center;
  relayout();
  Q_EMIT layoutChanged();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  follower_.itemChanged(change, value);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  follower_.geometryChanged(newGeometry, oldGeometry);
}

namespace {

// Whether a child sizes itself (a text, a control): it is measured at its implicit size and
// given the size it was measured at. A child without an implicit width keeps its own size.
bool sizesItself(const QQuickItem* child) { return child->implicitWidth() > 0; }

// The implicit height comes first because an earlier pass may have set an explicit height, which
// no longer follows the text's wrapping.
double heightOf(const QQuickItem* child) { return child->implicitHeight() > 0 ? child->implicitHeight() : child->height(); }

}  // namespace

void FlowLayout::updatePolish() {
  follower_.layOut([this] { layOutChildren(); });
}

void FlowLayout::layOutChildren() {
  std::vector<QQuickItem*> shown;
  for (QQuickItem* child : childItems()) {
    // A Repeater stands among the children it makes but is not laid out.
    if (child->isVisible() && !child->inherits("QQuickRepeater")) shown.push_back(child);
  }
  std::vector<FlowMeasure> measures;
  measures.reserve(shown.size());
  for (QQuickItem* child : shown) {
    measures.push_back([child](std::optional<double> proposed) {
      if (!sizesItself(child)) return QSizeF(child->width(), child->height());
      child->setWidth(proposed ? *proposed : child->implicitWidth());
      return QSizeF(child->width(), heightOf(child));
    });
  }
  const QSizeF oneRow = flowSizeThatFits(spec_, std::nullopt, measures);
  // Set before width() is read below, since an item without an explicit width takes its implicit
  // one.
  setImplicitWidth(oneRow.width());
  const FlowArrangement arrangement = flowArrangement(spec_, width(), measures);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i]->setPosition(arrangement.frames[i].topLeft());
    if (sizesItself(shown[i])) shown[i]->setSize(arrangement.frames[i].size());
  }
  setImplicitHeight(arrangement.size.height());
}

}  // namespace vorla::app
