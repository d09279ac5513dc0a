// The conversation options button on screen (offscreen): its items follow the chat state
// (copying needs a message that is not a divider, regenerating a usable model and a quiet chat),
// and each item does its one thing: copying and regenerating through the chat's view model,
// renaming and deleting by asking the chat screen for its dialogs.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/chat_rows_qml.hpp"
#include "app/chat/chat_view_model.hpp"
#include "app/chat/conversation_options.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::app::chat::conversation_options_ui_test {
namespace {

using platform::MutableStateStream;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
namespace ui = platform::uitest;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

// The harness stands in for the chat screen and logs what the button asks of it, in order. Signals
// from the button are logged by their own name, and changes on the shared object are logged with a
// "flags" prefix. The isRenaming change handler also records renameText as it is at that moment,
// which shows whether the name was written before the flag flipped. Change handlers run when a
// value really changes, so setting a flag that is already true would log nothing. withFlags
// decides whether the button gets the shared object or null.
constexpr const char* kOptionsHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
Item {
  id: root
  width: 400; height: 400
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  property ChatViewModel viewModel: null
  property bool isRenaming: false
  property string renameText
  property bool isConfirmingDelete: false
  property var calls: []
  property bool withFlags: false
  function note(call) { root.calls = root.calls.concat([call]) }
  // The chat screen's shared object, as its header hands it over.
  QtObject {
    id: shared
    property bool isRenaming: false
    property string renameText
    property bool isConfirmingDelete: false
    onIsRenamingChanged: root.note("flags isRenaming " + isRenaming + " over " + renameText)
    onIsConfirmingDeleteChanged: root.note("flags isConfirmingDelete " + isConfirmingDelete)
  }
  ChatConversationOptionsButton {
    objectName: "options"
    x: 20; y: 20
    viewModel: root.viewModel
    flags: root.withFlags ? shared : null
    onRenameTextEdited: text => { root.note("renameText " + text); root.renameText = text }
    onIsRenamingEdited: value => { root.note("isRenaming " + value); root.isRenaming = value }
    onIsConfirmingDeleteEdited: value => { root.note("isConfirmingDelete " + value); root.isConfirmingDelete = value }
  }
}
)";

// The text is derived from the id, so "m1" reads "Text of m1" and messages stay distinguishable.
// Messages made here belong to the user.
model::ChatMessage message(std::string id, bool divider = false) {
  model::ChatMessage m;
  m.id = std::move(id);
  m.text = "Text of " + m.id;
  m.isCurrentUser = true;
  m.isDivider = divider;
  return m;
}

