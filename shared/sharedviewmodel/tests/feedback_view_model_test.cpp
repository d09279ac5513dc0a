// The feedback sheet's view model over scripted repositories.
#include <gtest/gtest.h>

#include <deque>

#include "platform/async/scope.hpp"
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::feedback_view_model_test {
namespace {

using namespace std::chrono_literals;
using chat::FeedbackSubmitResult;
using chat::feedback_submit_result::Failure;
using chat::feedback_submit_result::Success;
using Editing = FeedbackSharedViewModel::Editing;
using Submitted = FeedbackSharedViewModel::Submitted;
using testing_support::FakeAuthRepo;
using testing_support::Gate;

// The arguments as the view model passed them, so tests see the result of its trimming and of its
// dropping blank values.
struct GeneralCall {
  std::string description;
  std::optional<std::string> email;
  bool includeConversation;
  std::optional<std::string> conversation;
};

struct ReportCall {
  model::ResponseReportContext context;
  model::ResponseReportReason reason;
  std::optional<std::string> note;
};

// Answers from a script; each call may wait at a gate the test opens.
class ScriptedFeedbackRepo final : public chat::IFeedbackRepo {
 public:
  std::mutex mutex;
  std::vector<GeneralCall> general;
  std::vector<ReportCall> reports;
  // Taken from the front, one for each submission of either kind; once empty, submissions succeed
  // with "feedback-1".
  std::deque<FeedbackSubmitResult> results;
  std::shared_ptr<Gate> submitGate;
  std::shared_ptr<Gate> diagnosticsGate;  // only the first collection waits
  std::atomic<int> collections{0};
  bool diagnosticsFail = false;

  model::DiagnosticsSnapshot collectDiagnostics() override {
    // The number ends up in the model row ("Model 1", "Model 2"), which tells a test whose
    // diagnostics a form is showing.
    int call = ++collections;
    // Later collections pass straight through, so a second one can finish while the first is still
    // held.
    if (call == 1 && diagnosticsGate) diagnosticsGate->pass();
    if (diagnosticsFail) throw platform::IoError("settings unreadable");
    return {"macOS", "2.1", "14.2", "PC", "Model " + std::to_string(call), "Web tools on"};
  }
  FeedbackSubmitResult submit(const std::string& description, const std::optional<std::string>& email,
                              bool includeConversation, const std::optional<std::string>& conversation) override {
    {
      // The scope releases the mutex before `answer`, which locks it again. Recording comes first,
      // so `calls` already counts a submission that is waiting at the gate.
      std::lock_guard lock(mutex);
      general.push_back({description, email, includeConversation, conversation});
    }
    return answer();
  }
  FeedbackSubmitResult submitResponseReport(const model::ResponseReportContext& context,
                                            model::ResponseReportReason reason,
                                            const std::optional<std::string>& note) override {
    {
      std::lock_guard lock(mutex);
      reports.push_back({context, reason, note});
    }
    return answer();
  }
  std::size_t calls() {
    std::lock_guard lock(mutex);
    return general.size() + reports.size();
  }

 private:
  FeedbackSubmitResult answer() {
    // Waits without the lock; otherwise `calls` would block for as long as the gate is closed.
    if (submitGate) submitGate->pass();
    std::lock_guard lock(mutex);
    if (results.empty()) return Success{"feedback-1", "https://feedback.example/1"};
    auto result = results.front();
    results.pop_front();
    return result;
  }
};

// Records the marks, with what the sheet showed at that moment.
class RecordingResponseFeedback final : public chat::IResponseFeedbackRepo {
 public:
  // Must be set before a mark arrives, because calling an empty std::function throws; the
  // fixture's constructor sets it.
  std::function<bool()> sheetShowsSubmitted;
  std::vector<std::string> marks;  // "reason note identifier"
  std::vector<bool> submittedWhenMarked;
  bool fails = false;

  std::optional<model::ChatMessage> getMessage(const std::string&, const std::string&) override { return {}; }
  void markResponseReported(const model::ResponseReportContext&, model::ResponseReportReason reason,
                            const std::optional<std::string>& note, const std::string& identifier,
                            const std::string&) override {
    // The note goes in unchanged, so its own spaces add to the separators: "  Wrong city " gives
    // three spaces before "Wrong" and two before the identifier.
    marks.push_back(std::string(model::id(reason)) + " " + note.value_or("none") + " " + identifier);
    submittedWhenMarked.push_back(sheetShowsSubmitted());
    // Thrown after recording, so failed marks are counted in `marks` as well.
    if (fails) throw chat::ResponseUnavailableException();
  }
  void rate(const std::string&, const std::string&, model::HumanRatingValue) override {}
  std::optional<model::ResponseReportContext> responseReportContext(const std::string&, const std::string&) override {
    return {};
  }
};

class RecordingAnalytics final : public lumar::IAnalyticsService {
 public:
  std::vector<std::pair<std::string, lumar::AnalyticsProperties>> events;
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    // Absent parameters are stored as an empty object, so tests can index the properties without
    // checking for them first.
    events.emplace_back(name, params.value_or(lumar::AnalyticsProperties::object()));
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

// The two flags decide which metadata rows a report can show besides the diagnostics: facts bring
// generation rows, and the trace decides between "Included" and "Unavailable".
model::ResponseReportContext replyContext(bool withFacts, bool withTrace) {
  model::ResponseReportContext context{"conversation-1", "agent-1", "Question?", "Answer."};
  if (withFacts) {
    context.generationMetadata = model::GenerationMetadata{};
    context.generationMetadata->modelDisplayName = "Model A";
  }
  if (withTrace) context.generationTraceJsonl = "{}\n";
  return context;
}

class FeedbackViewModelTest : public ::testing::Test {
 protected:
  // Runs after the member initializers, so the view model already exists when the sign-in happens
  // and has to learn of it from the auth state.
  FeedbackViewModelTest() {
    auth->signIn("account-1", "ada@example.test");
    // Looks at `vm` when the mark is made, not now, so it also follows a view model that a test
    // puts in its place later.
    marks->sheetShowsSubmitted = [this] { return std::holds_alternative<Submitted>(vm->uiState().value()); };
  }

  // Without marks the view model gets a null rating repository, the case in which a filed report
  // has no reply to mark.
  std::unique_ptr<FeedbackSharedViewModel> make(bool withMarks = true) {
    return std::make_unique<FeedbackSharedViewModel>(repo, analytics, auth, withMarks ? marks : nullptr);
  }
  // Throws std::bad_variant_access once the sheet shows Submitted, so tests call it only while a
  // form is expected.
  Editing form() { return std::get<Editing>(vm->uiState().value()); }
  // Waits (at most 10 s) until the state satisfies `done`.
  bool becomes(const std::function<bool(const FeedbackUiState&)>& done) {
    return platform::withTimeoutOrNull(10s, [&] { return vm->uiState().waitUntil(done); }).has_value();
  }
  bool formBecomes(const std::function<bool(const Editing&)>& done) {
    // The alternative is checked first, so `done` is never run on a Submitted state; such a state
    // just keeps the wait going.
    return becomes([&](const FeedbackUiState& s) { return std::holds_alternative<Editing>(s) && done(std::get<Editing>(s)); });
  }
  bool isSubmitted() {
    return becomes([](const FeedbackUiState& s) { return std::holds_alternative<Submitted>(s); });
  }

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<ScriptedFeedbackRepo> repo = std::make_shared<ScriptedFeedbackRepo>();
  std::shared_ptr<RecordingResponseFeedback> marks = std::make_shared<RecordingResponseFeedback>();
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  // Declared last because `make` reads the four members above, which must be initialized by then.
  // It is also destroyed first, while the test still holds its fakes.
  std::unique_ptr<FeedbackSharedViewModel> vm = make();
};

TEST_F(FeedbackViewModelTest, RecordsTheScreenAndFollowsTheSignIn) {
  // The screen is recorded on construction, before any form is opened.
  ASSERT_EQ(analytics->events.size(), 1u);
  EXPECT_EQ(analytics->events[0].first, "screen_view");
  EXPECT_EQ(analytics->events[0].second["screen_name"], "feedback");
  EXPECT_EQ(analytics->events[0].second["screen_class"], "FeedbackSharedViewModel");

  vm->open("conversation-1");
  EXPECT_TRUE(form().isSignedIn);
  EXPECT_EQ(form().signInMessage(), std::nullopt);
  auth->authState.set(account::auth_state::Unauthenticated{});
  // The sign-out reaches the form through the auth state, so the test waits for it before
  // submitting; otherwise the submit could still run as signed in.
  ASSERT_TRUE(formBecomes([](const Editing& f) { return !f.isSignedIn; }));
  vm->setDescription("Something broke");
  vm->submit();
  // Can be checked at once: a refused submit never sets `isSubmitting`, so no call is under way.
  EXPECT_EQ(repo->calls(), 0u);
  EXPECT_FALSE(form().isSubmitting);
  EXPECT_EQ(form().signInMessage(), "Sign in from Settings to send feedback.");
  auth->signIn("account-1", "ada@example.test");  // no action needed
  // The description typed while signed out is still there, so signing in alone makes the form
  // ready to send.
  EXPECT_TRUE(formBecomes([](const Editing& f) { return f.isSignedIn && f.canSubmit(); }));
}

TEST_F(FeedbackViewModelTest, GeneralFeedbackIsSentTrimmedWithItsConversation) {
  // A blank conversation id counts as no conversation.
  vm->open("  ");
  EXPECT_FALSE(form().hasConversation);
  vm->setDescription("   ");
  vm->submit();
  EXPECT_FALSE(form().isSubmitting);  // blank: nothing to send
  EXPECT_FALSE(form().canSubmit());

  vm->open("conversation-1");
  EXPECT_TRUE(form().hasConversation);
  // One row for each of the six values in the diagnostics snapshot. They arrive from a task after
  // the form has opened, hence the wait.
  EXPECT_TRUE(formBecomes([](const Editing& f) { return f.metadata.size() == 6; }));
  vm->setDescription("  It froze.\n");
  vm->setEmail(" ada@example.test ");
  vm->setIncludeConversation(true);
  vm->submit();
  ASSERT_TRUE(isSubmitted());
  EXPECT_EQ(vm->uiState().value(), FeedbackUiState(Submitted{"feedback-1", "https://feedback.example/1"}));
  ASSERT_EQ(repo->general.size(), 1u);
  EXPECT_EQ(repo->general[0].description, "It froze.");
  EXPECT_EQ(repo->general[0].email, "ada@example.test");
  EXPECT_TRUE(repo->general[0].includeConversation);
  EXPECT_EQ(repo->general[0].conversation, "conversation-1");
  // General feedback concerns no single reply, so nothing is marked even though a rating
  // repository is present.
  EXPECT_TRUE(marks->marks.empty());

  // After success, edits change nothing; reset forgets the conversation.
  vm->setReason(model::ResponseReportReason::OTHER);
  EXPECT_TRUE(std::holds_alternative<Submitted>(vm->uiState().value()));
  vm->reset();
  EXPECT_FALSE(form().hasConversation);
  vm->setDescription("Again");
  vm->setEmail("  ");
  vm->setIncludeConversation(true);
  vm->submit();
  ASSERT_TRUE(isSubmitted());
  // An email of spaces only is sent as absent, not as an empty string.
  EXPECT_EQ(repo->general[1].email, std::nullopt);
  // The flag was switched on, but after the reset there is no conversation to include, so none is
  // sent.
  EXPECT_EQ(repo->general[1].conversation, std::nullopt);
}

// What was typed stays until it is sent: the sheet closed (Escape, "Close") and opened again for
// the same form shows the draft it left; another form, a sent one and `reset` start empty.
struct Reopening {
  const char* name;
  std::optional<model::ResponseReportContext> firstReport;  // else general feedback
  std::optional<std::string> firstConversation;
  std::optional<model::ResponseReportContext> againReport;
  std::optional<std::string> againConversation;
  // Sends the first form before the second opening; a sent draft must not come back.
  bool sentBetween;
  // The expected outcome: true only where both openings are for the same form and nothing was sent
  // between them.
  bool keepsDraft;
};

class FeedbackDraftTest : public FeedbackViewModelTest, public ::testing::WithParamInterface<Reopening> {};

// The contexts differ only in their message id, so that id alone decides whether two reports
// concern the same reply.
model::ResponseReportContext replyNumbered(const char* messageId) {
  auto context = replyContext(false, false);
  context.messageId = messageId;
  return context;
}

TEST_P(FeedbackDraftTest, TheSameFormOpenedAgainShowsTheUnsentDraft) {
  const Reopening& row = GetParam();
  const auto openWith = [&](const std::optional<model::ResponseReportContext>& report,
                            const std::optional<std::string>& conversation) {
    // A row with a report ignores its conversation, so a row describes either a report or general
    // feedback.
    if (report)
      vm->openResponseReport(*report);
    else
      vm->open(conversation);
  };
  openWith(row.firstReport, row.firstConversation);
  vm->setEmail("ada@example.test");
  vm->setDescription("It froze after the second reply.");
  vm->setIncludeConversation(true);
  // A reason belongs to reports only; setting it just for them lets the general rows expect none.
  if (row.firstReport) vm->setReason(model::ResponseReportReason::OUTDATED);
  if (row.sentBetween) {
    vm->submit();
    ASSERT_TRUE(isSubmitted());
  }
  openWith(row.againReport, row.againConversation);
  // Read straight after opening, without waiting: the draft has to be there in the first state the
  // form shows.
  const Editing again = form();
  if (row.keepsDraft) {
    EXPECT_EQ(again.descriptionText, "It froze after the second reply.");
    EXPECT_EQ(again.email, "ada@example.test");
    // The choice comes back only where there is a conversation to include. "GeneralAgain" has
    // none, so the flag reads false although it was switched on before.
    EXPECT_EQ(again.includeConversation, again.hasConversation);
    EXPECT_EQ(again.selectedReason, row.firstReport ? std::optional(model::ResponseReportReason::OUTDATED) : std::nullopt);
  } else {
    EXPECT_EQ(again.descriptionText, "");
    EXPECT_EQ(again.email, "");
    EXPECT_FALSE(again.includeConversation);
    EXPECT_EQ(again.selectedReason, std::nullopt);
  }
  // The kind of form follows the second opening, whatever the first one was.
  EXPECT_EQ(again.isResponseReport, row.againReport.has_value());
  EXPECT_FALSE(again.isSubmitting);
}

// The first three rows open the same form twice and keep the draft. The next four change the
// conversation, the reply or the kind of form, and the last sends the form in between; all five
// start empty.
INSTANTIATE_TEST_SUITE_P(
    Openings, FeedbackDraftTest,
    ::testing::Values(
        Reopening{"GeneralAgain", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true},
        Reopening{"GeneralForTheSameConversation", std::nullopt, "conversation-1", std::nullopt, "conversation-1", false, true},
        Reopening{"ReportOnTheSameReply", replyNumbered("agent-1"), std::nullopt, replyNumbered("agent-1"), std::nullopt, false, true},
        Reopening{"GeneralForAnotherConversation", std::nullopt, "conversation-1", std::nullopt, "conversation-2", false, false},
        Reopening{"ReportOnAnotherReply", replyNumbered("agent-1"), std::nullopt, replyNumbered("agent-2"), std::nullopt, false, false},
        Reopening{"ReportAfterGeneral", std::nullopt, std::nullopt, replyNumbered("agent-1"), std::nullopt, false, false},
        Reopening{"GeneralAfterAReport", replyNumbered("agent-1"), std::nullopt, std::nullopt, std::nullopt, false, false},
        Reopening{"GeneralAfterItWasSent", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, false}),
    [](const ::testing::TestParamInfo<Reopening>& info) { return std::string(info.param.name); });

TEST_F(FeedbackViewModelTest, ResetForgetsTheDraft) {
  vm->open(std::nullopt);
  vm->setDescription("Not this time");
  // An explicit reset drops the draft even though the same form is opened next, unlike closing the
  // sheet and coming back.
  vm->reset();
  vm->open(std::nullopt);
  EXPECT_EQ(form().descriptionText, "");
}

TEST_F(FeedbackViewModelTest, TwoSubmitsMakeOneCall) {
  // The closed gate keeps the first submission in flight, so the second submit certainly meets a
  // form that is still sending.
  repo->submitGate = std::make_shared<Gate>();
  vm->open(std::nullopt);
  vm->setDescription("Once");
  vm->submit();
  // Set within `submit` itself, before the repository has answered; this is what the second submit
  // runs into.
  EXPECT_TRUE(form().isSubmitting);
  vm->submit();
  // Waits until the first call has really reached the repository, so the gate is opened on a
  // submission that is under way.
  ASSERT_TRUE(repo->submitGate->awaitWaiter());
  repo->submitGate->open();
  ASSERT_TRUE(isSubmitted());
  // Checked after success: a second submission would have been recorded as a call too.
  EXPECT_EQ(repo->calls(), 1u);
}

TEST_F(FeedbackViewModelTest, AFailureShowsItsTextUntilTheDescriptionOrReasonChanges) {
  repo->results = {Failure{"You\u2019re sending feedback too quickly. Please wait a moment and try again."}};
  vm->open(std::nullopt);
  vm->setDescription("Hello");
  vm->submit();
  ASSERT_TRUE(formBecomes([](const Editing& f) { return f.submissionError.has_value(); }));
  EXPECT_FALSE(form().isSubmitting);
  EXPECT_EQ(form().descriptionText, "Hello");  // kept for another try
  vm->setEmail("ada@example.test");
  vm->setIncludeConversation(true);
  // Editing the email or the conversation choice leaves the error standing; only the edits below
  // remove it.
  EXPECT_TRUE(form().submissionError);
  vm->setDescription("Hello!");
  EXPECT_FALSE(form().submissionError);

  // Each scripted answer is used up by one submission, so a new failure is set before each further
  // try.
  repo->results = {Failure{"Couldn\u2019t reach the server. Please try again."}};
  vm->submit();
  ASSERT_TRUE(formBecomes([](const Editing& f) { return f.submissionError.has_value(); }));
  // A reason clears the error even here, on a general form that does not need one.
  vm->setReason(model::ResponseReportReason::OTHER);
  EXPECT_FALSE(form().submissionError);
  repo->results = {Failure{"Couldn\u2019t reach the server. Please try again."}};
  vm->submit();
  ASSERT_TRUE(formBecomes([](const Editing& f) { return f.submissionError.has_value(); }));
  vm->dismissSubmissionError();
  EXPECT_FALSE(form().submissionError);
}

TEST_F(FeedbackViewModelTest, AFiledReportMarksTheReplyBeforeTheSheetShowsIt) {
  vm->openResponseReport(replyContext(true, true));
  EXPECT_TRUE(form().isResponseReport);
  ASSERT_TRUE(formBecomes([](const Editing& f) { return !f.metadata.empty(); }));
  auto rows = form().metadata;
  EXPECT_EQ(rows.front().label, "Platform");
  // Six diagnostics rows and the trace row make seven, so more than seven proves that the
  // generation facts added at least one.
  EXPECT_GT(rows.size(), 7u);  // the diagnostics, the reply's generation rows, the trace
  EXPECT_EQ(rows.back(), (model::MetadataField{"Generation trace", "Included"}));

  vm->setDescription("  Wrong city ");
  vm->submit();
  // A description alone does not send a report: the reason is required, and the refusal shows at
  // once.
  EXPECT_FALSE(form().isSubmitting);  // no reason chosen yet
  vm->setReason(model::ResponseReportReason::INCORRECT);
  vm->submit();
  ASSERT_TRUE(isSubmitted());
  ASSERT_EQ(repo->reports.size(), 1u);
  // Unlike a general description, which is trimmed, the note of a report is passed on exactly as
  // typed.
  EXPECT_EQ(repo->reports[0].note, "  Wrong city ");  // untrimmed
  EXPECT_EQ(repo->reports[0].context, replyContext(true, true));
  EXPECT_EQ(marks->marks, std::vector<std::string>{"incorrect   Wrong city  feedback-1"});
  // The single false says that the sheet did not yet show Submitted when the reply was marked, so
  // the mark comes first.
  EXPECT_EQ(marks->submittedWhenMarked, std::vector<bool>{false});

  // Without facts or trace: no generation rows, the trace "Unavailable"; a failed mark is silent.
  marks->fails = true;
  vm->openResponseReport(replyContext(false, false));
  ASSERT_TRUE(formBecomes([](const Editing& f) { return !f.metadata.empty(); }));
  // The six diagnostics rows plus the trace row, which is present even when there is no trace.
  EXPECT_EQ(form().metadata.size(), 7u);
  EXPECT_EQ(form().metadata.back(), (model::MetadataField{"Generation trace", "Unavailable"}));
  vm->setReason(model::ResponseReportReason::OTHER);
  vm->submit();
  // The report itself was filed, so the exception from the mark must not turn the result into an
  // error.
  EXPECT_TRUE(isSubmitted());

  // Without the rating repository the sheet goes straight to the filed report.
  vm = make(false);
  vm->openResponseReport(replyContext(false, false));
  vm->setReason(model::ResponseReportReason::OTHER);
  vm->submit();
  EXPECT_TRUE(isSubmitted());
  // One mark from the first report and one from the failed attempt; the third report had no
  // repository to mark in.
  EXPECT_EQ(marks->marks.size(), 2u);
}

TEST_F(FeedbackViewModelTest, LateResultsOfAnEarlierFormChangeNothing) {
  // A submission that ends after the sheet was opened anew.
  repo->submitGate = std::make_shared<Gate>();
  vm->open(std::nullopt);
  vm->setDescription("First form");
  vm->submit();
  // The first submission must already be at the gate when the sheet is opened anew; otherwise
  // there would be no late result to test.
  ASSERT_TRUE(repo->submitGate->awaitWaiter());
  vm->open("conversation-2");
  vm->setDescription("Second form");
  repo->submitGate->open();
  // Taken before the view model is destroyed, so its last state can still be read afterwards.
  auto state = vm->uiState();
  vm.reset();  // waits for the submission task
  ASSERT_TRUE(std::holds_alternative<Editing>(state.value()));
  EXPECT_EQ(std::get<Editing>(state.value()).descriptionText, "Second form");
  // The second form was never submitted, and the first form's ending must not make it look as if
  // it was.
  EXPECT_FALSE(std::get<Editing>(state.value()).isSubmitting);

  // Diagnostics of the first opening arriving after the second opening's.
  repo->collections = 0;
  // With the counter back at zero the next collection is number 1, the one that waits at this
  // gate.
  repo->diagnosticsGate = std::make_shared<Gate>();
  vm = make();
  vm->open(std::nullopt);
  ASSERT_TRUE(repo->diagnosticsGate->awaitWaiter());
  vm->reset();
  vm->open("conversation-3");
  // These rows can only come from the second collection, since the first is still held.
  ASSERT_TRUE(formBecomes([](const Editing& f) { return f.metadata.size() == 6; }));
  // Index 4 is the fifth snapshot value, the one that carries the collection's number.
  EXPECT_EQ(form().metadata[4].value, "Model 2");
  repo->diagnosticsGate->open();
  state = vm->uiState();
  // Destruction waits for the released first collection, so the check below runs after its late
  // result had its chance to overwrite "Model 2".
  vm.reset();
  EXPECT_EQ(std::get<Editing>(state.value()).metadata[4].value, "Model 2");
}

TEST_F(FeedbackViewModelTest, FailedDiagnosticsLeaveTheRowsEmpty) {
  repo->diagnosticsFail = true;
  repo->diagnosticsGate = std::make_shared<Gate>();
  ::testing::internal::CaptureStderr();
  // The report has both facts and a trace, so empty rows later show that a failed collection holds
  // back those rows as well.
  vm->openResponseReport(replyContext(true, true));
  ASSERT_TRUE(repo->diagnosticsGate->awaitWaiter());  // the task runs: closing waits for it
  repo->diagnosticsGate->open();
  auto state = vm->uiState();
  // Must come before the captured output is read, or the task might not have written its line yet.
  vm.reset();  // waits for the diagnostics task
  auto lines = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::get<Editing>(state.value()).metadata.empty());
  // The log line names the exception's type, and the captured text is printed if it is not found.
  EXPECT_NE(lines.find("[FeedbackSharedViewModel] Diagnostics unavailable: IoError"), std::string::npos) << lines;
}

}  // namespace
}  // namespace vorla::sharedviewmodel::feedback_view_model_test
