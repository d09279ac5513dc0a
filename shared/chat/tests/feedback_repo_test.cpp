/*
 * Sends feedback and response reports through FeedbackRepo and checks both ends: the request as
 * the local backend received it, and the result and console lines the caller gets. A submission
 * passes the sign-in state and the diagnostics before the service, so a failure in either leaves
 * the backend without a request. Failures come back as a sentence for the form, usually with the
 * cause in the log, while a cancellation is thrown on to the caller. One test replaces the real
 * service by one that throws, to hand the repo its failures directly.
 */
#include "shared/chat/feedback/feedback_repo.hpp"

#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "shared/chat/tests/feedback_test_support.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/backend/app_functions.hpp"

namespace vorla::chat::feedback_repo_test {
namespace {

using namespace std::chrono_literals;
using feedback_submit_result::Failure;
using feedback_submit_result::Success;
using localservices::Reply;
using localservices::RouteScript;
using model::ResponseReportReason;

const std::string kFeedbackPath = "/functions/v1/feedback";

// The real feedback service against the local backend's "feedback" function.
class FeedbackRepoTest : public ::testing::Test, public services::testing_support::RpcFixture {
 protected:
  // Tests start signed in, because a signed-out submit fails before it sends.
  FeedbackRepoTest() { auth->signIn(); }
  // The server's threads may still be in a handler of `functions`: stop them first.
  ~FeedbackRepoTest() override {
    // Held handlers are released before the stop, so that it does not wait for one that cannot
    // finish.
    backend.server().release();
    backend.server().stop();
  }

  FeedbackSubmitResult general(const std::string& description, std::optional<std::string> email = std::nullopt,
                               bool include = false, std::optional<std::string> conversation = std::nullopt) {
    return repo.submit(description, email, include, conversation);
  }
  // The result and the console lines written meanwhile.
  template <class F>
  std::pair<FeedbackSubmitResult, std::string> logged(F call) {
    ::testing::internal::CaptureStderr();
    // A single stderr capture can be open at a time, so calls of this helper cannot be nested. A
    // call that throws would leave the capture open.
    auto result = call();
    return {result, ::testing::internal::GetCapturedStderr()};
  }

  localservices::LocalAppFunctions functions{backend};
  // The access token is read once, when the fixture is built. The platform given here is Linux,
  // while the general feedback test finds macOS in the request, so that field comes from the
  // diagnostics.
  std::shared_ptr<services::FeedbackService> service = std::make_shared<services::FeedbackService>(
      [this] { return http; },
      std::make_shared<services::testing_support::FixedTokens>(supabase->currentAccessTokenOrNull()),
      services::WebToolsConfig(backend.url()), [] { return services::WebToolAppInfo{"2.1", "57", "Linux"}; });
  std::shared_ptr<testing_support::SignInState> auth = std::make_shared<testing_support::SignInState>();
  std::shared_ptr<testing_support::FixedDiagnostics> diagnostics = std::make_shared<testing_support::FixedDiagnostics>();
  FeedbackRepo repo{service, diagnostics, auth};
};

model::ResponseReportContext reportContext() {
  model::ResponseReportContext context;
  context.conversationId = "conversation-1";
  context.messageId = "agent-1";
  context.prompt = "What is the capital of Australia?";
  context.response = "Sydney.";
  context.rating = model::HumanRatingValue::DOWN;
  return context;
}

// A blank email is left out, and a conversation goes along when it was chosen and is not blank.
// The first submission passes both checks, the second has a conversation that was not chosen, and
// the third chose one that is nothing but white space.
TEST_F(FeedbackRepoTest, GeneralFeedbackCarriesTheDiagnosticsAndWhatWasGiven) {
  EXPECT_EQ(general("The reply was cut short.", " ada@example.test ", true, "**You:** hi"),
            FeedbackSubmitResult(Success{"feedback-1", "https://feedback.example/feedback-1"}));
  general("Second", "   ", false, "**You:** hi");
  general("Third", std::nullopt, true, "  \n");

  auto sent = functions.feedback();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].kind, "general");
  EXPECT_EQ(sent[0].description, "The reply was cut short.");
  EXPECT_EQ(sent[0].email, " ada@example.test ");  // untrimmed when not blank
  EXPECT_EQ(sent[0].conversation, "**You:** hi");
  EXPECT_EQ(sent[0].platform, "macOS");
  EXPECT_EQ(sent[0].appVersion, "2.1 (57)");
  EXPECT_EQ(sent[0].settingsSummary, "Web tools on");
  EXPECT_EQ(sent[1].email, std::nullopt);
  EXPECT_EQ(sent[1].conversation, std::nullopt);  // not chosen
  EXPECT_EQ(sent[2].conversation, std::nullopt);  // blank
  EXPECT_EQ(repo.collectDiagnostics(), testing_support::diagnostics());
}

