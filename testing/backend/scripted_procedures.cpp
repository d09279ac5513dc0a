#include "testing/backend/scripted_procedures.hpp"

namespace vorla::localservices {

ScriptedProcedures::~ScriptedProcedures() { std::lock_guard lock(mutex_); }

void ScriptedProcedures::script(const std::string& procedure, Script script) {
  std::lock_guard lock(mutex_);
  scripts_[procedure] = std::move(script);
}

std::vector<nlohmann::ordered_json> ScriptedProcedures::calls(const std::string& procedure) const {
  std::lock_guard lock(mutex_);
  auto found = calls_.find(procedure);
  return found == calls_.end() ? std::vector<nlohmann::ordered_json>{} : found->second;
}

void ScriptedProcedures::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::optional<Reply> ScriptedProcedures::scripted(const std::string& procedure, const BackendCall& call) {
  Script script;
  {
    std::lock_guard lock(mutex_);
    calls_[procedure].push_back(call.body);
    if (auto found = scripts_.find(procedure); found != scripts_.end()) script = found->second;
  }
  if (!script) return std::nullopt;
  return script(call);
}

}  // namespace vorla::localservices
