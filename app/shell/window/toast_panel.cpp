#include "toast_panel.hpp"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <stdexcept>

#include "platform/qt/main_thread_guard.hpp"
#include "main_window.hpp"

namespace vorla::app {

MacToasts& MacToasts::shared() {
  static MacToasts* toasts = new MacToasts();
  return *toasts;
}

MacToasts* MacToasts::create(QQmlEngine*, QJSEngine*) {
  MacToasts* toasts = &shared();
  QJSEngine::setObjectOwnership(toasts, QJSEngine::CppOwnership);
  return toasts;
}

void MacToasts::mainColumnChanged(const QRectF& column) {
  if (column == mainColumn_) return;
  mainColumn_ = column;
  Q_EMIT mainColumnMoved();
}

void MacToasts::start() {
  if (started_) return;
  started_ = true;
  model_ = new ToastPanelModel(model::ToastManager::shared(), {}, this);
  auto& presenter = MacMainWindow::shared();
  opened_ = connect(&presenter, &MacMainWindow::windowOpened, this, &MacToasts::place);
  if (presenter.window()) place(presenter.window());
}

void MacToasts::place(QQuickWindow* window) {
  platform::runGuarded([&] {
    delete panel_.data();
    QQmlEngine* engine = qmlEngine(window);
    if (!engine) throw std::runtime_error("The main window has no QML engine");
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Vorla/Shell/Window/ToastPanel.qml")),
                            QQmlComponent::PreferSynchronous);
    QObject* created =
        component.isReady()
            ? component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model_.data())}})
            : nullptr;
    auto* item = qobject_cast<QQuickItem*>(created);
    if (!item) {
      delete created;
      throw std::runtime_error("The toast panel could not be made: " + component.errorString().toStdString());
    }
    // Over the window's content (below its menu bar), above every screen.
    QQuickItem* content = window->property("contentItem").value<QQuickItem*>();
    if (!content) content = window->contentItem();
    item->setParent(content);
    item->setParentItem(content);
    item->setZ(1000);
    panel_ = item;
  });
}

void MacToasts::resetForTesting() {
  disconnect(opened_);
  delete panel_.data();
  delete model_.data();
  mainColumn_ = QRectF();
  started_ = false;
}

}  // namespace vorla::app