TEST_F(FeedbackRepoTest, FailuresBecomeTheFormsSentences) {
  // A case sets either a reply for the backend to give or a dropped connection. An empty `logged`
  // means that the console must stay silent.
  struct Case {
    std::optional<Reply> reply;
    bool drop;
    std::string message;
    std::string logged;
  };
  // Codes match exactly: Rate_Limited gets the general sentence, although the log still shows it
  // as received. For upgrade_required the server's own message is shown, trimmed. A 200 reply
  // without the expected fields is a failure too, but writes no log line.
  const std::vector<Case> cases = {
      {Reply{429, R"({"error":{"code":"rate_limited","message":"Slow down"}})"}, false,
       "You\u2019re sending feedback too quickly. Please wait a moment and try again.", "rate_limited"},
      {Reply{401, R"({"error":{"code":"auth_required","message":"No"}})"}, false,
       "Sign in from Settings to send feedback.", "auth_required"},
      {Reply{426, R"({"error":{"code":"upgrade_required","message":"  Install 3.0 first. "}})"}, false,
       "Install 3.0 first.", "upgrade_required"},
      {Reply{400, R"({"error":{"code":"Rate_Limited","message":"x"}})"}, false,
       "Couldn\u2019t file your feedback. Please try again.", "Rate_Limited"},
      {Reply{200, R"({"other":1})"}, false, "Couldn\u2019t file your feedback. Please try again.", ""},
      {std::nullopt, true, "Couldn\u2019t reach the server. Please try again.", "Feedback submit failed: "},
  };
  for (const auto& c : cases) {
    if (c.drop) {
      backend.server().script("POST", kFeedbackPath, RouteScript{.drop = true});
    } else {
      backend.server().clearScript("POST", kFeedbackPath);
      functions.setFeedbackReply(c.reply);
    }
    auto [result, lines] = logged([&] { return general("Hello"); });
    EXPECT_EQ(result, FeedbackSubmitResult(Failure{c.message})) << c.message;
    if (c.logged.empty()) {
      EXPECT_EQ(lines, "") << c.message;
    } else {
      // For the first case this looks for "[WARNING] [FeedbackRepo] Feedback submit failed:
      // rate_limited". The dropped case carries the prefix in `logged` itself, since the text
      // after it is not fixed here.
      EXPECT_NE(lines.find("[WARNING] [FeedbackRepo] " + std::string(c.drop ? "" : "Feedback submit failed: ") +
                           c.logged),
                std::string::npos)
          << lines;
    }
  }
}

// The feedback service's own failures, as it may raise them.
class ThrowingFeedbackService final : public services::IFeedbackService {
 public:
  // Has to be set before submit is called: rethrowing a null exception pointer is undefined.
  std::exception_ptr failure;
  std::optional<model::dto::FeedbackData> submit(const model::dto::FeedbackRequest&) override {
    std::rethrow_exception(failure);
  }
};

TEST_F(FeedbackRepoTest, AnUpgradeWithoutAMessageAsksForTheUpdate) {
  auto throwing = std::make_shared<ThrowingFeedbackService>();
  FeedbackRepo direct(throwing, diagnostics, auth);
  struct Case {
    std::optional<std::string> message;
    std::string shown;
  };
  // An absent or blank message leads to the app's own sentence, so trimming has to come before the
  // test for emptiness; " \n " would otherwise be shown as it is.
  for (const auto& c : std::vector<Case>{{"", "Update Vorla to send feedback."},
                                         {std::nullopt, "Update Vorla to send feedback."},
                                         {" \n ", "Update Vorla to send feedback."},
                                         {"  Install 3.0 first. ", "Install 3.0 first."}}) {
    throwing->failure = std::make_exception_ptr(services::WebToolException("upgrade_required", c.message));
    auto [result, lines] = logged([&] { return direct.submit("Hello", std::nullopt, false, std::nullopt); });
    EXPECT_EQ(result, FeedbackSubmitResult(Failure{c.shown})) << c.shown;
    EXPECT_NE(lines.find("Feedback submit failed: upgrade_required"), std::string::npos) << lines;
  }
}

