#include "shared/persistence/unreadable_reports.hpp"

namespace vorla::persistence {

UnreadableRowReports::UnreadableRowReports(std::shared_ptr<lumar::IErrorReportingService> errorReporting)
    : errorReporting_(std::move(errorReporting)) {}

void UnreadableRowReports::reportOnce(const std::string& rowId, const std::exception_ptr& error) {
  const bool isNew = lock_.withLock([&] { return reportedRowIds_.insert(rowId).second; });
  // Outside the lock: the reporter may take its time or call back, and must not hold up readers.
  if (isNew) errorReporting_->captureException(error);
}

}  // namespace vorla::persistence
