/*
 * Maps vault ids, blob ids and database names to paths under one storage root and does the file
 * work there. The platform object hands out one blob folder per vault, and both directory listings
 * share listDirectoryNames. Blob operations move to the I/O dispatcher through onIo, while
 * listing, deleting and opening databases make no such switch here. The objects keep only paths in
 * memory, so what calls share is the disk itself. A blob that cannot be read comes back as an
 * empty result, while a failed save throws IllegalStateError.
 */
#include "shared/desktop/store_platform.hpp"

#include <unicode/uchar.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/persistence/migrations.hpp"

namespace vorla::desktop {

namespace fs = std::filesystem;
using platform::Bytes;
using platform::IllegalStateError;

namespace {

// The lambdas passed in below capture arguments and locals by reference, so they rely on this call
// not returning before fn has finished.
template <class F>
auto onIo(F fn) {
  return platform::withDispatcher(platform::Dispatchers::io(), std::move(fn));
}

bool isValidVaultId(const std::string& vaultId) {
  if (platform::isBlank(vaultId)) return false;
  bool valid = true;
  // The walk has no early exit, so the flag only ever goes from true to false. "ab-12" passes;
  // "a/b" and ".." fail on the slash and the dot.
  platform::forEachCodePoint(vaultId, [&](const platform::DecodedCodePoint& c, std::size_t) {
    if (!c.isWellFormed) valid = false;
    else if (c.value != U'-' && !u_isalpha(static_cast<UChar32>(c.value)) && !u_isdigit(static_cast<UChar32>(c.value))) {
      valid = false;
    }
  });
  return valid;
}

std::optional<fs::path> environmentFolder(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so the caller moves on to its next choice.
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

}  // namespace

std::vector<std::string> listDirectoryNames(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return {};
  std::vector<std::string> names;
  fs::directory_iterator it(folder, error);
  if (error) throw IllegalStateError("Could not list the database directory.");
  // A failed increment turns the iterator into the end iterator, so the loop stops the same way on
  // an error as on the last entry. Only the check after the loop tells a full listing from a
  // broken one.
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error) throw IllegalStateError("Could not list the database directory.");
  return names;
}

// ---- AppleAttachmentBlobFiles ----

void AppleAttachmentBlobFiles::clear() {
  onIo([&] {
    std::error_code error;
    if (!fs::exists(directory_, error)) return;
    // This removes the vault's folder as well as its files; write() creates it again.
    fs::remove_all(directory_, error);
    if (error) throw IllegalStateError();
  });
}

bool AppleAttachmentBlobFiles::exists(const std::string& id) {
  return onIo([&] {
    std::error_code error;
    return fs::exists(blobPath(id), error);
  });
}

std::optional<Bytes> AppleAttachmentBlobFiles::read(const std::string& id) {
  return onIo([&]() -> std::optional<Bytes> {
    std::error_code error;
    const fs::path path = blobPath(id);
    const auto size = fs::file_size(path, error);
    // A missing file ends here too, because file_size then reports an error.
    if (error || size > kMaxBlobFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read at most one byte past the limit: a file that grew after its size was checked is
    // still refused without being loaded whole.
    const auto cap = static_cast<std::size_t>(kMaxBlobFileBytes) + 1;
    // The spare byte lets an unchanged file finish in one read: for 100 bytes the buffer holds
    // 101, the read stops at 100 and sets end-of-file. A file that has grown fills the buffer,
    // which then doubles up to the cap.
    Bytes data(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    while (filled < cap) {
      if (filled == data.size()) data.resize(std::min(cap, data.size() * 2));
      in.read(reinterpret_cast<char*>(data.data() + filled), static_cast<std::streamsize>(data.size() - filled));
      filled += static_cast<std::size_t>(in.gcount());
      if (!in) break;
    }
    // Reaching end-of-file also sets the fail bit, so testing the stream itself would reject good
    // reads; bad() singles out real I/O errors.
    if (in.bad()) return std::nullopt;
    if (filled > kMaxBlobFileBytes) return std::nullopt;
    data.resize(filled);
    return data;
  });
}

void AppleAttachmentBlobFiles::write(const std::string& id, const Bytes& bytes) {
  onIo([&] {
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error || !fs::is_directory(directory_)) throw IllegalStateError();
    try {
      platform::writeFileAtomically(blobPath(id),
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
      // This comes first so that a cancellation is not reported as a failed save.
      platform::rethrowIfCancelled();
      throw IllegalStateError("Could not save the encrypted attachment.", std::current_exception());
    }
  });
}

fs::path attachmentBlobRootPath(const fs::path& storageRoot) { return storageRoot / "Models" / "attachments"; }

std::shared_ptr<AppleAttachmentBlobFiles> createAttachmentBlobFiles(const fs::path& storageRoot,
                                                                    const std::string& vaultId) {
  // The check must precede the join, because path's "/" operator drops the left side when the
  // right side is absolute.
  if (!isValidVaultId(vaultId)) throw platform::IllegalArgumentError();
  return std::make_shared<AppleAttachmentBlobFiles>(attachmentBlobRootPath(storageRoot) / vaultId);
}

std::vector<std::string> attachmentBlobDirectoryNames(const fs::path& storageRoot) {
  return listDirectoryNames(attachmentBlobRootPath(storageRoot));
}

fs::path userTemporaryFolder() {
  if (auto folder = environmentFolder("TMPDIR")) return *folder;
  if (auto folder = environmentFolder("XDG_RUNTIME_DIR")) return *folder;
  return platform::applicationDataHome();
}

// ---- MacOSStorePlatform ----

std::shared_ptr<persistence::IAttachmentBlobFiles> MacOSStorePlatform::attachmentBlobFiles(const std::string& vaultId) {
  return createAttachmentBlobFiles(root_, vaultId);
}

std::vector<std::string> MacOSStorePlatform::attachmentDirectoryNames() { return attachmentBlobDirectoryNames(root_); }

std::vector<std::string> MacOSStorePlatform::databaseFileNames() { return listDirectoryNames(databaseFolder()); }

void MacOSStorePlatform::deleteBundle(const std::string& databaseName) {
  const std::string base = databasePath(databaseName).string();
  // Each suffix is added to the path text, so "notes.db" leads to "notes.db-wal", "notes.db-shm"
  // and "notes.db.lck" beside it. Errors are kept per pass, so one stubborn file does not stop the
  // others from being removed.
  for (const char* suffix : {"", "-wal", "-shm", ".lck"}) {
    std::error_code error;
    const fs::path file = base + suffix;
    // A file that cannot be removed is left for the caller's own check to find.
    if (fs::exists(file, error)) fs::remove(file, error);
  }
}

void MacOSStorePlatform::deleteRetiredExports() {
  // Trailing slashes are cut and one is put back below. A folder of "/" becomes empty here and
  // still gives a path directly under the root.
  std::string folder = (temporaryFolder_ ? *temporaryFolder_ : userTemporaryFolder()).string();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const fs::path path = folder + "/" + kRetiredExportName;
  std::error_code error;
  if (!fs::exists(path, error)) return;
  if (!fs::remove(path, error) || error) throw IllegalStateError("Could not delete a retired export.");
}

std::shared_ptr<persistence::VorlaDatabase> MacOSStorePlatform::openDatabase(const std::string& databaseName,
                                                                             const std::string& vaultId) {
  // The vault id goes only to the migrations and plays no part in the path, so the caller must
  // pass the id that belongs to this database name.
  persistence::VorlaDatabaseBuilder builder(databasePath(databaseName).string());
  persistence::addVorlaMigrations(builder, vaultId);
  builder.fallbackToDestructiveMigration();
  return std::shared_ptr<persistence::VorlaDatabase>(builder.build());
}

}  // namespace vorla::desktop

namespace vorla::desktop {

std::shared_ptr<platform::Module> vorlaDatabaseModule(std::filesystem::path storageRoot) {
  auto module = platform::Module::create();
  module->single<persistence::IStorePlatform>(
      [root = std::move(storageRoot)](platform::Container&) { return std::make_shared<MacOSStorePlatform>(root); });
  return module;
}

}  // namespace vorla::desktop
