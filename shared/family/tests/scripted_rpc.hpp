#pragma once
// An account procedure client that answers from a script and keeps what it was asked.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/json.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family::testing {

struct ScriptedRpc final : services::IAccountRpc {
  using Json = platform::OrderedJson;
  struct Call {
    std::string accountId;
    std::string function;
    Json parameters;
  };

  // The reply of every call unless a handler is set.
  Json reply;
  std::function<Json(const Call&)> handler;

  Json call(const std::string& accountId, const std::string& function, const Json& parameters) override {
    Call call{accountId, function, parameters};
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
    }
    if (handler) return handler(call);
    return reply;
  }

  std::mutex mutex;
  std::vector<Call> calls;
};

}  // namespace vorla::family::testing
