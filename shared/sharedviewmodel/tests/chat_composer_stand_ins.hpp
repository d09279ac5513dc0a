/*
 * Lets the composer and model choice code run without a server, a model or stored settings. Each
 * class keeps its answers in public fields: a test sets them, the code under test reads them
 * through the repository interface, and the test then looks at what was recorded or at the
 * streams. The catalogue is the one built for use from several threads, since model choices run on
 * a scope's tasks, and a mutex guards its two id sets. The streams are handed out as views of the
 * public fields, so a value set by a test is what the next reader gets.
 */
#pragma once
// Stand-ins for the chat repository, the model catalogue and the settings that the composer
// and model choice tests drive; every member those components do not use throws.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/chat/chat_repo.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::chat {

// Answers a single question, whether a capability is offered; the composer asks it when a tool is
// selected.
class ComposerChatRepo final : public IChatRepo {
 public:
  // Empty at first, so no tool can be selected until a test fills it. Erasing an id models a tool
  // withdrawn after it was suggested.
  std::set<std::string> offered;
  bool offersCapability(const std::string& capabilityId) const override { return offered.contains(capabilityId); }

  // Throwing, rather than returning some default, makes a test fail loudly when the code under
  // test begins to use a member that has no answer here. Such a member then needs a real body,
  // usually with a field the test can set.
  platform::StateStream<bool> canCompact() const override { throw std::logic_error("not used here"); }
  platform::StateStream<ContextUsage> contextUsage() const override { throw std::logic_error("not used here"); }
  platform::StateStream<std::optional<std::string>> currentConversationId() const override { throw std::logic_error("not used here"); }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const override { throw std::logic_error("not used here"); }
  platform::Flow<ChatDisplayState> displayState() const override { throw std::logic_error("not used here"); }
  bool hasActiveWork() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> hasMoreHistory() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> isCompacting() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> isLoadingMore() const override { throw std::logic_error("not used here"); }
  bool isReplyActive() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> isSyncing() const override { throw std::logic_error("not used here"); }
  platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const override { throw std::logic_error("not used here"); }
  platform::StateStream<chat::ChatRows> messages() const override { throw std::logic_error("not used here"); }
  bool preparesTurns() const override { throw std::logic_error("not used here"); }
  platform::Flow<std::optional<ShownRevision>> shownRevision() const override { throw std::logic_error("not used here"); }
  bool clearReturnedDraft(const std::string& draft) override { throw std::logic_error("not used here"); }
  void disconnect() override { throw std::logic_error("not used here"); }
  std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string& conversationId) override { throw std::logic_error("not used here"); }
  void stopGeneration() override { throw std::logic_error("not used here"); }
  void stopWatching() override { throw std::logic_error("not used here"); }
  void awaitReplyCompletion() override { throw std::logic_error("not used here"); }
  void closeConversation(const std::string& conversationId) override { throw std::logic_error("not used here"); }
  bool compact() override { throw std::logic_error("not used here"); }
  void connect(const std::string& conversationId) override { throw std::logic_error("not used here"); }
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string& conversationId) override { throw std::logic_error("not used here"); }
  void historyChanged(const std::string& conversationId, std::int64_t rootRecordRevision) override { throw std::logic_error("not used here"); }
  void interruptGeneration(model::GenerationFinishReason reason) override { throw std::logic_error("not used here"); }
  std::optional<platform::Bytes> loadAttachmentImage(const std::string& attachmentId, bool thumbnail) override { throw std::logic_error("not used here"); }
  void loadMore() override { throw std::logic_error("not used here"); }
  void moveToFamily(const std::string& conversationId) override { throw std::logic_error("not used here"); }
  void prepare(const std::string& conversationId) override { throw std::logic_error("not used here"); }
  void recoverCommand(const ChatCommandRecovery& recovery) override { throw std::logic_error("not used here"); }
  void refreshAfterForeground() override { throw std::logic_error("not used here"); }
  std::optional<std::string> retitle(const std::string& conversationId) override { throw std::logic_error("not used here"); }
  void retryGeneration(const std::string& messageId) override { throw std::logic_error("not used here"); }
  void reviewSharedReply(const SharedReplyReview& review, SharedReplyAction action) override { throw std::logic_error("not used here"); }
  std::optional<model::ChatMessage> saveResponseFeedback(const std::string& conversationId, const model::ChatMessage& message) override { throw std::logic_error("not used here"); }
  void sendMessage(const std::string& text, const std::vector<model::PendingAttachment>& attachments, const std::vector<std::string>& capabilityIds, const std::vector<model::DraftToolMention>& mentions, const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds, const std::optional<model::AnsweredNotePart>& answering) override { throw std::logic_error("not used here"); }
  std::optional<std::string> turnTrace(const std::string& conversationId, const std::string& messageId) override { throw std::logic_error("not used here"); }
};

}  // namespace vorla::chat

