#pragma once
// Sharing a text from a button or at the pointer. This desktop has no share service, so the
// picker is a small menu of our own: "Copy" (the text on the clipboard, and the toast "Copied")
// and, when the desktop names a mail handler, "Email" (a new message with the text as its body).
// It opens centred under the button's anchor (over it when there is no room below), or at the
// pointer in the key window; with no anchor, no window or no key window nothing opens. Each
// click makes a fresh menu. Main thread.
//
// QML (import Vorla.Shell):
//   MacShareButton { text: () => reply.text; contentItem: ... }
// and MacShare.shareAtPointer(text) for callers without a button of their own.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>
#include <string_view>

#include "window_system.hpp"

class QQmlEngine;
class QJSEngine;

namespace platform {
class IWorkspace;
}

namespace vorla::model {
class ToastManager;
}

namespace vorla::app {

// "mailto:?body=" and the text percent-encoded (everything but the unreserved characters).
std::string mailtoWithBody(std::string_view text);

// The item the share menu opens from: a share button keeps one behind its label, sized like
// it. `view` follows the item while it exists.
class MacShareAnchor : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MacShareAnchor(QQuickItem* parent = nullptr);
  QQuickItem* view() const { return view_.data(); }

 private:
  QPointer<QQuickItem> view_;
};

class MacShare : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // toasts: where "Copied" shows; null for the application's.
  MacShare(platform::IWorkspace& workspace, IWindowSystem& windows, model::ToastManager* toasts = nullptr,
           QObject* parent = nullptr);
  static MacShare& shared();
  static MacShare* create(QQmlEngine*, QJSEngine*);
  // Tests answer with their own workspace and windows; null goes back to the desktop's.
  static void setForProcess(MacShare* share);

  // "Copy", then "Email" when a mail handler exists.
  Q_INVOKABLE QStringList choices() const;
  // Runs a choice for `text`; false for anything else (or when the mail handler failed).
  Q_INVOKABLE bool choose(const QString& choice, const QString& text);
  // The menu at the anchor's bounds; nothing without an anchor view or a window. `title` names the
  // menu for readers as the control that opened it is named (the menu opens in the window's
  // content, outside that control).
  Q_INVOKABLE bool present(const QString& text, MacShareAnchor* anchor, const QString& title = {});
  // The menu at the pointer in the key window's content, named `title`; nothing without a key
  // window.
  Q_INVOKABLE bool shareAtPointer(const QString& text, const QString& title = {});

 Q_SIGNALS:
  // A menu opened (for tests).
  void menuOpened(QObject* menu);

 private:
  bool open(const QString& text, const QString& title, QQuickItem* parent, QPointF at, QSizeF size);

  platform::IWorkspace& workspace_;
  IWindowSystem& windows_;
  model::ToastManager* toasts_;
};

}  // namespace vorla::app
