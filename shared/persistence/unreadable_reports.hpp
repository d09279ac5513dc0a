#pragma once
// Reports each unreadable stored row once per instance, keyed by its id, so that a list read
// again and again (or a stream re-emitting it) does not flood error reporting.

#include <exception>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/async/mutex.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"

namespace vorla::persistence {

class UnreadableRowReports {
 public:
  explicit UnreadableRowReports(std::shared_ptr<lumar::IErrorReportingService> errorReporting);

  // Hands `error` to error reporting unless a report for `rowId` was made before. The set of
  // reported ids only grows, for as long as this instance (its store) lives.
  void reportOnce(const std::string& rowId, const std::exception_ptr& error);

 private:
  std::shared_ptr<lumar::IErrorReportingService> errorReporting_;
  platform::Mutex lock_;
  std::unordered_set<std::string> reportedRowIds_;
};

}  // namespace vorla::persistence
