#pragma once
// Where attachment intake keeps its short-lived copies: folders under the application's runtime
// home (never the shared /tmp), each checked or created as a private folder, and the names
// copies are written under.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app {

// The folders of dropped items' copies and of preview copies, below the runtime home.
inline constexpr const char* kDroppedAttachmentsFolder = "VorlaDroppedAttachments";
inline constexpr const char* kAttachmentPreviewsFolder = "VorlaAttachmentPreviews";

// The system log of attachment intake: subsystem "ai.vorlaapp.vorla.macos", category "Attachments".
const platform::SystemLogger& attachmentsLogger();

// A fresh folder name: a random UUID in upper case.
std::string newFolderName();

// The last component of `name` read as a path; "", "." and ".." (which would name a folder,
// not a file in it) give "attachment".
std::string attachmentFileName(std::string_view name);

// Makes `base` and every folder from it down to base / `relative` private folders, creating
// what is missing (the base's own parents are created as ordinary folders). Throws IoError
// at the first folder that is not, or cannot be made, private.
void ensurePrivateFolders(const std::filesystem::path& base, const std::filesystem::path& relative = {});

// Writes `bytes` to `path` (mode 0600) through a temporary file; throws IoError.
void writePrivateFile(const std::filesystem::path& path, platform::ByteView bytes);

// Removes `folder` with everything in it; failures (a folder already gone included) are ignored.
void removeFolderQuietly(const std::filesystem::path& folder) noexcept;

}  // namespace vorla::app