namespace vorla::inference {

// A catalogue whose variants, presence and download state the test sets; `onSetActive` may
// block or throw to model a slow or failing choice.
class ChoiceCatalogue final : public IModelCatalogRepo {
 public:
  // Handed out by reference, as is the recommendation. A test may change either only while no task
  // is reading them, in practice before the first choice.
  std::vector<ModelVariant> variants;
  ModelRecommendation recommendationValue;
  // Clear it to model a platform without a storage directory.
  std::optional<std::string> storage = "/models";
  // Set by the test alone: starting a download below does not move this stream, so a test that
  // needs progress sets a Downloading or Completed value itself.
  platform::MutableStateStream<DownloadState> download{download_state::Idle{}};
  // Changed by `setActiveVariant` as well as by tests, so a test can check that a refused choice
  // left it empty.
  platform::MutableStateStream<std::optional<ModelVariant>> active{std::nullopt};
  // The variant being fetched. It is independent of `download`; a test that needs both to agree
  // sets both.
  platform::MutableStateStream<std::optional<ModelVariant>> downloading{std::nullopt};
  // Guards `present` and `downloadsStarted`, which tasks use through the methods below. Tests
  // touch the two sets without it, which holds only while no choice is running: before the first
  // one, or after the scope is joined.
  std::mutex mutex;
  // Ids of the installed variants. Starting a download does not add to it, so a variant stays
  // missing until the test inserts it.
  std::set<std::string> present;
  // A set, so starting the same variant twice leaves one entry: it tells which downloads were
  // asked for, not how often.
  std::set<std::string> downloadsStarted;
  // Given for whichever variant is asked about, so a test cannot make one available and another
  // not at the same time.
  ModelAvailability availabilityAnswer = model_availability::Available{};
  // Runs in the caller's thread before the active variant changes. While it blocks, the old
  // variant stays active; if it throws, the change does not happen at all.
  std::function<void(const ModelVariant&)> onSetActive;
  // Stays at 0 unless a test raises it; inserting into `present` does not count as a new revision.
  platform::MutableStateStream<std::int64_t> inventory{0};
  platform::MutableStateStream<platform::OrderedSet<ModelCapability>> capabilities{{}};

  // One installed model ("ready"), recommended and active: nothing about the model blocks sending.
  void useReadyModel() {
    // Replaces the variants and the compatible list, but adds to `present`, so ids inserted
    // earlier stay installed.
    ModelVariant ready;
    ready.id = "ready";
    ready.displayName = "Ready";
    ready.source = ModelSource::System{};
    variants = {ready};
    recommendationValue.compatible = variants;
    {
      // The lock is held for the insertion alone. It is released before the active variant is
      // published, so that code reacting to the new value can ask `isVariantPresent` without
      // waiting for this thread. Inserting first also means the active model is never seen as
      // missing.
      std::lock_guard lock(mutex);
      present.insert(ready.id);
    }
    active.set(ready);
  }

  // The reference stays valid as long as the catalogue, but its contents change when a test
  // assigns `variants`.
  const std::vector<ModelVariant>& availableVariants() const override { return variants; }
  platform::StateStream<DownloadState> downloadState() const override { return download.asStateStream(); }
  platform::StateStream<std::optional<ModelVariant>> downloadingVariant() const override {
    return downloading.asStateStream();
  }
  const ModelRecommendation& recommendation() const override { return recommendationValue; }
  std::optional<std::string> storageDirectory() const override { return storage; }
  // No install is ever upgradeable here, so that path of the picker is not driven by these tests.
  bool hasUpgradeableInstall(const ModelVariant&) override { return false; }
  bool isVariantPresent(const ModelVariant& variant) override {
    std::lock_guard lock(mutex);
    return present.contains(variant.id);
  }
  // Only notes the request and returns at once; no stream changes and nothing becomes present.
  void startOrResumeDownload(const ModelVariant& variant) override {
    std::lock_guard lock(mutex);
    downloadsStarted.insert(variant.id);
  }
  platform::StateStream<std::optional<ModelVariant>> activeVariant() const override { return active.asStateStream(); }
  ModelAvailability availability(const ModelVariant&) override { return availabilityAnswer; }
  // The mutex is not held while the hook runs, so one choice can be blocked in it while another
  // goes through. With "a" held and "b" finished, releasing "a" makes "a" active: the last to get
  // past the hook wins here, not the last to be chosen.
  void setActiveVariant(const ModelVariant& variant) override {
    if (onSetActive) onSetActive(variant);
    active.set(variant);
  }
  // False without an active variant. Takes the mutex through `isVariantPresent`, so it must not be
  // called with the mutex held: a std::mutex cannot be locked twice by one thread.
  bool isModelPresent() override {
    auto current = active.value();
    return current && isVariantPresent(*current);
  }

