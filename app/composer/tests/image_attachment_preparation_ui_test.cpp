/*
 * Checks how image bytes become an attachment. PendingAttachmentBuilder decodes the input, shrinks
 * it through a ladder of sizes and JPEG qualities until the result fits the byte limit, and makes
 * a smaller thumbnail beside it. The tests enter at different depths: makeImageAttachment for the
 * whole path, fitPhoto and a replaceable JpegEncoder for the ladder, downscaled for the size
 * arithmetic and decodedImage for reading formats. Source images are generated in memory, so
 * expected sizes follow from the numbers in each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>

#include "app/composer/pending_attachment_builder.hpp"
#include "app/composer/tests/composer_fixtures.hpp"

namespace vorla::app::image_attachment_preparation_ui_test {
namespace {

using namespace vorla::app::testing;
using Builder = PendingAttachmentBuilder;

TEST(ImageAttachmentPreparation, ALargePhotoBecomesTheFirstRungThatFits) {
  const auto attachment = Builder::makeImageAttachment(encoded(gradient(4000, 3000), "jpeg", 95));
  ASSERT_TRUE(attachment);
  EXPECT_EQ(attachment->widthPx, 1536);
  // A limit of 1536 on the longer side gives 3000 * 1536 / 4000 = 1152, and the thumbnail's 256
  // gives 192 in the same way.
  EXPECT_EQ(attachment->heightPx, 1152);
  EXPECT_LE(attachment->bytes.size(), 163'840u);
  EXPECT_EQ(decode(attachment->bytes).size(), QSize(1536, 1152));
  EXPECT_EQ(decode(attachment->thumbnailBytes).size(), QSize(256, 192));
  EXPECT_EQ(attachment->recognitionBytes, attachment->bytes);
}

TEST(ImageAttachmentPreparation, TheLadderTriesEveryQualityPerScaleAndRedrawsOnlyBelowTheLongerSide) {
  std::vector<QSize> seen;
  // Refusing every call forces the ladder to its last rung, so the recorded sizes show the whole
  // order of tries.
  const Builder::JpegEncoder refusing = [&](const QImage& image, double) -> std::optional<platform::Bytes> {
    seen.push_back(image.size());
    return std::nullopt;
  };
  EXPECT_FALSE(Builder::makeImageAttachment(gradient(1000, 800), refusing));
  // Sixteen tries are four scales of four qualities. The first three limits lie above the longer
  // side of 1000 and leave the image as it is, which gives twelve equal sizes; only 768 shrinks
  // it, to 614 from 614.4.
  std::vector<QSize> expected(12, QSize(1000, 800));
  expected.insert(expected.end(), 4, QSize(768, 614));
  EXPECT_EQ(seen, expected);

  // The first encoding within the limit wins.
  std::vector<double> qualities;
  const Builder::JpegEncoder thirdFits = [&](const QImage& image, double quality) -> std::optional<platform::Bytes> {
    qualities.push_back(quality);
    // One byte over the limit of 163'840 makes the first two tries fail by size rather than by
    // refusal. The content does not matter, since only the third result is real JPEG data.
    if (qualities.size() < 3) return platform::Bytes(163'841);
    return Builder::jpegData(image, quality);
  };
  const auto fitted = Builder::fitPhoto(gradient(1000, 800), thirdFits);
  ASSERT_TRUE(fitted);
  EXPECT_THAT(qualities, ::testing::ElementsAre(0.8, 0.7, 0.6));
  EXPECT_EQ(fitted->first.size(), QSize(1000, 800));
}

TEST(ImageAttachmentPreparation, SidesRoundHalfAwayAndNeverReachZero) {
  struct Case {
    QSize source;
    double limit;
    QSize expected;
  };
  // The shorter side is scaled by the limit over the longer side: 3 * 1536 / 10'000 is 0.46, which
  // would round to 0 and is raised to 1. A limit at or above the longer side, such as 1274.88 for
  // 1000, must not enlarge the image.
  for (const auto& [source, limit, expected] : {
           Case{{3, 10'000}, 1536, {1, 1536}},
           Case{{10'000, 3}, 1536, {1536, 1}},
           Case{{1000, 800}, 1274.88, {1000, 800}},
           Case{{1000, 800}, 768, {768, 614}},
           Case{{4000, 3000}, 1536, {1536, 1152}},
           Case{{200, 100}, 256, {200, 100}},
           Case{{1001, 3}, 500, {500, 1}},  // 1.498... rounds to 1
           Case{{999, 5}, 333, {333, 2}},   // 1.666... rounds to 2
       }) {
    EXPECT_EQ(Builder::downscaled(gradient(source.width(), source.height()), limit).size(), expected) << source.width() << "x"
                                                                                                      << source.height();
  }
}

TEST(ImageAttachmentPreparation, ASmallImageKeepsItsSizeForTheAttachmentAndTheThumbnail) {
  const auto attachment = Builder::makeImageAttachment(encoded(gradient(200, 100), "png"));
  ASSERT_TRUE(attachment);
  EXPECT_EQ(attachment->widthPx, 200);
  EXPECT_EQ(attachment->heightPx, 100);
  EXPECT_EQ(decode(attachment->thumbnailBytes).size(), QSize(200, 100));
}

TEST(ImageAttachmentPreparation, TransparentPixelsComeOutWhite) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const auto attachment = Builder::makeImageAttachment(encoded(image, "png"));
  ASSERT_TRUE(attachment);
  // JPEG has no alpha, so transparency has to be laid over white before encoding. The bound of 250
  // leaves room for lossy compression.
  const QColor pixel = decode(attachment->bytes).pixelColor(32, 32);
  EXPECT_GE(pixel.red(), 250);
  EXPECT_GE(pixel.green(), 250);
  EXPECT_GE(pixel.blue(), 250);
}

TEST(ImageAttachmentPreparation, AnExifRotatedPhotoStandsUpright) {
  const auto attachment = Builder::makeImageAttachment(exifRotatedJpeg());
  ASSERT_TRUE(attachment);
  EXPECT_EQ(attachment->widthPx, 40);
  EXPECT_EQ(attachment->heightPx, 80);
  const QImage upright = decode(attachment->bytes);
  // Both samples lie far from the middle at y = 40, where compression mixes the two colours.
  EXPECT_GT(upright.pixelColor(20, 10).red(), 200) << "the red half is on top";
  EXPECT_GT(upright.pixelColor(20, 70).blue(), 200);
}

TEST(ImageAttachmentPreparation, AFileOfSeveralImagesGivesTheLargestTheFirstOfEqualAreas) {
  // An icon file holding PNG images of 16, 32 and 32 pixels, each of its own colour.
  struct Entry {
    int side;
    Qt::GlobalColor colour;
  };
  const std::vector<Entry> entries{{16, Qt::red}, {32, Qt::green}, {32, Qt::blue}};
  std::vector<platform::Bytes> images;
  for (const auto& entry : entries) {
    QImage image(entry.side, entry.side, QImage::Format_ARGB32);
    image.fill(entry.colour);
    images.push_back(encoded(image, "png"));
  }
  // The header is six bytes: a reserved zero, type 1 and the image count, each as two bytes with
  // the low one first.
  platform::Bytes icon{0, 0, 1, 0, static_cast<std::uint8_t>(entries.size()), 0};
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) icon.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // Image data starts behind the header and one 16-byte directory entry per image, here at 6 + 16
  // * 3 = 54. Each entry then moves the offset on by its image's size, so the data must be
  // appended in entry order.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put(static_cast<std::uint32_t>(entries[i].side), 1);
    put(static_cast<std::uint32_t>(entries[i].side), 1);
    put(0, 2);   // colours, reserved
    put(1, 2);   // planes
    put(32, 2);  // bits per pixel
    put(static_cast<std::uint32_t>(images[i].size()), 4);
    put(offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) icon.insert(icon.end(), image.begin(), image.end());

  const auto image = Builder::decodedImage(icon);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(32, 32));
  // Size alone cannot tell the two 32-pixel images apart; green shows that the earlier one won.
  EXPECT_EQ(image->pixelColor(16, 16), QColor(Qt::green));
}

TEST(ImageAttachmentPreparation, WebPAndTiffDecodeAndTextDoesNot) {
  for (const char* format : {"webp", "tiff"}) {
    const auto image = Builder::decodedImage(encoded(gradient(30, 20), format));
    ASSERT_TRUE(image) << format;
    EXPECT_EQ(image->size(), QSize(30, 20)) << format;
  }
  EXPECT_FALSE(Builder::decodedImage(platform::Bytes{'n', 'o', 't'}));
  EXPECT_FALSE(Builder::decodedImage({}));
}

}  // namespace
}  // namespace vorla::app::image_attachment_preparation_ui_test
