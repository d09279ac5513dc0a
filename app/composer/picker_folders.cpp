/*
 * Keeps the last picked folder in memory together with the account that picked it, and chooses
 * where a picker opens: that folder, else the first default that exists, else home. Lookup
 * compares the current account with the stored one, so one account's folder is not offered to
 * another.
 */
#include "app/composer/picker_folders.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "shared/account/auth/auth_repo.hpp"

namespace vorla::app {

PickedFolderMemory::PickedFolderMemory(CurrentAccount account) : account_(std::move(account)) {}

void PickedFolderMemory::remember(const QString& folder) {
  auto account = account_();
  if (!account || folder.isEmpty()) return;
  owner_ = std::move(account);
  folder_ = folder;
}

QString PickedFolderMemory::folder() {
  if (!owner_) return {};
  // Signed out also differs from the owner, so a call made then forgets the folder for good.
  if (account_() != owner_) {
    owner_.reset();
    folder_.clear();
    return {};
  }
  // A missing folder stays remembered and is offered again once it exists.
  return QFileInfo(folder_).isDir() ? folder_ : QString();
}

PickedFolderMemory& pickedFolderMemory() {
  static PickedFolderMemory* memory = new PickedFolderMemory([]() -> std::optional<std::string> {
    std::shared_ptr<account::IAuthRepo> auth;
    try {
      auth = platform::Container::global().getOrNull<account::IAuthRepo>();
    } catch (const std::exception&) {
      platform::rethrowIfCancelled();
    }
    // Still an engaged optional, so folders are remembered without a repo; nullopt means signed
    // out.
    if (!auth) return std::string();
    const auto state = auth->state().value();
    if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state)) return signedIn->user.id;
    return std::nullopt;
  });
  return *memory;
}

QString pickerFolder(const QString& last, const QStringList& defaults) {
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  for (const auto& folder : defaults) {
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  }
  return QDir::homePath();
}

QString picturesFolder() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }

}  // namespace vorla::app
