#include "mac_announcements.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>

#include "platform/qt/quick/accessible_focus.hpp"

namespace vorla::app {
namespace {

MacAnnouncements::Poster& installedPoster() {
  static MacAnnouncements::Poster poster;
  return poster;
}

// The announcement as assistive technologies see it: a notification named by its text, out of
// every window's tree.
class AlertAccessible final : public QAccessibleObject {
 public:
  explicit AlertAccessible(MacAnnouncementAlert* alert) : QAccessibleObject(alert) {}
  QAccessibleInterface* parent() const override {
    return QCoreApplication::instance() != nullptr ? QAccessible::queryAccessibleInterface(QCoreApplication::instance())
                                                   : nullptr;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text which) const override {
    auto* alert = static_cast<MacAnnouncementAlert*>(object());
    return which == QAccessible::Name && alert != nullptr ? alert->text() : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return {}; }
};

QAccessibleInterface* alertAccessibleFactory(const QString& key, QObject* object) {
  if (key == QLatin1String(MacAnnouncementAlert::staticMetaObject.className())) {
    return new AlertAccessible(static_cast<MacAnnouncementAlert*>(object));
  }
  return nullptr;
}

// The platform's: the notification's new name (a screen reader keeps names it has read until
// told of a change), then the notification shown anew, which a listening screen reader reads out
// (the desktop's bridge drops alert events; a notification's showing it forwards).
void postAlert(MacAnnouncementAlert& alert) {
  QAccessibleEvent named(&alert, QAccessible::NameChanged);
  platform::postAccessibleEvent(named);
  QAccessibleEvent shown(&alert, QAccessible::ObjectShow);
  platform::postAccessibleEvent(shown);
}

}  // namespace

void MacAnnouncementAlert::setText(const QString& text) {
  text_ = text;
  Q_EMIT textChanged();
}

namespace {
MacAnnouncements::Starter& installedStarter() {
  static MacAnnouncements::Starter starter;
  return starter;
}
}  // namespace

MacAnnouncements& MacAnnouncements::shared() {
  static auto* announcements = new MacAnnouncements();
  return *announcements;
}

void MacAnnouncements::start() {
  if (isStarted_) return;
  isStarted_ = true;
  if (const Starter& starter = installedStarter()) starter();
}

void MacAnnouncements::setStarter(Starter starter) { installedStarter() = std::move(starter); }

namespace {
// A screen reader reads an announcement's text when it hears of it, after the fact: a few
// objects taken in turn keep each of a quick run of announcements (a toast, then a reply) its
// own text. Never released: they may be spoken from until the process ends.
constexpr int kAnnouncementObjects = 4;
struct AnnouncementObjects {
  std::array<MacAnnouncementAlert*, kAnnouncementObjects> items{};
  int last = 0;
};
AnnouncementObjects& announcementObjects() {
  static AnnouncementObjects* objects = [] {
    QAccessible::installFactory(alertAccessibleFactory);
    auto* made = new AnnouncementObjects();
    for (auto& item : made->items) item = new MacAnnouncementAlert();
    return made;
  }();
  return *objects;
}
}  // namespace

MacAnnouncementAlert& MacAnnouncements::alert() {
  AnnouncementObjects& objects = announcementObjects();
  return *objects.items[static_cast<std::size_t>(objects.last)];
}

namespace {
// The announcement kept until a screen reader listens (announce's `untilHeard`), spoken once the
// platform's bridge says one does: a main turn later, when the bridge has taken what the
// listener asked to hear.
class UnheardAnnouncement final : public QAccessible::ActivationObserver {
 public:
  static UnheardAnnouncement& shared() {
    static auto* unheard = [] {
      auto* made = new UnheardAnnouncement();
      QAccessible::installActivationObserver(made);
      return made;
    }();
    return *unheard;
  }
  void keep(MacAnnouncementAlert* alert) { alert_ = alert; }
  void drop() { alert_ = nullptr; }
  void accessibilityActiveChanged(bool active) override {
    if (!active || alert_ == nullptr) return;
    QTimer::singleShot(0, alert_.data(), [this, alert = alert_] {
      // Only while it is still the one kept: a later announcement or a withdrawal drops it.
      if (alert == nullptr || alert != alert_) return;
      alert_ = nullptr;
      if (const MacAnnouncements::Poster& poster = installedPoster()) {
        poster(*alert);
      } else {
        postAlert(*alert);
      }
    });
  }

 private:
  QPointer<MacAnnouncementAlert> alert_;
};
}  // namespace

void MacAnnouncements::announce(const QString& text, bool untilHeard) {
  AnnouncementObjects& objects = announcementObjects();
  objects.last = (objects.last + 1) % kAnnouncementObjects;
  MacAnnouncementAlert& item = alert();
  item.setText(text);
  UnheardAnnouncement& unheard = UnheardAnnouncement::shared();
  unheard.drop();
  if (untilHeard && !QAccessible::isActive()) unheard.keep(&item);
  if (const Poster& poster = installedPoster()) {
    poster(item);
  } else {
    postAlert(item);
  }
}

void MacAnnouncements::withdrawUnheard() { UnheardAnnouncement::shared().drop(); }

namespace {
// What each presenter's alert presents now, in every window; the presenters whose end is watched.
QHash<QObject*, QString>& presentedTexts() {
  static auto* texts = new QHash<QObject*, QString>();
  return *texts;
}
QSet<QObject*>& watchedPresenters() {
  static auto* watched = new QSet<QObject*>();
  return *watched;
}
}  // namespace

void MacAnnouncements::setPresented(QObject* by, const QString& text) {
  if (by == nullptr) return;
  QHash<QObject*, QString>& texts = presentedTexts();
  if (text.isEmpty()) {
    texts.remove(by);
    return;
  }
  if (!watchedPresenters().contains(by)) {
    watchedPresenters().insert(by);
    QObject::connect(by, &QObject::destroyed, [by] {
      presentedTexts().remove(by);
      watchedPresenters().remove(by);
    });
  }
  texts.insert(by, text);
}

bool MacAnnouncements::isPresented(const QString& text) {
  const QHash<QObject*, QString>& texts = presentedTexts();
  return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& presented) { return presented == text; });
}

void MacAnnouncements::announceUnlessPresented(const QString& text) {
  // A turn later: the alert showing the same change has taken its text by then.
  QTimer::singleShot(0, QCoreApplication::instance(), [text] {
    if (!isPresented(text)) announce(text);
  });
}

void MacAnnouncements::setPosterForTesting(Poster poster) { installedPoster() = std::move(poster); }

}  // namespace vorla::app
