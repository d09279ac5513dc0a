/*
 * Holds the latest root state and navigation and works out the window's screen from them whenever
 * either stream brings a value. A value that leaves the screen as it was ends in update without a
 * signal. Entering chat makes the host prompt before the screen changes, and leaving chat drops it
 * after, so QML never shows chat before the attempt to make its prompt.
 */
#include "main_window_view_model.hpp"

#include <QPointer>

#include "app/rootflow/root_flow_screens.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"

namespace vorla::app {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;

MainWindowSource mainWindowSourceFromInject() {
  const auto root = di::Inject().rootCoordinator();
  return MainWindowSource{
      root->rootState(),
      root->navigationState(),
      [root] { root->startOnboardingAccount(); },
      completeFamilyStep,
      [](QObject* parent) { return new FamilyHostPromptViewModel(parent); },
  };
}

MainWindowViewModel::MainWindowViewModel(MainWindowSource source, QObject* parent)
    : ViewModel(parent), source_(std::move(source)) {
  root_ = source_.rootState.value();
  navigation_ = source_.navigation.value();
  update();
  // The callbacks hold a QPointer instead of this, so one that runs after the model's destruction
  // returns without touching its fields.
  const QPointer<MainWindowViewModel> self(this);
  follow<RootState>(source_.rootState, [self](const RootState& state) {
    if (!self) return;
    self->root_ = state;
    self->update();
  });
  follow<FlowNavigationState>(source_.navigation, [self](const FlowNavigationState& state) {
    if (!self) return;
    self->navigation_ = state;
    self->update();
  });
}

MainWindowViewModel::~MainWindowViewModel() { end(); }

void MainWindowViewModel::update() {
  const MainWindowScreen next = mainWindowScreenFor(root_, navigation_);
  if (next == current_) return;
  const bool wasChat = current_.kind == MainWindowScreenKind::CHAT;
  const bool isChat = next.kind == MainWindowScreenKind::CHAT;
  // The host prompt exists before the chat screen is made and goes only after it has gone.
  if (isChat && !wasChat) makeChat();
  // Stored before the signal, because handlers read screen() while it is being emitted.
  current_ = next;
  Q_EMIT screenChanged();
  if (wasChat && !isChat) dropChat();
}

void MainWindowViewModel::makeChat() {
  if (source_.makeHostPrompt) platform::runGuarded([&] { hostPrompt_ = source_.makeHostPrompt(this); });
  Q_EMIT chatChanged();
}

void MainWindowViewModel::dropChat() {
  // The property is already null when chatChanged goes out, so bindings let go of the prompt
  // before deleteLater destroys it from the event loop.
  FamilyHostPromptViewModel* prompt = std::exchange(hostPrompt_, nullptr);
  Q_EMIT chatChanged();
  if (prompt) prompt->deleteLater();
}

void MainWindowViewModel::getStarted() {
  fromQml([&] {
    if (source_.getStarted) source_.getStarted();
  });
}

void MainWindowViewModel::familyCompleted() {
  fromQml([&] {
    if (source_.familyCompleted) source_.familyCompleted();
  });
}

}  // namespace vorla::app
