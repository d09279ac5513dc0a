/*
 * Turns shared items into files of one inbox directory, then asks the desktop to open the
 * application. handleShare drives it: prepareInbox clears the directory, store picks a
 * representation for each item, and openHostApp runs last, if anything was written. Names go
 * through sanitizedFileName or isPlainName and then uniqueDestination, and the bytes end in
 * writeNewFile or copyRegularFile, which both create their target with createExclusive. Failures
 * of single items are not reported to handleShare's caller.
 */
#include "extensions/sharedrop/share_view_controller.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/bytes/random.hpp"

namespace vorla::ext {

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool isImageOrPdf(const std::string& type) { return startsWith(type, "image/") || type == "application/pdf"; }

// sanitizedFileName puts a blank in place of each of these. U+2028 and U+2029 need their own cases
// because Unicode classes them as line and paragraph separators, not as control or format
// characters.
bool isSeparator(gunichar c) {
  switch (c) {
    case '/':
    case ':':
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
      return true;
    default: {
      const GUnicodeType type = g_unichar_type(c);
      return type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT;
    }
  }
}
bool isTrimmed(gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; }

// write may take only part of the bytes, so the loop goes on from done. A result of 0 counts as
// failure, since repeating it might never end.
bool writeAll(int fd, platform::ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Existence check and creation are one step, and a symbolic link at the destination, even a
// dangling one, makes it fail. A valid descriptor therefore means that the caller made the file
// and may remove it.
int createExclusive(const fs::path& destination) {
  return ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

// A file name of the shared item itself: refused when it is no name of a file.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

bool writeNewFile(const fs::path& destination, platform::ByteView bytes) {
  const int fd = createExclusive(destination);
  if (fd < 0) return false;
  const bool written = writeAll(fd, bytes);
  // close can report a write error that was held back, so it decides too. Removal is right only
  // after a successful creation; before that the file belongs to something else.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(destination.c_str());
    return false;
  }
  return true;
}

bool copyRegularFile(const fs::path& source, const fs::path& destination) {
  // O_NONBLOCK: opening a pipe with no writer must not wait; fstat then refuses it.
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  // The open descriptor is checked, not the path, so the answer holds for the very file read
  // below. The destination is created only afterwards, so a refused source leaves no empty file
  // behind.
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = createExclusive(destination);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, platform::ByteView(buffer.data(), static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(destination.c_str());
  return ok;
}

// A slash is refused because the group must stay one path component; an absolute one would replace
// the base directory. With HOME=/home/u and no XDG_DATA_HOME, "group.test" gives
// /home/u/.local/share/group.test.
std::optional<fs::path> appGroupContainer(const std::string& group) {
  if (!isPlainName(group)) return std::nullopt;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / group;
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".local" / "share" / group;
  return std::nullopt;
}

std::optional<std::string> mimePreferredExtension(const std::string& mimeType) {
  std::vector<fs::path> roots;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home == '/') roots.emplace_back(home);
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && dir.front() == '/') roots.emplace_back(dir);
  }
  const std::string key = lower(mimeType);
  // Roots are searched in order, so the user's globs win over the system's. A root without a
  // globs2 file yields no lines.
  for (const auto& root : roots) {
    std::ifstream globs(root / "mime" / "globs2");
    // Lines "weight:type:glob[:flags]", heaviest first.
    for (std::string line; std::getline(globs, line);) {
      if (line.empty() || line.front() == '#') continue;
      const auto first = line.find(':');
      const auto second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      // In "50:image/png:*.png" first is 2 and second is 12, so the 9 characters from position 3
      // are compared.
      if (line.compare(first + 1, second - first - 1, key) != 0) continue;
      std::string glob = line.substr(second + 1);
      glob = glob.substr(0, glob.find(':'));
      // Only a literal suffix will do: "*.tar.gz" gives "tar.gz", while "README*" is passed over
      // for the type's next line.
      if (glob.size() > 2 && startsWith(glob, "*.") && glob.find_first_of("*?[", 2) == std::string::npos) {
        return glob.substr(2);
      }
    }
  }
  return std::nullopt;
}

