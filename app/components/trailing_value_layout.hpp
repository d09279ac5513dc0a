#pragma once
// A row's texts with a value at their trailing side, or below them when some word of the texts
// would not fit beside the value: a value moves under the texts only then, so texts beside a
// value wrap only between words. The geometry is one pure function; `TrailingValueLayout`
// places its three children (the text stack, the value group, the measuring copy) with it.

#include <QFont>
#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vorla::app {

// The pieces of `text` cut at every White_Space character (ICU, whole characters), empty
// pieces dropped.
QStringList splitWords(const QString& text);

// How the two measured children are sized for a proposed width (none: their ideal size).
struct TrailingValueMeasures {
  std::function<QSizeF(std::optional<double>)> textsSize;
  std::function<QSizeF(std::optional<double>)> valueSize;
  // The ideal width of the measuring copy: the widest word of the texts.
  double widestWord = 0;
};

struct TrailingValueArrangement {
  bool stacked = false;
  QSizeF size;
  QRectF texts;
  QRectF value;
  bool operator==(const TrailingValueArrangement&) const = default;
};

// The size for a proposed `width` and where the texts and the value go in bounds of that width
// and of `boundsHeight` (none: the measured height). Without a width: one line of the ideal
// texts, `spacing`, the ideal value. With one: one line when the widest word fits in what the
// value leaves (width - spacing - value), else stacked, the value at the left `stackedSpacing`
// under the texts.
TrailingValueArrangement arrangeTrailingValue(std::optional<double> width, std::optional<double> boundsHeight,
                                              double spacing, double stackedSpacing, const TrailingValueMeasures& measures);

// The measuring copy of a row's texts: no drawing; its implicit width is the width of the widest
// word of `texts`, each word measured (QFontMetricsF) in the font at the same position of
// `fonts`, and its implicit height the height of the widest word's line.
class WidestWordMeasure : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList texts READ texts WRITE setTexts NOTIFY changed)
  Q_PROPERTY(QVariantList fonts READ fonts WRITE setFonts NOTIFY changed)

 public:
  explicit WidestWordMeasure(QQuickItem* parent = nullptr);
  QStringList texts() const { return texts_; }
  void setTexts(const QStringList& texts);
  QVariantList fonts() const { return fonts_; }
  void setFonts(const QVariantList& fonts);

 Q_SIGNALS:
  void changed();

 private:
  void measure();
  QStringList texts_;
  QVariantList fonts_;
};

// Places exactly three children (texts, value, measuring copy) by arrangeTrailingValue in
// updatePolish; any other number of children: size zero, nothing placed. Its implicit width is
// the ideal one-line width, its implicit height the height at its current width. The text stack
// is measured as a column of wrapping texts (or a single text): each child text is given the
// proposed width and its height read back.
class TrailingValueLayout : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  Q_PROPERTY(double stackedSpacing READ stackedSpacing WRITE setStackedSpacing NOTIFY spacingChanged)
  Q_PROPERTY(bool stacked READ stacked NOTIFY stackedChanged)

 public:
  explicit TrailingValueLayout(QQuickItem* parent = nullptr);
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);
  double stackedSpacing() const { return stackedSpacing_; }
  void setStackedSpacing(double spacing);
  bool stacked() const { return stacked_; }

 Q_SIGNALS:
  void spacingChanged();
  void stackedChanged();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void componentComplete() override;

 private:
  void watch(QQuickItem* item);
  double spacing_ = 8;
  double stackedSpacing_ = 4;
  bool stacked_ = false;
};

}  // namespace vorla::app
