#pragma once
// The main window's view model: the screen under the flow sheets for the root coordinator's root
// step (followed on the main thread), and the family host prompt while the chat screen shows (its
// composer's host card). The flow sheets read the presenter's root view model; the chat screen's
// own view model is the presenter's too.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/bridge/view_model.hpp"
#include "app/settings/family_host_prompt_view_model.hpp"
#include "main_window_screen.hpp"
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::app {

// What the window is built over. The process's comes from the accessor object
// (mainWindowSourceFromInject); tests give their own.
struct MainWindowSource {
  platform::StateStream<flowcoordinator::RootState> rootState;
  // The flow sheet's navigation, which the window presenter follows.
  platform::StateStream<flowcoordinator::FlowNavigationState> navigation;
  // The chat screen's host prompt, owned by `parent`; null when it cannot be made.
  std::function<FamilyHostPromptViewModel*(QObject* parent)> makeHostPrompt;
};

// Over the process container's root coordinator; throws the accessor's error when the root
// coordinator cannot be resolved.
MainWindowSource mainWindowSourceFromInject();

class MainWindowViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the window presenter")
  // screenName of the screen shown.
  Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
  // Set while screen is "chat" (and only when it could be made).
  Q_PROPERTY(vorla::app::FamilyHostPromptViewModel* hostPrompt READ hostPrompt NOTIFY chatChanged)

 public:
  // The root state's current value is applied before this returns.
  explicit MainWindowViewModel(MainWindowSource source, QObject* parent = nullptr);
  ~MainWindowViewModel() override;

  const MainWindowScreen& current() const { return current_; }
  QString screen() const { return QString::fromLatin1(screenName(current_.kind)); }
  FamilyHostPromptViewModel* hostPrompt() const { return hostPrompt_; }

 Q_SIGNALS:
  void screenChanged();
  void chatChanged();

 private:
  void update();
  void makeChat();
  void dropChat();

  MainWindowSource source_;
  flowcoordinator::RootState root_;
  MainWindowScreen current_;
  FamilyHostPromptViewModel* hostPrompt_ = nullptr;
};

}  // namespace vorla::app
