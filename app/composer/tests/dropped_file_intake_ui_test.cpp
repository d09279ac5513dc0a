/*
 * Checks how dropped or dragged data turns into files on disk and how those files reach a
 * receiver. A DropSnapshot, taken from QMimeData or filled by hand, goes through readDroppedItems
 * or readDraggedPasteboard, and the result carries the urls plus a temporaryFolder when an image
 * was involved. deliverDroppedFiles hands the urls to the receiver and removes that folder
 * afterwards. Tests that write copies create a TemporaryHome first, because the drop folder lies
 * under its runtime directory.
 */
#include "app/composer/dropped_file_intake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QMimeData>

#include "app/composer/tests/composer_fixtures.hpp"
#include "platform/async/scope.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app::dropped_file_intake_ui_test {
namespace {

using namespace vorla::app::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Builder = PendingAttachmentBuilder;

// Uses lstat, so a symlink would report its own mode and not its target's. The mask keeps the
// permission bits with setuid, setgid and sticky, and drops the file type. A failed lstat doesn't
// stop the test; the zeroed status then gives 0, which matches neither 0700 nor 0600.
mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The QByteArray copies the bytes, so the snapshot outlives a temporary argument. The type is
// taken on trust, which lets a test label undecodable bytes as a PNG.
DropSnapshot imageDrop(const char* mimeType, const platform::Bytes& bytes) {
  DropSnapshot drop;
  drop.image = DropSnapshot::ImageData{mimeType, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))};
  return drop;
}

TEST(DroppedFileIntake, ImageCopyNames) {
  struct Case {
    std::string loaded;
    std::optional<std::string> suggested;
    std::string type;
    std::string name;
  };
  // A loaded name with an extension wins even when the type disagrees: abc.tiff stays. Otherwise
  // the suggestion is used and gains an extension if it lacks one, so IMG_0001 with image/jpeg
  // becomes IMG_0001.jpg. An empty suggestion counts as none and gives Image, with .png for an
  // unknown type. Screenshot.png beats the bare noextension and keeps its .png though the type is
  // JPEG.
  for (const auto& [loaded, suggested, type, name] : {
           Case{"abc.tiff", std::nullopt, "image/png", "abc.tiff"},
           Case{"", "IMG_0001", "image/jpeg", "IMG_0001.jpg"},
           Case{"", std::nullopt, "application/x-no-such-type", "Image.png"},
           Case{"", "", "image/gif", "Image.gif"},
           Case{"noextension", "Screenshot.png", "image/jpeg", "Screenshot.png"},
       }) {
    EXPECT_EQ(imageCopyName(loaded, suggested, type), name);
  }
}

TEST(DroppedFileIntake, TwoCopiesOfTheSameNameLandInSeparatePrivateFolders) {
  TemporaryHome home;
  const auto folder = newDropFolder();
  EXPECT_EQ(folder.parent_path(), home.runtime() / "VorlaDroppedAttachments");
  const auto first = copyDroppedFile({'1'}, "Image.png", folder);
  const auto second = copyDroppedFile({'2'}, "Image.png", folder);
  ASSERT_TRUE(first && second);
  // Each copy gets a subfolder of its own, so equal names need no renaming and the second can't
  // overwrite the first.
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(first->parent_path().parent_path(), folder);
  EXPECT_EQ(readText(*first), "1");
  EXPECT_EQ(readText(*second), "2");
  // The exact match also rules out any group or other bits, from the runtime home down to the
  // copy's own folder.
  for (const auto& path : {home.runtime(), folder.parent_path(), folder, first->parent_path()}) EXPECT_EQ(modeOf(path), 0700u) << path;
  EXPECT_EQ(modeOf(*first), 0600u);
}

TEST(DroppedFileIntake, ARuntimeHomeThatIsNotOursIsNeverWrittenInto) {
  TemporaryHome home;
  fs::create_directory(home.path() / "elsewhere");
  // The link must be in place before newDropFolder runs. This overload throws if the path exists,
  // so the test relies on TemporaryHome not having created the runtime directory.
  fs::create_directory_symlink(home.path() / "elsewhere", home.runtime());
  EXPECT_FALSE(copyDroppedFile({'1'}, "Image.png", newDropFolder()));
  // An empty target shows that not even a subfolder was made through the link.
  EXPECT_TRUE(fs::is_empty(home.path() / "elsewhere"));
}

