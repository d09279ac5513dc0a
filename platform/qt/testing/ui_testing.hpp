#pragma once
// Helpers of the user-interface tests: load a QML component with its view model, find items,
// send input, and wait (with a bound) for a signal or a condition while Qt's loop runs.

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::uitest {

// A component on screen: an Item root is placed in a window of its own; a Window root is
// shown as it is. Everything is destroyed with the fixture.
class QmlView {
 public:
  QmlView();
  ~QmlView();
  QmlView(const QmlView&) = delete;
  QmlView& operator=(const QmlView&) = delete;

  QQmlEngine& engine() { return *engine_; }

  // Loads `url` with `initialProperties` (required properties included) and shows it; false
  // (with the component's errors in `errors()`) when it could not be made.
  bool load(const QUrl& url, const QVariantMap& initialProperties = {});
  // The same for QML text, as if it were a file at `baseUrl`.
  bool loadText(const QByteArray& qml, const QVariantMap& initialProperties = {},
                const QUrl& baseUrl = QUrl(QStringLiteral("qrc:/inline.qml")));

  QObject* root() const { return root_.get(); }
  QQuickWindow* window() const { return window_; }
  QString errors() const { return errors_; }

 private:
  bool show(QObject* created);

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QObject> root_;
  std::unique_ptr<QQuickWindow> ownWindow_;
  QQuickWindow* window_ = nullptr;
  QString errors_;
};

// The item named `objectName` below `root` (itself included), or null.
QQuickItem* findItem(QObject* root, const QString& objectName);

// The visible items named `objectName` at or below `root` (itself included; a window: its
// content, popups included), in the order findItem walks; a hidden item's own are hidden too.
std::vector<QQuickItem*> shownItems(QObject* root, const QString& objectName);

// The first of them, or null: a view may hold hidden items of the same name (closed alerts).
QQuickItem* shownItem(QObject* root, const QString& objectName);

// A left click in the middle of `item`.
void click(QQuickItem* item);

// A handler added to `item` that counts the presses of any button reaching it (its `presses`),
// beside the item's own handlers; made in the item's engine and context. Null if it could not be
// made.
QObject* countPressesOn(QQuickItem* item);

// Runs Qt's loop until `signal` of `sender` fires or `bound` passes; true when it fired.
bool waitForSignal(QObject* sender, const char* signal, std::chrono::milliseconds bound = std::chrono::seconds(5));

// Runs Qt's loop until `done()` holds or `bound` passes; true when it held. What was posted before
// the bound passed is handled before the last look, also when one long turn of the loop outlasted
// the bound.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(5));

// Asks for `window` to become the focus window and waits for it; true when it did.
bool activate(QQuickWindow* window);

// Runs Qt's loop until the main dispatcher has run what was queued on it before this call.
void nextMainTurns();

// Draws `window` once more and writes it to `path` as PNG; false when nothing was written.
bool saveWindowPng(QQuickWindow* window, const QString& path);

// The accessibility events this code posts itself (platform::postAccessibleEvent) while it lives,
// each as a screen reader would take it: its kind and the role and name of what it is about, read
// as it was posted. Qt Quick's own events need a listening bridge, which offscreen tests lack.
class PostedAccessibleEvents {
 public:
  struct Event {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QPointer<QObject> object;
  };

  PostedAccessibleEvents();
  ~PostedAccessibleEvents();
  PostedAccessibleEvents(const PostedAccessibleEvents&) = delete;
  PostedAccessibleEvents& operator=(const PostedAccessibleEvents&) = delete;

  const std::vector<Event>& events() const { return events_; }
  // The last focus event, if any.
  std::optional<Event> lastFocus() const;
  // The names of the focus events, in order.
  QStringList focusNames() const;
  void clear() { events_.clear(); }

 private:
  std::vector<Event> events_;
};

// Frees the textures of the pictures no item shows any more, before the application ends.
// Qt's picture cache keeps a picture a while after its last item, and the software scene graph
// frees a picture's texture only on a frame drawn after the picture goes: the cache lets go of
// every picture no item shows, then a window of its own draws one frame. A texture still held
// when the application ends is never freed.
void releaseUnshownPictures();

}  // namespace platform::uitest