  platform::StateStream<std::int64_t> inventoryRevision() const override { return inventory.asStateStream(); }
  void awaitValidation() override { throw std::logic_error("not used here"); }
  void cancelDownload() override { throw std::logic_error("not used here"); }
  void deleteVariant(const ModelVariant& variant) override { throw std::logic_error("not used here"); }
  std::string modelFileName(const ModelVariant& variant) override { throw std::logic_error("not used here"); }
  void pauseDownload() override { throw std::logic_error("not used here"); }
  std::int64_t variantExpectedBytes(const ModelVariant& variant) override { throw std::logic_error("not used here"); }
  std::int64_t variantSizeOnDiskBytes(const ModelVariant& variant) override { throw std::logic_error("not used here"); }
  // Shares its stream with `supports`, so the two cannot disagree. The set starts empty, which
  // means no capability is supported until a test sets some.
  platform::StateStream<platform::OrderedSet<ModelCapability>> activeCapabilities() const override {
    return capabilities.asStateStream();
  }
  std::string modelFileName() override { throw std::logic_error("not used here"); }
  bool supports(ModelCapability capability) const override { return capabilities.value().contains(capability); }
  std::int64_t modelSizeOnDiskBytes() override { throw std::logic_error("not used here"); }
  void startOrResumeDownload() override { throw std::logic_error("not used here"); }
  void deleteModel() override { throw std::logic_error("not used here"); }
  void deleteModel(const ModelVariant& variant) override { throw std::logic_error("not used here"); }
};

}  // namespace vorla::inference

namespace vorla::services {

// Two kinds of setter work here: the thinking one is only logged, while the tool setters really
// change the snapshot.
class ThinkingSettings final : public ISettingsRepo {
 public:
  // Every write in order, repeats included. It has no lock, so read it after joining the scope
  // whose task does the writing.
  std::vector<bool> thinkingWrites;
  platform::MutableStateStream<model::VorlaSettings> snapshot{model::VorlaSettings{}};
  // Leaves the snapshot alone: `get` and `observe` do not show the new value, so a test of stored
  // thinking looks at `thinkingWrites`.
  void setThinkingEnabled(bool value) override { thinkingWrites.push_back(value); }

  void acceptLegal(const std::string& privacyPolicyVersion, const std::string& termsVersion, std::int64_t acceptedAtEpochMilliseconds) override { throw std::logic_error("not used here"); }
  void completeOnboarding() override { throw std::logic_error("not used here"); }
  void setActiveModelVariantId(const std::optional<std::string>& value) override { throw std::logic_error("not used here"); }
  // Changes one field within the stream's update, so the other settings keep their values and
  // observers see the new snapshot.
  void setAutomaticToolSelection(bool value) override {
    snapshot.update([&](model::VorlaSettings settings) {
      settings.automaticToolSelection = value;
      return settings;
    });
  }
  void setBatchSize(std::int32_t value) override { throw std::logic_error("not used here"); }
  void setCurrentLegalVersions(const model::LegalVersions& value) override { throw std::logic_error("not used here"); }
  // Replaces the whole set; ids missing from `value` are no longer enabled.
  void setEnabledToolIds(const platform::OrderedSet<std::string>& value) override {
    snapshot.update([&](model::VorlaSettings settings) {
      settings.enabledToolIds = value;
      return settings;
    });
  }
  void setFlashAttentionEnabled(bool value) override { throw std::logic_error("not used here"); }
  void setGpuAccelerationEnabled(bool value) override { throw std::logic_error("not used here"); }
  void setHasCompletedOnboarding(bool value) override { throw std::logic_error("not used here"); }
  void setOnboardingStepId(const std::optional<std::string>& value) override { throw std::logic_error("not used here"); }
  void setResponseStyle(model::ResponseStyle value) override { throw std::logic_error("not used here"); }
  void setShowInferenceStats(bool value) override { throw std::logic_error("not used here"); }
  void setSpeculativeDecodingEnabled(bool value) override { throw std::logic_error("not used here"); }
  void setWebToolsEnabled(bool value) override { throw std::logic_error("not used here"); }
  // Comes from the same stream that `get` reads, so an observer and a direct reader see the same
  // settings.
  platform::Flow<model::VorlaSettings> observe() override { return snapshot.asFlow(); }
  model::VorlaSettings get() override { return snapshot.value(); }
};

}  // namespace vorla::services
