/*
 * Lists a local folder into sorted rows and serves them to a Qt Quick list in place of Qt's own
 * folder model. takeOver installs the model and stores a closure that copies the panel's filter
 * patterns and folder into it; followPanel runs that closure again at each change. A new folder
 * empties the rows and fills them afresh, while a changed filter, rule or directory goes through
 * relist, which merges a fresh listing into the rows. Sorting and merging both rest on before().
 */
#include "app/composer/panel_folder_model.hpp"

#include <QDir>
#include <QFileInfo>
#include <QQmlProperty>
#include <QQuickItem>

#include <algorithm>
#include <utility>

namespace vorla::app {

PanelFolderModel::PanelFolderModel(QObject* parent) : QAbstractListModel(parent) {
  setObjectName(QStringLiteral("fileDialogFolderModel"));
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    // A signal that still arrives for a folder already left is ignored.
    if (path == path_) relist();
  });
}

PanelFolderModel* PanelFolderModel::takeOver(QObject* panel, QQuickItem* list) {
  if (panel == nullptr || list == nullptr) return nullptr;
  QObject* theirs = list->property("model").value<QObject*>();
  if (auto* ours = qobject_cast<PanelFolderModel*>(theirs)) return ours;
  // Owned by the list, so the model goes when the list does.
  auto* model = new PanelFolderModel(list);
  if (theirs != nullptr) {
    const QVariant first = theirs->property("showDirsFirst");
    // Set directly rather than through setRule: there are no rows to list again yet.
    if (first.isValid()) model->showDirsFirst_ = first.toBool();
    // Qt's model lists nothing more (its folder no longer bound to the panel's).
    QQmlProperty(theirs, QStringLiteral("folder")).write(QUrl());
  }
  QObject* filter = panel->property("selectedNameFilter").value<QObject*>();
  const auto follow = [model, panel, filter] {
    // Filters go before the folder, so the first listing already applies them; on that first call
    // path_ is still empty and relist returns at once.
    model->setNameFilters(filter != nullptr ? filter->property("globs").toStringList() : QStringList());
    model->setFolder(panel->property("currentFolder").toUrl());
  };
  // Signals are connected by name because the panel and its filter are known here only as
  // QObjects.
  connect(panel, SIGNAL(currentFolderChanged(QUrl)), model, SLOT(followPanel()));
  if (filter != nullptr) connect(filter, SIGNAL(globsChanged(QStringList)), model, SLOT(followPanel()));
  model->follow_ = follow;
  // The list given the model empty, which then lists the folder, as Qt's did.
  list->setProperty("model", QVariant::fromValue<QObject*>(model));
  follow();
  return model;
}

void PanelFolderModel::followPanel() {
  if (follow_) follow_();
}

void PanelFolderModel::setFolder(const QUrl& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  // A folder that is not local gives an empty path, which stands for "nothing to list" throughout
  // and ends in status Null.
  path_ = folder.isLocalFile() ? QDir(folder.toLocalFile()).absolutePath() : QString();
  // Watching starts before the listing below, so an entry that comes between the two still brings
  // a relist.
  watch();
  Q_EMIT folderChanged();
  if (path_.isEmpty()) {
    beginResetModel();
    rows_.clear();
    endResetModel();
    Q_EMIT countChanged();
    setStatus(Null);
    return;
  }
  // As Qt's model lists a new folder: its rows gone, then the new ones come (a list whose current
  // row was cleared keeps none as they come).
  setStatus(Loading);
  beginResetModel();
  rows_.clear();
  endResetModel();
  Q_EMIT countChanged();
  std::vector<Entry> rows = list();
  // An empty folder skips the insertion, since beginInsertRows cannot take a last row of -1.
  if (!rows.empty()) {
    beginInsertRows(QModelIndex(), 0, static_cast<int>(rows.size()) - 1);
    rows_ = std::move(rows);
    endInsertRows();
    Q_EMIT countChanged();
  }
  setStatus(Ready);
}

void PanelFolderModel::setNameFilters(const QStringList& filters) {
  if (filters == nameFilters_) return;
  nameFilters_ = filters;
  Q_EMIT nameFiltersChanged();
  relist();
}

// `rule` is the member itself, passed by the setters, so it has its new value before relist reads
// it.
void PanelFolderModel::setRule(bool& rule, bool on) {
  if (rule == on) return;
  rule = on;
  Q_EMIT ruleChanged();
  relist();
}

void PanelFolderModel::setStatus(Status status) {
  if (status_ == status) return;
  status_ = status;
  Q_EMIT statusChanged();
}

void PanelFolderModel::watch() {
  const QStringList watched = watcher_.directories();
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  if (!path_.isEmpty() && QFileInfo(path_).isDir()) watcher_.addPath(path_);
}

bool PanelFolderModel::before(const Entry& a, const Entry& b) const {
  // With folders first, a folder "z" precedes a file "a"; otherwise only the names decide.
  if (showDirsFirst_ && a.isDir != b.isDir) return a.isDir;
  const int anyCase = a.name.compare(b.name, Qt::CaseInsensitive);
  if (anyCase != 0) return anyCase < 0;
  // Names that differ only in case still need a fixed order: "A.TXT" comes before "a.txt". Without
  // it the sort could place them differently at each listing, and relist would move rows that had
  // not changed.
  return a.name.compare(b.name, Qt::CaseSensitive) < 0;
}

