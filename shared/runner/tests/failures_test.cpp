/*
 * Fixes how client failures are named, grouped and derived from error words, and how a changed key
 * leads to one retry. Two separate mappings produce failures: runnerFailureOf for codes in a
 * runner's reply, and throwForLibraryErrorWord for words from the library, and the same word can
 * mean different things in each. A key change is its own exception type, which
 * withFreshRequestAfterKeyChange consumes by running the block again. Other exceptions pass
 * through that function unchanged.
 */
#include "shared/runner/failures.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/values.hpp"

namespace vorla::runner::failures_test {
namespace {

using F = RunnerClientFailure;

TEST(RunnerClientFailureTest, DeclarationOrderAndGroups) {
  // One expected failure with its printed name and its membership in the three groups. The groups
  // may overlap: LIST_UNAVAILABLE is both a release gate and unavailable.
  struct Row {
    F failure;
    const char* name;
    bool listGate, releaseGate, unavailable;
  };
  const Row rows[] = {
      {F::UNAVAILABLE, "UNAVAILABLE", false, false, true},
      {F::AUTHORIZATION, "AUTHORIZATION", false, false, false},
      {F::BUSY, "BUSY", false, false, false},
      {F::CONFLICT, "CONFLICT", false, false, false},
      {F::PROTOCOL, "PROTOCOL", false, false, false},
      {F::UNANCHORED, "UNANCHORED", true, false, false},
      {F::NOT_LISTED, "NOT_LISTED", true, false, false},
      {F::LIST_CONFLICT, "LIST_CONFLICT", true, false, false},
      {F::LIST_UNAVAILABLE, "LIST_UNAVAILABLE", false, true, true},
      {F::RELEASE_REVOKED, "RELEASE_REVOKED", false, true, false},
      {F::APP_OUTDATED, "APP_OUTDATED", false, true, false},
      {F::HOST_BUSY, "HOST_BUSY", false, false, true},
      {F::ATTACHMENT_REJECTED, "ATTACHMENT_REJECTED", false, false, false},
      {F::ATTACHMENT_LIMIT, "ATTACHMENT_LIMIT", false, false, false},
  };
  // The sizes must agree before the loop, because it indexes both lists with the same position;
  // ASSERT ends the test instead of reading past the end.
  ASSERT_EQ(runnerClientFailures().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(runnerClientFailures()[i], row.failure) << row.name;
    EXPECT_EQ(nameOf(row.failure), row.name);
    EXPECT_EQ(platform::toText(row.failure), row.name);
    EXPECT_EQ(isListGate(row.failure), row.listGate) << row.name;
    EXPECT_EQ(isReleaseGate(row.failure), row.releaseGate) << row.name;
    EXPECT_EQ(isUnavailable(row.failure), row.unavailable) << row.name;
  }
}

TEST(RunnerClientFailureTest, RunnerErrorCodes) {
  // Codes match exactly, and several may share a failure. A code outside the table, such as
  // "Unanchored" with a capital or the empty string, becomes PROTOCOL.
  const std::pair<const char*, F> rows[] = {
      {"not_authorized", F::AUTHORIZATION},        {"conversation_busy", F::BUSY},
      {"state_conflict", F::CONFLICT},             {"command_conflict", F::CONFLICT},
      {"authority_unavailable", F::UNAVAILABLE},   {"storage_unavailable", F::UNAVAILABLE},
      {"unanchored", F::UNANCHORED},               {"not_listed", F::NOT_LISTED},
      {"list_conflict", F::LIST_CONFLICT},         {"attachment_rejected", F::ATTACHMENT_REJECTED},
      {"attachment_limit", F::ATTACHMENT_LIMIT},   {"Unanchored", F::PROTOCOL},
      {"busy", F::PROTOCOL},                       {"", F::PROTOCOL},
  };
  for (const auto& [code, failure] : rows) EXPECT_EQ(runnerFailureOf(code), failure) << code;

  RunnerClientException busy(runnerFailureOf("conversation_busy"), "conversation_busy");
  EXPECT_EQ(busy.failure(), F::BUSY);
  EXPECT_EQ(busy.code(), "conversation_busy");
  EXPECT_FALSE(isUnavailable(busy.failure()));
  RunnerClientException hostBusy(F::HOST_BUSY);
  EXPECT_EQ(hostBusy.code(), std::nullopt);
  EXPECT_TRUE(isUnavailable(hostBusy.failure()));
  // Folding an unknown code into PROTOCOL doesn't lose it: the exception still carries the
  // original word.
  RunnerClientException unknown(runnerFailureOf("Unanchored"), "Unanchored");
  EXPECT_EQ(unknown.code(), "Unanchored");
}

TEST(RunnerClientFailureTest, LibraryErrorWords) {
  // Here the fallback is UNAVAILABLE, not PROTOCOL. "busy" means HOST_BUSY in this table though it
  // is unknown as a runner code, and "conversation_busy" is the reverse. None of these exceptions
  // carries a code.
  const std::pair<const char*, F> rows[] = {
      {"authorization", F::AUTHORIZATION}, {"protocol", F::PROTOCOL},   {"list_unavailable", F::LIST_UNAVAILABLE},
      {"release_revoked", F::RELEASE_REVOKED}, {"busy", F::HOST_BUSY}, {"untrusted", F::UNAVAILABLE},
      {"conversation_busy", F::UNAVAILABLE},   {"", F::UNAVAILABLE},
  };
  for (const auto& [word, failure] : rows) {
    try {
      throwForLibraryErrorWord(word);
    } catch (const RunnerClientException& e) {
      EXPECT_EQ(e.failure(), failure) << word;
      EXPECT_EQ(e.code(), std::nullopt) << word;
    }
  }
  EXPECT_THROW(throwForLibraryErrorWord("key_changed"), RunnerKeyChangedException);
}

TEST(RunnerClientExceptionTest, MessageAndKind) {
  RunnerClientException e(F::ATTACHMENT_LIMIT);
  EXPECT_STREQ(e.what(), "Runner request failed: ATTACHMENT_LIMIT");
  EXPECT_FALSE(e.cause());
  // Going through std::exception lets dynamic_cast test the runtime type. A handler for
  // invalid_argument or logic_error must not catch a client failure by accident.
  EXPECT_EQ(dynamic_cast<const std::invalid_argument*>(static_cast<const std::exception*>(&e)), nullptr);
  EXPECT_EQ(dynamic_cast<const std::logic_error*>(static_cast<const std::exception*>(&e)), nullptr);
  EXPECT_STREQ(RunnerKeyChangedException().what(), "Runner key changed");
}

TEST(WithFreshRequestAfterKeyChangeTest, RunsTheBlockAtMostTwice) {
  int runs = 0;
  // The first run throws and the second returns 7, so the caller sees just the result and no trace
  // of the key change.
  EXPECT_EQ(withFreshRequestAfterKeyChange([&] {
              if (++runs == 1) throw RunnerKeyChangedException();
              return 7;
            }),
            7);
  EXPECT_EQ(runs, 2);

  runs = 0;
  try {
    // The return type is spelled out because a body that only throws would otherwise deduce void.
    // A second key change ends as UNAVAILABLE with no code, so the caller never sees the key
    // exception and the loop is bounded at two runs.
    withFreshRequestAfterKeyChange([&]() -> int { ++runs; throw RunnerKeyChangedException(); });
    FAIL();
  } catch (const RunnerClientException& e) {
    EXPECT_EQ(e.failure(), F::UNAVAILABLE);
    EXPECT_EQ(e.code(), std::nullopt);
  }
  EXPECT_EQ(runs, 2);

  runs = 0;
  try {
    // A failure other than a key change isn't retried, so the block runs once and a command isn't
    // sent again for it.
    withFreshRequestAfterKeyChange([&]() -> int { ++runs; throw RunnerClientException(F::BUSY, "conversation_busy"); });
    FAIL();
  } catch (const RunnerClientException& e) {
    EXPECT_EQ(e.failure(), F::BUSY);
  }
  EXPECT_EQ(runs, 1);

  runs = 0;
  try {
    // A different failure on the second run comes out as it is, not turned into UNAVAILABLE.
    withFreshRequestAfterKeyChange([&]() -> int {
      if (++runs == 1) throw RunnerKeyChangedException();
      throw RunnerClientException(F::PROTOCOL);
    });
    FAIL();
  } catch (const RunnerClientException& e) {
    EXPECT_EQ(e.failure(), F::PROTOCOL);
  }
  EXPECT_EQ(runs, 2);

  runs = 0;
  // Cancellation must leave at once: repeating the block would carry on work the caller has
  // stopped.
  EXPECT_THROW(withFreshRequestAfterKeyChange([&]() -> int { ++runs; throw platform::CancellationError(); }),
               platform::CancellationError);
  EXPECT_EQ(runs, 1);
}

TEST(RunnerHostTest, TextHidesTheHost) {
  auto host = std::make_shared<const RunnerHost>("00112233-4455-6677-8899-aabbccddeeff", platform::Bytes(32, 7));
  // Printing through the shared pointer and printing the object must both hide the contents, since
  // either form can end up in a log.
  EXPECT_EQ(platform::toText(host), "RunnerHost(REDACTED)");
  EXPECT_EQ(platform::toText(*host), "RunnerHost(REDACTED)");
}

}  // namespace
}  // namespace vorla::runner::failures_test
