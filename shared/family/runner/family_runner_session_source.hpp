#pragma once
// The runner client's session source: the signed-in account's verified runner session, from
// the family runner repository, for as long as the sign-in stays exactly the one it began with.

#include <functional>
#include <memory>

#include "platform/backend/backend_session.hpp"
#include "shared/family/runner/family_runner_repo.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::family {

class FamilyRunnerSessionSource final : public runner::IRunnerClientSessionSource {
 public:
  // The backend client's current sign-in session, or null; a local read.
  using CurrentSession = std::function<std::shared_ptr<const platform::BackendSession>()>;

  FamilyRunnerSessionSource(CurrentSession auth, std::shared_ptr<FamilyRunnerRepo> runner)
      : auth_(std::move(auth)), runner_(std::move(runner)) {}

  // RunnerClientException (AUTHORIZATION) when nobody is signed in, the session has no user or
  // a blank token, or the user or token changed before, during or after the block (a block
  // that succeeded meanwhile loses its result). Other failures pass unchanged.
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override;

 private:
  std::shared_ptr<const platform::BackendSession> authCurrent() const { return auth_(); }

  CurrentSession auth_;
  std::shared_ptr<FamilyRunnerRepo> runner_;
};

}  // namespace vorla::family
