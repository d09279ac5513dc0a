/*
 * Checks feedback reports, the published legal versions and the record of a user's acceptance
 * against a local backend, then checks with in-memory fakes the repository that joins the two
 * legal services. The HTTP fixtures combine an RpcFixture, which supplies the backend, the HTTP
 * client and the signed-in client, with LocalAppFunctions, which answers the app's endpoints.
 * Tests read the requests the server received and replace replies with fixed bodies to reach the
 * parsing rules. Time limits are tested by holding a reply open, once in real time and once on a
 * virtual clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/json/json_error.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/services/feedback_service.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/legal_services.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/backend/app_functions.hpp"

namespace vorla::services::feedback_and_legal_test {
namespace {

using namespace std::chrono_literals;
using localservices::Hold;
using localservices::Reply;
using localservices::RouteScript;
using model::LegalAcceptance;
using model::LegalVersions;

using testing_support::FixedTokens;

// Only the description varies, so a test can build the same report again and compare it whole with
// the one the backend received.
model::dto::FeedbackRequest report(const std::string& description) {
  model::dto::FeedbackRequest request;
  request.description = description;
  request.email = "ada@example.test";
  request.platform = "macOS";
  request.appVersion = "2.1";
  request.osVersion = "14.2";
  request.deviceModel = "PC";
  return request;
}

class FeedbackTest : public ::testing::Test, public testing_support::RpcFixture {
 protected:
  // Runs before the members and the backend are destroyed, so a reply that a failed test left held
  // is let go while the server still exists.
  ~FeedbackTest() override { backend.server().release(); }

  // An empty optional stands for a user who is not signed in. The timeout is a parameter so that a
  // test can run into the limit quickly.
  FeedbackService service(std::optional<std::string> token, std::chrono::milliseconds timeout = 90'000ms) {
    return FeedbackService([this] { return http; }, std::make_shared<FixedTokens>(std::move(token)),
                           WebToolsConfig(backend.url()), [] { return WebToolAppInfo{"2.1", "57", "Linux"}; },
                           timeout);
  }
  std::string token() { return supabase->currentAccessTokenOrNull().value(); }

  // Bases are built before members, so the backend from RpcFixture is ready when it is passed in
  // here.
  localservices::LocalAppFunctions functions{backend};
};

TEST_F(FeedbackTest, SendsTheReportAndReturnsTheStoredOne) {
  auto data = service(token()).submit(report("The reply was cut short."));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->identifier, "feedback-1");
  EXPECT_EQ(data->url, "https://feedback.example/feedback-1");
  ASSERT_EQ(functions.feedback().size(), 1u);
  EXPECT_EQ(functions.feedback()[0], report("The reply was cut short."));
  auto request = backend.server().requests("/functions/v1/feedback").at(0);
  EXPECT_EQ(request.header("Authorization"), "Bearer " + token());
  // The app info says "Linux"; the header carries it in lower case.
  EXPECT_EQ(request.header("X-Vorla-Platform"), "linux");

  // A 200 reply without the expected fields is no error: the caller gets no stored report.
  functions.setFeedbackReply(Reply{200, R"({"other":1})"});
  EXPECT_EQ(service(token()).submit(report("again")), std::nullopt);
  // A refusal becomes an exception that carries the code from the error body, so callers can tell
  // a rate limit from other failures.
  functions.setFeedbackReply(Reply{429, R"({"error":{"code":"rate_limited","message":"Slow down"}})"});
  try {
    service(token()).submit(report("again"));
    ADD_FAILURE() << "a refusal was taken for success";
  } catch (const WebToolException& e) {
    EXPECT_EQ(e.code(), "rate_limited");
  }
}

TEST_F(FeedbackTest, NoTokenMeansNoRequest) {
  // Built directly because service() passes its own timeout, which would hide the class's default.
  EXPECT_EQ(FeedbackService([this] { return http; }, std::make_shared<FixedTokens>(std::nullopt),
                            WebToolsConfig(backend.url()), [] { return WebToolAppInfo{}; })
                .timeout(),
            90'000ms);
  auto made = feedbackSignInRequired();
  EXPECT_EQ(made.code(), "auth_required");
  EXPECT_STREQ(made.what(), "Sign in to send feedback.");
  // Three forms of a missing token: none at all, an empty one, and one made only of white space,
  // including a character outside ASCII.
  for (const std::optional<std::string>& missing : {std::optional<std::string>(), std::optional<std::string>(""),
                                                    std::optional<std::string>(" \t\xE2\x80\x83")}) {
    try {
      service(missing).submit(report("hello"));
      ADD_FAILURE() << "sent without a token";
    } catch (const WebToolException& e) {
      EXPECT_EQ(e.code(), "auth_required");
      EXPECT_STREQ(e.what(), "Sign in to send feedback.");
    }
  }
  // The refusal must come before any network use, so neither the server nor the function behind it
  // may have seen a report.
  EXPECT_TRUE(backend.server().requests("/functions/v1/feedback").empty());
  EXPECT_TRUE(functions.feedback().empty());
}

TEST_F(FeedbackTest, TheLimitCoversAHeldReply) {
  functions.setFeedbackHeld(true);
  // The held reply cannot arrive, so the 300 ms limit is the only thing that can end this call.
  EXPECT_THROW(service(token(), 300ms).submit(report("slow")), platform::HttpTimeoutError);
  // First lets go of the reply already held, then stops later ones from being held, so that the
  // next call can finish.
  backend.server().release();
  functions.setFeedbackHeld(false);
  EXPECT_TRUE(service(token(), 5'000ms).submit(report("in time")));
}

// ---------------------------------------------------------------------------------------------

class LegalVersionsTest : public ::testing::Test, public testing_support::RpcFixture {
 protected:
  // The held-file test does not release its reply itself; this does, before the backend goes away.
  ~LegalVersionsTest() override { backend.server().release(); }

  HttpLegalVersionsService service() {
    return HttpLegalVersionsService([this] { return http; }, functions.versionsUrl());
  }

  localservices::LocalAppFunctions functions{backend};
};

TEST_F(LegalVersionsTest, ReadsTheTrimmedPairOrNothing) {
  // Only the limit is read, so the client factory may return null.
  EXPECT_EQ(HttpLegalVersionsService([] { return nullptr; }).timeout(), 10'000ms);
  // Surrounding blanks are cut from a version and unknown keys are ignored.
  functions.setVersionsFile(200, R"({"privacy_policy_version":"  2025-01 ","terms_version":"7","extra":[1]})");
  EXPECT_EQ(service().fetchCurrent(), (LegalVersions{"2025-01", "7"}));

  // 128 is the longest version accepted; the 129 in the table below is the first length refused.
  const std::string longest(128, 'v');
  functions.setVersionsFile(200, R"({"privacy_policy_version":")" + longest + R"(","terms_version":"7"})");
  EXPECT_EQ(service().fetchCurrent(), (LegalVersions{longest, "7"}));

  struct Case {
    int status;
    std::string body;
  };
  // One bad half discards the whole pair: an empty, blank, overlong, missing, null or numeric
  // version gives nothing even though the other is "7". The status counts too, so the 404 gives
  // nothing despite its well-formed body.
  for (const auto& c : std::vector<Case>{
           {200, R"({"privacy_policy_version":"","terms_version":"7"})"},
           {200, R"({"privacy_policy_version":"   ","terms_version":"7"})"},
           {200, R"({"privacy_policy_version":")" + std::string(129, 'v') + R"(","terms_version":"7"})"},
           {200, R"({"terms_version":"7"})"},
           {200, R"({"privacy_policy_version":"1","terms_version":null})"},
           {200, R"({"privacy_policy_version":1,"terms_version":"7"})"},
           {200, "<html>not json</html>"},
           {200, "[]"},
           {404, R"({"privacy_policy_version":"1","terms_version":"7"})"},
           {500, ""},
       }) {
    SCOPED_TRACE(c.body);
    functions.setVersionsFile(c.status, c.body);
    EXPECT_EQ(service().fetchCurrent(), std::nullopt);
  }
  // 128 UTF-16 units, counted as such: 64 characters outside the basic plane are 128 units.
  std::string wide;
  // Each of these characters is four bytes in UTF-8 and two units in UTF-16, so 64 of them make
  // 256 bytes but 128 units. A limit counted in bytes would refuse this version.
  for (int i = 0; i < 64; ++i) wide += "\xF0\x9F\x98\x80";
  functions.setVersionsFile(200, R"({"privacy_policy_version":")" + wide + R"(","terms_version":"7"})");
  EXPECT_EQ(service().fetchCurrent(), (LegalVersions{wide, "7"}));
  // One more letter makes 129 units. A limit counted in characters would see 65 and accept it.
  functions.setVersionsFile(200, R"({"privacy_policy_version":")" + wide + R"(a","terms_version":"7"})");
  EXPECT_EQ(service().fetchCurrent(), std::nullopt);
}

TEST_F(LegalVersionsTest, AHeldFileRunsIntoTheLimitOnTheJobsClock) {
  // With the reply held before its headers, only the time limit can end the fetch.
  backend.server().script("GET", localservices::LocalAppFunctions::kVersionsPath,
                          RouteScript{.reply = Reply{200, R"({"privacy_policy_version":"1","terms_version":"1"})"},
                                      .hold = Hold::BeforeHeaders});
  auto clock = std::make_shared<platform::VirtualClock>();
  // The scope carries the virtual clock to the jobs started in it, so the fetch measures its limit
  // on that clock and the test needs no real ten seconds.
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  auto versions = std::make_shared<HttpLegalVersionsService>([this] { return http; }, functions.versionsUrl());
  auto fetch = scope.async([versions] { return versions->fetchCurrent(); });
  ASSERT_TRUE(backend.server().waitHeld(1));
  // The limit's timer has to be registered before the clock moves; time advanced earlier would not
  // count against it.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // 9,999 ms leaves the fetch one millisecond short of its 10,000 ms limit, and the next step
  // reaches it exactly.
  clock->advanceBy(9'999ms);
  EXPECT_FALSE(fetch.isCompleted());
  clock->advanceBy(1ms);
  EXPECT_THROW(fetch.await(), platform::TimeoutError);
  scope.cancel();
  scope.join();
}

TEST_F(LegalVersionsTest, TransportFailuresReachTheCaller) {
  // Relies on nothing listening on port 1 of the local machine. Unlike a bad status or body, which
  // reads as no versions, a failed connection is thrown to the caller.
  HttpLegalVersionsService unreachable([this] { return http; }, "http://127.0.0.1:1/legal/versions.json");
  EXPECT_THROW(unreachable.fetchCurrent(), platform::IoError);
}

// ---------------------------------------------------------------------------------------------

class LegalAcceptanceTest : public ::testing::Test, public testing_support::RpcFixture {
 protected:
  std::shared_ptr<SupabaseLegalAcceptanceService> service() {
    return std::make_shared<SupabaseLegalAcceptanceService>(std::make_shared<SupabaseAppRpc>(
        [this] { return http; }, supabase, backend.url(), backend.publishableKey()));
  }
  void answerStatus(const std::string& body) {
    // Replaces the backend's own answer with a fixed body, so the parser can be given shapes the
    // backend would not produce by itself.
    backend.server().script("POST", "/rest/v1/rpc/legal_acceptance_status", RouteScript{.reply = Reply{200, body}});
  }

  localservices::LocalAppFunctions functions{backend};
};

TEST_F(LegalAcceptanceTest, RecordsAndFindsThroughTheSession) {
  // Only the limit is read, so no RPC object is needed.
  EXPECT_EQ(SupabaseLegalAcceptanceService(nullptr).timeout(), 15'000ms);
  auto legal = service();
  EXPECT_EQ(legal->findAcceptance("3", "4"), std::nullopt);
  // 1,735,689,600,000 ms is midnight UTC on 1 January 2025, which is sent as ISO text without a
  // fraction.
  legal->record(LegalAcceptance{"3", "4", 1'735'689'600'000});
  auto sent = backend.server().requests("/rest/v1/rpc/legal_acceptance_record");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"p_privacy_policy_version":"3","p_terms_version":"4","p_accepted_at":"2025-01-01T00:00:00Z"})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + supabase->currentAccessTokenOrNull().value());
  // The way back turns the backend's text into the same number of milliseconds.
  EXPECT_EQ(legal->findAcceptance("3", "4"), (LegalAcceptance{"3", "4", 1'735'689'600'000}));
  // Acceptance belongs to the exact pair: the same privacy policy with other terms is not found.
  EXPECT_EQ(legal->findAcceptance("3", "5"), std::nullopt);
  EXPECT_EQ(backend.server().requests("/rest/v1/rpc/legal_acceptance_status").back().body,
            R"({"p_privacy_policy_version":"3","p_terms_version":"5"})");
}

TEST_F(LegalAcceptanceTest, ReadsTheStatusStrictlyWhereItMatters) {
  struct Case {
    std::string body;
    std::optional<std::int64_t> acceptedAt;
  };
  // An offset and a fraction are honoured: 00:00:00.5 at +01:00 is 23:00:00.5 UTC the day before,
  // so 1,735,689,600,000 - 3,600,000 + 500 = 1,735,686,000,500. A time too large for 64-bit
  // milliseconds is capped at INT64_MAX. An acceptance without a time counts as none, and when
  // "accepted" is false the time is not parsed, so "not a time" does no harm.
  for (const auto& c : std::vector<Case>{
           {R"({"accepted":true,"accepted_at":"2025-01-01T00:00:00Z"})", 1'735'689'600'000},
           {R"({"accepted_at":"2025-01-01T00:00:00.5+01:00","other":{"x":1},"accepted":true})", 1'735'686'000'500},
           {R"({"accepted":true,"accepted_at":"+999999999-12-31T23:59:59Z"})", INT64_MAX},
           {R"({"accepted":true})", std::nullopt},
           {R"({"accepted":true,"accepted_at":null})", std::nullopt},
           {R"({"accepted":false,"accepted_at":"2025-01-01T00:00:00Z"})", std::nullopt},
           {R"({"accepted":false,"accepted_at":"not a time"})", std::nullopt},
       }) {
    SCOPED_TRACE(c.body);
    answerStatus(c.body);
    auto found = service()->findAcceptance("3", "4");
    if (c.acceptedAt) {
      EXPECT_EQ(found, (LegalAcceptance{"3", "4", *c.acceptedAt}));
    } else {
      EXPECT_EQ(found, std::nullopt);
    }
  }
  // "accepted" has to be a JSON boolean inside an object. A text, a number or a missing key is an
  // error and is not taken for "not accepted".
  for (const std::string body : {R"({"accepted":"yes"})", R"({})", R"([])", R"(null)", R"({"accepted":1})"}) {
    SCOPED_TRACE(body);
    answerStatus(body);
    EXPECT_THROW(service()->findAcceptance("3", "4"), platform::JsonError);
  }
  // The counterpart of "not a time" above: once "accepted" is true the time matters, and an
  // unreadable one is thrown.
  answerStatus(R"({"accepted":true,"accepted_at":"yesterday"})");
  EXPECT_THROW(service()->findAcceptance("3", "4"), platform::DateTimeParseError);
}

// ---------------------------------------------------------------------------------------------

class FakeAcceptance final : public ILegalAcceptanceService {
 public:
  // Counts the call before it may throw, so forwarded calls that fail are counted as well. The
  // versions are echoed back, which would show arguments passed on in the wrong order.
  std::optional<LegalAcceptance> findAcceptance(const std::string& privacy, const std::string& terms) override {
    ++calls;
    if (failure) std::rethrow_exception(failure);
    return LegalAcceptance{privacy, terms, 9};
  }
  void record(const LegalAcceptance& acceptance) override {
    ++calls;
    if (failure) std::rethrow_exception(failure);
    recorded.push_back(acceptance);
  }
  int calls = 0;
  // While this is null the fake succeeds; once set, both operations rethrow it.
  std::exception_ptr failure;
  std::vector<LegalAcceptance> recorded;
};

// Answers with one fixed pair, or with the failure when one is set, and counts calls the same way
// as FakeAcceptance.
class FakeVersions final : public ILegalVersionsService {
 public:
  std::optional<LegalVersions> fetchCurrent() override {
    ++calls;
    if (failure) std::rethrow_exception(failure);
    return LegalVersions{"p", "t"};
  }
  int calls = 0;
  std::exception_ptr failure;
};

// A type the repository cannot know, so catching exactly this one shows that failures pass through
// without being wrapped or translated.
class SomeRpcFailure : public platform::Error {
 public:
  using Error::Error;
};

TEST(LegalRepoTest, ForwardsEachOperationOnce) {
  auto acceptance = std::make_shared<FakeAcceptance>();
  auto versions = std::make_shared<FakeVersions>();
  LegalRepo repo(acceptance, versions);
  EXPECT_EQ(repo.currentVersions(), (LegalVersions{"p", "t"}));
  EXPECT_EQ(versions->calls, 1);
  EXPECT_EQ(repo.findAcceptance("a", "b"), (LegalAcceptance{"a", "b", 9}));
  EXPECT_EQ(acceptance->calls, 1);
  repo.recordAcceptance(LegalAcceptance{"a", "b", 3});
  EXPECT_EQ(acceptance->calls, 2);
  EXPECT_EQ(acceptance->recorded, std::vector<LegalAcceptance>{(LegalAcceptance{"a", "b", 3})});

  acceptance->failure = std::make_exception_ptr(SomeRpcFailure("procedure failed"));
  versions->failure = std::make_exception_ptr(platform::TimeoutError("late"));
  EXPECT_THROW(repo.findAcceptance("a", "b"), SomeRpcFailure);
  EXPECT_THROW(repo.recordAcceptance(LegalAcceptance{"a", "b", 3}), SomeRpcFailure);
  EXPECT_THROW(repo.currentVersions(), platform::TimeoutError);
  // Two calls that succeeded and two that failed make four; a retry inside the repository would
  // raise the count.
  EXPECT_EQ(acceptance->calls, 4);
  EXPECT_EQ(versions->calls, 2);
}

TEST(LegalRepoTest, TheNoOpRepositoryKnowsNothing) {
  auto& repo = *NoOpLegalRepo::shared();
  EXPECT_EQ(NoOpLegalRepo::shared().get(), &repo);
  EXPECT_EQ(repo.currentVersions(), std::nullopt);
  EXPECT_EQ(repo.findAcceptance("1", "1"), std::nullopt);
  // The record is dropped, so the same lookup afterwards still finds nothing.
  repo.recordAcceptance(LegalAcceptance{"1", "1", 5});
  EXPECT_EQ(repo.findAcceptance("1", "1"), std::nullopt);
}

}  // namespace
}  // namespace vorla::services::feedback_and_legal_test
