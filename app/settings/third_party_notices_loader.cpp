/*
 * Turns a text file into list rows away from the main thread and hands them to QML. load() queues
 * a pool task whose path goes through loadBundledThirdPartyNotices() to the checks of
 * loadThirdPartyNotices(). The result returns as a queued call to finish(), which sets both flags,
 * refills the model and emits finished(). The pool task touches no member of the loader, so flags
 * and rows need no lock.
 */
#include "app/settings/third_party_notices_loader.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <boost/describe/enum_to_string.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/bundle/bundle_resources.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::app {

std::optional<NoticeRows> loadThirdPartyNotices(const std::optional<std::filesystem::path>& file) {
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string text = std::move(bytes).str();
  // Checked before parsing because QString::fromStdString in data() would replace malformed bytes
  // instead of reporting them.
  if (!platform::isValidUtf8(text)) return std::nullopt;
  auto rows = model::ThirdPartyNotices::shared().rows(text);
  if (rows.empty()) return std::nullopt;
  return rows;
}

std::optional<NoticeRows> loadBundledThirdPartyNotices() {
  return loadThirdPartyNotices(platform::mainBundleResource("ThirdPartyNotices", "txt"));
}

void ThirdPartyNoticeRowsModel::reset(NoticeRows rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int ThirdPartyNoticeRowsModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a row used as parent has no children. With 12 rows, rowCount() gives 12
  // and data() accepts rows 0 to 11.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ThirdPartyNoticeRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case RowIdRole: return row.id;
    // A kind without a described name gives an empty string.
    case KindRole: return QString::fromLatin1(boost::describe::enum_to_string(row.kind, ""));
    case TextRole:
    case Qt::DisplayRole: return QString::fromStdString(row.text);
    default: return {};
  }
}

QHash<int, QByteArray> ThirdPartyNoticeRowsModel::roleNames() const {
  return {{RowIdRole, "rowId"}, {KindRole, "kind"}, {TextRole, "text"}};
}

ThirdPartyNoticesLoader::ThirdPartyNoticesLoader(QObject* parent) : QObject(parent) {}

void ThirdPartyNoticesLoader::load() {
  QPointer<ThirdPartyNoticesLoader> self(this);
  QThreadPool::globalInstance()->start([self] {
    auto result = loadBundledThirdPartyNotices();
    // Back on the main thread: one write of both fields, unless the page went meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, result = std::move(result)]() mutable {
          if (self) self->finish(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

void ThirdPartyNoticesLoader::finish(std::optional<NoticeRows> result) {
  loadFailed_ = !result.has_value();
  hasRows_ = result.has_value();
  // After a failure the model keeps the rows it had, so hasRows tells whether the latest load gave
  // any.
  if (result) rows_.reset(std::move(*result));
  Q_EMIT finished();
}

}  // namespace vorla::app
