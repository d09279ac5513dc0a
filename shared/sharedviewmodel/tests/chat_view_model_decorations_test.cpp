/*
 * Runs a real chat view model over fake collaborators and checks the parts of its state that are
 * derived from other sources: tools, connector names, the focused note, returned drafts and the
 * thread bar. Each test calls build() with the collaborators it needs, then changes a fake, the
 * flow or the shown chat. The view model reacts on its own threads, so a result is awaited with
 * eventually() or waitUntil() rather than read straight after the change. Checks that nothing
 * happened come after some other change has been seen to arrive, or where no source could have
 * supplied a value yet.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel::chat_view_model_decorations_test {
namespace {

using inference::ModelCapability;

model::ToolCapability tool(std::string id, std::string name) {
  model::ToolCapability capability;
  capability.id = std::move(id);
  capability.name = std::move(name);
  return capability;
}

// Keeps the order of the input, so comparing the result checks the order of the tools as well as
// which ones are there.
std::vector<std::string> idsOf(const std::vector<model::ToolCapability>& capabilities) {
  std::vector<std::string> ids;
  for (const auto& capability : capabilities) ids.push_back(capability.id);
  return ids;
}

// A reply whose tool card lists one connector under the name stored with it.
model::ChatMessage replyUsing(const std::string& connectorId, const std::string& storedName) {
  model::content_block::ToolUse use;
  use.toolUseId = "u1";
  use.toolName = "load_connectors";
  use.status = model::ToolUseStatus::COMPLETED;
  model::ToolPresentation presentation;
  presentation.type = "connectors";
  // The stored id carries a "connector:" prefix while the repository's connectors use the bare id,
  // so a rename has to match "connector:slack" with "slack".
  presentation.connectors = std::vector<model::LoadedConnectorPresentation>{
      {"connector:" + connectorId, storedName, "icon", std::nullopt, {}}};
  use.presentation = presentation;
  model::ChatMessage message;
  // Replies built here share this message id and the tool use id above, so a test holding two of
  // them tells them apart by position.
  message.id = "m1";
  message.contentBlocks = {model::ContentBlock(use)};
  return message;
}

// Looks only at the first block of the first message. A missing step on the way gives "", which
// lets a waiting predicate run on states that have no messages or no presentation yet.
std::string connectorNameIn(const ChatUiState& state) {
  if (state.rest().messages.empty() || state.rest().messages[0].contentBlocks.empty()) return "";
  const auto* use = std::get_if<model::content_block::ToolUse>(&state.rest().messages[0].contentBlocks[0]);
  if (!use || !use->presentation || !use->presentation->connectors || use->presentation->connectors->empty()) return "";
  return use->presentation->connectors->front().name;
}

model::dto::Connector connector(std::string id, std::string name) {
  model::dto::Connector c;
  c.id = std::move(id);
  c.name = std::move(name);
  return c;
}

note::NoteRecord noteIn(std::string spaceId, std::string objectId, std::string text) {
  note::NoteRecord record;
  record.spaceId = std::move(spaceId);
  record.objectId = std::move(objectId);
  record.payload.text = std::move(text);
  return record;
}

class ChatViewModelDecorationsThreads : public testing::ChatViewModelHarness {
 protected:
  // Reading a toast also dismisses it, so a later wait for a non-null toast can only be met by a
  // new one. Message and icon are joined so that one comparison covers both.
  std::optional<std::string> takeToast() {
    auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    toasts.dismissToast();
    return notice->content().message + " | " + notice->content().icon;
  }
  // Writes straight into the shown chat's state without going through the flow, so no conversation
  // is selected or loaded.
  void showConversation(const std::string& id, const std::string& text) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.editRest().conversationId = id;
      s.inputText = text;
      return s;
    });
  }
};

TEST_F(ChatViewModelDecorationsThreads, ToolsNeedStructuredToolCallingAndTheRepositoryOffer) {
  composerCapabilities->offer({tool("slack", "Slack"), tool("gmail", "Gmail"), tool("web", "Web")});
  chatRepo->offered = {"slack", "web"};
  build({.composerCapabilities = true, .connectors = true});
  // The mention is typed before any tool is listed, so the later suggestion must come from the
  // list changing, not from typing.
  viewModel->composer().setInputText("@s", 2);
  // The composer's capabilities say nothing while the model lacks structured tool calling.
  settings->setEnabledToolIds({"web"});
  // Waiting for the enabled ids shows that a settings change has got through, so the empty list
  // below is a result and not just an early read.
  eventually([](const ChatUiState& s) { return s.rest().enabledToolIds == std::set<std::string>{"web"}; });
  EXPECT_TRUE(viewModel->uiState().value().rest().toolCapabilities.empty());
  EXPECT_EQ(composerCapabilities->reads.load(), 0);

  catalogue->capabilities.set({ModelCapability::TEXT, ModelCapability::STRUCTURED_TOOL_CALLING});
  auto s = eventually([](const ChatUiState& s) { return !s.rest().toolCapabilities.empty(); });
  // The list is what both sides offer: the composer has slack, gmail and web, the repository slack
  // and web, so gmail drops out.
  EXPECT_EQ(idsOf(s.rest().toolCapabilities), (std::vector<std::string>{"slack", "web"}));
  // The suggestions were recomputed against the new list in the same update.
  EXPECT_EQ(idsOf(s.mentionSuggestions), std::vector<std::string>{"slack"});

  // Settings, sign-in and connections each make the list recompute.
  composerCapabilities->offer({tool("web", "Web")});
  settings->setAutomaticToolSelection(false);
  eventually([](const ChatUiState& s) { return idsOf(s.rest().toolCapabilities) == std::vector<std::string>{"web"}; });
  composerCapabilities->offer({tool("slack", "Slack"), tool("web", "Web")});
  connectorsRepo->current.update([](connectors::ConnectorsState c) {
    c.connectors = {connector("slack", "Slack")};
    return c;
  });
  eventually([](const ChatUiState& s) { return s.rest().toolCapabilities.size() == 2; });
  composerCapabilities->offer({tool("slack", "Slack")});
  auth->authState.set(account::auth_state::Initializing{});
  eventually(
      [](const ChatUiState& s) { return idsOf(s.rest().toolCapabilities) == std::vector<std::string>{"slack"}; });

  catalogue->capabilities.set({ModelCapability::TEXT});
  s = eventually([](const ChatUiState& s) { return s.rest().toolCapabilities.empty(); });
  // "@s" is still in the composer, so the suggestions go because the tools did.
  EXPECT_TRUE(s.mentionSuggestions.empty());
}

TEST_F(ChatViewModelDecorationsThreads, ToolActivityShowsTheConnectorsCurrentNames) {
  build({.connectors = true});
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().messages = {replyUsing("slack", "Stored name")};
    return s;
  });
  connectorsRepo->current.update([](connectors::ConnectorsState c) {
    c.catalog.connectors = {connector("slack", "Slack (old)")};
    c.connectors = {connector("slack", "Slack")};
    return c;
  });
  // The connected ones come after the catalogue's and win.
  eventually([](const ChatUiState& s) { return connectorNameIn(s) == "Slack"; });

  // A change that renames nothing leaves the messages as they are.
  const auto before = viewModel->uiState().value().rest().messages;
  // Only the search query changes here, so the connector names stay as they were.
  connectorsRepo->current.update([](connectors::ConnectorsState c) {
    c.query = "sl";
    return c;
  });
  viewModel->shownChat()->state.update([](ChatUiState s) {
    // No connector called gmail is known yet, so this reply keeps its stored name "Mail" until the
    // next update adds one.
    s.editRest().messages = s.rest().messages.withAppended(replyUsing("gmail", "Mail"));
    return s;
  });
  connectorsRepo->current.update([](connectors::ConnectorsState c) {
    c.connectors.push_back(connector("gmail", "Gmail"));
    return c;
  });
  auto s = eventually([](const ChatUiState& s) {
    // Comparing whole blocks shows that the rename changed the name and nothing else in the card.
    return s.rest().messages.size() == 2 &&
           s.rest().messages[1].contentBlocks == replyUsing("gmail", "Gmail").contentBlocks;
  });
  EXPECT_EQ(s.rest().messages[0], before[0]);
}

TEST_F(ChatViewModelDecorationsThreads, TheFocusedNoteIsTheLoadedNoteOfTheFocus) {
  note::notes_state::Ready ready;
  ready.spaces.personalSpaceId = "personal";
  ready.spaces.familySpaceId = "family";
  ready.notes = {noteIn("personal", "n1", "Buy milk"), noteIn("family", "n2", "Trip")};
  build({.noteChats = true});

  // The focus is set before the notes arrive, so loading them must be enough to resolve it without
  // another selection.
  chatFlow->selectConversation("c1", std::nullopt, flowcoordinator::NoteKey{"family", "n2"}, std::nullopt);
  // Until the notes are loaded nothing matches.
  EXPECT_FALSE(viewModel->uiState().value().rest().focusedNote.has_value());
  noteChats->repo->notesState.set(ready);
  auto s = eventually([](const ChatUiState& s) { return s.rest().focusedNote.has_value(); });
  // The last field is true because the note's space equals familySpaceId.
  EXPECT_EQ(*s.rest().focusedNote, (FocusedNote{"family", "n2", "Trip", true}));

  chatFlow->selectConversation("c1", std::nullopt, flowcoordinator::NoteKey{"personal", "n1"}, std::nullopt);
  s = eventually([](const ChatUiState& s) { return s.rest().focusedNote && s.rest().focusedNote->objectId == "n1"; });
  EXPECT_EQ(*s.rest().focusedNote, (FocusedNote{"personal", "n1", "Buy milk", false}));

  // A note of the family space while the account has none is not a family note.
  ready.spaces.familySpaceId.reset();
  noteChats->repo->notesState.set(ready);
  // The note is still loaded under the space "family", so it is found as before and only its
  // family flag turns false.
  chatFlow->selectConversation("c1", std::nullopt, flowcoordinator::NoteKey{"family", "n2"}, std::nullopt);
  eventually([](const ChatUiState& s) { return s.rest().focusedNote == FocusedNote{"family", "n2", "Trip", false}; });

  chatFlow->selectConversation("c1", std::nullopt, flowcoordinator::NoteKey{"personal", "missing"}, std::nullopt);
  eventually([](const ChatUiState& s) { return !s.rest().focusedNote.has_value(); });
  // A found note is focused again first, so that the clearing below comes from the notes becoming
  // unavailable and not from the missing key.
  chatFlow->selectConversation("c1", std::nullopt, flowcoordinator::NoteKey{"personal", "n1"}, std::nullopt);
  eventually([](const ChatUiState& s) { return s.rest().focusedNote.has_value(); });
  noteChats->repo->notesState.set(note::notes_state::Unavailable{});
  eventually([](const ChatUiState& s) { return !s.rest().focusedNote.has_value(); });
}

TEST_F(ChatViewModelDecorationsThreads, AReturnedDraftComesBackOnceTheComposerEmpties) {
  build();
  showConversation("c1", "typing");
  chat::ChatDisplayState display;
  display.conversationId = "c1";
  display.returnedDraft = "hé 👋";
  chatRepo->display.set(display);
  waitUntil([&] { return toasts.toastState().value() != nullptr; });
  EXPECT_EQ(takeToast(), "Message was not sent. Please try again. | alert_circle");
  // The composer was not empty, so the draft is only announced and the text being typed stays.
  EXPECT_EQ(viewModel->uiState().value().inputText, "typing");

  viewModel->composer().setInputText("", 0);
  auto s = eventually([](const ChatUiState& s) { return !s.inputText.empty(); });
  EXPECT_EQ(s.inputText, "hé 👋");
  // The cursor counts UTF-16 units: h, é and the space are one each and the emoji is two, giving
  // 5. Counting UTF-8 bytes would give 8, and code points 4.
  EXPECT_EQ(s.inputCursor, 5);
  waitUntil([&] { return chatRepo->count("clear hé 👋") == 1; });
  // Putting the draft back is silent; it was already announced when it was returned.
  EXPECT_EQ(takeToast(), std::nullopt);

  // The repository drops a restored draft; a draft for another conversation then waits, and
  // the shown one's next draft is announced, then taken once the composer empties again.
  chat::ChatDisplayState other;
  other.conversationId = "c2";
  other.returnedDraft = "elsewhere";
  chatRepo->display.set(other);
  display.returnedDraft = "mine";
  // The composer still holds the restored text at this point, so "mine" has to be announced and
  // wait like the first draft.
  chatRepo->display.set(display);
  waitUntil([&] { return toasts.toastState().value() != nullptr; });
  EXPECT_EQ(takeToast(), "Message was not sent. Please try again. | alert_circle");
  viewModel->composer().setInputText("", 0);
  eventually([](const ChatUiState& s) { return s.inputText == "mine"; });
  waitUntil([&] { return chatRepo->count("clear mine") == 1; });
  // The draft of c2 was never put in a composer, so the repository must not be told to drop it.
  EXPECT_EQ(chatRepo->count("clear elsewhere"), 0);
  EXPECT_EQ(chatRepo->count("clear hé 👋"), 1);
}

TEST_F(ChatViewModelDecorationsThreads, TheThreadBarFollowsTheListAndTheShownChat) {
  auto row = [](std::string id, std::int64_t at, model::ThreadActivity activity, bool mine) {
    model::ChatListItem item;
    item.id = std::move(id);
    item.name = "Chat " + item.id;
    item.lastActivityAt = at;
    item.activity = activity;
    item.isMyTurn = mine;
    return item;
  };
  build();
  // Chat a is replying and chat b is unread: a alone makes the bar's entry, while b is what raises
  // the attention flag.
  conversationRepo->list.set({row("a", 1, model::ThreadActivity::REPLYING, true),
                              row("b", 2, model::ThreadActivity::UNREAD, false)});
  auto s = eventually([](const ChatUiState& s) { return !s.rest().threadBarStatuses.empty(); });
  EXPECT_EQ(s.rest().threadBarStatuses, (std::vector<ThreadBarStatus>{{"a", "Chat a", true}}));
  EXPECT_TRUE(s.rest().threadsNeedAttention);
  EXPECT_TRUE(viewModel->threadSummary().tracked().contains("a"));
  // Showing the unread chat is enough to recompute the attention flag.
  showConversation("b", "");
  eventually([](const ChatUiState& s) { return !s.rest().threadsNeedAttention; });
  // The list is untouched, so this flag has to follow from which chat is shown.
  showConversation("a", "");
  eventually([](const ChatUiState& s) { return s.rest().isListedTitleComing; });
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_decorations_test
