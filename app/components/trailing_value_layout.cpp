/*
 * Lays out a block of texts with a value beside it, or puts the value underneath when the widest
 * word would not fit in the space left. The word measure publishes that word as its implicit
 * width, the layout reads it from its third child, and arrangeTrailingValue turns it and the two
 * measured sizes into rectangles. Setters, child changes and resizes only call polish(), so the
 * work happens later, in updatePolish. Measuring is not passive: it changes the widths of the text
 * items, so the last measurement before placing must be the one for the final width.
 */
#include "app/components/trailing_value_layout.hpp"

#include <QFontMetricsF>

#include <algorithm>

#include <unicode/uchar.h>

namespace vorla::app {

// Characters collect until white space ends the word, so runs of blanks and blanks at either end
// give no empty word: "  a  b " yields "a" and "b".
QStringList splitWords(const QString& text) {
  QStringList words;
  QString current;
  // Going through whole code points keeps a character made of two UTF-16 units in one piece.
  for (const char32_t codePoint : text.toStdU32String()) {
    if (u_isUWhiteSpace(static_cast<UChar32>(codePoint))) {
      if (!current.isEmpty()) words.push_back(current);
      current.clear();
    } else {
      current += QString::fromStdU32String(std::u32string(1, codePoint));
    }
  }
  if (!current.isEmpty()) words.push_back(current);
  return words;
}

TrailingValueArrangement arrangeTrailingValue(std::optional<double> width, std::optional<double> boundsHeight,
                                              double spacing, double stackedSpacing, const TrailingValueMeasures& measures) {
  TrailingValueArrangement result;
  QSizeF value = measures.valueSize(std::nullopt);
  QSizeF texts;
  if (!width) {
    texts = measures.textsSize(std::nullopt);
    result.size = QSizeF(texts.width() + spacing + value.width(), std::max(texts.height(), value.height()));
  } else {
    // With width 200, spacing 8 and a value 60 wide, 132 remain: a widest word of 132 still stays
    // beside the value, one of 133 stacks.
    const double available = *width - spacing - value.width();
    if (measures.widestWord <= available) {
      texts = measures.textsSize(available);
      result.size = QSizeF(*width, std::max(texts.height(), value.height()));
    } else {
      texts = measures.textsSize(*width);
      // Once stacked, the value no longer shares its line, so it is measured again with the full
      // width as its limit.
      value = measures.valueSize(*width);
      result.stacked = true;
      result.size = QSizeF(*width, texts.height() + stackedSpacing + value.height());
    }
  }
  const double boundsWidth = result.size.width();
  // The bounds only matter side by side, where both parts are centred: in a height of 60, texts 40
  // high start at 10 and a value 20 high at 20. A stacked pair starts at the top whatever the
  // bounds.
  const double height = boundsHeight.value_or(result.size.height());
  if (result.stacked) {
    result.texts = QRectF(0, 0, texts.width(), texts.height());
    result.value = QRectF(0, texts.height() + stackedSpacing, value.width(), value.height());
  } else {
    result.texts = QRectF(0, (height - texts.height()) / 2, texts.width(), texts.height());
    result.value = QRectF(boundsWidth - value.width(), (height - value.height()) / 2, value.width(), value.height());
  }
  return result;
}

WidestWordMeasure::WidestWordMeasure(QQuickItem* parent) : QQuickItem(parent) {}

void WidestWordMeasure::setTexts(const QStringList& texts) {
  if (texts_ == texts) return;
  texts_ = texts;
  measure();
  Q_EMIT changed();
}

void WidestWordMeasure::setFonts(const QVariantList& fonts) {
  if (fonts_ == fonts) return;
  fonts_ = fonts;
  measure();
  Q_EMIT changed();
}

// For the height each word counts as a line of its own, but the layout reads only the width. A
// text with no font at its index is measured in the default QFont, so texts and fonts can be set
// in either order.
void WidestWordMeasure::measure() {
  double widest = 0;
  double lines = 0;
  for (qsizetype i = 0; i < texts_.size(); ++i) {
    const QFont font = i < fonts_.size() ? fonts_[i].value<QFont>() : QFont();
    const QFontMetricsF metrics(font);
    const QStringList words = splitWords(texts_[i]);
    for (const QString& word : words) widest = std::max(widest, metrics.horizontalAdvance(word));
    lines += metrics.height() * static_cast<double>(words.size());
  }
  setImplicitSize(widest, lines);
}

namespace {

// Recognises a text by two properties instead of by type; an item lacking either is measured as a
// column.
bool isText(const QQuickItem* item) {
  const QMetaObject* meta = item->metaObject();
  return meta->indexOfProperty("wrapMode") >= 0 && meta->indexOfProperty("lineCount") >= 0;
}

// The size of a text, or of a column of texts, for a proposed width; each text is given the
// width it is measured at (none: its own).
QSizeF measureStack(QQuickItem* item, std::optional<double> width) {
  if (isText(item)) {
    if (!width) {
      // Drops a width set by an earlier pass, so that the implicit size read next is not limited
      // by it.
      item->resetWidth();
      return QSizeF(item->implicitWidth(), item->implicitHeight());
    }
    const double fitted = std::min(item->implicitWidth(), *width);
    // The width has to be set before the height is read, since wrapping changes the implicit
    // height.
    item->setWidth(*width);
    return QSizeF(fitted, item->implicitHeight());
  }
  const QList<QQuickItem*> children = item->childItems();
  if (children.isEmpty()) {
    const QSizeF ideal(item->implicitWidth(), item->implicitHeight());
    return width ? QSizeF(std::min(ideal.width(), *width), ideal.height()) : ideal;
  }
  const QVariant spacingValue = item->property("spacing");
  const double spacing = spacingValue.isValid() ? spacingValue.toDouble() : 0;
  double widest = 0;
  double height = 0;
  int shown = 0;
  for (QQuickItem* child : children) {
    // A hidden child adds neither height nor a gap: two visible texts 20 high with spacing 2 give
    // 42, even with a hidden one between them.
    if (!child->isVisible()) continue;
    const QSizeF size = measureStack(child, width);
    widest = std::max(widest, size.width());
    height += size.height() + (shown > 0 ? spacing : 0);
    ++shown;
  }
  return QSizeF(widest, height);
}

QSizeF idealSize(QQuickItem* item, std::optional<double> width) {
  const QSizeF ideal(item->implicitWidth(), item->implicitHeight());
  return width ? QSizeF(std::min(ideal.width(), *width), ideal.height()) : ideal;
}

}  // namespace

TrailingValueLayout::TrailingValueLayout(QQuickItem* parent) : QQuickItem(parent) {}

void TrailingValueLayout::setSpacing(double spacing) {
  if (spacing_ == spacing) return;
  spacing_ = spacing;
  polish();
  Q_EMIT spacingChanged();
}

void TrailingValueLayout::setStackedSpacing(double spacing) {
  if (stackedSpacing_ == spacing) return;
  stackedSpacing_ = spacing;
  polish();
  Q_EMIT spacingChanged();
}

void TrailingValueLayout::watch(QQuickItem* item) {
  connect(item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
  connect(item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
  connect(item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
  for (QQuickItem* child : item->childItems()) {
    // Unique because watch can run more than once for the same item, from itemChange and from
    // componentComplete.
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
  }
}

void TrailingValueLayout::itemChange(ItemChange change, const ItemChangeData& data) {
  if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
    if (change == ItemChildAddedChange) watch(data.item);
    polish();
  }
  QQuickItem::itemChange(change, data);
}

void TrailingValueLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // A mere move needs no new layout, as the children are positioned relative to this item.
  if (newGeometry.size() != oldGeometry.size()) polish();
}

void TrailingValueLayout::componentComplete() {
  QQuickItem::componentComplete();
  for (QQuickItem* child : childItems()) watch(child);
  polish();
}

void TrailingValueLayout::updatePolish() {
  const QList<QQuickItem*> children = childItems();
  if (children.size() != 3) {
    setImplicitSize(0, 0);
    return;
  }
  QQuickItem* texts = children[0];
  QQuickItem* value = children[1];
  QQuickItem* copy = children[2];
  const TrailingValueMeasures measures{
      .textsSize = [texts](std::optional<double> width) { return measureStack(texts, width); },
      .valueSize = [value](std::optional<double> width) { return idealSize(value, width); },
      .widestWord = copy->implicitWidth(),
  };
  const TrailingValueArrangement ideal = arrangeTrailingValue(std::nullopt, std::nullopt, spacing_, stackedSpacing_, measures);
  // An unset width must count as no proposal: width() would then return the implicit width that
  // this method itself sets.
  const std::optional<double> proposed = widthValid() ? std::optional<double>(width()) : std::nullopt;
  const TrailingValueArrangement sized = arrangeTrailingValue(proposed, std::nullopt, spacing_, stackedSpacing_, measures);
  const TrailingValueArrangement placed =
      arrangeTrailingValue(proposed, heightValid() ? std::optional<double>(height()) : std::nullopt, spacing_, stackedSpacing_, measures);
  // The last measure gave every text the width it is placed at.
  measureStack(texts, proposed ? std::optional<double>(placed.texts.width()) : std::nullopt);
  texts->setPosition(placed.texts.topLeft());
  texts->setSize(placed.texts.size());
  value->setPosition(placed.value.topLeft());
  value->setSize(placed.value.size());
  copy->setPosition(QPointF(0, 0));
  copy->setSize(QSizeF(0, 0));
  // The implicit width comes from the pass without a width and the implicit height from the pass
  // without a height, so neither depends on the very dimension it proposes.
  setImplicitSize(ideal.size.width(), sized.size.height());
  if (stacked_ != placed.stacked) {
    stacked_ = placed.stacked;
    Q_EMIT stackedChanged();
  }
}

}  // namespace vorla::app