TEST(DroppedFileIntake, LocalFilesCountOtherUrlsAreLeftOutAndLogged) {
  TemporaryHome home;
  auto sink = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scoped(sink);
  DropSnapshot drop;
  drop.urls = {QUrl::fromLocalFile("/files/one.pdf"), QUrl("https://example.com/page"), QUrl::fromLocalFile("/files/two.png")};
  const auto files = readDroppedItems(drop);
  EXPECT_THAT(files.urls, ElementsAre("/files/one.pdf", "/files/two.png"));
  // Local files are passed on where they are; without a copy there is no folder to clean up.
  EXPECT_FALSE(files.temporaryFolder);
  // The whole list is compared, so a second record would fail as well. One of the three urls isn't
  // local, hence the count of 1.
  EXPECT_THAT(sink->records(), ElementsAre(platform::LogRecord{"ai.vorlaapp.vorla.macos", "Attachments", platform::LogLevel::notice,
                                                               "Left out 1 dropped item(s) that couldn't be read"}));
  sink->clear();
  // With nothing dropped nothing was left out, so no record with a count of 0 appears.
  EXPECT_THAT(readDroppedItems(DropSnapshot{}).urls, IsEmpty());
  EXPECT_THAT(sink->records(), IsEmpty());
}

TEST(DroppedFileIntake, ADroppedImageIsCopiedAndTheCopyIsGoneOnceTheReceiverReturns) {
  TemporaryHome home;
  const auto files = readDroppedItems(imageDrop("image/jpeg", encoded(gradient(20, 10), "jpeg")));
  ASSERT_EQ(files.urls.size(), 1u);
  ASSERT_TRUE(files.temporaryFolder);
  EXPECT_EQ(files.urls[0].filename(), "Image.jpg");
  Events events;
  std::vector<std::string> seen;
  deliverDroppedFiles(files, [&](const std::vector<fs::path>& urls) {
    // The receiver reads the copies before it returns.
    Builder::readAttachments(urls, 0, events.add(), events.toast());
    // Existence has to be noted inside the receiver, because the folder is gone by the time
    // deliverDroppedFiles returns.
    for (const auto& url : urls) seen.push_back(fs::exists(url) ? "present" : "missing");
  }, events.toast());
  EXPECT_THAT(seen, ElementsAre("present"));
  EXPECT_THAT(events.lines(), ElementsAre("add:20x10"));
  EXPECT_FALSE(fs::exists(*files.temporaryFolder));
}

TEST(DroppedFileIntake, NothingReadableIsSaidOnceAndTheFolderStillGoes) {
  TemporaryHome home;
  // Three bytes that no PNG decoder accepts: no url comes back, but the folder path is still set.
  const auto files = readDraggedPasteboard(imageDrop("image/png", {'n', 'o', 't'}));
  EXPECT_THAT(files.urls, IsEmpty());
  ASSERT_TRUE(files.temporaryFolder);
  // Puts a real folder with a subfolder at that path, so the last check proves a recursive removal
  // and not just a path that never existed.
  fs::create_directories(*files.temporaryFolder / "ITEM");
  Events events;
  bool called = false;
  deliverDroppedFiles(files, [&](const std::vector<fs::path>&) { called = true; }, events.toast());
  EXPECT_FALSE(called);
  EXPECT_THAT(events.lines(), ElementsAre("toast:Couldn’t read what was dropped."));
  EXPECT_FALSE(fs::exists(*files.temporaryFolder));
}

TEST(DroppedFileIntake, TheFolderGoesEvenWhenTheReceiverIsCancelled) {
  TemporaryHome home;
  const auto files = readDroppedItems(imageDrop("image/png", encoded(gradient(4, 4), "png")));
  ASSERT_TRUE(files.temporaryFolder);
  // Atomic because the job sets it while the test polls it.
  std::atomic<bool> receiving{false};
  auto job = platform::Scope::create().launch([&] {
    deliverDroppedFiles(files, [&](const std::vector<fs::path>&) {
      receiving = true;
      platform::delay(std::chrono::hours(1));
    });
  });
  // Cancelling before the receiver is running would not test a cancelled receiver.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return receiving.load(); }));
  job->cancel();
  // The folder is removed on the job's way out, so it can only be checked after the join. The join
  // also keeps the locals captured by reference alive for the job.
  job->join();
  EXPECT_FALSE(fs::exists(*files.temporaryFolder));
}

