/*
 * Gives the feedback tests fakes whose public fields double as controls: a test writes to them,
 * hands the object over through its interface, and reads the outcome back from the same fields.
 * Sign-in changes travel through a state stream, while settings and diagnostics are answered on
 * request. Saved feedback goes through OpenConversation, which checks the conversation id, then
 * finds the message by its id, and the stored result can be read back with row(). Many calls
 * outside that path throw std::logic_error, so code that starts to use them fails its test instead
 * of running on an invented answer.
 */
#pragma once
// Stand-ins for what the feedback and rating repositories read: fixed diagnostics, a sign-in
// state the test sets, settings, analytics that record every event, and a chat repository
// holding one open conversation.

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/desktop/diagnostics_service.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"

namespace vorla::chat::testing_support {

// Builds an equal value on every call, so a test can call it to get the snapshot it expects from
// FixedDiagnostics. The six values are matched to the struct's fields by position, so reordering
// those fields would shift them without a compile error where the types agree.
inline model::DiagnosticsSnapshot diagnostics() {
  return {"macOS", "2.1 (57)", "14.2", "PC", "Hosted model", "Web tools on"};
}

class FixedDiagnostics final : public desktop::IDiagnosticsService {
 public:
  bool fails = false;
  model::DiagnosticsSnapshot collect() override {
    // Thrown before a snapshot is built, so the caller has to cope with having no diagnostics at
    // all rather than partly filled ones.
    if (fails) throw platform::IoError("settings unreadable");
    return diagnostics();
  }
};

// Only the sign-in state is real; everything else is not used by the feedback code.
class SignInState final : public account::IAuthRepo {
 public:
  // Starts signed out, so a test that needs an account has to call signIn() first.
  platform::MutableStateStream<account::AuthState> current{account::auth_state::Unauthenticated{}};
  // Independent of current: signIn() and signOut() leave it alone, and a test sets it directly
  // when the held account matters. heldAccountId() reads it, while heldAccount() answers nullopt
  // whatever it contains.
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};

