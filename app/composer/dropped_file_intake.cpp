/*
 * Turns what a drag or drop offers into local file paths for the attachment intake.
 * DropSnapshot::of copies the offer during the event, and one of two readers later turns it into
 * MacDroppedFiles. Local files pass through as paths, while a lone image is written under a fresh
 * drop folder. deliverDroppedFiles then hands over the paths and clears that folder, so a receiver
 * must finish reading before it returns.
 */
#include "app/composer/dropped_file_intake.hpp"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>

#include <algorithm>

#include "app/composer/intake_files.hpp"
#include "app/composer/intake_text.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/private_directory.hpp"

namespace vorla::app {

namespace fs = std::filesystem;

namespace {

// Callers check isLocalFile first, since any other URL would give an empty path here. encodeName
// yields the bytes the file system uses for the name.
fs::path localPath(const QUrl& url) { return fs::path(QFile::encodeName(url.toLocalFile()).toStdString()); }

std::optional<QByteArray> pngOf(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image) || png.isEmpty()) return std::nullopt;
  return png;
}

platform::Bytes bytesOf(const QByteArray& data) { return platform::Bytes(data.begin(), data.end()); }

bool anyLocalFile(const std::vector<QUrl>& urls) {
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

void MacDroppedFiles::removeTemporaryFolder() const {
  if (temporaryFolder) removeFolderQuietly(*temporaryFolder);
}

PendingAttachmentBuilder::Add MacCollectedAttachments::adder(const std::shared_ptr<MacCollectedAttachments>& collected) {
  // The callback holds only a weak pointer, so a long-running read doesn't keep the collection
  // alive. An attachment that arrives after it has gone is dropped.
  return [weak = std::weak_ptr<MacCollectedAttachments>(collected)](model::PendingAttachment attachment) {
    if (auto target = weak.lock()) target->add(std::move(attachment));
  };
}

DropSnapshot DropSnapshot::of(const QMimeData& data) {
  DropSnapshot snapshot;
  const auto urls = data.urls();
  snapshot.urls.assign(urls.begin(), urls.end());
  if (anyLocalFile(snapshot.urls)) return snapshot;
  for (const auto& format : data.formats()) {
    if (!format.startsWith(QLatin1String("image/"))) continue;
    auto bytes = data.data(format);
    // A format can be listed yet deliver no data, so the search goes on to the next image format.
    if (bytes.isEmpty()) continue;
    snapshot.image = ImageData{format.toStdString(), std::move(bytes)};
    return snapshot;
  }
  // An image dragged inside this application travels as a QImage.
  if (data.hasImage()) {
    if (auto png = pngOf(qvariant_cast<QImage>(data.imageData()))) snapshot.image = ImageData{"image/png", std::move(*png)};
  }
  return snapshot;
}

bool DropSnapshot::offersFilesOrImage() const { return anyLocalFile(urls) || image.has_value(); }

std::string imageCopyName(const std::string& loadedFileName, const std::optional<std::string>& suggestedName,
                          const std::string& mimeType) {
  // "photo.png" is kept, but a bare "photo" is passed over for the suggested name. A suggested
  // "cat" with image/png becomes "cat.png", while "v1.2" stays as it is because ".2" counts as an
  // extension.
  if (!loadedFileName.empty() && fs::path(loadedFileName).has_extension()) return loadedFileName;
  const std::string base = suggestedName && !suggestedName->empty() ? *suggestedName : intakeText("Image");
  if (fs::path(base).has_extension()) return base;
  const auto suffix = QMimeDatabase().mimeTypeForName(QString::fromStdString(mimeType)).preferredSuffix();
  return base + "." + (suffix.isEmpty() ? std::string("png") : suffix.toStdString());
}

fs::path newDropFolder() { return platform::applicationRuntimeHome() / kDroppedAttachmentsFolder / newFolderName(); }

std::optional<fs::path> copyDroppedFile(const platform::Bytes& bytes, const std::string& name, const fs::path& folder) {
  const auto root = folder.parent_path();
  // Each copy gets its own sub-folder, so two items with the same name can't overwrite each other.
  const auto item = folder / newFolderName();
  try {
    // For a folder H/D/U the base is H and the private part created below it is D/U.
    ensurePrivateFolders(root.parent_path(), root.filename() / folder.filename());
    platform::ensurePrivateDirectory(item);
    const auto copy = item / attachmentFileName(name);
    writePrivateFile(copy, bytes);
    return copy;
  } catch (const platform::CancellationError&) {
    // Cancellation is passed on instead of becoming an empty result, which callers would take for
    // an unreadable item.
    removeFolderQuietly(item);
    throw;
  } catch (const std::exception&) {
    // Only this copy's sub-folder goes. The enclosing drop folder is left to the caller.
    removeFolderQuietly(item);
    return std::nullopt;
  }
}

MacDroppedFiles readDroppedItems(const DropSnapshot& drop) {
  MacDroppedFiles result;
  std::size_t items = 0;
  if (anyLocalFile(drop.urls) || !drop.image) {
    items = drop.urls.size();
    for (const auto& url : drop.urls) {
      if (url.isLocalFile()) result.urls.push_back(localPath(url));
    }
  } else {
    // Web addresses that came with the image aren't counted as left out.
    items = 1;
    const auto folder = newDropFolder();
    const auto name = imageCopyName("", std::nullopt, drop.image->mimeType);
    if (auto copy = copyDroppedFile(bytesOf(drop.image->bytes), name, folder)) {
      result.urls.push_back(*copy);
      result.temporaryFolder = folder;
    } else {
      // The folder may already exist when the copy fails, and with temporaryFolder unset the
      // delivery wouldn't remove it.
      removeFolderQuietly(folder);
    }
  }
  // Three URLs of which two are local files give 3 - 2 = 1 left out. The comparison also keeps the
  // unsigned subtraction from wrapping.
  if (result.urls.size() < items) {
    attachmentsLogger().notice("Left out " + std::to_string(items - result.urls.size()) +
                               " dropped item(s) that couldn't be read");
  }
  return result;
}

MacDroppedFiles readDraggedPasteboard(const DropSnapshot& drag) {
  MacDroppedFiles result;
  for (const auto& url : drag.urls) {
    if (url.isLocalFile()) result.urls.push_back(localPath(url));
  }
  if (!result.urls.empty()) return result;
  const auto folder = newDropFolder();
  // Recorded before anything is written, so the delivery clears the folder even when the copy
  // below fails.
  result.temporaryFolder = folder;
  if (!drag.image) return result;
  // Decoded as the intake decodes images (upright by its EXIF orientation): the PNG keeps no
  // orientation of its own.
  const auto image = PendingAttachmentBuilder::decodedImage(bytesOf(drag.image->bytes));
  const auto png = image ? pngOf(*image) : std::nullopt;
  if (!png) return result;
  if (auto copy = copyDroppedFile(bytesOf(*png), intakeText("Image") + ".png", folder)) result.urls.push_back(*copy);
  return result;
}

void deliverDroppedFiles(const MacDroppedFiles& files, const DroppedFilesReceiver& receiver,
                         const AttachmentToast& toast) {
  // A destructor does the removal, so it also runs when the receiver throws.
  struct RemoveFolder {
    const MacDroppedFiles& files;
    ~RemoveFolder() { files.removeTemporaryFolder(); }
  } removeFolder{files};
  if (!files.urls.empty()) {
    if (receiver) receiver(files.urls);
  } else {
    // The closure owns copies of the toast and its text, because the caller's reference may be
    // gone by the time it runs.
    postToMain([toast, message = intakeText("Couldn’t read what was dropped.")] { toast(message); });
  }
}

void presentAttachmentOpenPanel(std::function<void(std::vector<fs::path>)> onPick, const AttachmentToast& toast) {
  std::vector<std::string> types{kImageContentType};
  for (auto& type : PendingAttachmentBuilder::attachmentDocumentTypes()) types.push_back(std::move(type));
  if (!PendingAttachmentBuilder::beginAttachmentOpenPanel(types, true, std::move(onPick))) {
    toast(intakeText("Couldn’t open the file picker."));
  }
}

const platform::Scope& attachmentIntakeScope() {
  // Allocated once and never deleted, so no destructor runs at process exit while intake jobs may
  // still use the scope.
  static const auto* scope =
      new platform::Scope(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io()));
  return *scope;
}

}  // namespace vorla::app