TEST(DroppedFileIntake, ADraggedPasteboardGivesItsFilesElseItsImageAsAPng) {
  TemporaryHome home;
  DropSnapshot both = imageDrop("image/png", encoded(gradient(4, 4), "png"));
  both.urls = {QUrl::fromLocalFile("/files/a.pdf")};
  // With a local file present the image is ignored and no copy is made.
  const auto files = readDraggedPasteboard(both);
  EXPECT_THAT(files.urls, ElementsAre("/files/a.pdf"));
  EXPECT_FALSE(files.temporaryFolder);

  const auto image = readDraggedPasteboard(imageDrop("image/jpeg", encoded(gradient(8, 6), "jpeg")));
  ASSERT_EQ(image.urls.size(), 1u);
  EXPECT_EQ(image.urls[0].filename(), "Image.png");
  // Naming the format makes the load depend on real PNG content: a JPEG merely renamed to .png
  // would not give 8 by 6.
  EXPECT_EQ(QImage(QString::fromStdString(image.urls[0].string()), "png").size(), QSize(8, 6));
  // Nothing is delivered here, so the test has to remove the folder itself.
  image.removeTemporaryFolder();
  EXPECT_FALSE(fs::exists(*image.temporaryFolder));

  // The PNG has no orientation of its own: a photo turned by its EXIF orientation is written upright.
  const auto turned = readDraggedPasteboard(imageDrop("image/jpeg", exifRotatedJpeg()));
  ASSERT_EQ(turned.urls.size(), 1u);
  const QImage upright(QString::fromStdString(turned.urls[0].string()), "png");
  EXPECT_EQ(upright.size(), QSize(40, 80));
  // The size alone can't tell a quarter turn one way from the other, so a pixel near the top of
  // the 80 rows is sampled. The threshold of 200 leaves room for JPEG loss.
  EXPECT_GT(upright.pixelColor(20, 10).red(), 200) << "the red half is on top";
  turned.removeTemporaryFolder();
}

TEST(DroppedFileIntake, ASnapshotTakesUrlsAndTheImageOnlyWithoutALocalFile) {
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/files/a.pdf"), QUrl("https://example.com")});
  files.setData("image/png", "png bytes");
  const auto withFiles = DropSnapshot::of(files);
  // The snapshot keeps the web url too; leaving it out is the job of the later read.
  EXPECT_EQ(withFiles.urls.size(), 2u);
  EXPECT_FALSE(withFiles.image);
  EXPECT_TRUE(withFiles.offersFilesOrImage());

  QMimeData webPicture;
  // A web url is not a local file, so the image data offered beside it is taken.
  webPicture.setUrls({QUrl("https://example.com/cat.png")});
  webPicture.setData("image/png", "png bytes");
  const auto picture = DropSnapshot::of(webPicture);
  ASSERT_TRUE(picture.image);
  EXPECT_EQ(picture.image->mimeType, "image/png");
  EXPECT_TRUE(picture.offersFilesOrImage());

  QMimeData text;
  text.setText("hello");
  EXPECT_FALSE(DropSnapshot::of(text).offersFilesOrImage());
  QMimeData link;
  // A link without image data offers nothing to attach, just like plain text.
  link.setUrls({QUrl("https://example.com")});
  EXPECT_FALSE(DropSnapshot::of(link).offersFilesOrImage());
}

TEST(DroppedFileIntake, CollectedAttachmentsKeepWhatWasAdded) {
  TemporaryHome home;
  auto collected = std::make_shared<MacCollectedAttachments>();
  Events events;
  Builder::readAttachments({home.write("a.txt", "a"), home.write("b.txt", "b")}, 0, MacCollectedAttachments::adder(collected),
                           events.toast());
  events.lines();
  ASSERT_EQ(collected->attachments().size(), 2u);
  // Index 1 holding b.txt shows that the order of adding is kept. std::get throws if the entry is
  // another kind of attachment, which fails the test too.
  EXPECT_EQ(std::get<model::pending_attachment::Document>(collected->attachments()[1]).fileName, "b.txt");
}

}  // namespace
}  // namespace vorla::app::dropped_file_intake_ui_test
