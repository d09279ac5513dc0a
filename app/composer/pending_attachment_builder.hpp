#pragma once
// The one way chosen files and image data become pending attachments of a draft: the number a
// message may carry, a size limit on every file read, images brought under the photo limits
// (the image half, image_attachment_preparation.cpp) and other files wrapped as documents;
// every refusal is a toast. Also the attachment open panel.
//
// Threads: readAttachments, readAttachment, readFile and addImageAttachment are blocking
// functions for one intake job off the main thread (files strictly one after the other); they
// never call `add` or a toast themselves but post both to the main dispatcher, in order, so
// attachments arrive in the order of the files. The open panel is main-thread only.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/model/chat_message.hpp"

class QWindow;

namespace vorla::app {

// The icon of every intake refusal.
inline constexpr const char* kAttachmentToastIcon = "alert_circle";

// Shows one refusal to the user; runs on the main thread. The default is a toast of the
// process's toast manager with kAttachmentToastIcon.
using AttachmentToast = std::function<void(const std::string& message)>;
void showAttachmentToast(const std::string& message);

// Posts `task` to the main dispatcher (runs it here when none is installed).
void postToMain(std::function<void()> task);

// What the window choice of the open panel knows of one window.
struct OpenPanelWindow {
  bool isQuickChatPanel = false;
  bool isVisible = false;
  bool isNormalLevel = true;  // not kept above other windows
  bool hasTransientParent = false;
  bool isToolWindow = false;  // a tool window, popup, tooltip, splash screen or drawer
  bool acceptsFocus = true;   // can become the main window
};

// The window a sheet goes on: the key window first, then every window in list order; the first
// that qualifies. The quick-chat panel qualifies only while it is the key window; any other
// window when it is visible, at the normal level, without a transient parent, not a tool
// window and able to take the focus.
std::optional<std::size_t> chooseOpenPanelWindow(const std::vector<OpenPanelWindow>& windows,
                                                  std::optional<std::size_t> keyWindow);

// The dynamic property that marks the quick-chat panel's window.
inline constexpr const char* kQuickChatPanelProperty = "macQuickChatPanel";

// The image type of the open panel's list (every image format this build reads).
inline constexpr const char* kImageContentType = "image/*";
// The generic data type: any file.
inline constexpr const char* kDataContentType = "application/octet-stream";

class PendingAttachmentBuilder {
 public:
  PendingAttachmentBuilder() = delete;

  using Bytes = platform::Bytes;
  using Image = model::pending_attachment::Image;
  using Document = model::pending_attachment::Document;
  // Receives one attachment; runs on the main thread.
  using Add = std::function<void(model::PendingAttachment)>;

  // The outcome of reading one file.
  struct AttachmentReadResult {
    struct Success {
      Bytes bytes;
      bool operator==(const Success&) const = default;
    };
    struct Empty {
      bool operator==(const Empty&) const = default;
    };
    struct TooLarge {
      bool operator==(const TooLarge&) const = default;
    };
    struct Unreadable {
      bool operator==(const Unreadable&) const = default;
    };
    std::variant<Success, Empty, TooLarge, Unreadable> value;

    bool operator==(const AttachmentReadResult&) const = default;
    // "AttachmentReadResult.Success(bytes=<n>)", "AttachmentReadResult.Empty", ...
    std::string toText() const;
  };

  // Reads the files that fit beside `existingCount` pending attachments, one after the other;
  // one limit toast when some do not fit; an empty list does nothing. Room is counted once,
  // here: attachments added meanwhile do not change it.
  static void readAttachments(const std::vector<std::filesystem::path>& urls, std::int64_t existingCount,
                              const Add& add, const AttachmentToast& toast = showAttachmentToast);
  // Reads one file into an attachment, or shows why not: a document the send could not read
  // (desktop::documentFormatOf) is refused here, with the send's own words.
  static void readAttachment(const std::filesystem::path& url, const Add& add,
                             const AttachmentToast& toast = showAttachmentToast);

  // The file's MIME type by its name and, where the name says nothing or is ambiguous, by its
  // contents; absent when neither says anything.
  static std::optional<std::string> contentType(const std::filesystem::path& url);
  // Whether the type or one of its ancestors is an "image/..." type.
  static bool isImageType(const std::string& contentType);

  // Reads at most maxBytes + 1 bytes of a regular file without blocking on what is not one
  // (a FIFO, a device): anything but a regular file is unreadable; a known size above the
  // limit is refused unread; exactly maxBytes is accepted.
  static AttachmentReadResult readFile(const std::filesystem::path& url, std::int64_t maxBytes);

