/*
 * Keeps one update window and refills it for each result. show stores the content, announces it to
 * the QML bindings and makes the engine and window only when there is none; the texts are worked
 * out from the stored content when they are read. However the window goes, by its own frame, by
 * close or by a new show, the caller's callback is taken out of onClosed_ and run once.
 */
#include "mac_update_window.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>

#include <stdexcept>

#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {

MacUpdateWindow::MacUpdateWindow(std::shared_ptr<platform::IUrlOpener> opener)
    : opener_(opener ? std::move(opener) : std::make_shared<platform::DesktopUrlOpener>()) {}

MacUpdateWindow::~MacUpdateWindow() {
  // Emptied first, so that hiding the window during its deletion calls nobody back. The window is
  // deleted here, while the engine that made it still exists.
  onClosed_ = nullptr;
  delete window_.data();
}

void MacUpdateWindow::show(const updates::UpdateWindowContent& content, std::function<void()> whenClosed) {
  // The earlier caller is told before its content is replaced. The exchange empties the member
  // before the call, so a callback that leads back here cannot run twice.
  if (auto earlier = std::exchange(onClosed_, nullptr)) earlier();
  content_ = content;
  onClosed_ = std::move(whenClosed);
  Q_EMIT contentChanged();
  platform::runGuarded([&] {
    // The pointer clears itself when the window is deleted, so a later show makes a new one in the
    // engine that is kept.
    if (!window_) {
      if (!engine_) {
        engine_ = std::make_unique<QQmlEngine>();
        // The application's modules (the kit's text menu among them) lie under qrc:/.
        engine_->addImportPath(QStringLiteral("qrc:/"));
      }
      // isReady is asked on the next line, so the component has to load synchronously.
      QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/Vorla/Shell/MacUpdateWindow.qml")),
                              QQmlComponent::PreferSynchronous);
      QObject* created = component.isReady()
                             ? component.createWithInitialProperties({{QStringLiteral("updateWindow"), QVariant::fromValue(this)}})
                             : nullptr;
      window_ = qobject_cast<QWindow*>(created);
      // Covers both a component that made nothing and a root object that is no window; deleting
      // null does nothing. window_ stays null, so the next show tries again.
      if (!window_) {
        delete created;
        throw std::runtime_error("The update window could not be made: " + component.errorString().toStdString());
      }
      // Catches a window closed by its own frame, which does not pass through close().
      connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) this->closed();
      });
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
  });
}

QString MacUpdateWindow::heading() const {
  switch (content_.kind) {
    case updates::UpdateWindowContent::Kind::update:
      // Content of this kind must carry a release, which is read here without a test; version 2.1
      // gives "Vorla 2.1 is available".
      return platform::fillPlaceholders(platform::localized("Vorla %@ is available", QStringLiteral("Vorla %@ is available")),
                                        {QString::fromStdString(content_.release->version)});
    case updates::UpdateWindowContent::Kind::upToDate:
      return platform::localized("Vorla is up to date", QStringLiteral("Vorla is up to date"));
    case updates::UpdateWindowContent::Kind::failed:
      return platform::localized("Vorla could not check for updates", QStringLiteral("Vorla could not check for updates"));
  }
  return {};
}

QString MacUpdateWindow::detail() const {
  const QString current = QString::fromStdString(content_.currentVersion);
  switch (content_.kind) {
    case updates::UpdateWindowContent::Kind::update:
    case updates::UpdateWindowContent::Kind::upToDate:
      return current.isEmpty() ? QString() : platform::fillPlaceholders(platform::localized("You have version %@.", QStringLiteral("You have version %@.")), {current});
    case updates::UpdateWindowContent::Kind::failed:
      return platform::localized("Try again later.", QStringLiteral("Try again later."));
  }
  return {};
}

QString MacUpdateWindow::notes() const {
  return content_.release ? QString::fromStdString(content_.release->notes) : QString();
}

void MacUpdateWindow::openDownloadPage() {
  if (content_.release) opener_->open(content_.release->downloadPage);
  close();
}

void MacUpdateWindow::close() {
  // Hiding the window already runs closed() through visibleChanged; the call after it then finds
  // no callback, and matters when there is no window.
  if (window_) window_->close();
  closed();
}

void MacUpdateWindow::closed() {
  if (auto done = std::exchange(onClosed_, nullptr)) done();
}

}  // namespace vorla::app
