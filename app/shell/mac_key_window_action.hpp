#pragma once
// Key-window actions: menu commands (Back, Refresh) that act on what the key window shows.
// Views offer an action by placing a `MacKeyWindowActionReader`; among the offers placed in the
// key window that have an action and are effectively visible, the one placed most recently
// counts. Main thread only.
//
// QML (import Vorla.Shell):
//   MacKeyWindowActionReader { command: MacKeyWindowAction.flowBack; action: () => flow.back() }

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "window_system.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class MacKeyWindowActionReader;
class MacKeyWindowActionCommands;

class MacKeyWindowAction : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the commands are MacKeyWindowAction.flowBack and MacKeyWindowAction.flowRefresh")
  // QML reaches the two commands as MacKeyWindowAction.flowBack and .flowRefresh.
  QML_ATTACHED(vorla::app::MacKeyWindowActionCommands)
  Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)

 public:
  // Follows the key window of `windows` (which must outlive it): a change refreshes at once.
  explicit MacKeyWindowAction(IWindowSystem& windows, QObject* parent = nullptr);
  ~MacKeyWindowAction() override;

  // The two commands of the process, each made on first use and never destroyed.
  static MacKeyWindowAction& flowBack();
  static MacKeyWindowAction& flowRefresh();
  static MacKeyWindowActionCommands* qmlAttachedProperties(QObject* object);

  bool isAvailable() const { return isAvailable_; }
  // The offer whose action a menu choice runs, or null.
  MacKeyWindowActionReader* currentOffer() const;
  // Runs the current offer's action; false when there is none.
  Q_INVOKABLE bool perform();

  // Offers in a window; each change refreshes on a later main turn.
  void registerOffer(MacKeyWindowActionReader* offer);
  void unregisterOffer(MacKeyWindowActionReader* offer);
  // A refresh on a later main turn.
  void scheduleRefresh();
  void refreshAvailability();

 Q_SIGNALS:
  void isAvailableChanged();

 private:
  IWindowSystem& windows_;
  std::vector<QPointer<MacKeyWindowActionReader>> offers_;
  bool isAvailable_ = false;
};

class MacKeyWindowActionCommands : public QObject {
  Q_OBJECT
  Q_PROPERTY(vorla::app::MacKeyWindowAction* flowBack READ flowBack CONSTANT)
  Q_PROPERTY(vorla::app::MacKeyWindowAction* flowRefresh READ flowRefresh CONSTANT)

 public:
  using QObject::QObject;
  MacKeyWindowAction* flowBack() const { return &MacKeyWindowAction::flowBack(); }
  MacKeyWindowAction* flowRefresh() const { return &MacKeyWindowAction::flowRefresh(); }
};

// Places an offer of `command` while it is in a window. It takes no input of any kind.
class MacKeyWindowActionReader : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::MacKeyWindowAction* command READ command WRITE setCommand NOTIFY commandChanged)
  Q_PROPERTY(QJSValue action READ action WRITE setAction NOTIFY actionChanged)

 public:
  explicit MacKeyWindowActionReader(QQuickItem* parent = nullptr);
  ~MacKeyWindowActionReader() override;

  MacKeyWindowAction* command() const { return command_; }
  void setCommand(MacKeyWindowAction* command);
  QJSValue action() const { return action_; }
  // Replaces the action (a callable, or undefined for none) and refreshes on a later turn.
  void setAction(const QJSValue& action);
  bool hasAction() const { return action_.isCallable(); }
  // Runs the action inside the main-thread guard.
  void runAction();

  // The placement number: 0 until first placed in a window.
  int order() const { return order_; }

 Q_SIGNALS:
  void commandChanged();
  void actionChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  QPointer<MacKeyWindowAction> command_;
  QJSValue action_;
  int order_ = 0;
};

}  // namespace vorla::app
