/*
 * Keeps one state value, either a form being edited or the item that was filed, and changes it
 * from user calls and from background tasks. Opening or resetting installs a fresh form under a
 * new number from startForm. The tasks that load diagnostics or submit carry the number of their
 * form and write back only while it is current, so a slow task cannot disturb a newer form. The
 * subject of the sheet, a conversation or a reply, sits beside the state under mutex_; submit
 * copies it before launching, and the task works from those copies.
 */
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"

#include <functional>

#include "platform/async/flow.hpp"
#include "platform/async/state_changes.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::sharedviewmodel {

namespace feedback_ui_state {

bool Editing::canSubmit() const {
  if (!isSignedIn || isSubmitting) return false;
  // The note of a report is optional: a chosen reason is enough, even with an empty text. General
  // feedback holding just three spaces is refused below.
  if (isResponseReport) return selectedReason.has_value();
  return !platform::isBlank(descriptionText);
}

std::optional<std::string> Editing::signInMessage() const {
  if (isSignedIn) return std::nullopt;
  return std::string(FeedbackSharedViewModel::SIGN_IN_MESSAGE);
}

// Hashes the printed form, which contains what the user typed; the text is built for the hash
// alone and must not reach a log.
std::size_t Editing::hash() const { return std::hash<std::string>{}(platform::toText(*this)); }

}  // namespace feedback_ui_state

namespace {

using chat::FeedbackSubmitResult;
using chat::feedback_submit_result::Failure;
using chat::feedback_submit_result::Success;

// Every other alternative of the state counts as signed out.
bool isAuthenticated(const account::AuthState& state) {
  return std::holds_alternative<account::auth_state::Authenticated>(state);
}

}  // namespace

// newEditingState reads authRepo_, so authRepo_ has to stay declared before state_ in the class:
// members are initialised in declaration order, whatever the order of this list.
FeedbackSharedViewModel::FeedbackSharedViewModel(std::shared_ptr<chat::IFeedbackRepo> feedbackRepo,
                                                 std::shared_ptr<lumar::IAnalyticsService> analytics,
                                                 std::shared_ptr<account::IAuthRepo> authRepo,
                                                 std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics), screenClassOf<FeedbackSharedViewModel>()),
      feedbackRepo_(std::move(feedbackRepo)),
      authRepo_(std::move(authRepo)),
      responseFeedbackRepo_(std::move(responseFeedbackRepo)),
      state_(newEditingState()) {
  // Follows the sign-in state for the view model's life, after every change: a form opened
  // between a sign-in and a sign-out that both came before this follower's turn read "signed
  // in", and must still hear the sign-out.
  tasks_.scope().launch([this] {
    platform::collect(platform::changesOf(authRepo_->state(), isAuthenticated), [this](const bool& signedIn) {
      updateEditing([&](Editing& form) { form.isSignedIn = signedIn; });
    });
  });
}

// The tasks hold a plain `this`, so their scope is closed before any member is destroyed.
FeedbackSharedViewModel::~FeedbackSharedViewModel() { tasks_.close(); }

// Asks the repository directly. The flag in the form is a copy that lags until the follower has
// handled the latest change.
bool FeedbackSharedViewModel::isSignedIn() const { return isAuthenticated(authRepo_->state().value()); }

FeedbackSharedViewModel::Editing FeedbackSharedViewModel::newEditingState() const {
  Editing fresh;
  fresh.isSignedIn = isSignedIn();
  return fresh;
}

// `change` works on a copy of the state and may run again when another writer gets in between, so
// it must give the same result each time and have no effect outside the form.
template <class F>
void FeedbackSharedViewModel::updateEditing(F change) {
  state_.update([&](UiState state) {
    if (auto* form = std::get_if<Editing>(&state)) change(*form);
    return state;
  });
}

template <class F>
void FeedbackSharedViewModel::updateEditingOf(std::uint64_t generation, F change) {
  state_.update([&](UiState state) {
    // Checked inside the update, so each attempt tests it again. A task started for form 3 changes
    // nothing once form 4 has been started.
    if (formGeneration_.load() != generation) return state;  // a later form is shown
    if (auto* form = std::get_if<Editing>(&state)) change(*form);
    return state;
  });
}

// fetch_add returns the value before the addition, hence the + 1: the first form started gets 1,
// while the one built by the constructor belongs to 0.
std::uint64_t FeedbackSharedViewModel::startForm(Editing fresh) {
  // Raised before the new form is shown, so that a result of the old form checking its
  // generation inside a compare-and-set either lands before the replacement or not at all.
  const std::uint64_t generation = formGeneration_.fetch_add(1) + 1;
  state_.set(std::move(fresh));
  return generation;
}

