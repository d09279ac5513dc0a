/*
 * Holds the title, icon and destructive flag of one command under a random id fixed at
 * construction; the setters emit only on a real change.
 */
#include "app/components/row_option.hpp"

#include "platform/bytes/random.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {

RowOption::RowOption(QObject* parent) : QObject(parent), id_(QString::fromStdString(platform::randomUuidV4())) {}

void RowOption::setTitle(const QString& title) {
  if (title_ == title) return;
  title_ = title;
  Q_EMIT changed();
}

void RowOption::setIcon(const QString& icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  Q_EMIT changed();
}

void RowOption::setIsDestructive(bool isDestructive) {
  if (isDestructive_ == isDestructive) return;
  isDestructive_ = isDestructive;
  Q_EMIT changed();
}

void RowOption::trigger() {
  // Emitting inside runGuarded puts directly connected `action` handlers under the guard too.
  platform::runGuarded([this] { Q_EMIT action(); });
}

}  // namespace vorla::app
