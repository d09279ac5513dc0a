// The composer's entries of the chat view model: attachments and their limit, the one-shot
// fields and notices, the note focus, and the forwards into the composer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel::chat_view_model_actions_test {
namespace {

using model::PendingAttachment;
using Image = model::pending_attachment::Image;
using Document = model::pending_attachment::Document;

inference::ModelVariant variantFrom(const std::string& id, inference::ModelSource source) {
  inference::ModelVariant variant;
  variant.id = id;
  variant.source = std::move(source);
  return variant;
}

// The remote source is what makes this model hosted, and it is the one kind in these tests that
// lets several images wait together.
inference::ModelVariant hostedVariant() {
  return variantFrom("hosted", inference::ModelSource::Remote("hosted-model", 32768, "Provider"));
}

inference::ModelVariant installedVariant() {
  return variantFrom("installed", inference::ModelSource::Installed({{"language_model", "model.gguf"}}, std::nullopt,
                                                                    std::nullopt));
}

// Keeps the order of the attachments, so a comparison of ids also checks where a new one was
// placed.
std::vector<std::string> idsOf(const std::vector<PendingAttachment>& attachments) {
  std::vector<std::string> ids;
  for (const auto& attachment : attachments) ids.push_back(model::id(attachment));
  return ids;
}

// The view model's followers run on the pool beside the test.
class ChatViewModelActionsThreads : public testing::ChatViewModelHarness {
 protected:
  // Adds through the view model one at a time, so the limit and the image rule apply here as well.
  // Pending two images without a hosted model would leave just the second.
  void pend(const std::vector<PendingAttachment>& attachments) {
    for (const auto& attachment : attachments) viewModel->addAttachment(attachment);
  }
};

TEST_F(ChatViewModelActionsThreads, AFifthAttachmentOnlyShowsTheLimitToast) {
  build();
  // Four documents fill the limit without a toast. The fifth is refused whole: the toast appears
  // and the pending list stays as it was.
  pend({Document{"d1", "a.pdf", {}}, Document{"d2", "b.pdf", {}}, Document{"d3", "c.pdf", {}},
        Document{"d4", "d.pdf", {}}});
  EXPECT_FALSE(toasts.toastState().value());
  viewModel->addAttachment(Document{"d5", "e.pdf", {}});
  auto toast = toasts.toastState().value();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->content().message, "You can attach up to 4 files to one message.");
  EXPECT_EQ(toast->content().icon, "alert_circle");
  EXPECT_EQ(idsOf(viewModel->uiState().value().rest().pendingAttachments),
            (std::vector<std::string>{"d1", "d2", "d3", "d4"}));
}

TEST_F(ChatViewModelActionsThreads, ANewImageReplacesThePendingImagesUnlessTheModelIsHosted) {
  struct Case {
    const char* name;
    std::optional<inference::ModelVariant> active;
    std::vector<PendingAttachment> pending;
    std::vector<std::string> expected;
    bool toast;
  };
  const std::vector<PendingAttachment> mixed{Image{"i1"}, Document{"d1", "a.pdf", {}}, Document{"d2", "b.pdf", {}}};
  const std::vector<PendingAttachment> documents{Document{"d1", "a.pdf", {}}, Document{"d2", "b.pdf", {}},
                                                 Document{"d3", "c.pdf", {}}, Document{"d4", "d.pdf", {}}};
  const std::vector<PendingAttachment> images{Image{"i1"}, Image{"i2"}, Image{"i3"}};
  // Without a hosted model the new image first drops the pending images: i1, d1, d2 becomes d1,
  // d2, new. The limit is judged after that, so four documents, with no image to drop, leave no
  // room. A hosted model drops nothing: three images plus the new one make four and fit, while
  // four already pending refuse it.
  const std::vector<Case> cases{
      {"no model", std::nullopt, mixed, {"d1", "d2", "new"}, false},
      {"system model", variantFrom("system", inference::ModelSource::System{}), mixed, {"d1", "d2", "new"}, false},
      {"installed model", installedVariant(), mixed, {"d1", "d2", "new"}, false},
      {"installed model, four documents", installedVariant(), documents, {"d1", "d2", "d3", "d4"}, true},
      {"hosted model", hostedVariant(), images, {"i1", "i2", "i3", "new"}, false},
      {"hosted model, mixed", hostedVariant(), mixed, {"i1", "d1", "d2", "new"}, false},
      {"hosted model, four images", hostedVariant(), {Image{"i1"}, Image{"i2"}, Image{"i3"}, Image{"i4"}},
       {"i1", "i2", "i3", "i4"}, true},
  };
  build();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before pend, because the active model decides what pend can build up. With the installed
    // model still active, the three or four images of a hosted row would shrink to one.
    catalogue->active.set(c.active);
    // All rows share one view model, so the attachments of the previous row have to go first.
    viewModel->clearAttachments();
    pend(c.pending);
    viewModel->addAttachment(Image{"new"});
    EXPECT_EQ(idsOf(viewModel->uiState().value().rest().pendingAttachments), c.expected);
    EXPECT_EQ(static_cast<bool>(toasts.toastState().value()), c.toast);
    // Clears the toast of a refused row, which would otherwise still be up when the next row
    // expects none.
    toasts.dismissToast();
  }
}

