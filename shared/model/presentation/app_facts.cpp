#include "shared/model/presentation/app_facts.hpp"

#include <mutex>
#include <utility>

#include "shared/lumar/utilities/validation_utilities.hpp"

namespace vorla::model {

namespace {

std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

AppFactsSource& boundSource() {
  static AppFactsSource source;
  return source;
}

AppFactsSource exchangeSource(AppFactsSource source) {
  std::lock_guard lock(sourceMutex());
  return std::exchange(boundSource(), std::move(source));
}

}  // namespace

void setAppFactsSource(AppFactsSource source) { exchangeSource(std::move(source)); }

AppFacts currentAppFacts() {
  AppFactsSource source;
  {
    // Called outside the lock: a source may be slow (it reads files).
    std::lock_guard lock(sourceMutex());
    source = boundSource();
  }
  return source ? source() : AppFacts{};
}

ScopedAppFactsSource::ScopedAppFactsSource(AppFactsSource source) : previous_(exchangeSource(std::move(source))) {}

ScopedAppFactsSource::~ScopedAppFactsSource() { exchangeSource(std::move(previous_)); }

std::string getAppVersionAndBuild() {
  AppFacts facts = currentAppFacts();
  return facts.version + " (" + facts.buildNumber + ")";
}

bool ValidationUtilities::isValidEmail(std::string_view email) { return lumar::ValidationUtilities::isValidEmail(email); }

bool ValidationUtilities::isValidUsername(std::string_view username,
                                          const std::optional<std::string>& currentUsername) {
  return lumar::ValidationUtilities::isValidUsername(username, currentUsername, MIN_USERNAME_LENGTH,
                                                     MAX_USERNAME_LENGTH);
}

std::string ValidationUtilities::sanitizeText(std::string_view text) {
  return lumar::ValidationUtilities::sanitizeText(text);
}

}  // namespace vorla::model