  void signIn() { current.set(account::auth_state::Authenticated{account::AuthUser{"account-1", "ada@example.test"}}); }
  void signOut() { current.set(account::auth_state::Unauthenticated{}); }

  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return current.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { throw std::logic_error("not used here"); }
  account::AuthResult clearLocalSession() override { throw std::logic_error("not used here"); }
  std::optional<std::string> getCurrentToken() override { throw std::logic_error("not used here"); }
  std::optional<std::string> heldAccount() const override { return std::nullopt; }
  // Does nothing instead of throwing, so code that starts the repository runs through; the state
  // still changes only when the test changes it.
  void initialize() override {}
  account::AuthResult logout() override { throw std::logic_error("not used here"); }
  account::AuthResult logoutOtherSessions() override { throw std::logic_error("not used here"); }
  platform::Result<bool> rejectSession(const std::string&) override { throw std::logic_error("not used here"); }
  account::AuthResult resendEmailChange(const std::string&) override { throw std::logic_error("not used here"); }
  account::AuthResult resendOTP(const std::string&) override { throw std::logic_error("not used here"); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { throw std::logic_error("not used here"); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override {
    throw std::logic_error("not used here");
  }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override {
    throw std::logic_error("not used here");
  }
};

using RecordingAnalytics = lumar::testing::RecordingAnalytics;

class FixedSettings final : public services::ISettingsRepo {
 public:
  model::VorlaSettings settings;
  // The list takes a copy of settings at the time of the call, so a flow handed out earlier
  // doesn't carry a later change of the field. get() reads the field anew each time.
  platform::Flow<model::VorlaSettings> observe() override { return platform::flowOf(std::vector{settings}); }
  model::VorlaSettings get() override { return settings; }
  // This and the setters below drop their arguments, so the settings stay as the test assigned
  // them and a write made through the interface leaves no trace to check.
  void acceptLegal(const std::string&, const std::string&, std::int64_t) override {}
  void completeOnboarding() override {}
  void setActiveModelVariantId(const std::optional<std::string>&) override {}
  void setAutomaticToolSelection(bool) override {}
  void setBatchSize(std::int32_t) override {}
  void setCurrentLegalVersions(const model::LegalVersions&) override {}
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override {}
  void setFlashAttentionEnabled(bool) override {}
  void setGpuAccelerationEnabled(bool) override {}
  void setHasCompletedOnboarding(bool) override {}
  void setOnboardingStepId(const std::optional<std::string>&) override {}
  void setResponseStyle(model::ResponseStyle) override {}
  void setShowInferenceStats(bool) override {}
  void setSpeculativeDecodingEnabled(bool) override {}
  void setThinkingEnabled(bool) override {}
  void setWebToolsEnabled(bool) override {}
};

// One open conversation whose rows the test sets; saves replace a row by id.
class OpenConversation final : public IChatRepo {
 public:
  // Has to hold the id the code under test asks for. Reading the rows, saving feedback and reading
  // a trace answer nullopt for a different id.
  std::string conversationId;
  std::vector<model::ChatMessage> rows;
  std::map<std::string, std::string> traces;  // message id -> trace
  // Counts only saves that replaced a row, so a save for another conversation or an unknown
  // message leaves it unchanged.
  int saves = 0;

  // Hands out a copy, so edits by the caller reach rows only through saveResponseFeedback(). An
  // open conversation without rows gives an empty list, which differs from the nullopt of a
  // foreign id.
  std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string& id) override {
    if (id != conversationId) return std::nullopt;
    return rows;
  }
  // The message replaces the stored row as a whole, not just its rating, so a caller that passes
  // an incomplete copy loses the other fields. The returned value is the row as stored.
  std::optional<model::ChatMessage> saveResponseFeedback(const std::string& id,
                                                         const model::ChatMessage& message) override {
    if (id != conversationId) return std::nullopt;
    // Iterates by reference because the assignment below must change the stored row and not a loop
    // copy.
    for (auto& row : rows) {
      if (row.id != message.id) continue;
      row = message;
      ++saves;
      return row;
    }
    // An unknown message id is not appended; nullopt tells the caller that nothing was saved.
    return std::nullopt;
  }
  std::optional<std::string> turnTrace(const std::string& id, const std::string& messageId) override {
    if (id != conversationId) return std::nullopt;
    auto found = traces.find(messageId);
    // Only an absent entry counts as no trace; an empty trace that a test stored is returned as it
    // is.
    if (found == traces.end()) return std::nullopt;
    return found->second;
  }
  // The reference points into rows, so it shows later saves to that row, but it may dangle once a
  // test replaces the list or makes it grow.
  const model::ChatMessage& row(const std::string& id) const {
    for (const auto& r : rows)
      if (r.id == id) return r;
    throw std::logic_error("no such row");
  }

  platform::StateStream<bool> canCompact() const override { throw std::logic_error("not used here"); }
  platform::StateStream<ContextUsage> contextUsage() const override { throw std::logic_error("not used here"); }
  platform::StateStream<std::optional<std::string>> currentConversationId() const override {
    throw std::logic_error("not used here");
  }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const override {
    throw std::logic_error("not used here");
  }
  platform::Flow<ChatDisplayState> displayState() const override { throw std::logic_error("not used here"); }
  bool hasActiveWork() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> hasMoreHistory() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> isCompacting() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> isLoadingMore() const override { throw std::logic_error("not used here"); }
  bool isReplyActive() const override { throw std::logic_error("not used here"); }
  platform::StateStream<bool> isSyncing() const override { throw std::logic_error("not used here"); }
  platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const override {
    throw std::logic_error("not used here");
  }
  platform::StateStream<ChatRows> messages() const override {
    throw std::logic_error("not used here");
  }
  bool preparesTurns() const override { throw std::logic_error("not used here"); }
  platform::Flow<std::optional<ShownRevision>> shownRevision() const override { throw std::logic_error("not used here"); }
  bool clearReturnedDraft(const std::string&) override { throw std::logic_error("not used here"); }
  void disconnect() override { throw std::logic_error("not used here"); }
  bool offersCapability(const std::string&) const override { throw std::logic_error("not used here"); }
  void stopGeneration() override { throw std::logic_error("not used here"); }
  void stopWatching() override { throw std::logic_error("not used here"); }
  void awaitReplyCompletion() override { throw std::logic_error("not used here"); }
  void closeConversation(const std::string&) override { throw std::logic_error("not used here"); }
  bool compact() override { throw std::logic_error("not used here"); }
  void connect(const std::string&) override { throw std::logic_error("not used here"); }
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string&) override {
    throw std::logic_error("not used here");
  }
  void historyChanged(const std::string&, std::int64_t) override { throw std::logic_error("not used here"); }
  void interruptGeneration(model::GenerationFinishReason) override { throw std::logic_error("not used here"); }
  std::optional<platform::Bytes> loadAttachmentImage(const std::string&, bool) override {
    throw std::logic_error("not used here");
  }
  void loadMore() override { throw std::logic_error("not used here"); }
  void moveToFamily(const std::string&) override { throw std::logic_error("not used here"); }
  void prepare(const std::string&) override { throw std::logic_error("not used here"); }
  void recoverCommand(const ChatCommandRecovery&) override { throw std::logic_error("not used here"); }
  void refreshAfterForeground() override { throw std::logic_error("not used here"); }
  std::optional<std::string> retitle(const std::string&) override { throw std::logic_error("not used here"); }
  void retryGeneration(const std::string&) override { throw std::logic_error("not used here"); }
  void reviewSharedReply(const SharedReplyReview&, SharedReplyAction) override {
    throw std::logic_error("not used here");
  }
  void sendMessage(const std::string&, const std::vector<model::PendingAttachment>&, const std::vector<std::string>&,
                   const std::vector<model::DraftToolMention>&, const std::optional<std::string>&,
                   const std::vector<std::string>&, const std::optional<model::AnsweredNotePart>&) override {
    throw std::logic_error("not used here");
  }
};

}  // namespace vorla::chat::testing_support