TEST_F(ChatViewModelActionsThreads, AttachmentsAreRemovedByIdOrAllAtOnce) {
  build();
  // A hosted model is needed for i1 to survive the adding of i2.
  catalogue->active.set(hostedVariant());
  pend({Image{"i1"}, Document{"d1", "a.pdf", {}}, Image{"i2"}});
  viewModel->removeAttachment("d1");
  // An id that is not pending is ignored and leaves the rest of the list alone.
  viewModel->removeAttachment("unknown");
  EXPECT_EQ(idsOf(viewModel->uiState().value().rest().pendingAttachments), (std::vector<std::string>{"i1", "i2"}));
  viewModel->clearAttachments();
  EXPECT_TRUE(viewModel->uiState().value().rest().pendingAttachments.empty());
}

TEST_F(ChatViewModelActionsThreads, DismissalsAndConsumptionsClearTheirFieldOnly) {
  build();
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().previewUpgradeModelId = "newer";
    s.editRest().sendFailure = "Message was not sent. Please try again.";
    s.editRest().focusComposer = true;
    return s;
  });
  // Dismissing sets a flag and keeps the model id, so the state still tells which upgrade was
  // turned down.
  viewModel->dismissPreviewUpgrade();
  auto shown = viewModel->uiState().value();
  EXPECT_TRUE(shown.rest().previewUpgradeDismissed);
  EXPECT_EQ(shown.rest().previewUpgradeModelId, "newer");
  EXPECT_TRUE(shown.rest().sendFailure.has_value());
  viewModel->dismissSendFailure();
  viewModel->consumeComposerFocus();
  shown = viewModel->uiState().value();
  EXPECT_FALSE(shown.rest().sendFailure.has_value());
  EXPECT_FALSE(shown.rest().focusComposer);
  EXPECT_TRUE(shown.rest().previewUpgradeDismissed);
}

TEST_F(ChatViewModelActionsThreads, TextAndCapabilitiesGoThroughTheComposer) {
  build();
  const model::ToolCapability web{"web", "Web", "", "globe", std::nullopt};
  chatRepo->offered = {"web"};
  viewModel->shownChat()->state.update([&](ChatUiState s) {
    s.editRest().toolCapabilities = {web};
    return s;
  });
  // The cursor lands at the end of the text. Counted in UTF-16 units: three for the letters and
  // the first space, two for the emoji, one for the second space and two for "@W", which makes 8.
  viewModel->setInputText("h\u00e9 \U0001F600 @W");
  auto shown = viewModel->uiState().value();
  EXPECT_EQ(shown.inputCursor, 8);  // UTF-16 units: the emoji counts two
  EXPECT_EQ(shown.mentionSuggestions, std::vector<model::ToolCapability>{web});

  viewModel->selectCapability("unknown");
  EXPECT_EQ(viewModel->uiState().value().inputText, "h\u00e9 \U0001F600 @W");
  // The typed "@W" is replaced by the full label and a trailing space, and the capability joins
  // the selection.
  viewModel->selectCapability("web");
  shown = viewModel->uiState().value();
  EXPECT_EQ(shown.inputText, "h\u00e9 \U0001F600 @Web ");
  EXPECT_EQ(shown.selectedCapabilities, std::vector<model::ToolCapability>{web});

  // Removing the capability empties the selection but leaves "@Web " in the text, so the two can
  // differ afterwards.
  viewModel->removeCapability("web");
  shown = viewModel->uiState().value();
  EXPECT_TRUE(shown.selectedCapabilities.empty());
  EXPECT_EQ(shown.inputText, "h\u00e9 \U0001F600 @Web ");

  EXPECT_TRUE(viewModel->setInputEdit(shown.inputText, "abc", 1));
  EXPECT_EQ(viewModel->uiState().value().inputCursor, 1);
  // The cursor is held within the text "abc": -3 becomes 0 and 99 becomes 3.
  viewModel->setInputCursor(-3);
  EXPECT_EQ(viewModel->uiState().value().inputCursor, 0);
  viewModel->setInputCursor(99);
  EXPECT_EQ(viewModel->uiState().value().inputCursor, 3);
}

TEST_F(ChatViewModelActionsThreads, FocusedComposerWarmsTheNextTurn) {
  build();
  chatRepo->preparing = true;
  viewModel->composerFocused();
  const std::string expected = "prepare " + viewModel->draftConversationId();
  // The preparation is awaited because it may run on the pool after composerFocused has returned.
  // The expected entry names the draft conversation, so warming another one would not count.
  waitUntil([&] { return chatRepo->count(expected) == 1; });
}

TEST_F(ChatViewModelActionsThreads, WithoutNoteChatsTheFlowDropsTheNoteFocus) {
  build();
  // The flow has to hold a note first, otherwise the empty focus expected below would be there
  // without any clearing.
  chatFlow->startNewChat(false, flowcoordinator::NoteKey{"space-p", "n1"}, std::nullopt);
  viewModel->clearNoteFocus();
  EXPECT_FALSE(chatFlow->noteFocus().value().has_value());
}

TEST_F(ChatViewModelActionsThreads, WithNoteChatsTheNoteChatsDropTheNoteFocus) {
  // The stand-in's dismissal does nothing, so the focus the flow holds stays.
  const flowcoordinator::NoteKey note{"space-p", "n1"};
  build({.noteChats = true});
  chatFlow->startNewChat(false, note, std::nullopt);
  // With note chats present the clearing goes to them alone. If the view model also cleared the
  // flow, the note expected below would be gone.
  viewModel->clearNoteFocus();
  EXPECT_EQ(chatFlow->noteFocus().value(), note);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_actions_test