// A chat view model over states the test hands in.
class HandFedChat : public ChatViewModel {
 public:
  // The stream is the one collaborator passed in; the other two arguments are null. Republishing
  // apply lets a test push a state directly, without waiting for a stream to deliver it.
  explicit HandFedChat(const MutableStateStream<ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

// The harness's button and its menu, opened.
class OptionsView {
 public:
  // The text scale is shared by the whole process, so it is set before loading to keep the layout
  // independent of earlier tests. A constructor cannot use gtest's fatal assertions, so the
  // outcome is kept in loaded and callers must assert it before touching items.
  explicit OptionsView(ChatViewModel* viewModel) {
    MacTextSize::shared().setScale(1.0);
    loaded = view.loadText(kOptionsHarness, {{"viewModel", QVariant::fromValue(viewModel)}});
  }
  QQuickItem* button() const { return findItem(view.root(), QStringLiteral("chatConversationOptionsButton")); }
  // Menu entries live in the window's overlay once the menu is open.
  QQuickItem* entry(const char* name) const { return findItem(view.window()->contentItem(), QString::fromLatin1(name)); }
  // The click alone does not prove that the menu is up, so this waits for menuOpen and returns
  // whether it turned true. Assert the result before looking up entries.
  bool openMenu() {
    click(button());
    return waitUntil([&] { return findItem(view.root(), QStringLiteral("options"))->property("menuOpen").toBool(); });
  }
  QStringList calls() const { return view.root()->property("calls").toStringList(); }

  QmlView view;
  bool loaded = false;
};

// The fields up to generatingTitle describe the state; the last three are the expected answers.
// offersRegenerate is about the entry being shown, canRegenerate about it being enabled.
struct ItemsCase {
  const char* name;
  std::vector<model::ChatMessage> messages;
  bool modelMissing;
  bool responding;
  bool generatingTitle;
  bool canCopy;
  bool offersRegenerate;
  bool canRegenerate;
};

// Each case is checked twice: first through the plain rule functions, then on the real menu, so a
// rule that is right but wrongly bound in QML still fails.
TEST(ConversationOptions, TheItemsFollowTheChatState) {
  // The two regenerate answers are independent. With no usable model the entry is not offered, yet
  // canRegenerateTitle stays true because the chat is quiet. While a reply streams it is the
  // reverse: offered but disabled. Neither affects copying, which depends on the messages.
  const std::vector<ItemsCase> cases = {
      {"a new chat", {}, false, false, false, false, true, true},
      {"only dividers", {message("d1", true), message("d2", true)}, false, false, false, false, true, true},
      {"a message after a divider", {message("d1", true), message("m1")}, false, false, false, true, true, true},
      {"a reply streaming", {message("m1")}, false, true, false, true, true, false},
      {"a title being written", {message("m1")}, false, false, true, true, true, false},
      {"no usable model", {message("m1")}, true, false, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatUiState state;
    state.editRest().conversationId = "c1";
    state.editRest().conversationName = "Trip";
    state.editRest().messages = c.messages;
    state.editRest().isModelMissing = c.modelMissing;
    state.editRest().isResponding = c.responding;
    state.editRest().isGeneratingTitle = c.generatingTitle;
    EXPECT_EQ(canCopyConversation(state), c.canCopy);
    EXPECT_EQ(offersRegenerateTitle(state), c.offersRegenerate);
    EXPECT_EQ(canRegenerateTitle(state), c.canRegenerate);

    // The menu, drawn for the state as it arrives after the button was made.
    MutableStateStream<ChatUiState> states{ChatUiState{}};
    // Destruction runs in reverse order, so the view goes before the view model it points to, and
    // that goes before its stream. Each case gets fresh ones, so no menu state carries over.
    HandFedChat chat(states);
    OptionsView options(&chat);
    ASSERT_TRUE(options.loaded) << options.view.errors().toStdString();
    chat.apply(state);
    ASSERT_TRUE(options.openMenu());
    // The menu lays its entries out when it is polished.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(options.view.window()));
    QQuickItem* copy = options.entry("conversationOptionCopy");
    QQuickItem* rename = options.entry("conversationOptionRename");
    QQuickItem* regenerate = options.entry("conversationOptionRegenerate");
    QQuickItem* divider = options.entry("conversationOptionDivider");
    QQuickItem* remove = options.entry("conversationOptionDelete");
    // The regenerate entry must be found even when it is not offered: it is hidden, not missing
    // from the item tree.
    ASSERT_TRUE(copy && rename && regenerate && divider && remove);
    EXPECT_EQ(copy->property("text").toString(), "Copy conversation");
    EXPECT_EQ(rename->property("text").toString(), "Rename");
    EXPECT_EQ(regenerate->property("text").toString(), "Regenerate title");
    EXPECT_EQ(remove->property("text").toString(), "Delete");
    EXPECT_EQ(copy->isEnabled(), c.canCopy);
    EXPECT_TRUE(rename->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(regenerate->isVisible(), c.offersRegenerate);
    // Enabled is compared only for a shown entry; in the "no usable model" case the expected
    // canRegenerate of true describes the rule function, not the hidden item.
    if (c.offersRegenerate) { EXPECT_EQ(regenerate->isEnabled(), c.canRegenerate); }
    // Top to bottom, the absent entry taking no room: the divider follows "Rename" directly.
    EXPECT_LT(copy->y(), rename->y());
    // The entries must touch without gaps. If "Rename" were at y 30 and 24 high with regenerate
    // hidden, the divider would have to be at exactly 54.
    QQuickItem* beforeDivider = c.offersRegenerate ? regenerate : rename;
    EXPECT_DOUBLE_EQ(divider->y(), beforeDivider->y() + beforeDivider->height());
    EXPECT_DOUBLE_EQ(remove->y(), divider->y() + divider->height());
  }
}

TEST(ConversationOptions, TheLabelIsTheEllipsisSpokenAndShownAsConversationOptions) {
  MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat chat(states);
  OptionsView options(&chat);
  ASSERT_TRUE(options.loaded) << options.view.errors().toStdString();
  QQuickItem* button = options.button();
  EXPECT_EQ(findItem(button, QStringLiteral("macHeaderIconImage"))->property("source").toString().contains("ic_ellipsis"), true);
  // Qt owns the returned interface, so the test must not delete it.
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->text(QAccessible::Name), "Conversation options");
}

// Over the whole shared chat view model; its followers run on the pool beside the test.
class ConversationOptionsThreads : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  // The harness is configured and built first, because the rest works on the viewModel it holds.
  // The conversation is given its name and messages through the shared view model's own state, so
  // the test also covers the way from there to the menu.
  void SetUp() override {
    useReadyModel();
    displayOnConnect();
    build();
    // The harness keeps ownership of the view model; the empty deleter lets ChatViewModel take a
    // shared_ptr without a second delete when the last copy goes.
    shared = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    chat = std::make_unique<ChatViewModel>(shared);
    observation = chat->observe();
    // Copying reports through a process-wide toast manager, so the fixture installs its own to
    // read it back, and TearDown must clear it before the member is destroyed.
    setCopyToastsForProcess(&copyToasts);
    viewModel->setDisplayedConversationId("c1");
    viewModel->shownChat()->state.update([](ChatUiState s) {
      s.editRest().conversationName = "Trip to Lisbon";
      s.editRest().messages = {message("m1"), message("r1")};
      return s;
    });
    // The update reaches the chat's view model asynchronously. Loading the button only after the
    // name has arrived keeps the first rename from seeing an empty one.
    ASSERT_TRUE(ui::waitUntil([&] { return chat->uiState().rest().conversationName == "Trip to Lisbon"; }));
    options = std::make_unique<OptionsView>(chat.get());
    ASSERT_TRUE(options->loaded) << options->view.errors().toStdString();
  }
  // The order matters: the view holds a plain pointer to chat, so it goes first, and the
  // observation is cancelled before the chat it feeds is destroyed. gtest also runs this when
  // SetUp stops at a failed assertion, where options may still be null; reset() accepts that.
  void TearDown() override {
    options.reset();
    setCopyToastsForProcess(nullptr);
    observation.cancel();
    chat.reset();
    shared.reset();
  }
  // Opens the menu, clicks the named entry and waits for the menu to close. Without that last
  // wait, the next call could take the old menuOpen value for its own menu. A failed assertion
  // leaves this helper but not the test that called it.
  void choose(const char* name) {
    ASSERT_TRUE(options->openMenu());
    QQuickItem* item = options->entry(name);
    ASSERT_NE(item, nullptr);
    click(item);
    ASSERT_TRUE(ui::waitUntil([&] { return !findItem(options->view.root(), QStringLiteral("options"))->property("menuOpen").toBool(); }));
  }

  std::shared_ptr<ChatSharedViewModel> shared;
  std::unique_ptr<ChatViewModel> chat;
  SharedStateObservation observation;
  model::ToastManager copyToasts;
  std::unique_ptr<OptionsView> options;
};

// The steps share one view and one call log, so their order matters: later expectations count on
// what earlier steps logged or cleared.
TEST_F(ConversationOptionsThreads, EachItemDoesItsOneThing) {
  // Copying: the transcript on the clipboard, and "Copied".
  QGuiApplication::clipboard()->setText("before");
  choose("conversationOptionCopy");
  // The clipboard held "before", so leftover content cannot pass for the transcript.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), viewModel->conversationTranscript());
  const auto copied = copyToasts.toastState().value();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->content().message, "Copied");

  // Renaming hands over the stored name before asking for the dialog; a cancelled edit's text
  // does not come back the next time.
  choose("conversationOptionRename");
  EXPECT_EQ(options->calls(), (QStringList{"renameText Trip to Lisbon", "isRenaming true"}));
  // Plays the part of a cancelled dialog. Writing the root's properties directly bypasses the
  // button's signals, so these two lines add nothing to the log.
  options->view.root()->setProperty("renameText", "Trip to Lis");
  options->view.root()->setProperty("isRenaming", false);
  choose("conversationOptionRename");
  // The log now has four entries; mid(2) skips the two from the first rename.
  EXPECT_EQ(options->calls().mid(2), (QStringList{"renameText Trip to Lisbon", "isRenaming true"}));
  EXPECT_EQ(options->view.root()->property("renameText").toString(), "Trip to Lisbon");

  // Regenerating asks the shared view model for a new title.
  choose("conversationOptionRegenerate");
  // The request reaches the repository asynchronously, so the call list is fetched anew on each
  // poll until it holds exactly one "retitle c1".
  ASSERT_TRUE(ui::waitUntil([&] {
    const auto calls = chatRepo->calls();
    return std::count(calls.begin(), calls.end(), "retitle c1") == 1;
  }));

  // Deleting only asks for the confirmation.
  options->view.root()->setProperty("calls", QStringList());
  choose("conversationOptionDelete");
  EXPECT_EQ(options->calls(), (QStringList{"isConfirmingDelete true"}));

  // Through the chat screen's shared object: the same values, the name before the dialog.
  options->view.root()->setProperty("withFlags", true);
  options->view.root()->setProperty("calls", QStringList());
  choose("conversationOptionRename");
  choose("conversationOptionDelete");
  // The flags entry comes before the matching signal entry, so the shared object is updated first.
  // "over Trip to Lisbon" shows that its renameText was already filled when isRenaming turned
  // true; it started out empty.
  EXPECT_EQ(options->calls(), (QStringList{"renameText Trip to Lisbon", "flags isRenaming true over Trip to Lisbon",
                                           "isRenaming true", "flags isConfirmingDelete true", "isConfirmingDelete true"}));
  // Checked last so that it covers both times "Delete" was chosen, with and without the shared
  // object.
  const auto deletions = conversationRepo->calls();
  EXPECT_EQ(std::count(deletions.begin(), deletions.end(), "delete c1"), 0);
}

}  // namespace
}  // namespace vorla::app::chat::conversation_options_ui_test
