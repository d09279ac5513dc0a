// The image half of the pending attachment builder: decode, walk the ladder of scales and JPEG
// qualities until the encoding fits the photo limits, and make the thumbnail. Runs in the
// intake job, off the main thread (QImage and QImageReader need no GUI thread).

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <array>
#include <cmath>

#include "app/composer/pending_attachment_builder.hpp"
#include "platform/bytes/random.hpp"
#include "platform/qt/image_formats.hpp"
#include "shared/desktop/stored_attachment_service.hpp"

namespace vorla::app {

using Builder = PendingAttachmentBuilder;

namespace {

// Tried outer first: the scale (times photoMaxPixelDimension), then the quality.
constexpr std::array<double, 4> kScales{1.0, 0.83, 0.67, 0.5};
constexpr std::array<double, 4> kQualities{0.8, 0.7, 0.6, 0.5};
constexpr double kThumbnailQuality = 0.6;

qint64 areaOf(const QSize& size) { return size.isValid() ? qint64(size.width()) * size.height() : 0; }

// A reader over the data that applies EXIF orientation and keeps Qt's allocation limit, so an
// image that declares a huge size is refused before its pixels are allocated.
struct Reader {
  explicit Reader(const QByteArray& data) : buffer(const_cast<QByteArray*>(&data)) {
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setAutoTransform(true);
  }
  QBuffer buffer;
  QImageReader reader;
};

}  // namespace

std::optional<QImage> Builder::decodedImage(const Bytes& data) {
  if (data.empty()) return std::nullopt;
  const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  // Of a file holding several images, the largest (the first of equal areas); sizes come from
  // the headers, so only the chosen image is decoded.
  int best = 0;
  {
    Reader probe(bytes);
    if (probe.reader.imageCount() > 1) {
      qint64 bestArea = areaOf(probe.reader.size());
      for (int index = 1; index < probe.reader.imageCount() && probe.reader.jumpToImage(index); ++index) {
        if (const auto area = areaOf(probe.reader.size()); area > bestArea) {
          best = index;
          bestArea = area;
        }
      }
    }
  }
  Reader chosen(bytes);
  if (best > 0 && !chosen.reader.jumpToImage(best)) return std::nullopt;
  QImage image = chosen.reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

QImage Builder::downscaled(const QImage& image, double maxPixelDimension) {
  const double width = image.width();
  const double height = image.height();
  const double longer = std::max(width, height);
  if (!(maxPixelDimension < longer)) return image;
  const double factor = maxPixelDimension / longer;
  // std::lround rounds halves away from zero; a side never drops to 0.
  const int newWidth = std::max(static_cast<int>(std::lround(width * factor)), 1);
  const int newHeight = std::max(static_cast<int>(std::lround(height * factor)), 1);
  QImage scaled = image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return scaled.isNull() ? image : scaled;
}

std::optional<Builder::Bytes> Builder::jpegData(const QImage& image, double compressionFactor) {
  if (image.isNull()) return std::nullopt;
  // JPEG has no alpha, and Qt would write transparent pixels black: flatten onto white first.
  QImage opaque;
  if (image.hasAlphaChannel()) {
    opaque = QImage(image.size(), QImage::Format_RGB32);
    if (opaque.isNull()) return std::nullopt;
    opaque.setColorSpace(image.colorSpace());
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
  } else {
    opaque = image;
  }
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(static_cast<int>(std::lround(compressionFactor * 100)));
  if (!writer.write(opaque) || encoded.isEmpty()) return std::nullopt;
  return Bytes(encoded.begin(), encoded.end());
}

std::optional<std::pair<QImage, Builder::Bytes>> Builder::fitPhoto(const QImage& image, const JpegEncoder& encode) {
  const auto& policy = desktop::AttachmentStoragePolicy::instance();
  for (const double scale : kScales) {
    const QImage candidate = downscaled(image, scale * policy.photoMaxPixelDimension());
    for (const double quality : kQualities) {
      auto jpeg = encode(candidate, quality);
      if (jpeg && jpeg->size() <= static_cast<std::size_t>(policy.photoMaxBytes())) return std::pair{candidate, std::move(*jpeg)};
    }
  }
  return std::nullopt;
}

std::optional<Builder::Image> Builder::makeImageAttachment(const QImage& image, const JpegEncoder& encode) {
  auto fitted = fitPhoto(image, encode);
  if (!fitted) return std::nullopt;
  // The thumbnail comes from the source, not from the ladder's choice.
  const QImage thumbnailImage =
      downscaled(image, desktop::AttachmentStoragePolicy::instance().thumbnailMaxPixelDimension());
  auto thumbnail = jpegData(thumbnailImage, kThumbnailQuality);
  if (!thumbnail) return std::nullopt;
  const QSize size = pixelSize(fitted->first);
  Image attachment;
  attachment.id = platform::randomUuidV4();
  attachment.bytes = std::move(fitted->second);
  attachment.thumbnailBytes = std::move(*thumbnail);
  attachment.widthPx = size.width();
  attachment.heightPx = size.height();
  attachment.recognitionBytes = attachment.bytes;
  return attachment;
}

std::optional<Builder::Image> Builder::makeImageAttachment(const Bytes& data) {
  // Read and written again as JPEG: both may need a format the start still holds back.
  return platform::readWithEveryImageFormat([&]() -> std::optional<Image> {
    auto image = decodedImage(data);
    if (!image) return std::nullopt;
    return makeImageAttachment(*image);
  });
}

}  // namespace vorla::app
