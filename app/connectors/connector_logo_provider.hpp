#pragma once
// The logo store as QML sees it: an image provider "connectorlogo" whose ids are normalised
// addresses (percent-encoded), loading through the store on the IO pool, and the singleton
// `ConnectorLogos` that gives the item its address rule with the same store's hosts.

#include <QObject>
#include <QQmlEngine>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/connectors/connector_logo_store.hpp"

namespace vorla::app {

class ConnectorLogoImageProvider : public QQuickAsyncImageProvider {
 public:
  // Null: the process's store.
  explicit ConnectorLogoImageProvider(std::shared_ptr<ConnectorLogoStore> store = nullptr);
  ~ConnectorLogoImageProvider() override;

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
  ConnectorLogoStore& store() const;

 private:
  std::shared_ptr<ConnectorLogoStore> store_;
  platform::Scope scope_;
};

// Adds the provider over `store` to `engine` (before any ConnectorLogo is made).
void installConnectorLogos(QQmlEngine& engine, std::shared_ptr<ConnectorLogoStore> store = nullptr);

class ConnectorLogos : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ConnectorLogos(ConnectorLogoImageProvider* provider, QObject* parent = nullptr);
  static ConnectorLogos* create(QQmlEngine* engine, QJSEngine*);

  // The address to show as "image://connectorlogo/<id>", or "" when it is refused.
  Q_INVOKABLE QString source(const QVariant& url, bool dark) const;
  // The https address of `path` (from "/") on the store's logo service, e.g. the logo of a
  // named connector: serviceUrl("/api/gmail"); "" without a store.
  Q_INVOKABLE QString serviceUrl(const QString& path) const;

 private:
  ConnectorLogoImageProvider* provider_;
};

}  // namespace vorla::app
