#pragma once
// The update framework's own window: what a person's check found (the new version with its
// notes as plain text and "Open download page", or that Vorla is up to date, or that the check
// failed) in a small window of its own, made in an engine of its own on first show. The download
// page opens through the desktop's URL opener; nothing is downloaded here.
//
// QML (MacUpdateWindow.qml, given itself as `updateWindow`): `heading`, `detail`, `notes`,
// `offersDownload`, `openDownloadPage()` and `close()`.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <memory>

#include "app/shell/updates/feed_updater.hpp"
#include "platform/qt/url_opener.hpp"

class QQmlEngine;

namespace vorla::app {

class MacUpdateWindow : public QObject, public updates::UpdateWindow {
  Q_OBJECT
  Q_PROPERTY(QString heading READ heading NOTIFY contentChanged)
  Q_PROPERTY(QString detail READ detail NOTIFY contentChanged)
  Q_PROPERTY(QString notes READ notes NOTIFY contentChanged)
  Q_PROPERTY(bool offersDownload READ offersDownload NOTIFY contentChanged)

 public:
  // Null: the desktop's opener.
  explicit MacUpdateWindow(std::shared_ptr<platform::IUrlOpener> opener = nullptr);
  ~MacUpdateWindow() override;

  // Replaces what an open window shows (its earlier `closed` is called first).
  void show(const updates::UpdateWindowContent& content, std::function<void()> closed) override;

  QString heading() const;
  QString detail() const;
  QString notes() const;
  bool offersDownload() const { return content_.release.has_value(); }
  QWindow* window() const { return window_; }

  // Opens the release's download page and closes the window.
  Q_INVOKABLE void openDownloadPage();
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void contentChanged();

 private:
  void closed();

  std::shared_ptr<platform::IUrlOpener> opener_;
  updates::UpdateWindowContent content_;
  std::function<void()> onClosed_;
  std::unique_ptr<QQmlEngine> engine_;
  QPointer<QWindow> window_;
};

}  // namespace vorla::app