ShareEnvironment defaultShareEnvironment(platform::BundleInfo bundle) {
  ShareEnvironment env;
  env.bundle = std::move(bundle);
  env.containerOf = appGroupContainer;
  env.openURL = [](const std::string& url) { g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr); };
  env.newUUID = [] { return platform::randomUuidV4(); };
  env.preferredExtension = mimePreferredExtension;
  return env;
}

void ShareViewController::handleShare(const std::vector<ShareItemProvider>& providers,
                                      const std::vector<std::string>& texts) {
  // Must come before prepareInbox, which deletes the files of the previous share.
  if (providers.empty() && texts.empty()) return;
  const auto inbox = prepareInbox();
  if (!inbox) return;
  for (const auto& provider : providers) store(provider, *inbox);
  for (const auto& text : texts) {
    writeNewFile(uniqueDestination(sanitizedFileName("", "Text") + ".txt", *inbox), platform::asBytes(text));
  }
  // Asks the directory itself, because the results of the single writes are not kept. After a
  // share of folders alone it is empty.
  std::error_code error;
  fs::directory_iterator listing(*inbox, error);
  if (!error && listing != fs::directory_iterator()) openHostApp();
}

// None stops the share before anything is written. Only the ShareInbox directory is removed, so
// other data in the container stays.
std::optional<fs::path> ShareViewController::prepareInbox() {
  const auto group = env_.bundle.text(platform::kBundleAppGroupIdentifierKey);
  if (!group) return std::nullopt;
  const auto container = env_.containerOf(*group);
  if (!container) return std::nullopt;
  const fs::path inbox = *container / "Library" / "Caches" / "ShareInbox";
  std::error_code error;
  fs::remove_all(inbox, error);
  fs::create_directories(inbox, error);
  if (error || !fs::is_directory(inbox, error)) return std::nullopt;
  return inbox;
}

// One item gives at most one file. A shared file that cannot be copied falls through to the other
// representations. Image or PDF bytes beat a link, a link beats text, and other bytes come last:
// text/html bytes with plain text beside them are written as the text.
void ShareViewController::store(const ShareItemProvider& provider, const fs::path& inbox) {
  if (provider.fileURL && copySharedFile(provider, inbox)) return;
  const bool hasData = provider.data || provider.dataFile;
  if (hasData && provider.dataType && isImageOrPdf(*provider.dataType)) {
    copyFile(provider, *provider.dataType, inbox);
  } else if (provider.url) {
    writeLink(provider, inbox);
  } else if (provider.text) {
    writeText(provider, inbox);
  } else if (hasData) {
    copyFile(provider, provider.dataType.value_or("application/octet-stream"), inbox);
  }
}

bool ShareViewController::copySharedFile(const ShareItemProvider& provider, const fs::path& inbox) {
  const fs::path& source = *provider.fileURL;
  std::error_code error;
  const bool folder = fs::is_directory(source, error);
  if (!error && folder) return true;  // a folder is handled: it writes nothing
  const std::string name = source.filename().string();
  if (!isPlainName(name)) return false;
  return copyRegularFile(source, uniqueDestination(name, inbox));
}

std::string ShareViewController::typeExtension(const std::string& type) const {
  const auto extension = env_.preferredExtension ? env_.preferredExtension(type) : std::nullopt;
  return extension && !extension->empty() ? *extension : "dat";
}

