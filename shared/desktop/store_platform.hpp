#pragma once
// The local database's storage on this machine, under one storage root: databases in
// root/Databases, attachment blobs in root/Models/attachments/<vault>/<id>.bin.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/di/container.hpp"
#include "shared/persistence/store/attachment_blob_files.hpp"
#include "shared/persistence/store/store_platform.hpp"

namespace vorla::desktop {

// The largest blob file read (20 MiB and 256 bytes); a larger one reads as absent.
inline constexpr std::uintmax_t kMaxBlobFileBytes = 20 * 1024 * 1024 + 256;

// Entry names of a folder (files and folders), in no particular order; empty when the folder
// does not exist. IllegalStateError "Could not list the database directory." when it exists
// but cannot be listed.
std::vector<std::string> listDirectoryNames(const std::filesystem::path& folder);

// One vault's blob files, one file per blob. Every operation runs its file work on the I/O
// dispatcher.
class AppleAttachmentBlobFiles final : public persistence::IAttachmentBlobFiles {
 public:
  explicit AppleAttachmentBlobFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

  void clear() override;
  bool exists(const std::string& id) override;
  std::optional<platform::Bytes> read(const std::string& id) override;
  void write(const std::string& id, const platform::Bytes& bytes) override;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path blobPath(const std::string& id) const { return directory_ / (id + ".bin"); }

  std::filesystem::path directory_;
};

// root/Models/attachments.
std::filesystem::path attachmentBlobRootPath(const std::filesystem::path& storageRoot);
// A vault id is non-blank and every character is a Unicode letter, a digit or "-", so it can
// never name a path outside its folder. IllegalArgumentError "Failed requirement." otherwise.
std::shared_ptr<AppleAttachmentBlobFiles> createAttachmentBlobFiles(const std::filesystem::path& storageRoot,
                                                                    const std::string& vaultId);
std::vector<std::string> attachmentBlobDirectoryNames(const std::filesystem::path& storageRoot);

// The temporary folder of this user: $TMPDIR, else $XDG_RUNTIME_DIR, else the application data
// home. Never a shared /tmp, where another user could plant a file we then fail to remove.
std::filesystem::path userTemporaryFolder();

class MacOSStorePlatform final : public persistence::IStorePlatform {
 public:
  static constexpr const char* kRetiredExportName = "Vorla Recovery Kit.pdf";

  // `temporaryFolder` absent: userTemporaryFolder() at each call.
  explicit MacOSStorePlatform(std::filesystem::path storageRoot,
                              std::optional<std::filesystem::path> temporaryFolder = std::nullopt)
      : root_(std::move(storageRoot)), temporaryFolder_(std::move(temporaryFolder)) {}

  std::shared_ptr<persistence::IAttachmentBlobFiles> attachmentBlobFiles(const std::string& vaultId) override;
  std::vector<std::string> attachmentDirectoryNames() override;
  std::vector<std::string> databaseFileNames() override;
  void deleteBundle(const std::string& databaseName) override;
  void deleteRetiredExports() override;
  std::shared_ptr<persistence::VorlaDatabase> openDatabase(const std::string& databaseName,
                                                           const std::string& vaultId) override;

  std::filesystem::path databaseFolder() const { return root_ / "Databases"; }
  std::filesystem::path databasePath(const std::string& name) const { return databaseFolder() / name; }

 private:
  std::filesystem::path root_;
  std::optional<std::filesystem::path> temporaryFolder_;
};

// The container module of the local database on this machine: one `IStorePlatform`, a
// `MacOSStorePlatform` over `storageRoot`, built on first use. The application passes the
// app-group storage root once that is prepared; until then the caller chooses the root.
std::shared_ptr<platform::Module> vorlaDatabaseModule(std::filesystem::path storageRoot);

}  // namespace vorla::desktop
