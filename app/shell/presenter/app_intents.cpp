/*
 * Turns an action string into a chat intent; both intents share one helper and differ only in the
 * family flag, so the loading rule is kept in one place.
 */
#include "app/shell/presenter/app_intents.hpp"

namespace vorla::app {

namespace {

void performNewChat(MacWindowPresenter& presenter, bool family) {
  if (presenter.step() == flowcoordinator::RootStep::LOADING) {
    // An optional holding false still asks for a plain chat; only an empty one means nothing is
    // pending.
    presenter.setPendingNewChatFamily(std::optional<bool>(family));
  } else {
    presenter.startNewChat(family);
  }
}

}  // namespace

void NewChatIntent::perform(MacWindowPresenter& presenter) { performNewChat(presenter, false); }

void NewFamilyChatIntent::perform(MacWindowPresenter& presenter) { performNewChat(presenter, true); }

bool performIntentAction(const QString& action, MacWindowPresenter& presenter) {
  if (action == QLatin1String("new-chat")) {
    NewChatIntent::perform(presenter);
    return true;
  }
  if (action == QLatin1String("new-family-chat")) {
    NewFamilyChatIntent::perform(presenter);
    return true;
  }
  return false;
}

}  // namespace vorla::app
