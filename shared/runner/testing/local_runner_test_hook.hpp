#pragma once
// Test support only: points the app at a local runner for the lifetime of one object.

#include <optional>
#include <string>

#include "shared/runner/pin_guard_records.hpp"

namespace vorla::runner {

class LocalRunnerTestHook {
 public:
  explicit LocalRunnerTestHook(std::string endpoint) { LocalRunnerForTests::set(std::move(endpoint)); }
  ~LocalRunnerTestHook() { LocalRunnerForTests::set(std::nullopt); }
  LocalRunnerTestHook(const LocalRunnerTestHook&) = delete;
  LocalRunnerTestHook& operator=(const LocalRunnerTestHook&) = delete;
};

}  // namespace vorla::runner
