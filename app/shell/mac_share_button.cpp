/*
 * Copies a shared text to the clipboard or puts it into a mailto link for the workspace, and opens
 * the menu that offers these choices. Both entry points, at an anchor or at the pointer, reduce
 * their place to a point and a size in a window's content item and pass them to open, which builds
 * the menu from QML. The choices are read when the menu is made, and choose carries one out by its
 * name.
 */
#include "mac_share_button.hpp"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include "platform/workspace/workspace.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app {

namespace {

MacShare* processOverride = nullptr;

}  // namespace

// Works byte by byte, so a character of several UTF-8 bytes becomes one escape per byte: é (C3 A9)
// gives %C3%A9, a space %20 and a line feed %0A.
std::string mailtoWithBody(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "mailto:?body=";
  for (const char raw : text) {
    // Made unsigned before the shift: a negative char would index kHex outside its sixteen digits.
    const auto c = static_cast<unsigned char>(raw);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0x0F];
    }
  }
  return url;
}

MacShareAnchor::MacShareAnchor(QQuickItem* parent) : QQuickItem(parent), view_(this) {}

MacShare::MacShare(platform::IWorkspace& workspace, IWindowSystem& windows, model::ToastManager* toasts,
                   QObject* parent)
    : QObject(parent), workspace_(workspace), windows_(windows), toasts_(toasts) {}

MacShare& MacShare::shared() {
  // Asked on each call and before the statics, so an override set early keeps the desktop's
  // workspace from being made at all.
  if (processOverride != nullptr) return *processOverride;
  static platform::GioWorkspace workspace;
  static MacShare* const share = new MacShare(workspace, QtWindowSystem::shared());
  return *share;
}

MacShare* MacShare::create(QQmlEngine*, QJSEngine*) {
  MacShare* share = &shared();
  QQmlEngine::setObjectOwnership(share, QQmlEngine::CppOwnership);
  return share;
}

void MacShare::setForProcess(MacShare* share) { processOverride = share; }

QStringList MacShare::choices() const {
  QStringList list{QStringLiteral("Copy")};
  if (workspace_.defaultHandler("mailto")) list.append(QStringLiteral("Email"));
  return list;
}

bool MacShare::choose(const QString& choice, const QString& text) {
  if (choice == QLatin1String("Copy")) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    (toasts_ != nullptr ? *toasts_ : model::ToastManager::shared()).showToast("Copied", "check_circle");
    return true;
  }
  // The handler is looked up again, since it may have gone after the menu read its choices; the
  // answer is then false and no link is opened.
  if (choice == QLatin1String("Email") && workspace_.defaultHandler("mailto")) {
    return workspace_.openUrl(mailtoWithBody(text.toStdString()));
  }
  return false;
}

bool MacShare::present(const QString& text, MacShareAnchor* anchor, const QString& title) {
  if (anchor == nullptr || anchor->view() == nullptr || anchor->window() == nullptr) return false;
  QQuickItem* view = anchor->view();
  QQuickItem* content = view->window()->contentItem();
  const QPointF at = view->mapToItem(content, QPointF(0, 0));
  return open(text, title, content, at, view->size());
}

bool MacShare::shareAtPointer(const QString& text, const QString& title) {
  auto* window = qobject_cast<QQuickWindow*>(windows_.keyWindow());
  if (window == nullptr || window->contentItem() == nullptr) return false;
  // The pointer's place is global, while the menu is placed in the content item's coordinates; the
  // zero size makes the anchor a bare point.
  const QPointF at = window->contentItem()->mapFromGlobal(QCursor::pos());
  return open(text, title, window->contentItem(), at, QSizeF(0, 0));
}

bool MacShare::open(const QString& text, const QString& title, QQuickItem* parent, QPointF at, QSizeF size) {
  // A window's content item may have been made by C++ and belong to no QML engine; the first
  // direct child that has one then lends it.
  QQmlEngine* engine = qmlEngine(parent);
  if (engine == nullptr) {
    for (QQuickItem* child : parent->childItems()) {
      if ((engine = qmlEngine(child)) != nullptr) break;
    }
  }
  if (engine == nullptr) return false;
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Vorla/Shell/MacSharePickerMenu.qml")));
  QObject* menu = component.createWithInitialProperties(
      {{"parent", QVariant::fromValue(static_cast<QObject*>(parent))},
       {"sharedText", text},
       {"title", title},
       {"choices", choices()},
       {"anchorX", at.x()},
       {"anchorY", at.y()},
       {"anchorWidth", size.width()},
       {"anchorHeight", size.height()}},
      engine->rootContext());
  if (menu == nullptr) return false;
  // The parent ends the menu with the content item at the latest and keeps the garbage collector
  // off it; JavaScript ownership lets QML destroy() it earlier, which is refused for objects that
  // C++ owns.
  menu->setParent(parent);
  QQmlEngine::setObjectOwnership(menu, QQmlEngine::JavaScriptOwnership);
  QMetaObject::invokeMethod(menu, "open");
  Q_EMIT menuOpened(menu);
  return true;
}

}  // namespace vorla::app
