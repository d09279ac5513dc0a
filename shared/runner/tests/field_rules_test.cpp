/*
 * Exercises the checks a client applies to identifiers, labels, connections and turn views, and
 * the JSON it builds for progress commands and user context. A shared session helper yields a
 * connection that passes, and each negative case changes one thing in it or in a valid view, so a
 * rejection points to that one rule. Bad replies surface as a PROTOCOL failure, whereas a bad
 * connection or context raises IllegalArgumentError. Turn views need an initialized crypto box,
 * because a draft is checked against its digest.
 */
#include "shared/runner/field_rules.hpp"

#include <gtest/gtest.h>

#include "platform/core/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/runner/user_context.hpp"

namespace vorla::runner::field_rules_test {
namespace {

// The four ids differ from one another, so a check that compares the wrong field fails; cases also
// borrow kFamily or kAccount as a well-formed but wrong id.
constexpr std::string_view kAccount = "11111111-1111-4111-8111-111111111111";
constexpr std::string_view kFamily = "22222222-2222-4222-8222-222222222222";
constexpr std::string_view kEnrollment = "33333333-3333-4333-8333-333333333333";
constexpr std::string_view kDeviceKey = "44444444-4444-4444-8444-444444444444";

// Returned by pointer so that a test can alter a field, such as the token, before running the
// check.
std::unique_ptr<RunnerClientSession> session(std::string endpoint = "https://runner.example") {
  return std::make_unique<RunnerClientSession>(std::move(endpoint), std::string(kAccount), std::string(kFamily),
                                               std::string(kEnrollment), 1, platform::Bytes(32, 1),
                                               std::string(kDeviceKey), platform::Bytes(32, 2), "token");
}

// Runs the function and returns the failure it threw. If nothing is thrown, the test is marked
// failed and UNAVAILABLE is returned, which differs from the PROTOCOL each caller expects.
// Exceptions of another type are not caught here.
RunnerClientFailure failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RunnerClientException& e) {
    return e.failure();
  }
  ADD_FAILURE() << "no failure";
  return RunnerClientFailure::UNAVAILABLE;
}

TEST(FieldRulesTest, IdentifiersAndHex) {
  EXPECT_TRUE(isCanonicalUuid(kAccount));
  // Canonical is one exact spelling: the nil id, an uppercase digit, missing hyphens and a leading
  // space are all refused.
  for (std::string_view bad : {std::string_view(kNilUuid), std::string_view("11111111-1111-4111-8111-11111111111A"),
                               std::string_view("11111111111141118111111111111111"), std::string_view("not hex"),
                               std::string_view(" 11111111-1111-4111-8111-111111111111")}) {
    EXPECT_FALSE(isCanonicalUuid(bad)) << bad;
  }
  EXPECT_TRUE(isLowerHex(std::string(64, 'a'), 64));
  EXPECT_FALSE(isLowerHex(std::string(63, 'a') + "A", 64));
  // The length must match exactly, so 64 valid digits fail when 63 are asked for.
  EXPECT_FALSE(isLowerHex(std::string(64, 'a'), 63));
}

