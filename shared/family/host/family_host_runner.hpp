#pragma once
// The part of the family runner repository the host operations use: the checked status read,
// the attested identity, the saved connection, enrollment, and the personal grant with the
// runner's personal recipient. FamilyRunnerRepo implements it; tests script it.

#include <optional>
#include <string>

#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/runner/list_heads.hpp"
#include "shared/runner/runner_client_session.hpp"

namespace vorla::family {

// Every member blocks.
class IFamilyHostRunner {
 public:
  virtual ~IFamilyHostRunner() = default;

  // The family's runner status, read and checked.
  virtual FamilyRunnerStatus status(const std::string& accountId, const std::string& familyId) = 0;
  // The identity the runner attests for the status's runner, else the one it offers at the
  // family's next generation, else none.
  virtual std::optional<FamilyRunnerIdentity> attested(const FamilyRunnerStatus& status) = 0;
  // The endpoint of this device's saved connection to that runner, none without one.
  virtual std::optional<std::string> savedEndpoint(const std::string& accountId,
                                                   const FamilyRunnerIdentity& identity) = 0;
  virtual FamilyRunnerIdentity prepareConnection(const std::string& accountId, const std::string& familyId) = 0;
  virtual void allowFamily(const std::string& accountId, const FamilyRunnerIdentity& identity) = 0;
  virtual std::optional<FamilyRunnerPersonalAccess> personalAccess(const std::string& accountId,
                                                                   const FamilyRunnerIdentity& identity) = 0;
  virtual FamilyRunnerPersonalAccess approvePersonal(const std::string& accountId,
                                                     const FamilyRunnerPersonalAccess& preview,
                                                     const std::string& accessToken) = 0;
  virtual std::optional<FamilyRunnerPersonalAccess> revokePersonal(const std::string& accountId,
                                                                   const FamilyRunnerIdentity& identity) = 0;
  // Has the runner create (or confirm) its personal recipient for the session's account.
  virtual runner::RunnerPersonalRecipient personalRecipient(const runner::RunnerClientSession& session) = 0;
};

}  // namespace vorla::family
