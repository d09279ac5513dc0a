// The chat screen's header, alerts and chat menu on screen (offscreen), over a chat view model
// fed with states by the test: the title block and the options, the block's width and text size,
// the menu requests and the alerts they open, Ctrl+Backspace in text and elsewhere, the menu
// model's requests and state, and what the privacy-details sheet shows.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/chat_shared_actions.hpp"
#include "app/chat/chat_view_model.hpp"
#include "app/chat/screen/chat_delete_key.hpp"
#include "app/chat/screen/mac_chat_menu.hpp"
#include "app/chat/screen/mac_privacy_details.hpp"
#include "app/shell/mac_detail_column.hpp"
#include "app/shell/mac_menu_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::app::chat_screen_ui_test {
namespace {

namespace ui = platform::uitest;
using platform::MutableStateStream;
using sharedviewmodel::ChatUiState;

// A chat view model without a shared one, over states the test hands in.
class HandFedChat : public chat::ChatViewModel {
 public:
  // The shared view model is null, so this chat has states but no shared logic behind it. Making
  // `apply` public lets a test set a state directly, without going through the stream.
  explicit HandFedChat(const MutableStateStream<ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

// Gives the chat one message, so that it is an existing conversation with content; tests for a new
// chat take out the id and the messages.
ChatUiState named(std::string name) {
  ChatUiState state;
  state.editRest().conversationId = "c1";
  state.editRest().conversationName = std::move(name);
  model::ChatMessage first;
  first.id = "m1";
  state.editRest().messages = sharedviewmodel::ShownMessages({first});
  return state;
}

class ChatScreenTest : public ::testing::Test {
 protected:
  // These three objects are shared by the whole process. A scale of 1.3 or a set hasChat left by
  // one test would otherwise change the next. A chat width of 1000 is wide enough for the title
  // block's full 800.
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    MacDetailColumn::shared().setChatWidth(1000);
    MacMenuModel::shared().setState({});
  }
  void TearDown() override {
    MacTextSize::shared().setScale(1.0);
    MacMenuModel::shared().setState({});
  }
  // `body` must have one root item that declares viewModel as a required property, as the chat is
  // handed in under that name. A load error is recorded with its text, and the returned false lets
  // the caller's ASSERT_TRUE end the test.
  bool load(const QByteArray& body) {
    const bool loaded = view.loadText("import QtQuick\nimport QtQuick.Controls\nimport Vorla.Shell\n"
                                      "import Vorla.Chat.Screen\n" + body,
                                      {{"viewModel", QVariant::fromValue(static_cast<QObject*>(&chat))}});
    if (!loaded) ADD_FAILURE() << view.errors().toStdString();
    return loaded;
  }
  // Looks only below the loaded root. Popups sit elsewhere in the window, which is why shownTexts
  // searches the window instead.
  QQuickItem* find(const char* name) const { return ui::findItem(view.root(), name); }
  // The texts of the visible items named `name` anywhere in the window, popups included.
  QStringList shownTexts(const char* name) const {
    QStringList texts;
    for (QQuickItem* item : ui::shownItems(view.window(), name)) texts << item->property("text").toString();
    return texts;
  }
  void show(const ChatUiState& state) { chat.apply(state); }

  // The order matters: chat is built from states, and view, declared last, is destroyed first,
  // while the chat its bindings refer to still exists.
  MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat chat{states};
  ui::QmlView view;
};

// The options component declares viewModel and flags so that the test can see what the header bar
// hands to it. No onClose is given, which keeps the close button hidden.
constexpr const char* kHeaderBar = R"(
Item {
    required property var viewModel
    width: 600; height: 200
    ChatHeaderBar {
        width: 600
        viewModel: parent.viewModel
        flags: ChatConversationFlags {}
        optionsButton: Component { Rectangle { objectName: "options"; width: 20; height: 20; property var viewModel; property var flags } }
    }
})";

TEST_F(ChatScreenTest, TheHeaderShowsNoTitleWhileTheAudienceCanBeChosenAndOptionsOnlyForANameOrAnEditableTitle) {
  ChatUiState fresh = named("Trip");
  // Without an id and messages this is a new chat, yet its name remains, so title and options can
  // be told apart: the name still brings the options while the title stays away.
  fresh.editRest().conversationId.reset();
  fresh.editRest().messages = {};
  fresh.editRest().isNewChat = true;
  show(fresh);
  ASSERT_TRUE(load(kHeaderBar));
  EXPECT_EQ(find("macChatHeader"), nullptr);  // the name is there, but the audience comes first
  ASSERT_NE(find("options"), nullptr);
  EXPECT_EQ(find("options")->property("viewModel").value<QObject*>(), &chat);
  EXPECT_NE(find("options")->property("flags").value<QObject*>(), nullptr);
  EXPECT_FALSE(find("chatHeaderCloseButton")->isVisible());  // no onClose

  show(named("Trip"));
  // The title block did not exist before this state, so the test waits for it to be created.
  ASSERT_TRUE(ui::waitUntil([&] { return find("macChatHeader") != nullptr; }));
  EXPECT_EQ(find("macChatHeader")->property("title").toString(), "Trip");
  EXPECT_FALSE(find("macChatHeader")->property("isTitlePlaceholder").toBool());

  // An empty name without an editable title removes the options but keeps the title block, which
  // falls back to "Untitled".
  show(named(""));
  ASSERT_TRUE(ui::waitUntil([&] { return find("options") == nullptr; }));
  EXPECT_EQ(find("macChatHeader")->property("title").toString(), "Untitled");
  EXPECT_TRUE(find("macChatHeader")->property("isTitlePlaceholder").toBool());

  ChatUiState editable = named("");
  // The name is still empty here, so only the editable title can bring the options back.
  editable.editRest().canEditTitle = true;
  show(editable);
  EXPECT_TRUE(ui::waitUntil([&] { return find("options") != nullptr; }));
}

TEST_F(ChatScreenTest, TheTitleBlockKeepsToTheChatColumnAndScalesItsTextsButNotItsIcons) {
  show(named("A title long enough to be cut well before the end of the header"));
  ASSERT_TRUE(load(kHeaderBar));
  QQuickItem* header = find("macChatHeader");
  ASSERT_NE(header, nullptr);
  struct Case {
    double chatWidth;
    double maxWidth;
  };
  // The header is loaded once and the column width changes under it, so this also checks that the
  // block follows later changes. 500 leaves 328, and 172 leaves nothing.
  for (const Case& c : {Case{972, 800}, Case{500, 328}, Case{172, 0}}) {
    MacDetailColumn::shared().setChatWidth(c.chatWidth);
    EXPECT_DOUBLE_EQ(header->property("maxWidth").toDouble(), c.maxWidth) << c.chatWidth;
    EXPECT_LE(header->width(), c.maxWidth) << c.chatWidth;
  }
  MacDetailColumn::shared().setChatWidth(500);
  EXPECT_GT(find("macChatHeaderBadgeText")->width(), 0);  // the badge stays whole; the title gives way
  // A width below the implicit width means that the title is cut.
  EXPECT_LT(find("macChatHeaderTitle")->width(), find("macChatHeaderTitle")->implicitWidth());

  MacTextSize::shared().setScale(1.3);
  EXPECT_DOUBLE_EQ(header->property("titlePoints").toDouble(), 22.1);
  EXPECT_DOUBLE_EQ(header->property("badgePoints").toDouble(), 14.3);
  // The icon keeps its 12 at scale 1.3, while the title grows from 17 to 22.1 points.
  EXPECT_DOUBLE_EQ(find("macChatHeaderBadgeIcon")->width(), 12);
  EXPECT_EQ(header->property("audienceText").toString(), "Private");
}

// Joins the whole path of a delete: the key monitor calls deleteChat, which sends a request
// through the process's menu model, and the outcome shows in `flags`. The text area and the plain
// rectangle give the key two different places to land.
constexpr const char* kScreen = R"(
Item {
    id: screen
    required property var viewModel
    width: 600; height: 400
    property alias flags: flags
    ChatConversationFlags { id: flags }
    ChatMenuRequests { viewModel: screen.viewModel; flags: flags }
    ChatRenameAlert { viewModel: screen.viewModel; flags: flags }
    ChatDeleteConfirmation { viewModel: screen.viewModel; flags: flags }
    MacChatMenuActions { id: actions; menu: MacMenuModel; chat: screen.viewModel }
    ChatDeleteKeyMonitor { onTriggered: actions.deleteChat() }
    TextArea { objectName: "text"; width: 300; height: 100; text: "first line\nsecond word line" }
    Rectangle { objectName: "elsewhere"; y: 120; width: 50; height: 50; activeFocusOnTab: true }
})";

