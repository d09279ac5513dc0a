// The image ladder on a 4,000 × 3,000 photo against the least any preparation costs: one smooth
// scale to 1,536 × 1,152 and one JPEG encoding at quality 80.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>

#include "app/composer/pending_attachment_builder.hpp"

namespace {

// A gradient with a little deterministic grain, so the encoder works as on a real photo.
QImage photo() {
  QImage image(4000, 3000, QImage::Format_RGB32);
  std::uint32_t seed = 12345;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      seed = seed * 1'664'525u + 1'013'904'223u;
      const int grain = static_cast<int>(seed >> 28) - 8;
      line[x] = qRgb(std::clamp(x * 255 / 4000 + grain, 0, 255), std::clamp(y * 255 / 3000 + grain, 0, 255),
                     std::clamp(128 + grain, 0, 255));
    }
  }
  return image;
}

const QImage& source() {
  static const QImage image = photo();
  return image;
}

void Ladder(benchmark::State& state) {
  using Builder = vorla::app::PendingAttachmentBuilder;
  int encodings = 0;
  const Builder::JpegEncoder counting = [&](const QImage& image, double quality) {
    ++encodings;
    return Builder::jpegData(image, quality);
  };
  const QImage& image = source();
  for (auto _ : state) {
    encodings = 0;
    auto attachment = Builder::makeImageAttachment(image, counting);
    if (!attachment) state.SkipWithError("no attachment");
    benchmark::DoNotOptimize(attachment);
  }
  // How far down the ladder this photo goes (1 to 16 encodings).
  state.counters["encodings"] = encodings;
}
BENCHMARK(Ladder)->Unit(benchmark::kMillisecond);

void OneScaleAndOneEncode(benchmark::State& state) {
  const QImage& image = source();
  for (auto _ : state) {
    const QImage scaled = image.scaled(1536, 1152, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.write(scaled);
    benchmark::DoNotOptimize(jpeg);
  }
}
BENCHMARK(OneScaleAndOneEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
