/*
 * Signing in or out sets a state stream that the view model reads through the account, while each
 * submission passes through one gate that can hold it, records it and picks its answer. A mutex
 * guards all of the repository's changing data, so a test can script, hold or read it while a
 * submission waits on another thread. The bundle at the end wires both into a real shared view
 * model, and its users can steer either side after construction.
 */
#pragma once
// A shared feedback view model that reaches no backend: an account that is signed in or out as
// the caller says, and a feedback repository that answers every submission from a script
// (filed by default) and gives a fixed diagnostics snapshot. Used by the feedback sheet's tests
// and its gallery.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/chat/feedback/feedback_repo.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"

namespace vorla::app::chat::testing {

// Only signIn and signOut change the state here. The interface's own calls leave it as it is, so
// logout fails and the account stays signed in.
class StandInAccount final : public account::IAuthRepo {
 public:
  void signIn() { state_.set(account::auth_state::Authenticated{account::AuthUser{"account-1", "ada@example.test"}}); }
  void signOut() { state_.set(account::auth_state::Unauthenticated{}); }

  // Nothing writes held_, so this stream stays at nullopt even after signIn; a sign-in shows only
  // through state().
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held_.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return state_.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { return refused(); }
  account::AuthResult clearLocalSession() override { return refused(); }
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return std::nullopt; }
  void initialize() override {}
  account::AuthResult logout() override { return refused(); }
  account::AuthResult logoutOtherSessions() override { return refused(); }
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return refused(); }
  account::AuthResult resendOTP(const std::string&) override { return refused(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return refused(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return refused(); }
  // Fails as refused() does, but in a result that would carry a user.
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override {
    return platform::Result<account::AuthUser>::failure(std::make_exception_ptr(account::AuthException("offline")));
  }

 private:
  static account::AuthResult refused() {
    return account::AuthResult::failure(std::make_exception_ptr(account::AuthException("offline")));
  }
  platform::MutableStateStream<std::optional<std::string>> held_{std::nullopt};
  platform::MutableStateStream<account::AuthState> state_{account::auth_state::Unauthenticated{}};
};

class ScriptedFeedback final : public vorla::chat::IFeedbackRepo {
 public:
  // The answers of the next submissions, in order; filed once the script is used up.
  void script(vorla::chat::FeedbackSubmitResult result) {
    // Queued answers are used first in, first out: after one scripted Failure, the first
    // submission fails and the second succeeds.
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
  }
  // Submissions wait until `release` while held.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    // Wakes every waiting submission, after the lock is dropped so that a woken thread need not
    // block on it at once.
    released_.notify_all();
  }
  // "report <reason id> <note or none>", "feedback <description>".
  std::vector<std::string> submissions() {
    // Returns a copy taken under the lock, so a caller can poll while another thread appends.
    std::lock_guard lock(mutex_);
    return submissions_;
  }
  std::optional<model::ResponseReportContext> reportedReply() {
    std::lock_guard lock(mutex_);
    return reportedReply_;
  }

  model::DiagnosticsSnapshot collectDiagnostics() override {
    return {"Linux", "2.1", "Debian 12", "Workstation", "Vorla Small", "Web tools on"};
  }
  vorla::chat::FeedbackSubmitResult submit(const std::string& description, const std::optional<std::string>&, bool,
                                    const std::optional<std::string>&) override {
    // The unnamed arguments are dropped, so submissions() shows the description alone.
    return answer("feedback " + description);
  }
  vorla::chat::FeedbackSubmitResult submitResponseReport(const model::ResponseReportContext& context,
                                                         model::ResponseReportReason reason,
                                                         const std::optional<std::string>& note) override {
    {
      // The lock ends with this block because answer() takes the same non-recursive mutex. The
      // reply is stored before the gate, so it can be read while the submission is still held.
      std::lock_guard lock(mutex_);
      reportedReply_ = context;
    }
    // A report for OUTDATED without a note is recorded as "report outdated none".
    return answer("report " + std::string(model::id(reason)) + " " + note.value_or("none"));
  }

 private:
  vorla::chat::FeedbackSubmitResult answer(std::string submission) {
    std::unique_lock lock(mutex_);
    // The wait blocks the submitting thread but gives up the mutex meanwhile, so release() can get
    // in. A held submission is neither recorded nor given an answer until then.
    released_.wait(lock, [&] { return !held_; });
    submissions_.push_back(std::move(submission));
    if (results_.empty()) return vorla::chat::feedback_submit_result::Success{"feedback-1", "https://feedback.example/1"};
    auto result = results_.front();
    results_.pop_front();
    return result;
  }

  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::deque<vorla::chat::FeedbackSubmitResult> results_;
  std::vector<std::string> submissions_;
  std::optional<model::ResponseReportContext> reportedReply_;
};

struct StandInFeedback {
  std::shared_ptr<StandInAccount> account = std::make_shared<StandInAccount>();
  std::shared_ptr<ScriptedFeedback> repo = std::make_shared<ScriptedFeedback>();
  // The initializer reads repo and account, so both must stay declared above it: members are
  // initialized in declaration order.
  std::shared_ptr<sharedviewmodel::FeedbackSharedViewModel> shared =
      std::make_shared<sharedviewmodel::FeedbackSharedViewModel>(repo, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                                 account, nullptr);
};

}  // namespace vorla::app::chat::testing