// hasChat is the one flag deleteChat looks at.
MacMenuState withChat() {
  MacMenuState state;
  state.chat.hasChat = true;
  return state;
}

TEST_F(ChatScreenTest, CtrlBackspaceEditsFocusedTextAndElsewhereAsksToDeleteTheChat) {
  show(named("Trip"));
  ASSERT_TRUE(load(kScreen));
  ASSERT_TRUE(ui::activate(view.window()));
  // No MacMenuStateRefresh runs in this screen, so the state is set by hand. Without it deleteChat
  // would send nothing.
  MacMenuModel::shared().setState(withChat());
  QObject* flags = view.root()->property("flags").value<QObject*>();

  QQuickItem* text = find("text");
  text->forceActiveFocus();
  // "first line" and its line break take 11 characters and "second word" takes another 11, which
  // puts the caret at 22. Deleting the word before it removes "word" and leaves both surrounding
  // spaces.
  text->setProperty("cursorPosition", 22);  // after "second word"
  QTest::keyClick(view.window(), Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(text->property("text").toString(), "first line\nsecond  line");
  // The text used the key for itself, so the delete request must not have been sent as well.
  EXPECT_FALSE(flags->property("isConfirmingDelete").toBool());

  // Shift added: not the delete key, in the text or elsewhere.
  find("elsewhere")->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(flags->property("isConfirmingDelete").toBool());

  // The same focus as before and only Shift left out, so the modifier alone makes the difference.
  QTest::keyClick(view.window(), Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_TRUE(flags->property("isConfirmingDelete").toBool());
  // The flag is set by the time the key click returns, but the alert's items need a moment to
  // appear.
  EXPECT_TRUE(ui::waitUntil([&] { return shownTexts("chatListAlertTitle") == QStringList{"Delete Chat?"}; }))
      << shownTexts("chatListAlertTitle").join(", ").toStdString();
}

// The view model does have the chat "Trip", but SetUp left the menu state at its defaults.
// deleteChat goes by the menu state, so its hasChat of false stops the request.
TEST_F(ChatScreenTest, WithoutAChatTheDeleteKeyOpensNothing) {
  show(named("Trip"));
  ASSERT_TRUE(load(kScreen));
  ASSERT_TRUE(ui::activate(view.window()));
  find("elsewhere")->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_FALSE(view.root()->property("flags").value<QObject*>()->property("isConfirmingDelete").toBool());
}

TEST_F(ChatScreenTest, RenameOpensOverTheCurrentNameAndPrivacyDetailsLeaveBothAlertsClosed) {
  ChatUiState shared = named("Trip");
  shared.editRest().isSharedConversation = true;
  show(shared);
  ASSERT_TRUE(load(kScreen));
  QObject* flags = view.root()->property("flags").value<QObject*>();

  // Sent straight to the menu model, past MacChatMenuActions, so no menu state has to be set
  // first. Delivery is immediate, and the flags can be checked on the next line.
  MacMenuModel::shared().sendChatRequest(MacChatMenuRequest::privacyDetails);
  EXPECT_FALSE(flags->property("isRenaming").toBool());
  EXPECT_FALSE(flags->property("isConfirmingDelete").toBool());

  MacMenuModel::shared().sendChatRequest(MacChatMenuRequest::rename);
  EXPECT_TRUE(flags->property("isRenaming").toBool());
  // The alert's text starts from the chat's current name.
  EXPECT_EQ(flags->property("renameText").toString(), "Trip");

  EXPECT_TRUE(ui::waitUntil([&] { return shownTexts("chatListAlertTitle") == QStringList{"Rename Chat"}; }));
  // Closes the rename alert before the delete request, so that the message found next belongs to
  // the delete alert.
  flags->setProperty("isRenaming", false);

  MacMenuModel::shared().sendChatRequest(MacChatMenuRequest::remove);
  // The family wording appears because the conversation is shared, as set at the top.
  EXPECT_TRUE(ui::waitUntil([&] {
    return shownTexts("chatListAlertMessage") ==
           QStringList{"This deletes the shared chat for everyone in your family. You can undo briefly afterward."};
  })) << shownTexts("chatListAlertMessage").join(", ").toStdString();
}

// The chat's rename alert over the chat's own shared view model (its conversation "c1" shown).
class ChatRenameAlertTest : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    build();
    viewModel->setDisplayedConversationId("c1");
    // The harness keeps ownership of viewModel, so the shared_ptr gets a deleter that does
    // nothing; the default one would delete the object twice. In return the actions must be gone
    // before the harness lets go of it.
    actions = std::make_unique<chat::ChatSharedActions>(
        std::shared_ptr<sharedviewmodel::ChatSharedViewModel>(viewModel.get(), [](sharedviewmodel::ChatSharedViewModel*) {}));
  }
  // Taken down from the outside in: the view's bindings use the actions, and the actions use the
  // harness's view model.
  void TearDown() override {
    view.reset();
    actions.reset();
  }

  std::unique_ptr<chat::ChatSharedActions> actions;
  std::unique_ptr<ui::QmlView> view;
};

