#pragma once
// Where the attachment pickers open: the folder files were last picked from, kept for the
// account that picked them, else the picker's own default (the home folder for files; the
// Pictures folder, else home, for photos). Main thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace vorla::app {

// The folder files were last picked from, owned by the account signed in when they were picked:
// while another account is signed in, or none, there is no folder, and the first look at it
// then forgets it.
class PickedFolderMemory {
 public:
  // The signed-in account's id; none while nobody is signed in.
  using CurrentAccount = std::function<std::optional<std::string>()>;
  explicit PickedFolderMemory(CurrentAccount account);

  // Keeps `folder` for the signed-in account; nothing while nobody is signed in.
  void remember(const QString& folder);
  // The folder the signed-in account last picked from, while it is a folder; else "".
  QString folder();

 private:
  CurrentAccount account_;
  std::optional<std::string> owner_;
  QString folder_;
};

// The process's memory: the account is the signed-in user of the process's auth repository; a
// process without one (a gallery, a test) has one owner for everything.
PickedFolderMemory& pickedFolderMemory();

// The folder a picker opens in: `last` while it is a folder, else the first of `defaults` that
// is one, else the home folder.
QString pickerFolder(const QString& last, const QStringList& defaults = {});

// The user's Pictures folder (XDG), or "" when none is known.
QString picturesFolder();

}  // namespace vorla::app
