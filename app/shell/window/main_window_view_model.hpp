#pragma once
// The interim main window's view model: the screen for the root coordinator's state (its root
// step and the flow sheet, followed on the main thread), the family host prompt while the chat
// screen shows (its composer's host card), and the two actions the window's own pages take. The
// chat screen's own view model is the window presenter's.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/bridge/view_model.hpp"
#include "app/settings/family_host_prompt_view_model.hpp"
#include "main_window_screen.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::app {

// What the window is built over. The process's comes from the accessor object
// (mainWindowSourceFromInject); tests give their own.
struct MainWindowSource {
  platform::StateStream<flowcoordinator::RootState> rootState;
  platform::StateStream<flowcoordinator::FlowNavigationState> navigation;
  // The story's "Get started": the account step of onboarding.
  std::function<void()> getStarted;
  // The family step's "Continue".
  std::function<void()> familyCompleted;
  // The chat screen's host prompt, owned by `parent`; null when it cannot be made.
  std::function<FamilyHostPromptViewModel*(QObject* parent)> makeHostPrompt;
};

// Over the process container's root and onboarding coordinators; throws the accessor's error
// when the root coordinator cannot be resolved.
MainWindowSource mainWindowSourceFromInject();

class MainWindowViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the window presenter")
  // screenName of the screen shown.
  Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
  // The login flow's step (a LoginFlowStep name) while screen is "login".
  Q_PROPERTY(QString loginStep READ loginStep NOTIFY screenChanged)
  // The place's name while screen is "placeholder".
  Q_PROPERTY(QString stepName READ stepName NOTIFY screenChanged)
  // Set while screen is "chat" (and only when it could be made).
  Q_PROPERTY(vorla::app::FamilyHostPromptViewModel* hostPrompt READ hostPrompt NOTIFY chatChanged)

 public:
  // The current values of both streams are applied before this returns.
  explicit MainWindowViewModel(MainWindowSource source, QObject* parent = nullptr);
  ~MainWindowViewModel() override;

  const MainWindowScreen& current() const { return current_; }
  QString screen() const { return QString::fromLatin1(screenName(current_.kind)); }
  QString loginStep() const { return QString::fromStdString(current_.loginStep); }
  QString stepName() const { return QString::fromStdString(current_.stepName); }
  FamilyHostPromptViewModel* hostPrompt() const { return hostPrompt_; }

  Q_INVOKABLE void getStarted();
  Q_INVOKABLE void familyCompleted();

 Q_SIGNALS:
  void screenChanged();
  void chatChanged();

 private:
  void update();
  void makeChat();
  void dropChat();

  MainWindowSource source_;
  flowcoordinator::RootState root_;
  flowcoordinator::FlowNavigationState navigation_;
  MainWindowScreen current_;
  FamilyHostPromptViewModel* hostPrompt_ = nullptr;
};

}  // namespace vorla::app
