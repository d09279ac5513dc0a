#include "testing/family_setup/family_members_stand_in.hpp"

#include <atomic>
#include <memory>

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

std::string textOf(const Json& parameters, const char* key) {
  auto found = parameters.find(key);
  return found != parameters.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json confirmation(const Json& parameters, const char* state) {
  return Json{{"request_id", textOf(parameters, "p_request_id")}, {"state", state}};
}

}  // namespace

FamilyMembersStandIn::FamilyMembersStandIn(LocalBackend& backend, ListStandIn& lists) : lists_(lists) {
  plain(backend, "family_member_names", [this](const std::string&, const Json& p) {
    std::lock_guard lock(mutex_);
    auto found = names_.find(textOf(p, "p_family_id"));
    return found == names_.end() ? Json::array() : found->second;
  });
  plain(backend, "family_access_requests", [this](const std::string& accountId, const Json&) {
    std::lock_guard lock(mutex_);
    auto found = requests_.find(accountId);
    return found == requests_.end() ? Json::array() : found->second;
  });
  plain(backend, "family_access_request", [](const std::string&, const Json& p) {
    return Json{{"id", textOf(p, "p_request_id")},
                {"state", "pending"},
                {"created_at", "2026-12-18T10:00:00Z"},
                {"expires_at", "2026-12-25T10:00:00Z"},
                {"decided_at", nullptr}};
  });
  plain(backend, "family_access_cancel", [](const std::string&, const Json& p) { return confirmation(p, "cancelled"); });
  plain(backend, "family_access_decline", [](const std::string&, const Json& p) { return confirmation(p, "declined"); });
  plain(backend, "family_leave_held", [](const std::string&, const Json&) { return Json{{"left", true}}; });
  plain(backend, "list_member_clear", [](const std::string&, const Json&) { return Json{{"cleared", true}}; });
  plain(backend, "family_leave", [](const std::string&, const Json&) { return Json{{"left", true}}; });
  plain(backend, "family_end", [](const std::string&, const Json&) { return Json{{"ended", true}}; });
  backend.procedure("list_family_access_approve", [this](const BackendCall& call) {
    return answer("list_family_access_approve", call, [this](const std::string& accountId, const Json& p) {
      const Reply appended = lists_.appendFrom(accountId, Json{{"p_body", p.at("p_body")}, {"p_signature", p.at("p_signature")}});
      if (appended.status != 200) return appended;
      return Reply{200, Json{{"request_id", textOf(p, "p_request_id")},
                             {"state", "approved"},
                             {"list", Json::parse(appended.body)}}
                            .dump()};
    });
  });
}

void FamilyMembersStandIn::plain(LocalBackend& backend, const std::string& procedure,
                                 std::function<Json(const std::string&, const Json&)> handle) {
  backend.procedure(procedure, [this, procedure, handle = std::move(handle)](const BackendCall& call) {
    return answer(procedure, call, [&](const std::string& accountId, const Json& p) {
      return Reply{200, handle(accountId, p).dump()};
    });
  });
}

Reply FamilyMembersStandIn::answer(const std::string& procedure, const BackendCall& call,
                                   const std::function<Reply(const std::string&, const Json&)>& handle) {
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  if (std::optional<Reply> scripted = procedures_.scripted(procedure, call)) return *scripted;
  try {
    return handle(*call.userId, call.body.is_object() ? call.body : Json::object());
  } catch (const std::exception& e) {
    return Reply{400, Json{{"message", e.what()}}.dump()};
  }
}

void FamilyMembersStandIn::setNames(const std::string& familyId, Json rows) {
  std::lock_guard lock(mutex_);
  names_[familyId] = std::move(rows);
}

void FamilyMembersStandIn::setRequests(const std::string& accountId, Json requests) {
  std::lock_guard lock(mutex_);
  requests_[accountId] = std::move(requests);
}

void FamilyMembersStandIn::script(const std::string& procedure,
                                  std::function<std::optional<Reply>(const BackendCall&)> script) {
  procedures_.script(procedure, std::move(script));
}

void FamilyMembersStandIn::refuse(const std::string& procedure, int status, const std::string& reason, int times) {
  const std::string body = Json{{"message", reason}}.dump();
  auto left = std::make_shared<std::atomic<int>>(times);
  procedures_.script(procedure, [status, body, times, left](const BackendCall&) -> std::optional<Reply> {
    if (times > 0 && left->fetch_sub(1) <= 0) return std::nullopt;
    return Reply{status, body};
  });
}

void FamilyMembersStandIn::allow(const std::string& procedure) { procedures_.script(procedure, nullptr); }

std::vector<Json> FamilyMembersStandIn::calls(const std::string& procedure) const {
  return procedures_.calls(procedure);
}

}  // namespace vorla::localservices
