/*
 * Checks how AgentLinkRequestsRepo wraps the two runner commands it is built from, a lookup by
 * code and a decline by request id. The commands are lambdas that record their argument or throw,
 * so the tests need no runner. They pin the argument that reaches the command, the copy of the
 * reply into the model type, and the translation of exceptions into AgentLinkException, from which
 * cancellation is exempt.
 */
#include "shared/family/agents/agent_link_requests.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/errors.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family::agent_link_requests_test {
namespace {

using model::AgentLinkFailure;

runner::RunnerAgentLinkRequest request() {
  return {"req-1", std::nullopt, "example.org", "8b0c9a8e-3f4e-4bb1-9d6c-0d3f5b0f2a11", "ab12", 1700000000000};
}

TEST(AgentLinkRequestsRepoTest, LookupSendsTheDisplayFormAndCopiesEveryField) {
  std::string sent;
  std::string declined;
  AgentLinkRequestsRepo repo(
      [&](const std::string& code) {
        sent = code;
        return request();
      },
      [&](const std::string& id) { declined = id; });
  const auto found = repo.lookup("ABCD1234");
  // The caller gave eight characters without a hyphen; the repo puts one after the fourth before
  // it calls the runner.
  EXPECT_EQ(sent, "ABCD-1234");
  EXPECT_EQ(found, (model::AgentLinkRequest{"req-1", std::nullopt, "example.org",
                                            "8b0c9a8e-3f4e-4bb1-9d6c-0d3f5b0f2a11", "ab12", 1700000000000}));
  repo.decline("req-1");
  EXPECT_EQ(declined, "req-1");
}

// What each failure of a runner command reaches the caller as, for both commands.
TEST(AgentLinkRequestsRepoTest, EveryFailureBecomesOneAgentLinkFailure) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    AgentLinkFailure expected;
  };
  // The first four rows share the UNAVAILABLE code, so only the word can separate them: link_taken
  // gives TAKEN, while "odd" or no word at all falls back to FAILED.
  const Case cases[] = {
      {"known word", [] { throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE, "link_taken"); },
       AgentLinkFailure::TAKEN},
      {"expired", [] { throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE, "link_expired"); },
       AgentLinkFailure::EXPIRED},
      {"unknown word", [] { throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE, "odd"); },
       AgentLinkFailure::FAILED},
      {"no word", [] { throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE); },
       AgentLinkFailure::FAILED},
      {"other exception", [] { throw std::runtime_error("socket closed"); }, AgentLinkFailure::FAILED},
      {"io error", [] { throw platform::IoError(std::string("offline")); }, AgentLinkFailure::FAILED},
  };
  for (const auto& c : cases) {
    AgentLinkRequestsRepo repo(
        [&](const std::string&) -> runner::RunnerAgentLinkRequest {
          c.raise();
          return request();
        },
        [&](const std::string&) { c.raise(); });
    for (const auto& call : std::vector<std::function<void()>>{[&] { repo.lookup("ABCD1234"); },
                                                                [&] { repo.decline("req-1"); }}) {
      try {
        call();
        ADD_FAILURE() << c.name << ": no failure";
      } catch (const model::AgentLinkException& e) {
        EXPECT_EQ(e.failure(), c.expected) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(e.what()).rfind("Agent link refused: ", 0), 0u) << c.name;
      }
    }
  }
}

// A cancellation must keep its type, because a caller would otherwise take a stopped call for a
// refused link.
TEST(AgentLinkRequestsRepoTest, CancellationPassesUnchanged) {
  AgentLinkRequestsRepo repo(
      [](const std::string&) -> runner::RunnerAgentLinkRequest { throw platform::CancellationError(); },
      [](const std::string&) { throw platform::CancellationError(); });
  EXPECT_THROW(repo.lookup("ABCD1234"), platform::CancellationError);
  EXPECT_THROW(repo.decline("req-1"), platform::CancellationError);
}

}  // namespace
}  // namespace vorla::family::agent_link_requests_test
