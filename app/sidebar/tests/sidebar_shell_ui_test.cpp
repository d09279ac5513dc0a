// The sidebar shell over the real notes view model and chat view model: the flags start from
// the shared states' current values, follow them only while the shell observes, change with one
// notice each and keep their last values once the mirrors end; the sidebar's own shell, made in
// QML, reads the process's view models.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "app/sidebar/sidebar_shell.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::sidebar_shell_ui_test {
namespace {

using flowcoordinator::NotesFlowStep;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
namespace ui = platform::uitest;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::NotesSharedViewModel;

class SidebarShell : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    build();
    chat = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics);
  }
  void TearDown() override {
    notes.reset();
    chat.reset();
    platform::Container::resetGlobalForTesting();
  }

  // Another chat is unread, or none.
  void setUnread(bool unread) {
    model::ChatListItem other;
    other.id = "other";
    other.name = "Other";
    other.lastActivityAt = 1;
    other.activity = unread ? model::ThreadActivity::UNREAD : model::ThreadActivity::IDLE;
    conversationRepo->list.set({other});
  }
  bool sharedAre(bool chatShown, bool attention) {
    return ui::waitUntil([&] {
      return notes->uiState().value().isChatShown == chatShown &&
             viewModel->uiState().value().rest().threadsNeedAttention == attention;
    });
  }

  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<NotesSharedViewModel> notes;
  std::shared_ptr<ChatSharedViewModel> chat;
};

TEST_F(SidebarShell, TheFlagsStartFromTheCurrentStatesAndFollowThemOnlyWhileObserving) {
  chatFlow->show();
  setUnread(true);
  ASSERT_TRUE(sharedAre(true, true));
  MacSidebarShell shell(notes, chat);
  EXPECT_TRUE(shell.isChatShown());
  EXPECT_TRUE(shell.threadsNeedAttention());
  QSignalSpy shown(&shell, &MacSidebarShell::isChatShownChanged);
  QSignalSpy attention(&shell, &MacSidebarShell::threadsNeedAttentionChanged);

  // Nothing is followed before the sidebar shows.
  chatFlow->hide();
  setUnread(false);
  ASSERT_TRUE(sharedAre(false, false));
  nextMainTurns();
  EXPECT_TRUE(shell.isChatShown());
  EXPECT_TRUE(shell.threadsNeedAttention());

  // Showing: the current values first, one notice each.
  shell.setObserving(true);
  ASSERT_TRUE(ui::waitUntil([&] { return !shell.isChatShown() && !shell.threadsNeedAttention(); }));
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(attention.count(), 1);
  setUnread(true);
  ASSERT_TRUE(ui::waitUntil([&] { return shell.threadsNeedAttention(); }));
  EXPECT_EQ(attention.count(), 2);

  // Hidden: the flags keep their last values until the sidebar shows again.
  shell.setObserving(false);
  chatFlow->show();
  setUnread(false);
  ASSERT_TRUE(sharedAre(true, false));
  nextMainTurns();
  EXPECT_FALSE(shell.isChatShown());
  EXPECT_TRUE(shell.threadsNeedAttention());
  shell.setObserving(true);
  EXPECT_TRUE(ui::waitUntil([&] { return shell.isChatShown() && !shell.threadsNeedAttention(); }));
}

TEST_F(SidebarShell, NotesStatesWithTheSameChatFlagGiveNoNotice) {
  MacSidebarShell shell(notes, chat);
  QSignalSpy shown(&shell, &MacSidebarShell::isChatShownChanged);
  auto mirror = shell.observeNotes();
  ASSERT_TRUE(ui::waitUntil([&] { return notes->uiState().value().step == NotesFlowStep::FEED; }));
  // The note opened and the feed again: new notes states, the same flag.
  notesFlow->openNote({"space", "note"});
  ASSERT_TRUE(ui::waitUntil([&] { return notes->uiState().value().step == NotesFlowStep::FOCUS; }));
  notesFlow->showFeed();
  ASSERT_TRUE(ui::waitUntil([&] { return notes->uiState().value().step == NotesFlowStep::FEED; }));
  chatFlow->show();
  ASSERT_TRUE(ui::waitUntil([&] { return shell.isChatShown(); }));
  EXPECT_EQ(shown.count(), 1);
  // An ended mirror delivers nothing more.
  mirror.cancel();
  chatFlow->hide();
  ASSERT_TRUE(sharedAre(false, false));
  nextMainTurns();
  EXPECT_TRUE(shell.isChatShown());
  EXPECT_EQ(shown.count(), 1);
}

TEST_F(SidebarShell, TheSidebarsShellMadeInQmlReadsTheProcesssViewModels) {
  auto module = platform::Module::create();
  module->single<NotesSharedViewModel>([this](platform::Container&) { return notes; });
  module->single<ChatSharedViewModel>([this](platform::Container&) { return chat; });
  platform::Container::startGlobal({module});
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Sidebar
Item {
  width: 100; height: 100
  property MacSidebarShell shell: MacSidebarShell { observing: true }
}
)")) << view.errors().toStdString();
  auto* shell = view.root()->property("shell").value<MacSidebarShell*>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->notes(), notes);
  EXPECT_EQ(shell->chat(), chat);
  EXPECT_FALSE(shell->isChatShown());
  chatFlow->show();
  EXPECT_TRUE(ui::waitUntil([&] { return shell->isChatShown(); }));
}

}  // namespace
}  // namespace vorla::app::sidebar_shell_ui_test
