#pragma once
// Dropped and dragged items become local files for the pending attachment builder: what
// arrives as a finished local file is used in place; what arrives only as image data is copied
// into a private drop folder (runtime home / "VorlaDroppedAttachments" / <UUID>, one sub-folder
// per copy), which the delivery removes as soon as the receiver has returned.
//
// A drop's QMimeData belongs to the drag and is gone once the drop event returns: the drop
// event takes a DropSnapshot (URLs and image bytes), and the intake job reads that later.
// The readers and the delivery are blocking functions of that job, off the main thread.

#include <QByteArray>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/pending_attachment_builder.hpp"
#include "platform/async/scope.hpp"
#include "shared/model/chat_message.hpp"

class QMimeData;
class QObject;

namespace vorla::app {

// The receiver of dropped files: runs in the intake job, which removes the copies it was
// handed once it returns, so it reads them (PendingAttachmentBuilder::readAttachments) first.
using DroppedFilesReceiver = std::function<void(const std::vector<std::filesystem::path>& urls)>;

// What one intake read: the usable local files in reading order, and the drop folder that
// holds the copies made for it (absent when nothing had to be copied).
struct MacDroppedFiles {
  std::vector<std::filesystem::path> urls;
  std::optional<std::filesystem::path> temporaryFolder;

  // Removes the drop folder with everything in it; failures are ignored.
  void removeTemporaryFolder() const;
  bool operator==(const MacDroppedFiles&) const = default;
};

// The composer's drop channel: its text field hands drops to `perform` and reports through
// `isFieldTargeted` whether an acceptable drag is over it. Found with macComposerDrop().
struct MacComposerDrop {
  DroppedFilesReceiver perform;
  std::function<bool()> isFieldTargeted;
  std::function<void(bool)> setFieldTargeted;
};

// The nearest MacComposerDropTarget at or above `object` offers its channel; absent elsewhere.
std::optional<MacComposerDrop> macComposerDrop(const QObject* object);

// The collecting sink of callers that read files before a chat takes them (files opened with
// the application, a drop that starts a new chat): `add` appends on the main thread.
class MacCollectedAttachments {
 public:
  const std::vector<model::PendingAttachment>& attachments() const { return attachments_; }
  void add(model::PendingAttachment attachment) { attachments_.push_back(std::move(attachment)); }
  // An add callback that appends to this object for as long as it lives.
  static PendingAttachmentBuilder::Add adder(const std::shared_ptr<MacCollectedAttachments>& collected);

 private:
  std::vector<model::PendingAttachment> attachments_;
};

// A drop's offer, copied while the drop event lasts: every URL in order, and, when none of them
// is a local file, the bytes of the first image format offered (a picture dragged out of a web
// page comes with its web address: the picture is what the user means).
struct DropSnapshot {
  struct ImageData {
    std::string mimeType;
    QByteArray bytes;
    bool operator==(const ImageData&) const = default;
  };
  std::vector<QUrl> urls;
  std::optional<ImageData> image;

  static DropSnapshot of(const QMimeData& data);
  // Whether a drop target takes it: a local file among the URLs, or an image.
  bool offersFilesOrImage() const;
};

// The name an image copy is written under: the loaded file's own name when it has an
// extension; else the suggested name (or "Image"), given the type's preferred extension (or
// "png") when it has none.
std::string imageCopyName(const std::string& loadedFileName, const std::optional<std::string>& suggestedName,
                          const std::string& mimeType);

// A fresh drop folder path under the runtime home (not created).
std::filesystem::path newDropFolder();

// Writes `bytes` as `name` into a new sub-folder of `folder`, creating the private folders on
// the way; the copy's path, or none when any step failed.
std::optional<std::filesystem::path> copyDroppedFile(const platform::Bytes& bytes, const std::string& name,
                                                     const std::filesystem::path& folder);

// A drop on a drop target: with a local file among the URLs, each URL is an item (local files
// count, others are left out); otherwise an offered image is the one item, copied under
// imageCopyName; otherwise every URL is left out. Logs how many items were left out.
MacDroppedFiles readDroppedItems(const DropSnapshot& drop);

// A drag onto the composer's text field: its local files; else its image, re-encoded as PNG
// and written as "Image.png" (no URL, still the folder, when that fails).
MacDroppedFiles readDraggedPasteboard(const DropSnapshot& drag);

// Hands the files to `receiver` and waits for it, or toasts "Couldn’t read what was dropped."
// when there are none; the drop folder is removed afterwards on every way out, cancellation
// and failure included.
void deliverDroppedFiles(const MacDroppedFiles& files, const DroppedFilesReceiver& receiver,
                         const AttachmentToast& toast = showAttachmentToast);

// Shows the attachment open panel with images first, then the document types, multiple
// selection on; toasts "Couldn’t open the file picker." when no window can carry it. Main thread.
void presentAttachmentOpenPanel(std::function<void(std::vector<std::filesystem::path>)> onPick,
                                const AttachmentToast& toast = showAttachmentToast);

// The process's scope of intake jobs (a supervisor on the I/O pool): a drop's job outlives the
// drag and the view it landed on.
const platform::Scope& attachmentIntakeScope();

}  // namespace vorla::app
