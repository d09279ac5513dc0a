#pragma once
// Handled errors and breadcrumbs. The do-nothing service stands in until the application
// binds a real one.

#include <exception>
#include <optional>
#include <string>

namespace lumar {

class IErrorReportingService {
 public:
  virtual ~IErrorReportingService() = default;
  virtual void addBreadcrumb(const std::string& message, const std::optional<std::string>& category = std::nullopt) = 0;
  // `throwable` is the handled error; implementations read its type and causes only.
  virtual void captureException(const std::exception_ptr& throwable) = 0;
  // A handled condition reported by a short code.
  virtual void captureMessage(const std::string& message) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual void setExtra(const std::string& key, const std::string& value) = 0;
  virtual void setTag(const std::string& key, const std::string& value) = 0;
  virtual void setUserId(const std::optional<std::string>& userId) = 0;
};

class NoOpErrorReportingService final : public IErrorReportingService {
 public:
  static NoOpErrorReportingService& instance() {
    static NoOpErrorReportingService service;
    return service;
  }
  void addBreadcrumb(const std::string&, const std::optional<std::string>&) override {}
  void captureException(const std::exception_ptr&) override {}
  void captureMessage(const std::string&) override {}
  void setEnabled(bool) override {}
  void setExtra(const std::string&, const std::string&) override {}
  void setTag(const std::string&, const std::string&) override {}
  void setUserId(const std::optional<std::string>&) override {}
};

}  // namespace lumar