void FeedbackSharedViewModel::open(const std::optional<std::string>& conversation) {
  bool hasConversation = false;
  bool sameForm = false;
  {
    std::lock_guard lock(mutex_);
    std::optional<std::string> wanted;
    // A blank id counts as no conversation, so opening with "" and opening with none are the same
    // form and share a draft.
    if (conversation && !platform::isBlank(*conversation)) wanted = conversation;
    // Has to be worked out before the two members are overwritten below. A stored report context
    // means the sheet was last opened for a reply, which is never the same form as general
    // feedback.
    sameForm = !responseReportContext_ && wanted == conversation_;
    responseReportContext_.reset();
    conversation_ = wanted;
    hasConversation = conversation_.has_value();
  }
  Editing fresh = newEditingState();
  fresh.hasConversation = hasConversation;
  if (sameForm) keepDraft(fresh);
  // The load is launched after the form is in place and with its number; an earlier number would
  // have its rows dropped.
  auto generation = startForm(std::move(fresh));
  tasks_.scope().launch([this, generation] { loadMetadata(generation, std::nullopt); });
}

void FeedbackSharedViewModel::openResponseReport(const model::ResponseReportContext& context) {
  bool sameForm = false;
  {
    std::lock_guard lock(mutex_);
    // Two ids decide whether it is the same report. The rest of the context may differ, and the
    // newer one is stored either way.
    sameForm = responseReportContext_ && responseReportContext_->conversationId == context.conversationId &&
               responseReportContext_->messageId == context.messageId;
    // At most one of the two subjects is set at a time; `open` relies on this to tell the kinds of
    // form apart.
    conversation_.reset();
    responseReportContext_ = context;
  }
  Editing fresh = newEditingState();
  fresh.isResponseReport = true;
  if (sameForm) keepDraft(fresh);
  auto generation = startForm(std::move(fresh));
  tasks_.scope().launch([this, generation, context] { loadMetadata(generation, context); });
}

// Must run before startForm, which replaces the state read here, and after isResponseReport and
// hasConversation are set in `fresh`, since both are consulted. Rows and a submission error are
// not carried over: the rows are loaded anew and the error belonged to an earlier attempt.
void FeedbackSharedViewModel::keepDraft(Editing& fresh) const {
  const UiState shown = state_.value();
  const auto* draft = std::get_if<Editing>(&shown);
  // Nothing to keep once sent, nor while it is being sent (its result decides).
  if (draft == nullptr || draft->isSubmitting || draft->isResponseReport != fresh.isResponseReport) return;
  fresh.email = draft->email;
  fresh.descriptionText = draft->descriptionText;
  fresh.includeConversation = fresh.hasConversation && draft->includeConversation;
  fresh.selectedReason = draft->selectedReason;
}

void FeedbackSharedViewModel::reset() {
  {
    std::lock_guard lock(mutex_);
    conversation_.reset();
    responseReportContext_.reset();
  }
  // Also raises the generation, so a load or submission still under way cannot touch the empty
  // form. No diagnostics are loaded here; they come with the next opening.
  startForm(newEditingState());
}

void FeedbackSharedViewModel::loadMetadata(std::uint64_t generation,
                                           std::optional<model::ResponseReportContext> report) {
  std::vector<model::MetadataField> rows;
  try {
    rows = feedbackRepo_->collectDiagnostics().toFields();
  } catch (...) {
    auto error = std::current_exception();
    if (!platform::isOrdinaryFailure(error)) throw;
    // The form stays without diagnostics rows.
    lumar::logWarning(LOG_TAG, "Diagnostics unavailable: " + platform::shortTypeName(error));
    return;
  }
  if (report) {
    if (report->generationMetadata) {
      for (auto& row : model::toReportFields(*report->generationMetadata)) rows.push_back(std::move(row));
    }
    // Added for every report, so the user sees whether a trace goes along even when there is none.
    rows.push_back(model::MetadataField{std::string(GENERATION_TRACE_LABEL),
                                        std::string(report->generationTraceJsonl ? TRACE_INCLUDED : TRACE_UNAVAILABLE)});
  }
  // The rows are copied, not moved, because the change may be applied more than once.
  updateEditingOf(generation, [&](Editing& form) { form.metadata = rows; });
}

// Leaves a shown submission error in place, unlike a new description or reason.
void FeedbackSharedViewModel::setEmail(const std::string& value) {
  updateEditing([&](Editing& form) { form.email = value; });
}

void FeedbackSharedViewModel::setDescription(const std::string& value) {
  updateEditing([&](Editing& form) {
    form.descriptionText = value;
    form.submissionError.reset();
  });
}

