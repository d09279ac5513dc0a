#pragma once
// The backend's family setup and runner procedures on the local backend: "runner_status" from
// the runner state a test sets per family (generation, the enrolled runner or none, whether the
// family space is writable), and "runner_personal_status" from the grants set per account and
// enrollment (JSON null without one), "family_restart_status" from the restart set per
// account ({"restarted": false} without one), and "account_status" from the status object set
// per account (an account nobody set answers as not initialized). A family nobody set is
// refused with 404 "family_not_found". Every procedure can be scripted or refused with a status
// and a reason word, and records the parameters of each call.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/backend/local_backend.hpp"
#include "testing/backend/scripted_procedures.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

// The runner states, grants, restarts and account statuses are its saved state.
class FamilySetupStandIn : public SavedState {
 public:
  using Json = nlohmann::ordered_json;

  struct RunnerIdentity {
    std::string installationId;
    std::string enrollmentId;
    std::string signingPublicKey;
    std::string encryptionPublicKey;
  };
  struct FamilyRunner {
    std::int64_t generation = 0;
    std::optional<RunnerIdentity> identity;
    bool spaceWritable = false;
  };

  // Registers the procedures on backend, which must outlive this object.
  explicit FamilySetupStandIn(LocalBackend& backend);
  // Takes the lock: the teardown is ordered after the last answer a server thread wrote.
  ~FamilySetupStandIn() override;

  void setRunner(const std::string& familyId, FamilyRunner runner);
  // The "runner_personal_status" reply for the account and enrollment (an object, or null).
  void setGrant(const std::string& accountId, const std::string& enrollmentId, Json grant);
  // The "family_restart_status" reply for the account.
  void setRestart(const std::string& accountId, Json reply);
  // The "account_status" reply for the account, served as set; an object without "session_id"
  // gets the calling session's.
  void setAccountStatus(const std::string& accountId, Json status);
  // Told after each change of the saved state (the local services program saves then).
  void onChange(std::function<void()> changed);

  // Replaces the answer of one procedure; return none to answer as usual.
  void script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script);
  // Refuses every later call of the procedure with `status` and {"message": reason}, as the
  // backend refuses, until allow(); replaces the procedure's script.
  void refuse(const std::string& procedure, int status, const std::string& reason);
  // Ends a refusal or script: the procedure answers as usual again.
  void allow(const std::string& procedure);
  // The parameters each call of a procedure carried, in order.
  std::vector<Json> calls(const std::string& procedure) const;

  Json saveState() const override;
  void loadState(const Json& state) override;

 private:
  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Json(const std::string& accountId, const Json& parameters)>& handle);
  Json runnerStatus(const Json& parameters) const;
  Json personalStatus(const std::string& accountId, const Json& parameters) const;
  void changed();

  mutable std::mutex mutex_;
  std::map<std::string, FamilyRunner> runners_;
  std::map<std::pair<std::string, std::string>, Json> grants_;
  ScriptedProcedures procedures_;
  std::map<std::string, Json> restarts_;
  std::map<std::string, Json> accountStatuses_;
  std::function<void()> changed_;
};

}  // namespace vorla::localservices
