#pragma once
// The rows of a folder as the file panel's list shows them, for Qt Quick's own file dialog: its
// folders first (where asked), then its files matched by the name filters in any letter case,
// each sorted by name in any letter case. As a file comes, goes or changes there, only its own row
// is inserted, removed or told changed; the other rows (and the items a list made for them, with
// the keyboard on one and a reader's objects for them) stay as they are. Qt's folder model made
// every row anew at each listing, so a busy folder had the keyboard's row die under it and a
// reader told every row again, several times a second.
//
// It reads as Qt's folder model does to the panel and its list: the same roles (fileName,
// fileUrl, fileIsDir, …) and properties (folder, nameFilters, status, count, …), indexOf(url) and
// get(row, role). A new folder is listed at once as it is set (its rows all new: a reset), with
// status Loading, then Ready. Main thread only.

#include <QAbstractListModel>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

class QQuickItem;

namespace vorla::app {

class PanelFolderModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
  Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
  Q_PROPERTY(bool showDirs READ showDirs WRITE setShowDirs NOTIFY ruleChanged)
  Q_PROPERTY(bool showFiles READ showFiles WRITE setShowFiles NOTIFY ruleChanged)
  Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY ruleChanged)
  Q_PROPERTY(bool showOnlyReadable READ showOnlyReadable WRITE setShowOnlyReadable NOTIFY ruleChanged)
  Q_PROPERTY(bool showDirsFirst READ showDirsFirst WRITE setShowDirsFirst NOTIFY ruleChanged)
  // Names are matched in any letter case, always (as the intake reads them).
  Q_PROPERTY(bool caseSensitive READ caseSensitive CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)

 public:
  enum Status { Null, Ready, Loading };
  Q_ENUM(Status)

  enum Role {
    FileNameRole = Qt::UserRole + 1,
    FilePathRole,
    FileBaseNameRole,
    FileSuffixRole,
    FileSizeRole,
    FileLastModifiedRole,
    FileLastReadRole,
    FileIsDirRole,
    FileUrlRole,
    FileURLRole,
  };

  explicit PanelFolderModel(QObject* parent = nullptr);

  // Gives the file panel's list (`list`, of the Qt Quick file dialog `panel`) a model of this
  // kind in place of Qt's, following the panel's folder and its filter's patterns, its folders
  // first as Qt's were; nothing where it has one already. Returns the list's model of this kind.
  static PanelFolderModel* takeOver(QObject* panel, QQuickItem* list);

  QUrl folder() const { return folder_; }
  void setFolder(const QUrl& folder);
  QStringList nameFilters() const { return nameFilters_; }
  void setNameFilters(const QStringList& filters);
  bool showDirs() const { return showDirs_; }
  void setShowDirs(bool on) { setRule(showDirs_, on); }
  bool showFiles() const { return showFiles_; }
  void setShowFiles(bool on) { setRule(showFiles_, on); }
  bool showHidden() const { return showHidden_; }
  void setShowHidden(bool on) { setRule(showHidden_, on); }
  bool showOnlyReadable() const { return showOnlyReadable_; }
  void setShowOnlyReadable(bool on) { setRule(showOnlyReadable_, on); }
  bool showDirsFirst() const { return showDirsFirst_; }
  void setShowDirsFirst(bool on) { setRule(showDirsFirst_, on); }
  bool caseSensitive() const { return false; }
  int count() const { return static_cast<int>(rows_.size()); }
  Status status() const { return status_; }

  // The row of `file`, else -1.
  Q_INVOKABLE int indexOf(const QUrl& file) const;
  // The value of the role named `role` (as "fileUrl") of row `index`; nothing out of range.
  Q_INVOKABLE QVariant get(int index, const QString& role) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void folderChanged();
  void nameFiltersChanged();
  void ruleChanged();
  void countChanged();
  void statusChanged();

 private Q_SLOTS:
  // The panel's folder and filter read again.
  void followPanel();

 private:
  struct Entry {
    QString name;
    bool isDir = false;
    qint64 size = 0;
    QDateTime modified;
    QDateTime read;
  };

  void setRule(bool& rule, bool on);
  // The folder's entries under the rule, in the rows' order.
  std::vector<Entry> list() const;
  // Whether `a` comes before `b` in the rows' order (a total order: names differ).
  bool before(const Entry& a, const Entry& b) const;
  // The folder listed again: the rows gone removed, the rows come inserted, the rows changed
  // told so, each alone.
  void relist();
  void setStatus(Status status);
  void watch();

  QUrl folder_;
  QString path_;
  QStringList nameFilters_;
  bool showDirs_ = true;
  bool showFiles_ = true;
  bool showHidden_ = false;
  bool showOnlyReadable_ = false;
  bool showDirsFirst_ = true;
  Status status_ = Null;
  std::vector<Entry> rows_;
  QFileSystemWatcher watcher_;
  std::function<void()> follow_;
};

}  // namespace vorla::app
