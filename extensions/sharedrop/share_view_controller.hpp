#pragma once
// The share program's writer: each shared item becomes one file of the share inbox in the
// app-group container ("Library/Caches/ShareInbox", emptied and made again per share), then the
// application is opened at its "share" link, which reads the inbox into a new chat. Nothing is
// shown or logged: an item that cannot be read or written is skipped.
//
// Copies take regular files only (a pipe, device or socket is skipped without blocking on it),
// and no write replaces an existing file: every file is created exclusively.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/bundle_info.hpp"
#include "platform/bytes/bytes.hpp"

namespace vorla::ext {

// One shared item and the representations it offers, in the order they are tried.
struct ShareItemProvider {
  std::optional<std::filesystem::path> fileURL;  // a file or folder given by path or file URI
  std::optional<std::string> url;                // a link
  std::optional<std::string> text;               // plain text
  std::optional<std::string> dataType;           // the MIME type of `data` (or of `dataFile`)
  std::optional<platform::Bytes> data;           // the item's bytes
  std::optional<std::filesystem::path> dataFile;  // the item as a file of its own
  std::optional<std::string> suggestedName;
};

// Where the share program meets its machine; the defaults are the real ones.
struct ShareEnvironment {
  // The program's information ("VorlaAppGroupIdentifier", "VorlaURLScheme").
  platform::BundleInfo bundle;
  // The app group's container; none when there is none.
  std::function<std::optional<std::filesystem::path>(const std::string& group)> containerOf;
  // Opens a link with the desktop's handler of its scheme; the result is not looked at.
  std::function<void(const std::string& url)> openURL;
  // A new random UUID, canonical text.
  std::function<std::string()> newUUID;
  // The preferred file-name extension of a MIME type (no dot), or none.
  std::function<std::optional<std::string>(const std::string& mimeType)> preferredExtension;
};

// $XDG_DATA_HOME/<group>, else ~/.local/share/<group>; none when the group is no plain name.
std::optional<std::filesystem::path> appGroupContainer(const std::string& group);
// The first "*.ext" glob of the type in the shared MIME database (globs2 of the data dirs).
std::optional<std::string> mimePreferredExtension(const std::string& mimeType);
// A real environment over `bundle`: the container above, the desktop's link opening, the
// shared MIME database.
ShareEnvironment defaultShareEnvironment(platform::BundleInfo bundle);

class ShareViewController {
 public:
  explicit ShareViewController(ShareEnvironment environment) : env_(std::move(environment)) {}

  // Writes the inbox, then opens the application when the inbox holds anything. An empty
  // share touches nothing.
  void handleShare(const std::vector<ShareItemProvider>& providers, const std::vector<std::string>& texts);

  std::optional<std::filesystem::path> prepareInbox();
  void store(const ShareItemProvider& provider, const std::filesystem::path& inbox);
  bool copySharedFile(const ShareItemProvider& provider, const std::filesystem::path& inbox);
  void copyFile(const ShareItemProvider& provider, const std::string& type, const std::filesystem::path& inbox);
  void writeLink(const ShareItemProvider& provider, const std::filesystem::path& inbox);
  void writeText(const ShareItemProvider& provider, const std::filesystem::path& inbox);
  // The name in the inbox, or, when it is taken, upper-case UUID + "-" + the name.
  std::filesystem::path uniqueDestination(const std::string& name, const std::filesystem::path& inbox);
  void openHostApp();

  // Splits at "/", ":", line breaks and control or format characters, joins with blanks,
  // trims blanks and tabs; empty or a leading "." gives `fallback`.
  static std::string sanitizedFileName(const std::string& suggested, const std::string& fallback);

 private:
  std::string typeExtension(const std::string& type) const;

  ShareEnvironment env_;
};

// Creates `destination` exclusively with `bytes`; false when it exists or cannot be written.
bool writeNewFile(const std::filesystem::path& destination, platform::ByteView bytes);
// Copies the regular file `source` to a new `destination`; anything else, or an existing
// destination, copies nothing. Never waits on a pipe or device.
bool copyRegularFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace vorla::ext