std::vector<PanelFolderModel::Entry> PanelFolderModel::list() const {
  std::vector<Entry> entries;
  if (path_.isEmpty()) return entries;
  // Folders are not matched by the name filters (AllDirs); no CaseSensitive: any letter case.
  QDir::Filters filters = QDir::NoDotAndDotDot;
  if (showDirs_) filters |= QDir::AllDirs;
  if (showFiles_) filters |= QDir::Files;
  if (showHidden_) filters |= QDir::Hidden;
  if (showOnlyReadable_) filters |= QDir::Readable;
  // Left unsorted by QDir, because the rows have to follow before(), which relist also uses.
  const QFileInfoList infos = QDir(path_).entryInfoList(nameFilters_, filters, QDir::Unsorted);
  entries.reserve(static_cast<std::size_t>(infos.size()));
  for (const QFileInfo& info : infos) {
    entries.push_back(Entry{info.fileName(), info.isDir(), info.size(), info.lastModified(), info.lastRead()});
  }
  std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) { return before(a, b); });
  return entries;
}

void PanelFolderModel::relist() {
  if (path_.isEmpty()) return;
  // The folder may have been made again under the same path.
  if (watcher_.directories().isEmpty()) watch();
  std::vector<Entry> now = list();
  const int countBefore = count();
  // Both in the rows' order: one walk over the two, row by row.
  std::size_t at = 0;
  std::size_t next = 0;
  // The first `at` rows always equal the first `next` entries of `now`, so the walk ends with the
  // two alike, even just after showDirsFirst changed and rows_ is still in its former order. With
  // rows a, c and a listing a, b: a is kept, b is inserted at row 1, then c is removed from row 2.
  while (at < rows_.size() || next < now.size()) {
    const int row = static_cast<int>(at);
    // The kind has to match too: a file replaced by a folder of the same name becomes a new row.
    if (at < rows_.size() && next < now.size() && rows_[at].name == now[next].name && rows_[at].isDir == now[next].isDir) {
      Entry& was = rows_[at];
      const Entry& is = now[next];
      // A new access time alone does not count as a change, so the row's stored `read` stays as it
      // was.
      if (was.size != is.size || was.modified != is.modified) {
        // Stored before the signal, as a view may read the row while handling it.
        was = is;
        const QModelIndex index = this->index(row);
        Q_EMIT dataChanged(index, index, {FileSizeRole, FileLastModifiedRole});
      }
      ++at;
      ++next;
    } else if (next == now.size() || (at < rows_.size() && before(rows_[at], now[next]))) {
      // If `next` is at its end, the loop condition guarantees a row is left at `at`. Neither
      // index moves, since the following row slides into this place.
      beginRemoveRows(QModelIndex(), row, row);
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
      endRemoveRows();
    } else {
      beginInsertRows(QModelIndex(), row, row);
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), now[next]);
      endInsertRows();
      ++at;
      ++next;
    }
  }
  // Told once after the walk; one entry gone and another come leaves the count alone and says
  // nothing.
  if (count() != countBefore) Q_EMIT countChanged();
}

int PanelFolderModel::indexOf(const QUrl& file) const {
  if (!file.isLocalFile() || path_.isEmpty()) return -1;
  const QFileInfo info(file.toLocalFile());
  // Both sides are made absolute the same way, so a file of another folder gives -1 even if its
  // name is listed here.
  if (QDir(info.absolutePath()).absolutePath() != path_) return -1;
  const QString name = info.fileName();
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Entry& entry) { return entry.name == name; });
  return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

QVariant PanelFolderModel::get(int index, const QString& role) const {
  const QByteArray name = role.toUtf8();
  const QHash<int, QByteArray> roles = roleNames();
  for (auto it = roles.begin(); it != roles.end(); ++it) {
    // An index out of range becomes an invalid QModelIndex, for which data() returns nothing.
    if (it.value() == name) return data(this->index(index), it.key());
  }
  return {};
}

// Rows have no children, so a valid parent has none to count.
int PanelFolderModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PanelFolderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const Entry& entry = rows_[static_cast<std::size_t>(index.row())];
  // The root already ends in a slash: "etc" there gives "/etc", not "//etc".
  const QString path = path_ == QStringLiteral("/") ? path_ + entry.name : path_ + QLatin1Char('/') + entry.name;
  switch (role) {
    case Qt::DisplayRole:
    case FileNameRole:
      return entry.name;
    case FilePathRole:
      return path;
    case FileBaseNameRole:
      // Only the last suffix is cut: "a.tar.gz" gives "a.tar" here and "gz" as its suffix.
      return QFileInfo(entry.name).completeBaseName();
    case FileSuffixRole:
      return QFileInfo(entry.name).suffix();
    case FileSizeRole:
      return entry.size;
    case FileLastModifiedRole:
      return entry.modified;
    case FileLastReadRole:
      return entry.read;
    case FileIsDirRole:
      return entry.isDir;
    case FileUrlRole:
    case FileURLRole:
      return QUrl::fromLocalFile(path);
    default:
      return {};
  }
}

// get() searches this table by name, so a new role needs an entry here as well as a case in
// data().
QHash<int, QByteArray> PanelFolderModel::roleNames() const {
  return {{FileNameRole, "fileName"},          {FilePathRole, "filePath"},         {FileBaseNameRole, "fileBaseName"},
          {FileSuffixRole, "fileSuffix"},      {FileSizeRole, "fileSize"},         {FileLastModifiedRole, "fileModified"},
          {FileLastReadRole, "fileAccessed"},  {FileIsDirRole, "fileIsDir"},       {FileUrlRole, "fileUrl"},
          {FileURLRole, "fileURL"}};
}

}  // namespace vorla::app