void FeedbackSharedViewModel::setIncludeConversation(bool value) {
  updateEditing([&](Editing& form) { form.includeConversation = value; });
}

void FeedbackSharedViewModel::setReason(const std::optional<model::ResponseReportReason>& value) {
  updateEditing([&](Editing& form) {
    form.selectedReason = value;
    form.submissionError.reset();
  });
}

void FeedbackSharedViewModel::dismissSubmissionError() {
  updateEditing([&](Editing& form) { form.submissionError.reset(); });
}

void FeedbackSharedViewModel::submit() {
  auto state = state_.value();
  const auto* read = std::get_if<Editing>(&state);
  if (!read) return;
  // Catches a sign-out the form has not heard of yet. Correcting the flag makes signInMessage
  // appear, and nothing is sent.
  if (!isSignedIn()) {
    updateEditing([](Editing& form) { form.isSignedIn = false; });
    return;
  }
  // Also stops a second tap: the first one has set isSubmitting, which makes canSubmit false.
  if (!read->canSubmit()) return;
  // The task sends this copy, so typing after the tap does not alter what is filed.
  Editing snapshot = *read;
  Editing submitting = snapshot;
  submitting.isSubmitting = true;
  submitting.submissionError.reset();
  state_.set(submitting);

  // What this form is about, as it stands now: a form opened later has its own.
  std::optional<ResponseReportTarget> target;
  std::optional<std::string> conversation;
  {
    std::lock_guard lock(mutex_);
    // The target decides in runSubmission which repository call is made; without one the text goes
    // out as general feedback.
    if (responseReportContext_ && snapshot.isResponseReport && snapshot.selectedReason) {
      target = ResponseReportTarget{*responseReportContext_, *snapshot.selectedReason};
    }
    conversation = conversation_;
  }
  // Forms are started on the main thread, where this runs too, so the number read is that of the
  // form just submitted.
  const std::uint64_t generation = formGeneration_.load();
  tasks_.scope().launch([this, generation, snapshot = std::move(snapshot), target = std::move(target),
                         conversation = std::move(conversation)] {
    runSubmission(generation, snapshot, target, conversation);
  });
}

void FeedbackSharedViewModel::runSubmission(std::uint64_t generation, Editing snapshot,
                                            std::optional<ResponseReportTarget> target,
                                            std::optional<std::string> conversation) {
  FeedbackSubmitResult result;
  try {
    if (target) {
      result = feedbackRepo_->submitResponseReport(target->context, target->reason, snapshot.descriptionText);
    } else {
      auto email = platform::trim(snapshot.email);
      // An address of only spaces is trimmed to an empty text and passed as none. The note of a
      // report, above, is passed as typed.
      result = feedbackRepo_->submit(platform::trim(snapshot.descriptionText),
                                     platform::isBlank(email) ? std::nullopt : std::optional<std::string>(email),
                                     snapshot.includeConversation, conversation);
    }
  } catch (...) {
    auto error = std::current_exception();
    if (!platform::isOrdinaryFailure(error)) throw;
    // The repository turns every ordinary failure into a result; should one escape anyway,
    // the form must not stay locked.
    lumar::logWarning(LOG_TAG, "Feedback submission failed: " + platform::shortTypeName(error));
    // Unlocks the form for another try, with the texts still in it and no error message set.
    updateEditingOf(generation, [](Editing& form) { form.isSubmitting = false; });
    return;
  }
  if (const auto* failure = std::get_if<Failure>(&result)) {
    updateEditingOf(generation, [&](Editing& form) {
      form.isSubmitting = false;
      form.submissionError = failure->message;
    });
    return;
  }
  const auto& success = std::get<Success>(result);
  // The report is filed whatever the sheet shows now, so the reply is marked in any case.
  if (target) markReported(*target, snapshot, success);
  // Replaces the whole state, which updateEditingOf cannot do since it edits a form in place; the
  // generation test is therefore repeated here.
  state_.update([&](UiState state) -> UiState {
    if (formGeneration_.load() != generation) return state;
    return Submitted{success.identifier, success.url};
  });
}

void FeedbackSharedViewModel::markReported(const ResponseReportTarget& target, const Editing& snapshot,
                                           const Success& result) {
  // Without this repository the submission still ends in Submitted.
  if (!responseFeedbackRepo_) return;
  try {
    responseFeedbackRepo_->markResponseReported(target.context, target.reason, snapshot.descriptionText,
                                                result.identifier, result.url);
  } catch (...) {
    // The report stays filed; failing to mark the reply is silent.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
  }
}

}  // namespace vorla::sharedviewmodel
