#pragma once
// The feedback sheet: general feedback (a description, an optional reply address and, when
// opened for a conversation, the choice to include it) or a report on one reply (a reason and
// an optional note). While the form is shown it loads read-only diagnostics rows and follows
// the sign-in state; a successful submission replaces the form by the filed item.
//
// Every opening (`open`, `openResponseReport`, `reset`) starts a new form generation; the
// diagnostics and submission results of an earlier form are dropped, so a late result never
// lands in, or replaces, a form opened after it. What was typed is kept until it is sent: the
// same form opened again (general feedback for the same conversation or none, a report on the
// same reply) starts from the unsent draft the sheet left when it closed (its texts, the
// conversation choice and the reason); another form, a form sent or being sent, and `reset`
// start empty.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/chat/feedback/feedback_repo.hpp"
#include "shared/chat/feedback/response_feedback_repo.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/feedback.hpp"

namespace vorla::sharedviewmodel {

namespace feedback_ui_state {

// The form. Prints what the user typed: never log it.
struct Editing {
  std::string email;
  std::string descriptionText;  // the description, or a report's note
  bool includeConversation = false;
  bool isResponseReport = false;
  std::optional<model::ResponseReportReason> selectedReason;
  bool hasConversation = false;
  std::vector<model::MetadataField> metadata;
  bool isSubmitting = false;
  std::optional<std::string> submissionError;
  bool isSignedIn = false;

  // Signed in, not submitting, and a reason chosen (report) or a description that is not blank.
  bool canSubmit() const;
  // None when signed in.
  std::optional<std::string> signInMessage() const;
  std::size_t hash() const;
  bool operator==(const Editing&) const = default;
};
BOOST_DESCRIBE_STRUCT(Editing, (),
                      (email, descriptionText, includeConversation, isResponseReport, selectedReason, hasConversation,
                       metadata, isSubmitting, submissionError, isSignedIn))

// The filed item.
struct Submitted {
  std::string identifier;
  std::string url;
  bool operator==(const Submitted&) const = default;
};
BOOST_DESCRIBE_STRUCT(Submitted, (), (identifier, url))

}  // namespace feedback_ui_state

using FeedbackUiState = std::variant<feedback_ui_state::Editing, feedback_ui_state::Submitted>;

class FeedbackSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  using UiState = FeedbackUiState;
  using Editing = feedback_ui_state::Editing;
  using Submitted = feedback_ui_state::Submitted;

  // What a response report is about.
  struct ResponseReportTarget {
    model::ResponseReportContext context;
    model::ResponseReportReason reason = model::ResponseReportReason::OTHER;
    bool operator==(const ResponseReportTarget&) const = default;
  };

  static constexpr std::string_view SCREEN_NAME = "feedback";
  static constexpr std::string_view LOG_TAG = "FeedbackSharedViewModel";
  static constexpr std::string_view SIGN_IN_MESSAGE = "Sign in from Settings to send feedback.";
  static constexpr std::string_view GENERATION_TRACE_LABEL = "Generation trace";
  static constexpr std::string_view TRACE_INCLUDED = "Included";
  static constexpr std::string_view TRACE_UNAVAILABLE = "Unavailable";

  // `responseFeedbackRepo` may be null: replies are then never marked reported.
  FeedbackSharedViewModel(std::shared_ptr<chat::IFeedbackRepo> feedbackRepo,
                          std::shared_ptr<lumar::IAnalyticsService> analytics,
                          std::shared_ptr<account::IAuthRepo> authRepo,
                          std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo);
  ~FeedbackSharedViewModel() override;

  platform::StateStream<UiState> uiState() const { return state_.asStateStream(); }

  // All called on the main thread; none blocks.
  void open(const std::optional<std::string>& conversation);
  void openResponseReport(const model::ResponseReportContext& context);
  void setEmail(const std::string& value);
  void setDescription(const std::string& value);
  void setIncludeConversation(bool value);
  void setReason(const std::optional<model::ResponseReportReason>& value);
  void dismissSubmissionError();
  void submit();
  // Forgets the conversation and the reply and shows a fresh form.
  void reset() override;

 private:
  Editing newEditingState() const;
  // The unsent draft of the same form, shown now, copied into `fresh`.
  void keepDraft(Editing& fresh) const;
  bool isSignedIn() const;
  // Compare-and-set on a form; a Submitted state is left as it is.
  template <class F>
  void updateEditing(F change);
  // As updateEditing, but only while the form is still of `generation`.
  template <class F>
  void updateEditingOf(std::uint64_t generation, F change);
  std::uint64_t startForm(Editing fresh);
  void loadMetadata(std::uint64_t generation, std::optional<model::ResponseReportContext> report);
  void runSubmission(std::uint64_t generation, Editing snapshot, std::optional<ResponseReportTarget> target,
                     std::optional<std::string> conversation);
  void markReported(const ResponseReportTarget& target, const Editing& snapshot,
                    const chat::feedback_submit_result::Success& result);

  std::shared_ptr<chat::IFeedbackRepo> feedbackRepo_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo_;

  mutable std::mutex mutex_;  // guards conversation_ and responseReportContext_
  std::optional<std::string> conversation_;
  std::optional<model::ResponseReportContext> responseReportContext_;
  std::atomic<std::uint64_t> formGeneration_{0};
  platform::MutableStateStream<UiState> state_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
