#pragma once
// What a procedure stand-in keeps for tests: a script per procedure that may answer a call in
// the stand-in's place (returning none lets the stand-in answer), and the body of every call.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/backend/local_backend.hpp"

namespace vorla::localservices {

class ScriptedProcedures {
 public:
  using Script = std::function<std::optional<Reply>(const BackendCall&)>;

  ScriptedProcedures() = default;
  // Takes the lock: the teardown is ordered after the last call a server thread recorded.
  ~ScriptedProcedures();
  ScriptedProcedures(const ScriptedProcedures&) = delete;
  ScriptedProcedures& operator=(const ScriptedProcedures&) = delete;

  void script(const std::string& procedure, Script script);
  std::vector<nlohmann::ordered_json> calls(const std::string& procedure) const;
  // Forgets every call recorded so far (the scripts stay).
  void clearCalls();
  // Records the call, then runs the procedure's script, if any, outside the lock.
  std::optional<Reply> scripted(const std::string& procedure, const BackendCall& call);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::vector<nlohmann::ordered_json>> calls_;
};

}  // namespace vorla::localservices
