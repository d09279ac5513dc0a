/*
 * Checks what a chat view model shows and answers straight after it is built, with and without its
 * optional collaborators, and how attachment loads end. The fixture prepares one installed, active
 * model before each test builds the view model, so the first state is predictable. State tests
 * compare whole states against the defaults, which also catches fields that changed unexpectedly.
 * Load tests drive repository callbacks that return, throw or block, and show that ordinary
 * failures become an absent result while cancellation travels on to the caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/async/completable_deferred.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel::chat_view_model_construction_test {
namespace {

// Does its setup in the constructor, ahead of the build() call in each test body, so the view
// model finds the model and settings in place.
class ChatViewModelConstructionThreads : public testing::ChatViewModelHarness {
 protected:
  ChatViewModelConstructionThreads() {
    // The followers' first values equal the defaults, so the first state stays visible.
    catalogue->capabilities.set({inference::ModelCapability::STRUCTURED_TOOL_CALLING});
    // Empties the enabled tools so that the settings add nothing to the default state.
    settings->snapshot.update([](model::VorlaSettings s) {
      s.enabledToolIds = {};
      return s;
    });
    inference::ModelVariant small;
    small.id = "small";
    small.displayName = "Small";
    small.source = inference::ModelSource::System{};
    catalogue->variants = {small};
    // Copied from variants, so it has to come after that assignment. The same model is listed,
    // compatible, present and active, which yields the name "Small" and exactly one model option.
    catalogue->recommendationValue.compatible = catalogue->variants;
    catalogue->present.insert("small");
    catalogue->active.set(small);
  }

  // The default state with the model fields of `shown`.
  static ChatUiState defaultsWithModelOf(const ChatUiState& shown) {
    // Taking the model fields from the shown state makes the comparison about everything else; a
    // wrong value in one of them passes here and needs its own check. A new model field that
    // differs from its default must be added, or the equality tests fail.
    ChatUiState expected;
    expected.editRest().modelName = shown.rest().modelName;
    expected.editRest().modelOptions = shown.rest().modelOptions;
    expected.editRest().isModelLoading = shown.rest().isModelLoading;
    expected.editRest().isModelMissing = shown.rest().isModelMissing;
    expected.editRest().showModelGate = shown.rest().showModelGate;
    expected.editRest().gateDownloadFraction = shown.rest().gateDownloadFraction;
    expected.editRest().isGateDownloading = shown.rest().isGateDownloading;
    return expected;
  }

  // Runs `load` in a task of its own, cancels the task while the repository blocks, and
  // checks that the cancellation reached both the repository call and the caller.
  void expectCancelledWithTheCaller(std::atomic<int>& entered, std::atomic<bool>& repoCancelled,
                                    const std::function<void()>& load) {
    std::atomic<bool> callerCancelled{false};
    auto callerScope = platform::Scope::create();
    // The lambda captures locals by reference, which holds because the scope is joined before this
    // function returns.
    auto job = callerScope.launch([&] {
      try {
        load();
      } catch (const platform::CancellationError&) {
        callerCancelled = true;
        // Rethrown so that the task itself still ends as cancelled after the flag is set.
        throw;
      }
    });
    // Waits until the repository call has begun; cancelling earlier could stop the task before it
    // reached the load. The counter must therefore be 0 on entry.
    waitUntil([&] { return entered.load() == 1; });
    job->cancel();
    callerScope.join();
    EXPECT_TRUE(repoCancelled.load());
    EXPECT_TRUE(callerCancelled.load());
  }
};

TEST_F(ChatViewModelConstructionThreads, WithoutOptionalCollaboratorsTheFirstStateIsTheDefaultsAndTheModel) {
  build();
  // Read directly after build(), with no waiting: the model must already be in the very first
  // state.
  auto first = viewModel->uiState().value();
  EXPECT_EQ(first.rest().modelName, "Small");
  ASSERT_EQ(first.rest().modelOptions.size(), 1U);
  EXPECT_EQ(first, defaultsWithModelOf(first));
  EXPECT_FALSE(first.rest().draftSlot.has_value());
  // Building logs the screen view once; the count is checked again at the end to show that the
  // followers add no event.
  EXPECT_EQ(eventNames(), std::vector<std::string>{lumar::SharedViewModel::SCREEN_VIEW_EVENT});
  ASSERT_EQ(analytics->events().size(), 1U);
  EXPECT_EQ(analytics->events()[0].second.value(lumar::SharedViewModel::PARAM_SCREEN_NAME, std::string()), "chat");

  // Once the followers ran, only what they were given changed; the fields of the absent
  // collaborators stay at their defaults.
  chatRepo->syncing.set(true);
  // The syncing flag serves as the sign that a follower has run. The expected state reuses the
  // model fields of the first one, so the comparison also shows that those did not change in
  // between.
  auto settled = eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  auto expected = defaultsWithModelOf(first);
  expected.editRest().isSyncing = true;
  EXPECT_EQ(settled, expected);
  EXPECT_TRUE(settled.rest().toolCapabilities.empty());
  EXPECT_FALSE(settled.rest().focusedNote.has_value());
  EXPECT_EQ(settled.rest().secureChain, runner::SecureChainState{});
  EXPECT_TRUE(viewModel->connectorMetadata().empty());
  EXPECT_EQ(viewModel->historyRetries().value(), 0);
  EXPECT_EQ(viewModel->handledFlowState(), nullptr);
  EXPECT_EQ(eventNames().size(), 1U);
}

TEST_F(ChatViewModelConstructionThreads, WithDraftsTheFirstStateHasThePrivateNewChatSlot) {
  build({.drafts = true});
  auto first = viewModel->uiState().value();
  // Checked against both defaultSlot() and the spelled-out value, so a change to the default
  // itself is noticed too.
  EXPECT_EQ(first.rest().draftSlot, ComposerDrafts::defaultSlot());
  EXPECT_EQ(first.rest().draftSlot,
            (chat::ChatDraftSlot{chat::ChatDraftSlot::NewChat{false, std::nullopt, std::nullopt}}));
  EXPECT_EQ(first.rest().modelName, "Small");
}

TEST_F(ChatViewModelConstructionThreads, ConnectorMetadataIsTheCataloguePageThenTheConnectedOnes) {
  model::dto::Connector listed;
  listed.id = "listed";
  model::dto::Connector connected;
  connected.id = "connected";
  connectors::ConnectorsState state;
  state.catalog.connectors = {listed};
  state.connectors = {connected};
  connectorsRepo->current.set(state);
  build();
  // The repository already holds both connectors, yet the list is empty because this build was not
  // given it.
  EXPECT_TRUE(viewModel->connectorMetadata().empty());
  // Ends the first view model before the second is constructed, as build() alone would let them
  // overlap.
  viewModel.reset();
  build({.connectors = true});
  auto metadata = viewModel->connectorMetadata();
  ASSERT_EQ(metadata.size(), 2U);
  EXPECT_EQ(metadata[0].id, "listed");
  EXPECT_EQ(metadata[1].id, "connected");
}

TEST_F(ChatViewModelConstructionThreads, AttachmentLoadsGiveTheBytesOrAbsentWhenTheRepositoryFails) {
  chatRepo->onLoadAttachmentImage = [](const std::string& id, bool thumbnail) -> std::optional<platform::Bytes> {
    if (id == "broken") throw std::runtime_error("unreadable");
    if (id == "missing") return std::nullopt;
    // The byte encodes the thumbnail flag, 1 for true and 2 for false, so the assertions prove
    // that the flag reaches the repository.
    return platform::Bytes{static_cast<std::uint8_t>(thumbnail ? 1 : 2)};
  };
  chatRepo->onLoadAttachmentDocument = [](const std::string& id) -> std::optional<platform::Bytes> {
    if (id == "broken") throw std::runtime_error("unreadable");
    return platform::Bytes{7};
  };
  build();
  EXPECT_EQ(viewModel->loadAttachmentImage("a", true), platform::Bytes{1});
  EXPECT_EQ(viewModel->loadAttachmentImage("a", false), platform::Bytes{2});
  EXPECT_EQ(viewModel->loadAttachmentImage("missing", true), std::nullopt);
  EXPECT_EQ(viewModel->loadAttachmentImage("broken", true), std::nullopt);
  EXPECT_EQ(viewModel->loadAttachmentDocument("d"), platform::Bytes{7});
  EXPECT_EQ(viewModel->loadAttachmentDocument("broken"), std::nullopt);
  // Failed loads are reported only through the absent result; no toast is raised for them.
  EXPECT_FALSE(toasts.toastState().value());
}

TEST_F(ChatViewModelConstructionThreads, CancellingTheCallerCancelsTheAttachmentLoad) {
  std::atomic<int> entered{0};
  std::atomic<bool> repoCancelled{false};
  auto blockUntilCancelled = [&] {
    // Nobody completes this, so the wait can end only through an exception such as the caller's
    // cancellation.
    platform::CompletableDeferred<bool> never;
    entered.fetch_add(1);
    try {
      never.await();
    } catch (...) {
      // Notes whether the exception was a cancellation, then rethrows it; swallowing it would let
      // the load finish normally and the caller would not see the cancellation.
      repoCancelled = platform::isCancellation(std::current_exception());
      throw;
    }
  };
  chatRepo->onLoadAttachmentImage = [&](const std::string&, bool) -> std::optional<platform::Bytes> {
    blockUntilCancelled();
    return std::nullopt;
  };
  chatRepo->onLoadAttachmentDocument = [&](const std::string&) -> std::optional<platform::Bytes> {
    blockUntilCancelled();
    return std::nullopt;
  };
  build();
  expectCancelledWithTheCaller(entered, repoCancelled, [&] { viewModel->loadAttachmentImage("a", false); });
  // Both flags are reset for the document load: a leftover count of 1 would end the wait for entry
  // too early, and a leftover true would let the repository check pass without proof.
  entered = 0;
  repoCancelled = false;
  expectCancelledWithTheCaller(entered, repoCancelled, [&] { viewModel->loadAttachmentDocument("d"); });
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_construction_test