TEST_F(ChatRenameAlertTest, SaveHandsTheNameOverAsTypedWaitsForItAndARefusalStaysInTheAlert) {
  view = std::make_unique<ui::QmlView>();
  ASSERT_TRUE(view->loadText(R"(
import QtQuick
import Vorla.Chat.Screen
Item {
    width: 500; height: 400
    required property var actions
    property alias flags: flags
    ChatConversationFlags { id: flags }
    ChatRenameAlert {
        flags: flags
        viewModel: ({ uiState: {}, sharedViewModel: parent.actions })
    }
})", {{"actions", QVariant::fromValue(static_cast<QObject*>(actions.get()))}})) << view->errors().toStdString();
  QObject* flags = view->root()->property("flags").value<QObject*>();
  // The surrounding spaces show where trimming takes place: the alert's field holds them as typed,
  // while the repository records the call as "rename c1 [Trip]".
  flags->setProperty("renameText", "  Trip  ");
  flags->setProperty("isRenaming", true);
  QQuickItem* save = nullptr;
  // The condition also stores the button it finds, so `save` is set once the wait succeeds.
  ASSERT_TRUE(ui::waitUntil([&] { return (save = ui::shownItem(view->window(), "chatListAlertConfirm")) != nullptr; }));
  // It opens with the name selected: what is typed replaces it.
  QQuickItem* field = ui::shownItem(view->window(), "inputField");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(ui::waitUntil([&] { return field->property("selectedText").toString() == "  Trip  "; }))
      << "selected: \"" << field->property("selectedText").toString().toStdString() << "\", the caret at "
      << field->property("cursorPosition").toInt();
  // Stored: the alert closes once the name is, and "Renamed" follows.
  ui::click(save);
  // The alert closes without further input, so the wait ends only when the rename has been
  // answered.
  ASSERT_TRUE(ui::waitUntil([&] { return !flags->property("isRenaming").toBool(); }));
  EXPECT_EQ(conversationRepo->calls(), std::vector<std::string>{"rename c1 [Trip]"});
  ASSERT_TRUE(ui::waitUntil([&] { return toasts.toastState().value() != nullptr; }));
  EXPECT_EQ(toasts.toastState().value()->content().message, "Renamed");

  // Refused (the service did not answer in time): the alert stays and says so; Cancel closes it.
  toasts.dismissToast();
  // From here the fake repository refuses a rename but still records the call.
  conversationRepo->renameAccepted = false;
  flags->setProperty("renameText", "Lisbon");
  flags->setProperty("isRenaming", true);
  // The button is looked up again because the alert was closed in between and the earlier item may
  // no longer exist.
  ASSERT_TRUE(ui::waitUntil([&] { return (save = ui::shownItem(view->window(), "chatListAlertConfirm")) != nullptr; }));
  ui::click(save);
  QQuickItem* message = nullptr;
  ASSERT_TRUE(ui::waitUntil([&] { return (message = ui::shownItem(view->window(), "chatListAlertMessage")) != nullptr; }));
  EXPECT_EQ(message->property("text").toString(), QString::fromUtf8("Couldn\u2019t rename this chat. Try again."));
  EXPECT_TRUE(flags->property("isRenaming").toBool());
  // The refusal is told in the alert alone. The earlier "Renamed" toast was dismissed before, so
  // one found here could only come from this attempt.
  EXPECT_FALSE(toasts.toastState().value());
  QQuickItem* cancel = ui::shownItem(view->window(), "chatListAlertCancel");
  ASSERT_NE(cancel, nullptr);
  ui::click(cancel);
  EXPECT_FALSE(flags->property("isRenaming").toBool());
  // Exactly one call for each Save: neither the refusal nor Cancel led to another.
  EXPECT_EQ(conversationRepo->calls(), (std::vector<std::string>{"rename c1 [Trip]", "rename c1 [Lisbon]"}));
}

TEST(MacMenuModel, RequestsReachTheirSubscribersAtOnceAndAreLostWithoutOne) {
  // A model of the test's own, so that no subscriber of the process-wide one takes part.
  MacMenuModel menu(nullptr);
  menu.sendChatRequest(MacChatMenuRequest::rename);  // nobody listens: gone
  std::vector<int> first;
  std::vector<int> second;
  QObject::connect(&menu, &MacMenuModel::chatRequested, [&](MacChatMenu::Request r) { first.push_back(r); });
  QObject::connect(&menu, &MacMenuModel::chatRequested, [&](MacChatMenu::Request r) { second.push_back(r); });
  menu.sendChatRequest(MacChatMenuRequest::remove);
  // Delivered before the send returned, to both.
  EXPECT_EQ(first, std::vector<int>{MacChatMenu::Delete});
  // The rename sent before anyone was connected is absent from both lists, which shows that
  // requests are not held back for later subscribers.
  EXPECT_EQ(second, std::vector<int>{MacChatMenu::Delete});
}

TEST(MacMenuModel, RepublishesOnlyARealChange) {
  MacMenuModel menu(nullptr);
  QSignalSpy changes(&menu, &MacMenuModel::stateChanged);
  // Equal to the state the model starts with, so even the first push is silent.
  menu.setState({});
  EXPECT_EQ(changes.count(), 0);
  MacMenuState state;
  state.chat.isFamily = true;
  menu.setState(state);
  menu.setState(state);
  // Two pushes of the same state count once.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(menu.state().chat.isFamily);
}

// The model checks canStopReply itself before it runs the handler. The first call is dropped and
// not remembered: the count is 1 at the end, not 2, although the state allows stopping by then.
TEST(MacMenuModel, StopReplyRunsOnlyWhileTheReplyCanBeStopped) {
  MacMenuModel menu(nullptr);
  int stops = 0;
  menu.setStopReplyHandler([&] { ++stops; });
  menu.stopReply();
  EXPECT_EQ(stops, 0);
  MacMenuState state;
  state.canStopReply = true;
  menu.setState(state);
  menu.stopReply();
  EXPECT_EQ(stops, 1);
}

TEST(MacChatMenuActionsThreads, AttachingShowsThePanelOnlyWithAComposerAndFocusesItOnceTheFilesAreRead) {
  MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat chat{states};
  MacMenuModel menu(nullptr);
  // Feed and chat list stay unset, as attaching needs only the menu state, the chat and a panel.
  MacChatMenuActions actions;
  actions.setMenu(&menu);
  actions.setChat(&chat);
  int panels = 0;
  // Answers within the call itself, so the pick is already handled when attachFiles returns.
  actions.setOpenPanel([&](auto onPick) {
    ++panels;
    // The path need not lead to a readable file: the focus follows the end of reading, not its
    // success.
    onPick({std::filesystem::path("/nonexistent/notes.txt")});
  });
  actions.attachFiles();
  EXPECT_EQ(panels, 0);  // no composer on screen

  MacMenuState state;
  state.chat.hasComposer = true;
  menu.setState(state);
  actions.attachFiles();
  EXPECT_EQ(panels, 1);
  // The focus can come through a call queued to the main thread, so the test has to let events run
  // until it arrives.
  EXPECT_TRUE(ui::waitUntil([&] { return chat.isInputFocused(); }));
}

TEST(MacPrivacyDetails, NamesTheFirstActiveModelOrPrivateAI) {
  MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat chat{states};
  MacPrivacyDetails details;
  // Set before any options exist, so the checks below first see the fallback and then, after
  // apply, the new values without another setChat.
  details.setChat(&chat);
  EXPECT_EQ(details.modelLabel(), "Private AI");
  EXPECT_TRUE(details.effortLabel().isNull());
  EXPECT_TRUE(details.brand().isNull());

  ChatUiState state;
  // "b" and "c" are both active and "a" is not, so "Large" shows that inactive options are skipped
  // and that order decides between active ones.
  state.editRest().modelOptions = {
      {.id = "a", .label = "Small", .isActive = false},
      {.id = "b", .label = "Large", .isActive = true, .effortLabel = "High", .brand = inference::ModelBrand::GOOGLE},
      {.id = "c", .label = "Other", .isActive = true}};
  chat.apply(state);
  EXPECT_EQ(details.modelLabel(), "Large");
  EXPECT_EQ(details.effortLabel().toString(), "High");
  EXPECT_FALSE(details.brand().isNull());
  EXPECT_TRUE(details.reportURL().isNull());  // no shared chat to ask
}

// Two sets of sheets over the same chat and the same menu model, differing only in isInFront.
constexpr const char* kSheets = R"(
Item {
    required property var viewModel
    width: 700; height: 700
    MacChatMenuSheets { objectName: "front"; chat: parent.viewModel; isInFront: true }
    MacChatMenuSheets { objectName: "behind"; chat: parent.viewModel; isInFront: false }
})";

