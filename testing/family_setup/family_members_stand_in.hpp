#pragma once
// The backend's family member and access-request procedures on the local backend:
// "family_member_names" (the rows set per family, else []), "family_access_requests" (the
// requests set per account, else []), "family_access_request" (a pending request under the
// sent id), "family_access_cancel" and "family_access_decline" (a confirmation of the sent id),
// "family_leave_held", "list_member_clear", "family_leave" and "family_end" (an object), and
// "list_family_access_approve", whose signed family version is decoded by the real list codec
// and appended through the list stand-in, answered with {"request_id", "state": "approved",
// "list": the receipt} or the list's refusal. Any procedure can be scripted per call or refused
// with a status and a reason word ("authority_changed", "list_clear_not_applicable"), and
// records the parameters of each call.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/backend/local_backend.hpp"
#include "testing/backend/scripted_procedures.hpp"
#include "testing/lists/list_stand_in.hpp"

namespace vorla::localservices {

class FamilyMembersStandIn {
 public:
  using Json = nlohmann::ordered_json;

  // Registers the procedures on backend; both must outlive this object.
  FamilyMembersStandIn(LocalBackend& backend, ListStandIn& lists);

  // The "family_member_names" reply for the family.
  void setNames(const std::string& familyId, Json rows);
  // The "family_access_requests" reply for the account.
  void setRequests(const std::string& accountId, Json requests);

  // Replaces the answer of one procedure; return none to answer as usual.
  void script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script);
  // Refuses the next `times` calls of the procedure (every later call when 0) with `status`
  // and {"message": reason}, as the backend refuses; replaces the procedure's script.
  void refuse(const std::string& procedure, int status, const std::string& reason, int times = 0);
  void allow(const std::string& procedure);
  // The parameters each call of a procedure carried, in order.
  std::vector<Json> calls(const std::string& procedure) const;

 private:
  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Reply(const std::string& accountId, const Json& parameters)>& handle);
  void plain(LocalBackend& backend, const std::string& procedure,
             std::function<Json(const std::string& accountId, const Json& parameters)> handle);

  ListStandIn& lists_;
  mutable std::mutex mutex_;
  std::map<std::string, Json> names_;
  std::map<std::string, Json> requests_;
  ScriptedProcedures procedures_;
};

}  // namespace vorla::localservices
