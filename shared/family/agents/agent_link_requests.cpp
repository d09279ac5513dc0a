/*
 * Looks up and declines agent link requests through injected commands, running both inside
 * refusing, which turns their failures into AgentLinkException but lets cancellation through.
 */
#include "shared/family/agents/agent_link_requests.hpp"

#include <optional>
#include <string_view>

#include "platform/core/errors.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family {

template <class Fn>
auto AgentLinkRequestsRepo::refusing(Fn&& block) -> decltype(block()) {
  try {
    return block();
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const runner::RunnerClientException& error) {
    // An error without a code still goes through agentLinkFailureOfCode, with word left empty.
    std::optional<std::string_view> word;
    if (error.code()) word = *error.code();
    throw model::AgentLinkException(model::agentLinkFailureOfCode(word));
  } catch (const std::exception&) {
    // Must come before the throw, or a cancellation that surfaced as another exception would be
    // reported as FAILED.
    platform::rethrowIfCancelled();
    throw model::AgentLinkException(model::AgentLinkFailure::FAILED);
  }
}

model::AgentLinkRequest AgentLinkRequestsRepo::lookup(const std::string& code) {
  return refusing([&] {
    // The code is reformatted inside the block, so a failure there is translated too.
    auto found = lookupCommand_(model::AgentLinkCodes::display(code));
    return model::AgentLinkRequest{found.requestId,    found.clientName,           found.redirectHost,
                                   found.linkId,       found.credentialCommitment, found.expiresAtMs};
  });
}

void AgentLinkRequestsRepo::decline(const std::string& requestId) {
  refusing([&] { declineCommand_(requestId); });
}

}  // namespace vorla::family