TEST_F(ChatScreenTest, OnlyTheSheetsInFrontAnswerAPrivacyDetailsRequest) {
  show(named("Trip"));
  ASSERT_TRUE(load(kSheets));
  // A rename must not open the sheet, not even in front; sent first, while both are still closed,
  // it can be told apart from the request that does.
  MacMenuModel::shared().sendChatRequest(MacChatMenuRequest::rename);
  EXPECT_FALSE(find("front")->property("showsPrivacyDetails").toBool());
  MacMenuModel::shared().sendChatRequest(MacChatMenuRequest::privacyDetails);
  EXPECT_TRUE(find("front")->property("showsPrivacyDetails").toBool());
  EXPECT_FALSE(find("behind")->property("showsPrivacyDetails").toBool());
  QQuickItem* sheet = nullptr;
  // Searched from the window's content item, because the sheet is not looked for below the loaded
  // root.
  ASSERT_TRUE(ui::waitUntil([&] { return (sheet = ui::findItem(view.window()->contentItem(), "secureChainSheet")) != nullptr; }));
  // The chat was given no model options, so the sheet names the fallback.
  EXPECT_EQ(sheet->property("modelLabel").toString(), "Private AI");
}

}  // namespace
}  // namespace vorla::app::chat_screen_ui_test