// A suggested name gets the type's extension unless it has it in some letter case: "Photo" becomes
// "Photo.png", "Report.PDF" stays. Without one, dataFile keeps its own name and bytes get a UUID
// name. If dataFile cannot be copied, the bytes are tried.
void ShareViewController::copyFile(const ShareItemProvider& provider, const std::string& type, const fs::path& inbox) {
  const std::string extension = typeExtension(type);
  std::optional<std::string> name;
  if (provider.suggestedName) {
    name = sanitizedFileName(*provider.suggestedName, "");
    if (name->empty()) name = env_.newUUID();  // the fallback, drawn only when needed
    if (!endsWith(lower(*name), "." + lower(extension))) *name += "." + extension;
  }
  if (provider.dataFile) {
    const std::string own = provider.dataFile->filename().string();
    const std::string target = name.value_or(own);
    if (isPlainName(target) && copyRegularFile(*provider.dataFile, uniqueDestination(target, inbox))) return;
  }
  if (!provider.data) return;
  const std::string target = name ? *name : env_.newUUID() + "." + extension;
  writeNewFile(uniqueDestination(target, inbox), *provider.data);
}

void ShareViewController::writeLink(const ShareItemProvider& provider, const fs::path& inbox) {
  if (!provider.url) return;
  std::string name = sanitizedFileName(provider.suggestedName.value_or(""), "Link");
  // The comparison is case-sensitive, so "Notes.TXT" becomes "Notes.TXT.txt".
  if (!endsWith(name, ".txt")) name += ".txt";
  const std::string content = *provider.url + "\n";
  writeNewFile(uniqueDestination(name, inbox), platform::asBytes(content));
}

void ShareViewController::writeText(const ShareItemProvider& provider, const fs::path& inbox) {
  if (!provider.text || provider.text->empty()) return;
  std::string name = sanitizedFileName(provider.suggestedName.value_or(""), "Text");
  if (!endsWith(name, ".txt")) name += ".txt";
  writeNewFile(uniqueDestination(name, inbox), platform::asBytes(*provider.text));
}

fs::path ShareViewController::uniqueDestination(const std::string& name, const fs::path& inbox) {
  const fs::path first = inbox / name;
  std::error_code error;
  // symlink_status looks at the entry itself, so a dangling link counts as taken. Nothing is
  // reserved here: if the returned path exists by the time of writing, exclusive creation fails
  // and the item is skipped.
  if (!fs::exists(fs::symlink_status(first, error))) return first;
  return inbox / (upper(env_.newUUID()) + "-" + name);
}

void ShareViewController::openHostApp() {
  const auto scheme = env_.bundle.text("VorlaURLScheme");
  if (!scheme) return;
  const std::string url = *scheme + "://share";
  // A scheme that makes no absolute URI, such as "my app" with its blank, opens nothing.
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return;
  if (env_.openURL) env_.openURL(url);
}

std::string ShareViewController::sanitizedFileName(const std::string& suggested, const std::string& fallback) {
  // The character functions below need valid UTF-8, so invalid bytes are replaced first.
  gchar* valid = g_utf8_make_valid(suggested.c_str(), static_cast<gssize>(suggested.size()));
  std::string joined;
  for (const gchar* at = valid; *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (isSeparator(c)) {
      joined += ' ';
    } else {
      joined.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
    }
  }
  g_free(valid);
  // Trim blanks and tabs from both ends, by characters.
  std::size_t begin = 0;
  while (begin < joined.size() && isTrimmed(g_utf8_get_char(joined.c_str() + begin))) {
    begin = static_cast<std::size_t>(g_utf8_next_char(joined.c_str() + begin) - joined.c_str());
  }
  std::size_t end = joined.size();
  while (end > begin) {
    const gchar* previous = g_utf8_find_prev_char(joined.c_str() + begin, joined.c_str() + end);
    if (!previous || !isTrimmed(g_utf8_get_char(previous))) break;
    end = static_cast<std::size_t>(previous - joined.c_str());
  }
  std::string result = joined.substr(begin, end - begin);
  // Checked after trimming, so a dot behind blanks is caught too. This also rules out "." and ".."
  // as names.
  if (result.empty() || result.front() == '.') return fallback;
  return result;
}

}  // namespace vorla::ext
