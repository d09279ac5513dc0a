#pragma once
// The menu bar's model: the menu state its items are enabled from (`state`, republished only
// when it changes), the chat menu's requests (`chatRequests`), whether the main window's sidebar
// is collapsed (the title of the sidebar command) and the split controller that command
// toggles, held weakly. The sidebar's column keeps the last two current. The state is pushed in
// by whoever reads the main window's view models (the chat screen's MacMenuStateRefresh): the
// model itself knows none of them.
//
// QML (import Vorla.Shell): MacMenuModel.state, MacMenuModel.sendChatRequest(MacChatMenu.Rename),
// onChatRequested(request), MacMenuModel.stopReply(), MacMenuModel.isSidebarCollapsed,
// MacMenuModel.toggleSidebar().

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <utility>

#include "mac_menu_state.hpp"
#include "sidebar_split_controller.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class MacMenuModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(vorla::app::MacMenuState state READ state NOTIFY stateChanged)
  Q_PROPERTY(bool isSidebarCollapsed READ isSidebarCollapsed NOTIFY isSidebarCollapsedChanged)

 public:
  // The process's menu model, made on first use and never destroyed.
  static MacMenuModel& shared();
  static MacMenuModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Tests make their own. Deliberately not default-constructible: Qt 6.4 makes a QML singleton
  // with a default constructor by that constructor, ignoring create().
  explicit MacMenuModel(QObject* parent) : QObject(parent) {}

  // Called by the window presenter's start; later calls do nothing. Starts the screen-reader
  // announcements (MacAnnouncements). The state is still pushed in by the chat screen's
  // MacMenuStateRefresh, so starting computes nothing: `state` stays as it is until the next push.
  void start();
  bool isStarted() const { return isStarted_; }

  const MacMenuState& state() const { return state_; }
  // Stores and announces `state` only when it differs from the current one.
  void setState(const MacMenuState& state);

  // The chat menu's requests: delivered at once, in the sender's call, to every current
  // subscriber (a connection to chatRequested); nothing is kept, so a request sent while nobody
  // listens is lost. Main thread only.
  void sendChatRequest(MacChatMenuRequest request);
  Q_INVOKABLE void sendChatRequest(vorla::app::MacChatMenu::Request request) {
    sendChatRequest(static_cast<MacChatMenuRequest>(request));
  }

  // "Stop Reply": runs the handler (the chat's stop) while `canStopReply`; nothing otherwise.
  Q_INVOKABLE void stopReply();
  void setStopReplyHandler(std::function<void()> handler) { stopReply_ = std::move(handler); }

  bool isSidebarCollapsed() const { return isSidebarCollapsed_; }
  // Notifies only a change.
  void setSidebarCollapsed(bool collapsed);
  SidebarSplitController* sidebarController() const { return sidebarController_; }
  void setSidebarController(SidebarSplitController* controller) { sidebarController_ = controller; }

  // The sidebar command: toggles the controller's sidebar while the controller lives.
  Q_INVOKABLE void toggleSidebar();

 Q_SIGNALS:
  void stateChanged();
  void chatRequested(vorla::app::MacChatMenu::Request request);
  void isSidebarCollapsedChanged();

 private:
  MacMenuState state_;
  bool isStarted_ = false;
  std::function<void()> stopReply_;
  bool isSidebarCollapsed_ = false;
  QPointer<SidebarSplitController> sidebarController_;
};

}  // namespace vorla::app