  // Prepares image data as an image attachment and adds it, or toasts "Couldn’t prepare that image.".
  static void addImageAttachment(const Bytes& data, const Add& add, const AttachmentToast& toast = showAttachmentToast);
  // The same for an image already decoded.
  static void addDecodedImage(const QImage& image, const Add& add, const AttachmentToast& toast = showAttachmentToast);
  // Adds the prepared image, or toasts "Couldn’t prepare that image." for none.
  static void deliverImage(std::optional<Image> image, const Add& add, const AttachmentToast& toast);
  // A document with a fresh id; the name is reduced to its last component.
  static Document makeDocumentAttachment(Bytes data, const std::string& fileName);

  // "You can attach up to 4 files to one message." (the number from the runner's limits).
  static std::string attachmentLimitMessage();
  // "That file is too large (max 20 MB)." (the number from the storage policy).
  static std::string tooLargeMessage();

  // The open panel's non-image MIME types, named types first, the generic data type last.
  static std::vector<std::string> attachmentDocumentTypes();

  // The documents the intake reads by their names, as the open panel offers them: a group's
  // name ("PDF documents"), the MIME types of an allowed-types list that stand for it, and the
  // file-name extensions the send reads it by (in any letter case).
  struct DocumentFileGroup {
    std::string name;
    std::vector<std::string> types;
    std::vector<std::string> extensions;
  };
  static const std::vector<DocumentFileGroup>& documentFileGroups();

  // The open panel's filters for MIME types, in their order: "Images" with every image format
  // this build reads for "image/*", a document group for any of its types (once), "All files"
  // last for the generic data type; a type of which the intake reads nothing gives none.
  static std::vector<std::string> nameFilters(const std::vector<std::string>& allowedTypes);
  // The open panel's filters, the one it opens on first: "All supported files" with the patterns
  // of every named filter (where there are two or more), then nameFilters.
  static std::vector<std::string> openPanelFilters(const std::vector<std::string>& allowedTypes);
  // The folder the open panel opens in: the one the signed-in account last picked files from
  // (in either picker), while it is a folder; else the home folder.
  static std::filesystem::path openPanelFolder();
  // The folder the photo picker opens in: the same last folder; else the user's Pictures folder,
  // while it is one; else the home folder.
  static std::filesystem::path photosPanelFolder();
  // Keeps the folder of the first picked file as the signed-in account's last folder.
  static void rememberPickedFolder(const std::vector<std::filesystem::path>& picked);

  // Shows a file dialog titled "Add Files" as a sheet of the chosen window (main thread); false
  // when no window qualifies. `onPick` gets the chosen local files in the dialog's order on the main thread;
  // a cancelled dialog or an empty choice calls nothing.
  static bool beginAttachmentOpenPanel(const std::vector<std::string>& allowedTypes, bool allowsMultipleSelection,
                                       std::function<void(std::vector<std::filesystem::path>)> onPick);

  // --- the image half ---

  // Encodes one candidate as JPEG; none when it cannot.
  using JpegEncoder = std::function<std::optional<Bytes>(const QImage& image, double compressionFactor)>;

  // Decodes and prepares image data; none when it is no image or does not fit the photo limits.
  static std::optional<Image> makeImageAttachment(const Bytes& data);
  static std::optional<Image> makeImageAttachment(const QImage& image, const JpegEncoder& encode = jpegData);
  // The image in the data: EXIF orientation applied; of a multi-image file the largest image
  // (the first of equal areas); none when nothing decodes within Qt's allocation limit.
  static std::optional<QImage> decodedImage(const Bytes& data);
  // The first scale and quality of the ladder whose JPEG fits photoMaxBytes: the scaled image
  // and its JPEG.
  static std::optional<std::pair<QImage, Bytes>> fitPhoto(const QImage& image, const JpegEncoder& encode = jpegData);
  // At most maxPixelDimension on the longer side (the same image when it already fits); each
  // side max(round(side × factor), 1), halves rounded away from zero; smooth scaling.
  static QImage downscaled(const QImage& image, double maxPixelDimension);
  // JPEG at quality round(factor × 100), transparency flattened onto white first.
  static std::optional<Bytes> jpegData(const QImage& image, double compressionFactor);
  static QSize pixelSize(const QImage& image) { return image.size(); }
};

// What the window choice sees of a window (main thread).
OpenPanelWindow describeOpenPanelWindow(const QWindow& window);

}  // namespace vorla::app