TEST_F(FeedbackRepoTest, SignedOutOrWithoutDiagnosticsNothingIsSent) {
  auth->signOut();
  auto [result, lines] = logged([&] { return general("Hello"); });
  EXPECT_EQ(result, FeedbackSubmitResult(Failure{"Sign in from Settings to send feedback."}));
  // The code auth_required is logged although no request went out: it is raised on this side, not
  // by the server.
  EXPECT_NE(lines.find("[FeedbackRepo] Feedback submit failed: auth_required"), std::string::npos) << lines;

  // Signed in again, so that the diagnostics are the one thing left to fail. Their IoError gets
  // the same sentence as a lost connection, though none was tried.
  auth->signIn();
  diagnostics->fails = true;
  auto [failed, failedLines] = logged([&] { return repo.submitResponseReport(reportContext(), ResponseReportReason::OTHER, {}); });
  EXPECT_EQ(failed, FeedbackSubmitResult(Failure{"Couldn\u2019t reach the server. Please try again."}));
  EXPECT_NE(failedLines.find("[FeedbackRepo] Response report submit failed: IoError"), std::string::npos)
      << failedLines;
  EXPECT_TRUE(backend.server().requests(kFeedbackPath).empty());
}

TEST_F(FeedbackRepoTest, AResponseReportDescribesTheReplyAndItsFacts) {
  auto context = reportContext();
  context.generationTraceJsonl = "{\"step\":1}\n";
  // A blank note counts as none, so the description falls back to the reason: "Reported response:
  // incorrect".
  repo.submitResponseReport(context, ResponseReportReason::INCORRECT, "   ");  // no metadata: no trace either
  // The trace is still in `context`, so adding metadata is what lets it through; its traceId is
  // then the generationId, gen-1.
  context.generationMetadata = model::GenerationMetadata{};
  context.generationMetadata->generationId = "gen-1";
  context.generationMetadata->modelId = "model-a";
  context.generationMetadata->sessionId = "session-1";
  // Of these two keys just "mode" reaches the server.
  context.generationMetadata->runtimeDiagnostics = R"({"mode":"hosted","secret":"x"})";
  // The trimmed note, "Wrong city", serves both as the description and as the note.
  repo.submitResponseReport(context, ResponseReportReason::DID_NOT_FOLLOW_REQUEST, "  Wrong city \n");

  auto sent = functions.feedback();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, "response_report");
  EXPECT_EQ(sent[0].description, "Reported response: incorrect");
  EXPECT_EQ(sent[0].email, std::nullopt);
  ASSERT_TRUE(sent[0].responseReport);
  EXPECT_EQ(sent[0].responseReport->note, std::nullopt);
  EXPECT_EQ(sent[0].responseReport->rating, "down");
  EXPECT_EQ(sent[0].responseReport->prompt, context.prompt);
  EXPECT_EQ(sent[0].responseReport->generationMetadata, std::nullopt);
  EXPECT_EQ(sent[0].responseReport->generationTrace, std::nullopt);

  EXPECT_EQ(sent[1].description, "Wrong city");
  ASSERT_TRUE(sent[1].responseReport);
  EXPECT_EQ(sent[1].responseReport->reason, "did_not_follow_request");
  EXPECT_EQ(sent[1].responseReport->note, "Wrong city");
  ASSERT_TRUE(sent[1].responseReport->generationMetadata);
  EXPECT_EQ(sent[1].responseReport->generationMetadata->modelId, "model-a");
  EXPECT_EQ(sent[1].responseReport->generationMetadata->runtimeDiagnostics, R"({"mode":"hosted"})");
  ASSERT_TRUE(sent[1].responseReport->generationTrace);
  EXPECT_EQ(sent[1].responseReport->generationTrace->traceId, "gen-1");
  EXPECT_EQ(sent[1].responseReport->generationTrace->jsonl, "{\"step\":1}\n");
}

TEST_F(FeedbackRepoTest, CancellingTheCallerEndsTheCallWithTheCancellation) {
  functions.setFeedbackHeld(true);
  auto scope = platform::Scope::create();
  auto call = scope.async([&] { return general("Hello"); });
  // Waits until the backend holds the request, so the cancel meets a call in flight and not one
  // that has yet to start.
  ASSERT_TRUE(backend.server().waitHeld(1));
  call.cancel();
  // The cancellation must not become a Failure sentence like other errors, or the caller would go
  // on as if it had an answer.
  EXPECT_THROW(call.await(), platform::CancellationError);
  backend.server().release();
  scope.job()->cancelAndJoin();
}

}  // namespace
}  // namespace vorla::chat::feedback_repo_test
