#include "mac_announcements.hpp"

#include <QAccessible>
#include <QCoreApplication>

namespace vorla::app {
namespace {

MacAnnouncements::Poster& installedPoster() {
  static MacAnnouncements::Poster poster;
  return poster;
}

// The platform's: an alert event for the item, read out by a listening screen reader.
void postAlert(MacAnnouncementAlert& alert) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(&alert, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void MacAnnouncementAlert::setText(const QString& text) {
  text_ = text;
  Q_EMIT textChanged();
}

MacAnnouncementAlert& MacAnnouncements::alert() {
  // Never released: it may be spoken from until the process ends.
  static auto* item = new MacAnnouncementAlert();
  return *item;
}

void MacAnnouncements::announce(const QString& text) {
  MacAnnouncementAlert& item = alert();
  item.setText(text);
  if (const Poster& poster = installedPoster()) {
    poster(item);
  } else {
    postAlert(item);
  }
}

void MacAnnouncements::setPosterForTesting(Poster poster) { installedPoster() = std::move(poster); }

}  // namespace vorla::app
