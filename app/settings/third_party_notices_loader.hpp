#pragma once
// The software notices page's rows: the notices file of the application's resources read,
// decoded as strict UTF-8 and parsed with ThirdPartyNotices::rows off the main thread, then
// handed to the page once, on the main thread.
//
// QML (import Vorla.Settings): ThirdPartyNoticesLoader { } (a fresh one has no rows and has not
// failed); load() starts the read; rows (a list model with the roles `rowId`, `kind` (the
// kind's name) and `text`), hasRows, loadFailed.

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "shared/model/presentation/third_party_notices.hpp"

namespace vorla::app {

using NoticeRows = std::vector<model::ThirdPartyNoticeRow>;

// The rows of the notices file at `file`: none when there is no file, it cannot be read, it is
// not valid UTF-8, or it gives no rows. Any thread.
std::optional<NoticeRows> loadThirdPartyNotices(const std::optional<std::filesystem::path>& file);
// The same for the main bundle's "ThirdPartyNotices.txt".
std::optional<NoticeRows> loadBundledThirdPartyNotices();

class ThirdPartyNoticeRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The loader's rows")

 public:
  enum Role { RowIdRole = Qt::UserRole + 1, KindRole, TextRole };

  using QAbstractListModel::QAbstractListModel;

  void reset(NoticeRows rows);
  const NoticeRows& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  NoticeRows rows_;
};

class ThirdPartyNoticesLoader : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
  Q_PROPERTY(bool hasRows READ hasRows NOTIFY finished)
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY finished)

 public:
  explicit ThirdPartyNoticesLoader(QObject* parent = nullptr);

  // Reads on the global thread pool; the page learns the result through finished(). The read
  // is not stopped when the loader goes first: its result is then dropped.
  Q_INVOKABLE void load();

  QObject* rowsObject() { return &rows_; }
  const ThirdPartyNoticeRowsModel& rows() const { return rows_; }
  bool hasRows() const { return hasRows_; }
  bool loadFailed() const { return loadFailed_; }

 Q_SIGNALS:
  void finished();

 private:
  void finish(std::optional<NoticeRows> result);

  ThirdPartyNoticeRowsModel rows_;
  bool hasRows_ = false;
  bool loadFailed_ = false;
};

}  // namespace vorla::app
