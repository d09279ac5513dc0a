#pragma once
// The backend's family member and access-request procedures on the local backend, answered
// from what happened:
// - "family_access_request": a held member's device asks for access: a pending request of the
//   caller's family under the sent id, for seven days ({"id", "state", "created_at",
//   "expires_at", "decided_at"}); 403 "family_access_denied" outside a family. A request ends
//   when the requester cancels it ("family_access_cancel"), another member declines it
//   ("family_access_decline", a confirmation of the sent id) or approves it, or it expires.
// - "list_family_access_approve": the signed family version decoded by the real list codec and
//   appended through the list stand-in; the request approved and the requester's hold lifted;
//   {"request_id", "state": "approved", "list": the receipt} or the list's refusal.
// - "family_access_requests": the pending requests of the other members of the caller's family,
//   oldest first, each with the requester's device as the space stand-in knows it.
// - The requester's latest request is what "family_access_status" of the list stand-in reports.
// - "family_member_names": every member of the family with the preferred name the account
//   functions keep (null without one).
// - "family_leave", "list_member_clear" ("p_account_id"), "family_end" and "family_leave_held"
//   change the family the list stand-in reports and the family space's readers; once done, each
//   announces "authority_changed" ("membership") on the family space's topic (its authority
//   revision moving on) and on the personal space topic of every account that left.
// A table a test sets (setNames, setRequests) answers in place of what happened; a request in a
// set table counts as one the server holds, pending in the deciding member's family. Any procedure
// can be scripted per call or refused with a status and a reason word, and records the
// parameters of each call.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/time/clock.hpp"
#include "testing/backend/account_functions.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/backend/scripted_procedures.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/space/space_record_stand_in.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

// The access requests and the set tables are its saved state.
class FamilyMembersStandIn : public SavedState {
 public:
  using Json = nlohmann::ordered_json;
  static constexpr std::int64_t kRequestLifetimeMs = 7LL * 24 * 60 * 60 * 1000;

  // Registers the procedures on backend. `spaces` (the family space's readers) and `accounts`
  // (the members' names) may be null. All must outlive this object.
  FamilyMembersStandIn(LocalBackend& backend, ListStandIn& lists, SpaceRecordStandIn* spaces = nullptr,
                       LocalAccountFunctions* accounts = nullptr);
  // Takes the lock: the teardown is ordered after the last answer a server thread wrote.
  ~FamilyMembersStandIn() override;

  // The "family_member_names" reply for the family, in place of the members' names.
  void setNames(const std::string& familyId, Json rows);
  // The "family_access_requests" reply for the account, in place of the family's requests.
  void setRequests(const std::string& accountId, Json requests);
  // The time requests are made and expire by (the system clock by default).
  void setClock(const platform::WallClock& clock);

  // Replaces the answer of one procedure; return none to answer as usual.
  void script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script);
  // Refuses the next `times` calls of the procedure (every later call when 0) with `status`
  // and {"message": reason}, as the backend refuses; replaces the procedure's script.
  void refuse(const std::string& procedure, int status, const std::string& reason, int times = 0);
  void allow(const std::string& procedure);
  // The parameters each call of a procedure carried, in order.
  std::vector<Json> calls(const std::string& procedure) const;

  // Told after each change of the saved state.
  void onChange(std::function<void()> changed);

  Json saveState() const override;
  void loadState(const Json& state) override;

 private:
  struct Request {
    std::string id;
    std::string accountId;  // who asked
    std::string familyId;
    std::string state;      // "pending", "approved", "declined", "cancelled"
    std::int64_t createdAtMs = 0;
    std::optional<std::int64_t> decidedAtMs;
  };

  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Reply(const std::string& accountId, const Json& parameters)>& handle);
  void plain(LocalBackend& backend, const std::string& procedure,
             std::function<Json(const std::string& accountId, const Json& parameters)> handle);
  std::int64_t nowMs() const;
  // "expired" once a pending request's time has passed.
  std::string stateOf(const Request& request) const;
  Json requestJson(const Request& request) const;
  Json pendingJson(const Request& request) const;
  // The request under `id` of the caller's family, pending; 409 "family_request_..." else.
  Request& openRequest(const std::string& id, const std::string& familyId);
  Json ask(const std::string& accountId, const Json& parameters);
  Json decide(const std::string& accountId, const Json& parameters, const char* state);
  Json cancel(const std::string& accountId, const Json& parameters);
  Json pendingOf(const std::string& accountId) const;
  Json namesOf(const std::string& familyId) const;
  // Whom a departure is announced to: the family's space and the departed accounts' own.
  struct Departure {
    std::optional<std::string> familyId;
    std::vector<std::string> personalSpaceIds;
  };
  // The account is out of its family: its requests end, it reads the family space no more.
  Departure leave(const std::string& accountId);
  // "authority_changed" ("membership") on the family space's topic, which moves to its next
  // authority revision, and on each departed account's personal space topic.
  void announce(const Departure& departure);
  void changed();

  ListStandIn& lists_;
  SpaceRecordStandIn* spaces_;
  LocalAccountFunctions* accounts_;
  // Read by requests without the lock: a test may set it while the client is still calling.
  std::atomic<const platform::WallClock*> clock_;
  mutable std::mutex mutex_;
  std::map<std::string, Json> names_;
  std::map<std::string, Json> requests_;
  std::vector<Request> asked_;  // in the order they were made
  std::function<void()> changed_;
  ScriptedProcedures procedures_;
};

}  // namespace vorla::localservices
