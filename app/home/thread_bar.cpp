/*
 * Turns chat statuses into chip wording and into rows of a list model. Status maps from QML pass
 * through one converter, whether a single chip text is asked for or a whole list is set, so both
 * paths read missing fields alike. The list object keeps the maps it was given beside the typed
 * model built from them, and the two change together.
 */
#include "app/home/thread_bar.hpp"

#include <QVariantMap>

#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

QString threadChipText(const sharedviewmodel::ThreadBarStatus& status) {
  using platform::localized;
  const QString title = QString::fromStdString(status.title);
  if (status.isReplying) {
    if (title.isEmpty()) return localized("Replying…", QString::fromUtf8("Replying…"));
    return platform::fillPlaceholders(localized("Replying in %@", QStringLiteral("Replying in %@")), {title});
  }
  if (title.isEmpty()) return localized("Reply ready", QStringLiteral("Reply ready"));
  return platform::fillPlaceholders(localized("Reply ready in %@", QStringLiteral("Reply ready in %@")), {title});
}

namespace {
// A missing key yields an invalid QVariant, which converts to an empty string or false, so no
// field needs its own check.
sharedviewmodel::ThreadBarStatus statusOf(const QVariant& status) {
  const QVariantMap map = status.toMap();
  sharedviewmodel::ThreadBarStatus value;
  value.conversationId = map.value(QStringLiteral("conversationId")).toString().toStdString();
  value.title = map.value(QStringLiteral("title")).toString().toStdString();
  value.isReplying = map.value(QStringLiteral("isReplying")).toBool();
  return value;
}
}  // namespace

QString ThreadBar::chipText(const QVariant& status) const { return threadChipText(statusOf(status)); }

// Rows are keyed by conversationId alone; a new title or isReplying under the same id is a change
// to that row.
ThreadStatusList::ThreadStatusList(QObject* parent)
    : QObject(parent),
      model_(std::make_unique<platform::IdListModel<sharedviewmodel::ThreadBarStatus>>(
          [](const sharedviewmodel::ThreadBarStatus& status) { return status.conversationId; })) {}

ThreadStatusList::~ThreadStatusList() = default;

void ThreadStatusList::setStatuses(const QVariantList& statuses) {
  // An equal list stops here, leaving the model untouched and sending no signal.
  if (statuses_ == statuses) return;
  statuses_ = statuses;
  std::vector<sharedviewmodel::ThreadBarStatus> values;
  values.reserve(statuses.size());
  for (const QVariant& status : statuses) values.push_back(statusOf(status));
  // The model is updated before the signal, so a handler of statusesChanged finds the new rows.
  model_->apply(std::move(values));
  Q_EMIT statusesChanged();
}

}  // namespace vorla::app
