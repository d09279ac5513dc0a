/*
 * Ties a runner session to one sign-in: the user id and token read at the start are compared again
 * around the block, and a difference throws AUTHORIZATION.
 */
#include "shared/family/runner/family_runner_session_source.hpp"

#include "platform/text/whitespace.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family {

void FamilyRunnerSessionSource::withSession(const std::function<void(const runner::RunnerClientSession&)>& block) {
  const auto start = authCurrent();
  if (!start || !start->user || platform::isBlank(start->accessToken)) {
    throw runner::RunnerClientException(runner::RunnerClientFailure::AUTHORIZATION);
  }
  const std::string userId = start->user->id;
  const std::string accessToken = start->accessToken;
  // A renewed token counts as a change even for the same user.
  const auto requireUnchanged = [&] {
    const auto now = authCurrent();
    if (!now || !now->user || now->user->id != userId || now->accessToken != accessToken) {
      throw runner::RunnerClientException(runner::RunnerClientFailure::AUTHORIZATION);
    }
  };
  runner_->withClientSession(userId, accessToken, [&](const runner::RunnerClientSession& session) {
    requireUnchanged();
    block(session);
    // Throws after the block has run, so its effects stand although the caller sees a failure.
    requireUnchanged();
  });
  requireUnchanged();
}

}  // namespace vorla::family
