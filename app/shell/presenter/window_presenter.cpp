#include "window_presenter.hpp"

#include <QPointer>
#include <QQmlEngine>

#include <boost/describe/enum_to_string.hpp>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/settings/join_invitation_view_model.hpp"
#include "app/shell/mac_detail_column.hpp"
#include "app/shell/window_system.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;

bool isAppReadyAt(RootStep step) {
  switch (step) {
    case RootStep::LOADING:
    case RootStep::ONBOARDING_FLOW:
    case RootStep::LEGAL_UPDATE:
    case RootStep::APP_UPDATE:
      return false;
    case RootStep::MAIN:
    case RootStep::LOGIN_FLOW:
    case RootStep::SETTINGS_FLOW:
    case RootStep::CONNECTORS_FLOW:
    case RootStep::AGENTS_FLOW:
      return true;
  }
  return false;
}

bool canStartNewChatAt(RootStep step, bool isBackBlocked) {
  return isAppReadyAt(step) && step != RootStep::LOGIN_FLOW && !isBackBlocked;
}

bool currentlyOnline() {
  auto network = di::Inject().networkStatusRepo();
  return !network || network->isOnline().value();
}

MacWindowPresenter& MacWindowPresenter::shared() {
  static MacWindowPresenter* presenter = new MacWindowPresenter(nullptr);
  return *presenter;
}

MacWindowPresenter* MacWindowPresenter::create(QQmlEngine*, QJSEngine*) {
  MacWindowPresenter* presenter = &shared();
  QQmlEngine::setObjectOwnership(presenter, QQmlEngine::CppOwnership);
  return presenter;
}

MacWindowPresenter::MacWindowPresenter(QObject* parent)
    : ViewModel(parent), joinInvitation_(new JoinInvitationViewModel(this)) {}

QObject* MacWindowPresenter::joinInvitationObject() const { return joinInvitation_; }

MacWindowPresenter::~MacWindowPresenter() {
  disconnect(keyConnection_);
  chatObservation_.cancel();
  rootObservation_.cancel();
  end();
}

void MacWindowPresenter::follow(const platform::StateStream<RootState>& rootState,
                                const platform::StateStream<FlowNavigationState>& navigation) {
  apply(rootState.value().currentStep, navigation.value().isBackBlocked);
  const QPointer<MacWindowPresenter> self(this);
  ViewModel::follow<RootState>(rootState, [self](const RootState& state) {
    if (self) self->apply(state.currentStep, self->isBackBlocked_);
  });
  ViewModel::follow<FlowNavigationState>(navigation, [self](const FlowNavigationState& state) {
    if (self) self->apply(self->step_, state.isBackBlocked);
  });
}

RootViewModel* MacWindowPresenter::makeRoot(RootViewModel* made) {
  if (root_) {
    if (made && made != root_) delete made;
    return root_;
  }
  root_ = made ? made : new RootViewModel();
  root_->setParent(this);
  rootObservation_ = root_->observe();
  Q_EMIT rootChanged();
  if (!chat_ && root_->chatViewModel()) adoptChat(root_->chatViewModel());
  return root_;
}

QObject* MacWindowPresenter::rootObject() const { return root_; }

chat::ChatViewModel* MacWindowPresenter::makeChat(chat::ChatViewModel* made) {
  if (chat_) {
    if (made && made != chat_) delete made;
    return chat_;
  }
  if (!made) {
    makeRoot();
    if (chat_) return chat_;
    // A root view model made without a chat screen's: the presenter makes its own.
    made = new chat::ChatViewModel();
  }
  made->setParent(this);
  adoptChat(made);
  return chat_;
}

void MacWindowPresenter::adoptChat(chat::ChatViewModel* chat) {
  chat_ = chat;
  const QPointer<MacWindowPresenter> self(this);
  const auto feed = [self]() -> FeedViewModel* { return self && self->root_ ? self->root_->feedViewModel() : nullptr; };
  chat_->setHomeFeed({.hideChatSheet =
                          [feed] {
                            if (auto* f = feed()) f->setChatSheetShown(false);
                          },
                      .closeNotesChat =
                          [feed] {
                            if (auto* f = feed(); f && f->shared()) f->shared()->closeChat();
                          }});
  chatObservation_ = chat_->observe();
  Q_EMIT chatChanged();
}

QObject* MacWindowPresenter::chatObject() const { return chat_; }

void MacWindowPresenter::setChatWidth(double width) {
  fromQml([&] { MacDetailColumn::shared().setChatWidth(width); });
}

void MacWindowPresenter::apply(RootStep step, bool isBackBlocked) {
  const bool couldStart = canStartNewChat();
  const bool stepChangedNow = step != step_;
  const bool blockedChanged = isBackBlocked != isBackBlocked_;
  step_ = step;
  isBackBlocked_ = isBackBlocked;
  if (stepChangedNow) Q_EMIT stepChanged();
  if (blockedChanged) Q_EMIT isBackBlockedChanged();
  if (couldStart != canStartNewChat()) Q_EMIT canStartNewChatChanged();
}

QString MacWindowPresenter::stepName() const {
  return QString::fromLatin1(boost::describe::enum_to_string(step_, "LOADING"));
}

void MacWindowPresenter::setActions(MacWindowPresenterActions actions) { actions_ = std::move(actions); }

void MacWindowPresenter::attach(QWindow* window, IWindowSystem* windows) {
  disconnect(keyConnection_);
  window_ = window;
  windows_ = windows != nullptr ? windows : &QtWindowSystem::shared();
  keyConnection_ = connect(windows_, &IWindowSystem::keyWindowChanged, this, &MacWindowPresenter::updateKey);
  updateKey();
}

void MacWindowPresenter::updateKey() {
  const bool key = window_ && windows_ && windows_->keyWindow() == window_.data();
  if (key == isMainWindowKey_) return;
  isMainWindowKey_ = key;
  Q_EMIT isMainWindowKeyChanged();
}

void MacWindowPresenter::showMainWindow() {
  fromQml([&] {
    if (actions_.showWindow) actions_.showWindow();
  });
}

void MacWindowPresenter::startNewChat(bool family) {
  fromQml([&] {
    if (!canStartNewChat()) return;
    if (actions_.startNewChat) {
      actions_.startNewChat(family);
    } else {
      di::Inject().chatSharedViewModel()->startNewChat(family);
    }
    showMainWindow();
  });
}

void MacWindowPresenter::open(MacWindowDestination destination) {
  fromQml([&] {
    if (step_ == RootStep::MAIN && !isBackBlocked_) {
      if (actions_.openFlow) {
        actions_.openFlow(destination);
      } else {
        const auto root = di::Inject().rootCoordinator();
        switch (destination) {
          case MacWindowDestination::settings:
            root->toSettingsFlow();
            break;
          case MacWindowDestination::connectors:
            root->toConnectorsFlow();
            break;
          case MacWindowDestination::agents:
            root->toAgentsFlow();
            break;
        }
      }
    }
    showMainWindow();
  });
}

void MacWindowPresenter::openDestination(int destination) {
  if (destination >= 0 && destination <= 2) {
    open(static_cast<MacWindowDestination>(destination));
  } else {
    showMainWindow();
  }
}

}  // namespace vorla::app
