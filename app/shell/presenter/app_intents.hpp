#pragma once
// The application's three intents, run inside the running application: open Vorla, a new chat,
// a new family chat. The desktop entry's actions "new-chat" and "new-family-chat" reach them
// through the single instance's ActivateAction. While the main window is still loading, a chat
// intent leaves its kind pending on the presenter (the last one wins); at any other step it asks
// the presenter to start the chat, which does nothing where no new chat can start.

#include <QString>

#include "app/shell/presenter/window_presenter.hpp"

namespace vorla::app {

struct OpenVorlaIntent {
  static constexpr const char* title = "Open Vorla";
  // Nothing besides the foregrounding, which comes before perform.
  static void perform(MacWindowPresenter&) {}
};

struct NewChatIntent {
  static constexpr const char* title = "New Chat";
  static void perform(MacWindowPresenter& presenter);
};

struct NewFamilyChatIntent {
  static constexpr const char* title = "New Family Chat";
  static void perform(MacWindowPresenter& presenter);
};

// Runs the intent of a desktop entry action on the main thread ("new-chat", "new-family-chat");
// false for any other action, which is left to its own handler.
bool performIntentAction(const QString& action, MacWindowPresenter& presenter);

}  // namespace vorla::app