TEST(FieldRulesTest, LabelsAndTitles) {
  EXPECT_TRUE(isCleanLabel(std::string(80, 'a')));
  // A label is refused, not repaired, when it is blank, longer than 80 or starts with a space. The
  // last entry ends in U+0085, a control character written as two UTF-8 bytes.
  for (std::string bad : {std::string(), std::string("   "), std::string(81, 'a'), std::string(" a"),
                          std::string("a\tb"), std::string("a\xC2\x85")}) {
    EXPECT_FALSE(isCleanLabel(bad)) << bad;
  }
  const std::string letters79(79, 'x');
  const std::string letters70(70, 'y');
  struct Row {
    std::string title;
    std::optional<std::string> expected;
  };
  // Titles are repaired where possible, and the order of steps shows in the rows. Cutting comes
  // before trimming: 20 spaces and 70 letters are cut to 80, leaving 60 letters. The emoji takes
  // two UTF-16 units, so 79 + 2 passes 80 and it is dropped whole. The newline at position 91
  // would vanish in the cut, yet it still voids the title, so control characters are looked for
  // first.
  const std::vector<Row> rows = {
      {"Trip plans", "Trip plans"},
      {std::string(100, 'a'), std::string(80, 'a')},
      {letters79 + "\U0001F600" + "more", letters79},
      {std::string(20, ' ') + letters70, std::string(60, 'y')},
      {std::string(90, 'a') + "\n", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(cleanRunnerTitle(row.title), row.expected) << row.title;
}

TEST(FieldRulesTest, RevisionRangeAudienceAndErrorWords) {
  EXPECT_NO_THROW(checkRevisionRange(std::nullopt, std::nullopt));
  EXPECT_NO_THROW(checkRevisionRange(5, 5));
  // An absent bound is open and equal bounds are fine. Refused are a reversed range, a lower bound
  // of 0, and 2^53, one past the largest integer that JSON readers using doubles can hold without
  // ambiguity.
  for (auto [lower, upper] : std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>>{
           {6, 5}, {0, std::nullopt}, {std::nullopt, 9'007'199'254'740'992LL}}) {
    EXPECT_EQ(failureOf([&] { checkRevisionRange(lower, upper); }), RunnerClientFailure::PROTOCOL);
  }
  auto s = session();
  EXPECT_NO_THROW(requireAudienceOfConnection(*s, RunnerAudience{RunnerAudienceFamily{std::string(kFamily)}}));
  // The kind is right and the id is well formed, but it isn't the family of this connection.
  EXPECT_EQ(failureOf([&] { requireAudienceOfConnection(*s, RunnerAudience{RunnerAudienceFamily{std::string(kAccount)}}); }),
            RunnerClientFailure::PROTOCOL);
  EXPECT_EQ(runnerFailureOf("not_authorized"), RunnerClientFailure::AUTHORIZATION);
  EXPECT_EQ(runnerFailureOf("Not_authorized"), RunnerClientFailure::PROTOCOL);
  EXPECT_EQ(runnerFailureOf("busy"), RunnerClientFailure::PROTOCOL);
}

TEST(FieldRulesTest, ConnectionChecks) {
  EXPECT_NO_THROW(isValidRunnerConnection(*session()));
  EXPECT_NO_THROW(isValidRunnerConnection(*session("https://runner.example/")));
  // The endpoint must be a bare https origin, with at most a closing slash; another scheme, user
  // info, a path, a query or a fragment is refused.
  for (std::string endpoint : {"http://runner.example", "https://user@runner.example", "https://runner.example/x",
                               "https://runner.example?q=1", "https://runner.example#f"}) {
    EXPECT_THROW(isValidRunnerConnection(*session(endpoint)), platform::IllegalArgumentError) << endpoint;
  }
  auto blankToken = session();
  blankToken->accessToken = "  ";
  EXPECT_THROW(isValidRunnerConnection(*blankToken), platform::IllegalArgumentError);
  auto oldGeneration = session();
  oldGeneration->generation = 0;
  EXPECT_THROW(isValidRunnerConnection(*oldGeneration), platform::IllegalArgumentError);
}

TEST(FieldRulesTest, TurnViews) {
  encryption::LibsodiumCryptoBox crypto;
  crypto.initialize();
  auto s = session();
  const std::string turn = "55555555-5555-4555-8555-555555555555";
  RunnerTurnView plain{turn, std::string(kAccount), RunnerTurnStatus::GENERATING, 1};
  EXPECT_NO_THROW(requireValidTurnView(*s, plain, turn, crypto));

  RunnerTurnView draft = plain;
  draft.status = RunnerTurnStatus::AWAITING_REVIEW;
  draft.privateDraft = "hi";
  // The digest covers the draft text and the private events together; nullopt stands for no
  // events, matching the view, which has none.
  draft.draftSha256 = RunnerReplyContent::draftSha256(crypto, "hi", std::nullopt);
  EXPECT_NO_THROW(requireValidTurnView(*s, draft, turn, crypto));

  // Each view below breaks one link: a draft without its digest, events without a draft, a draft
  // while still generating, a draft by someone other than the session's account, and a digest that
  // doesn't match the text.
  auto noDigest = draft;
  noDigest.draftSha256.reset();
  auto eventsOnly = plain;
  eventsOnly.privateEventsJson = "[]";
  auto generating = draft;
  generating.status = RunnerTurnStatus::GENERATING;
  auto otherAuthor = draft;
  otherAuthor.authorId = std::string(kFamily);
  auto wrongDigest = draft;
  wrongDigest.draftSha256 = std::string(64, '0');
  for (const auto* view : {&noDigest, &eventsOnly, &generating, &otherAuthor, &wrongDigest}) {
    EXPECT_EQ(failureOf([&] { requireValidTurnView(*s, *view, turn, crypto); }), RunnerClientFailure::PROTOCOL);
  }
}

TEST(FieldRulesTest, ProgressCommandKeys) {
  EXPECT_EQ(compactJson(progressCommand("c", "t", std::nullopt)),
            R"({"operation":"progress","version":2,"conversation_id":"c","turn_id":"t"})");
  // The two cursor keys appear together or not at all; without a cursor they are left out, not
  // written as null.
  EXPECT_EQ(compactJson(progressCommand("c", "t", RunnerProgressCursor{"a", 7})),
            R"({"operation":"progress","version":2,"conversation_id":"c","turn_id":"t","after_attempt":"a","after_sequence":7})");
}

TEST(RunnerUserContextTest, LocalDateInTheZoneAndThePattern) {
  using namespace std::chrono;
  // 23:30 on 31 December in New York is already 1 January in UTC.
  const auto zone = platform::TimeZone::of("America/New_York");
  // 04:30 UTC on 1 January is 23:30 the evening before at five hours behind UTC, so taking the
  // date from the instant without the zone would give the wrong year.
  const platform::Instant instant = sys_days{year{2025} / 1 / 1} + hours{4} + minutes{30};
  auto context = RunnerUserContext::current(std::string(79, 'a') + "\U0001F600" + "x", instant, zone, true, {});
  ASSERT_TRUE(context);
  EXPECT_EQ(context->localDate(), "2024-12-31");
  EXPECT_EQ(context->timeZone(), "America/New_York");
  EXPECT_EQ(context->preferredName(), std::nullopt);  // 81 code points: dropped, not fatal
  // Defaults are left out: web_tools is written when it is false, and device_tools when the list
  // isn't empty, as the next context shows. That one also has its name trimmed to "Ada".
  EXPECT_EQ(compactJson(context->toJson()), R"({"local_date":"2024-12-31","time_zone":"America/New_York"})");
  EXPECT_EQ(context->toText(), "RunnerUserContext(REDACTED)");

  auto named = RunnerUserContext::current(" Ada ", instant, platform::TimeZone::utc(), false, {RunnerDeviceTool::GET_LOCATION});
  EXPECT_EQ(compactJson(named->toJson()),
            R"({"local_date":"2025-01-01","time_zone":"UTC","preferred_name":"Ada","web_tools":false,"device_tools":["get_location"]})");

  // The pattern judges characters and length, not whether the zone exists, which is why 64 letters
  // pass. 65 letters, a space, a dot or an empty id fail.
  for (std::string id : {std::string("UTC"), std::string("Europe/Berlin"), std::string("Etc/GMT+5"), std::string(64, 'a')}) {
    EXPECT_TRUE(RunnerUserContext::fitsTimeZonePattern(id)) << id;
  }
  for (std::string id : {std::string(65, 'a'), std::string("Europe/Ber lin"), std::string("a.b"), std::string()}) {
    EXPECT_FALSE(RunnerUserContext::fitsTimeZonePattern(id)) << id;
  }
}

TEST(RunnerUserContextTest, NoteInvariants) {
  auto base = *RunnerUserContext::current(std::nullopt, platform::Instant{}, platform::TimeZone::utc(), true, {});
  // Four notes is the maximum, they must be distinct, and an answered part must belong to a listed
  // note: "a" is in the list here, but the same part with an empty list throws.
  EXPECT_NO_THROW(base.copy({}, {"a", "b", "c", "d"}, model::AnsweredNotePart("a", "p1"), {}));
  EXPECT_THROW(base.copy({}, {"a", "b", "c", "d", "e"}, std::nullopt, {}), platform::IllegalArgumentError);
  EXPECT_THROW(base.copy({}, {"a", "a"}, std::nullopt, {}), platform::IllegalArgumentError);
  EXPECT_THROW(base.copy({}, {}, model::AnsweredNotePart("a", "p1"), {}), platform::IllegalArgumentError);
  EXPECT_EQ(base, base.copy({}, {}, std::nullopt, {}));
}

}  // namespace
}  // namespace vorla::runner::field_rules_test
