/*
 * Keeps captured exceptions in a list guarded by a mutex, so code under test may report from other
 * threads while the test reads. Readers get copies, taken under the lock, which later captures do
 * not change.
 */
#pragma once
// An error reporter for tests: keeps every captured exception, ignores the rest.

#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"

namespace lumar::testing {

class RecordingErrorReporting final : public IErrorReportingService {
 public:
  void addBreadcrumb(const std::string&, const std::optional<std::string>&) override {}
  // Storing the exception_ptr keeps the exception object alive after the reporting code has left
  // its catch block.
  void captureException(const std::exception_ptr& error) override {
    std::lock_guard lock(mutex_);
    captured_.push_back(error);
  }
  void captureMessage(const std::string&) override {}
  void setEnabled(bool) override {}
  void setExtra(const std::string&, const std::string&) override {}
  void setTag(const std::string&, const std::string&) override {}
  void setUserId(const std::optional<std::string>&) override {}

  std::vector<std::exception_ptr> captured() const {
    std::lock_guard lock(mutex_);
    return captured_;
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return captured_.size();
  }

  // "TypeName: message" of every captured exception, in order.
  std::vector<std::string> reports() const {
    // The lock is held for the whole loop. Calling captured() or count() in here would lock the
    // same non-recursive mutex twice.
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& error : captured_) {
      out.push_back(platform::shortTypeName(error) + ": " + platform::messageOf(error).value_or(""));
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::exception_ptr> captured_;
};

}  // namespace lumar::testing
