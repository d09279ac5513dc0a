/*
 * Turns an image id into a tinted picture. The id is split into name and query, the name is
 * decoded, checked and looked up in the directories, and the SVG found is drawn at a fitted size
 * and then recoloured. A refused name, a missing file or an invalid SVG ends in a null image. The
 * directory list is set at construction and only read afterwards.
 */
#include "platform/qt/quick/template_icon_provider.hpp"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace platform {
namespace {

// Keeps an id from naming a file outside the icon directories.
bool isNameCharacter(QChar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

QColor tintOf(const QString& query) {
  QString text = QUrlQuery(query).queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded);
  if (text.isEmpty()) return QColor(Qt::black);
  QColor color = QColor::fromString(text);
  // The text is tried as given first, so a colour name wins; only then is '#' put in front, which
  // turns "fff" into "#fff". Text that fails both ways gives black.
  if (!color.isValid() && !text.startsWith('#')) color = QColor::fromString(QLatin1Char('#') + text);
  return color.isValid() ? color : QColor(Qt::black);
}

// The smaller of the two scales makes the drawing fit: a 48x24 drawing asked at 20x20 gets 20/48
// and becomes 20x10. Asked for height 12 alone, it becomes 24x12.
QSize fittedSize(const QSizeF& natural, const QSize& requested) {
  // Without a natural size there is no aspect to keep, so a full request is taken as it is;
  // otherwise the empty result makes renderTemplateIcon return null.
  if (natural.isEmpty()) return requested.isValid() && !requested.isEmpty() ? requested : QSize();
  const bool hasWidth = requested.width() > 0;
  const bool hasHeight = requested.height() > 0;
  if (!hasWidth && !hasHeight) return QSize(qMax(1, qRound(natural.width())), qMax(1, qRound(natural.height())));
  double scale = 0;
  if (hasWidth && hasHeight) {
    scale = std::min(requested.width() / natural.width(), requested.height() / natural.height());
  } else if (hasWidth) {
    scale = requested.width() / natural.width();
  } else {
    scale = requested.height() / natural.height();
  }
  // A very flat drawing keeps at least one pixel: 100x1 asked at width 20 would round to a height
  // of 0.
  return QSize(qMax(1, qRound(natural.width() * scale)), qMax(1, qRound(natural.height() * scale)));
}

}  // namespace

bool isTemplateIconName(const QString& name) {
  // The dot is an allowed character, so its position is checked here: "arrow.left" passes, ".left"
  // and "a..b" do not.
  if (name.isEmpty() || name.startsWith('.') || name.contains(QStringLiteral(".."))) return false;
  for (QChar c : name) {
    if (!isNameCharacter(c)) return false;
  }
  return true;
}

QImage renderTemplateIcon(const QString& path, const QSize& requestedSize, const QColor& tint) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  const QSize size = fittedSize(renderer.viewBoxF().size(), requestedSize);
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and the SourceIn step below would take their alpha
  // for coverage.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  // Keep the drawing's coverage, replace its colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), tint);
  painter.end();
  return image;
}

TemplateIconProvider::TemplateIconProvider(QStringList directories)
    : QQuickImageProvider(QQuickImageProvider::Image), directories_(std::move(directories)) {}

std::optional<QString> TemplateIconProvider::fileOf(const QString& name) const {
  if (!isTemplateIconName(name)) return std::nullopt;
  for (const QString& directory : directories_) {
    const QString path = directory + QLatin1Char('/') + name + QStringLiteral(".svg");
    if (QFileInfo(path).isFile()) return path;
  }
  return std::nullopt;
}

QImage TemplateIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  // QML hands over the id with its query and, for an unescaped '#', a fragment: "name?color=#fff".
  const qsizetype queryStart = id.indexOf('?');
  const QString name = queryStart < 0 ? id : id.left(queryStart);
  // A bare '#' would not survive as query text, so "color=#fff" becomes "color=%23fff"; tintOf
  // decodes it back.
  const QString query = queryStart < 0 ? QString() : QString(id.mid(queryStart + 1)).replace('#', QStringLiteral("%23"));
  // Decoding comes before the name check, so "a%2Fb" is judged as "a/b" and refused.
  std::optional<QString> file = fileOf(QUrl::fromPercentEncoding(name.toUtf8()));
  QImage image = file ? renderTemplateIcon(*file, requestedSize, tintOf(query)) : QImage();
  if (size != nullptr) *size = image.size();
  return image;
}

}  // namespace platform
