#include "app/connectors/connector_svg_decoder.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <thread>

#include "app/connectors/tests/svg_samples.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/tests/test_support.hpp"

namespace vorla::app::connector_svg_decoder_test {
namespace {

using namespace std::chrono_literals;

QImage decodePng(const std::string& png) {
  return QImage::fromData(QByteArray::fromStdString(png), "PNG").convertToFormat(QImage::Format_ARGB32);
}

TEST(ConnectorSVGDecoderTest, SquareFillsTheWholeSquare) {
  ConnectorSVGDecoder decoder(VORLA_SVG_RASTER);
  auto png = decoder.queuedPNG(testing::squareSvg());
  ASSERT_TRUE(png);
  auto image = decodePng(*png);
  ASSERT_EQ(image.size(), QSize(192, 192));
  for (auto [x, y] : {std::pair{0, 0}, {191, 0}, {0, 191}, {191, 191}, {96, 96}}) {
    EXPECT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
    EXPECT_EQ(qRed(image.pixel(x, y)), 255);
  }
}

TEST(ConnectorSVGDecoderTest, WideDrawingIsCentredBetweenTransparentBands) {
  ConnectorSVGDecoder decoder(VORLA_SVG_RASTER);
  auto png = decoder.queuedPNG(testing::wideSvg());
  ASSERT_TRUE(png);
  auto image = decodePng(*png);
  ASSERT_EQ(image.size(), QSize(192, 192));
  for (int x : {0, 96, 191}) {
    for (int y : {0, 47, 144, 191}) EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    for (int y : {48, 96, 143}) EXPECT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
  }
}

TEST(ConnectorSVGDecoderTest, UnusableInputGivesNone) {
  ConnectorSVGDecoder decoder(VORLA_SVG_RASTER);
  EXPECT_EQ(decoder.queuedPNG("this is not an svg"), std::nullopt);
  EXPECT_EQ(decoder.queuedPNG(""), std::nullopt);
  EXPECT_EQ(decoder.queuedPNG(testing::zeroSizeSvg()), std::nullopt);
  ConnectorSVGDecoder missing("/nonexistent/vorla-svg-raster");
  EXPECT_EQ(missing.queuedPNG(testing::squareSvg()), std::nullopt);
}

// A hanging program gives none at the limit, is reaped, and the conversions behind it start in
// the order they were asked for. Its input is larger than a socket buffer and it reads none of
// it, so the writer must not block.
TEST(ConnectorSVGDecoderTest, HangingProgramTimesOutAndReleasesTheQueueInOrder) {
  auto clock = std::make_shared<platform::VirtualClock>();
  ConnectorSVGDecoder decoder(VORLA_SVG_RASTER_HANG, clock);
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  const std::string big(2 * 1024 * 1024, 'x');
  std::vector<platform::Deferred<std::optional<std::string>>> conversions;
  for (int i = 0; i < 3; ++i) {
    conversions.push_back(scope.async([&decoder, &big] { return decoder.queuedPNG(big); }));
    if (i == 0) {
      ASSERT_TRUE(clock->awaitPendingTimers(1));
    } else {
      ASSERT_TRUE(asynctest::eventually([&] { return decoder.queued() >= static_cast<std::size_t>(i); }));
      ASSERT_EQ(decoder.queued(), static_cast<std::size_t>(i));
    }
  }
  for (int i = 0; i < 3; ++i) {
    clock->advanceBy(ConnectorSVGDecoder::kTimeLimit - 1ms);
    EXPECT_FALSE(conversions[i].isCompleted());
    clock->advanceBy(1ms);
    EXPECT_EQ(conversions[i].await(), std::nullopt);
    for (int later = i + 1; later < 3; ++later) EXPECT_FALSE(conversions[later].isCompleted());
    if (i < 2) {
      ASSERT_TRUE(clock->awaitPendingTimers(1));
    }
  }
  scope.cancel();
  scope.join();
}

// A conversion whose caller was cancelled before it began returns at once: it neither starts
// the program nor waits out the time limit (the clock here never moves by itself).
TEST(ConnectorSVGDecoderTest, ConversionOfACancelledCallerEndsWithoutWaitingForTheLimit) {
  auto clock = std::make_shared<platform::VirtualClock>();
  ConnectorSVGDecoder decoder(VORLA_SVG_RASTER_HANG, clock);
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io());
  auto conversion = scope.async([&decoder] {
    platform::currentJob()->cancel("gone");
    return decoder.queuedPNG("<svg/>");
  });
  const bool ended = asynctest::eventually([&] { return conversion.isCompleted(); });
  if (!ended) clock->advanceBy(ConnectorSVGDecoder::kTimeLimit);  // lets a faulty build finish
  EXPECT_TRUE(ended);
  EXPECT_THROW(conversion.await(), platform::CancellationError);
  EXPECT_EQ(clock->pendingTimers(), 0u);
  scope.join();
}

}  // namespace
}  // namespace vorla::app::connector_svg_decoder_test
