/*
 * Checks which runner endpoints are accepted, and the words, text forms and equality of the PIN
 * guard's records. An endpoint needs https and a host, except for one fixed local address that
 * passes while a test hook object holding exactly that address is alive. The record tests pin down
 * strings that other code may parse or log, so a changed word or a leaked secret fails here. The
 * tests share no objects, but the local endpoint is process-wide state that the hook sets and
 * clears.
 */
#include "shared/runner/pin_guard_records.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/runner/testing/local_runner_test_hook.hpp"

namespace vorla::runner::pin_guard_records_test {
namespace {

TEST(IsAllowedRunnerEndpointTest, HttpsWithHostOnly) {
  EXPECT_TRUE(isAllowedRunnerEndpoint("https://runner.example.com"));
  EXPECT_TRUE(isAllowedRunnerEndpoint("https://runner.example.com:8443/base?x=1"));
  EXPECT_FALSE(isAllowedRunnerEndpoint("http://runner.example.com"));
  // The scheme is right but nothing stands between "//" and the path, so the host is empty.
  EXPECT_FALSE(isAllowedRunnerEndpoint("https:///path"));
  EXPECT_FALSE(isAllowedRunnerEndpoint("https:runner.example.com"));
  EXPECT_FALSE(isAllowedRunnerEndpoint("runner.example.com"));
  EXPECT_FALSE(isAllowedRunnerEndpoint("ftp://runner.example.com"));
  // Text that cannot be parsed as an endpoint throws, while a readable endpoint of the wrong kind
  // gives false. Callers must be ready for both.
  EXPECT_THROW(isAllowedRunnerEndpoint("https://exa mple.com"), RunnerEndpointFormatError);
}

TEST(IsAllowedRunnerEndpointTest, LocalEndpointOnlyWhileTheHookHoldsIt) {
  const std::string local(kLocalTestRunnerEndpoint);
  EXPECT_FALSE(LocalRunnerForTests::endpoint().has_value());
  EXPECT_FALSE(isAllowedRunnerEndpoint(local));
  {
    // A hook that holds some other address opens neither the fixed endpoint nor the address it
    // holds.
    LocalRunnerTestHook hook("http://127.0.0.1:9999");
    EXPECT_FALSE(isAllowedRunnerEndpoint(local));
    EXPECT_FALSE(isAllowedRunnerEndpoint("http://127.0.0.1:9999"));
  }
  {
    LocalRunnerTestHook hook(local);
    EXPECT_TRUE(isAllowedRunnerEndpoint(local));
    // The match is on the exact text, so one trailing slash is enough to lose the exception.
    EXPECT_FALSE(isAllowedRunnerEndpoint(local + "/"));
  }
  // The hook's scope has ended, and with it the exception. Without this check a leftover value
  // could let later tests pass wrongly.
  EXPECT_FALSE(isAllowedRunnerEndpoint(local));
}

TEST(PinGuardRecordsTest, WordsAndTextForms) {
  EXPECT_EQ(wire(PinInstallResult::REPLACED), "replaced");
  EXPECT_EQ(wire(PinGuardState::WAITING), "waiting");
  EXPECT_EQ(wire(PinAttemptState::UNAVAILABLE), "unavailable");
  EXPECT_EQ(platform::toText(PinGuardStatus{std::nullopt, PinGuardState::READY, 3, 0}),
            "PinGuardStatus(registrationId=null, state=READY, attemptsRemaining=3, retryAfterMs=0)");
  EXPECT_EQ(platform::toText(PinAttemptStatus{PinAttemptState::LOCKED, 0, 5}),
            "PinAttemptStatus(state=LOCKED, attemptsRemaining=0, retryAfterMs=5)");
}

TEST(PinGuardRecordsTest, AttemptReplies) {
  PinAttemptReply a = std::make_shared<const pin_attempt::Released>("r", platform::Bytes(32, 9));
  PinAttemptReply b = std::make_shared<const pin_attempt::Released>("r", platform::Bytes(32, 9));
  // Released is held through a shared pointer, so equality goes by object and not by content. The
  // two replies carry the same id and bytes and still differ, while a reply equals itself.
  EXPECT_NE(a, b);
  EXPECT_EQ(a, a);
  EXPECT_EQ(platform::toText(a), "Released(REDACTED)");
  EXPECT_EQ(PinAttemptReply(pin_attempt::Incorrect{2, 10}), PinAttemptReply(pin_attempt::Incorrect{2, 10}));
  // The same two numbers in another alternative make a different reply.
  EXPECT_NE(PinAttemptReply(pin_attempt::Incorrect{2, 10}), PinAttemptReply(pin_attempt::Wait{2, 10}));
  EXPECT_EQ(platform::toText(PinAttemptReply(pin_attempt::Locked{})), "Locked");
  EXPECT_EQ(platform::toText(PinAttemptReply(pin_attempt::Unavailable{})), "Unavailable");
  EXPECT_EQ(platform::toText(PinAttemptReply(pin_attempt::Wait{1, 2})), "Wait(attemptsRemaining=1, retryAfterMs=2)");
}

TEST(PinGuardRecordsTest, GuardErrors) {
  const std::pair<RunnerGuardError, const char*> rows[] = {
      {RunnerGuardError::INVALID_REQUEST, "invalid_request"},
      {RunnerGuardError::NOT_AUTHORIZED, "not_authorized"},
      {RunnerGuardError::REGISTRATION_CHANGED, "pin_registration_changed"},
      {RunnerGuardError::COMMITMENT_MISMATCH, "pin_commitment_mismatch"},
      {RunnerGuardError::BUSY, "pin_busy"},
      {RunnerGuardError::AUTHORITY_UNAVAILABLE, "authority_unavailable"},
      {RunnerGuardError::STORAGE_UNAVAILABLE, "storage_unavailable"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The enumerators' numeric values follow the order of this table from 0, so moving or
    // inserting one fails here.
    EXPECT_EQ(static_cast<std::size_t>(rows[i].first), i);
    EXPECT_EQ(code(rows[i].first), rows[i].second);
    // The code must map back to the same error, which also rules out two errors sharing one code.
    EXPECT_EQ(guardErrorOfCode(rows[i].second), rows[i].first);
  }
  RunnerGuardException e(RunnerGuardError::BUSY);
  EXPECT_STREQ(e.what(), "Runner guard refused: pin_busy");
  EXPECT_EQ(e.error(), RunnerGuardError::BUSY);
}

TEST(PinGuardRecordsTest, PendingSessionIsRedacted) {
  auto session = std::make_shared<const PendingRunnerSession>("https://r", "a", "f", "e", 1, platform::Bytes(32, 1),
                                                              "k", platform::Bytes(32, 2), "token");
  // The endpoint, the byte strings and the token must all stay out of the text form, since it may
  // end up in logs.
  EXPECT_EQ(platform::toText(session), "PendingRunnerSession(REDACTED)");
}

}  // namespace
}  // namespace vorla::runner::pin_guard_records_test
