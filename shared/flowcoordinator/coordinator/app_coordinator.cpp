/*
 * Runs one task for the opening and three that collect streams for as long as the scope lives. Two
 * of these combine the settings with the sign-in state, reduce the pair to an optional value with
 * a pure function, and call the legal repo for each distinct value; the third refreshes the
 * current versions on each return to the foreground. The tasks do not call each other but meet in
 * the settings: refreshed versions can trigger a search for an acceptance, and a restored
 * acceptance becomes one to upload.
 */
#include "shared/flowcoordinator/coordinator/app_coordinator.hpp"

#include <utility>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"

namespace vorla::flowcoordinator {

namespace {

bool isAuthenticated(const account::AuthState& state) {
  return std::holds_alternative<account::auth_state::Authenticated>(state);
}

// Present values of `upstream`, consecutive equal ones once.
template <class T>
platform::Flow<T> presentDistinct(platform::Flow<std::optional<T>> upstream) {
  // Empty values go before the map, which dereferences without checking. Dropping repeats
  // afterwards means a change to an unrelated setting does not cause another backend call.
  auto present = platform::filter(std::move(upstream), [](const std::optional<T>& v) { return v.has_value(); });
  return platform::distinct(platform::map(present, [](const std::optional<T>& v) { return *v; }));
}

// Runs `pass`; an ordinary failure goes to `onFailure`, a cancellation passes.
template <class F, class G>
void guarded(F pass, G onFailure) {
  try {
    pass();
  } catch (...) {
    // A cancellation must get out, or a cancelled task would carry on. Everything else stops here,
    // so one failed call does not end the collector around it.
    platform::rethrowIfCancelled(std::current_exception());
    onFailure(std::current_exception());
  }
}

}  // namespace

std::optional<model::LegalAcceptance> acceptanceToUpload(const model::VorlaSettings& settings,
                                                         const account::AuthState& auth) {
  if (!isAuthenticated(auth)) return std::nullopt;
  // All or nothing: both versions stored without the time still give no acceptance.
  if (!settings.acceptedPrivacyPolicyVersion || !settings.acceptedTermsVersion ||
      !settings.legalAcceptedAtEpochMilliseconds) {
    return std::nullopt;
  }
  return model::LegalAcceptance{*settings.acceptedPrivacyPolicyVersion, *settings.acceptedTermsVersion,
                                *settings.legalAcceptedAtEpochMilliseconds};
}

std::optional<model::LegalVersions> versionsToRestore(const model::VorlaSettings& settings,
                                                      const account::AuthState& auth) {
  if (!isAuthenticated(auth) || !settings.hasCompletedOnboarding) return std::nullopt;
  const model::LegalVersions current = currentLegalVersions(settings);
  // Both must match. With p2 and t1 accepted and p2 and t2 current, the whole current pair is
  // returned. A version never accepted is an empty optional, equals no value, and so counts as not
  // accepted.
  if (settings.acceptedPrivacyPolicyVersion == current.privacyPolicyVersion &&
      settings.acceptedTermsVersion == current.termsVersion) {
    return std::nullopt;
  }
  return current;
}

AppCoordinator::AppCoordinator(Collaborators k)
    : settingsRepo_(std::move(k.settingsRepo)),
      authRepo_(std::move(k.authRepo)),
      analytics_(std::move(k.analytics)),
      errorReporting_(std::move(k.errorReporting)),
      legal_(std::move(k.legal)),
      accountDeletion_(std::move(k.accountDeletion)),
      foreground_(std::move(k.foreground)),
      scope_(platform::Scope::child(k.scope.job())) {
  // The tasks use the members through this, so they are launched only in the body, once every
  // member is initialised.
  scope_.launch([this] { appOpened(); });
  scope_.launch([this] { uploadAcceptances(); });
  scope_.launch([this] { refreshVersions(); });
  scope_.launch([this] { restoreAcceptances(); });
}

// The join matters as much as the cancel: a task still winding down uses the repos, which are
// destroyed right after this body.
AppCoordinator::~AppCoordinator() {
  scope_.cancel();
  scope_.join();
}

void AppCoordinator::report(const std::exception_ptr& error) const { errorReporting_->captureException(error); }

void AppCoordinator::appOpened() {
  auto reportFailure = [this](const std::exception_ptr& e) { report(e); };
  // A failed read must not keep the sign-in from starting: the root would wait at launch.
  guarded(
      [&] {
        const model::VorlaSettings settings = settingsRepo_->get();
        analytics_->setAnalyticsCollectionEnabled(true);
        errorReporting_->setEnabled(true);
        auto properties = lumar::AnalyticsProperties::object();
        properties["onboarding_completed"] = settings.hasCompletedOnboarding;
        analytics_->logEvent(APP_OPENED_EVENT, properties);
      },
      reportFailure);
  // Has its own guard, so a failure here does not stop the sign-in, and runs before initialize, so
  // the resume call has returned or failed by the time the sign-in starts. The repo is optional.
  if (accountDeletion_) guarded([&] { accountDeletion_->resumePendingDeletion(); }, reportFailure);
  authRepo_->initialize();
}

void AppCoordinator::uploadAcceptances() {
  auto acceptances = presentDistinct(
      platform::combine(settingsRepo_->observe(), authRepo_->state().asFlow(), acceptanceToUpload));
  // A newer acceptance cancels an upload still under way. A failure is reported, and the collector
  // goes on waiting for the next value.
  platform::collectLatest(acceptances, [this](const model::LegalAcceptance& acceptance) {
    guarded([&] { legal_->recordAcceptance(acceptance); }, [this](const std::exception_ptr& e) { report(e); });
  });
}

void AppCoordinator::refreshVersions() {
  // Without a foreground stream, a single true stands in for it, so the versions are fetched once
  // per launch.
  platform::Flow<bool> foreground =
      foreground_ ? foreground_->asFlow() : platform::flowOf(std::vector<bool>{true});
  auto returns = platform::filter(foreground, [](const bool& value) { return value; });
  platform::collectLatest(returns, [this](const bool&) {
    // Failures are dropped without a report: the stored versions stay in use and the next return
    // to the foreground tries again.
    guarded(
        [&] {
          const auto fetched = legal_->currentVersions();
          if (!fetched) return;
          // Equal versions are not written again, which spares the settings observers, among them
          // the two other collectors, a needless change.
          if (currentLegalVersions(settingsRepo_->get()) == *fetched) return;
          settingsRepo_->setCurrentLegalVersions(*fetched);
        },
        [](const std::exception_ptr&) {});
  });
}

void AppCoordinator::restoreAcceptances() {
  auto versions =
      presentDistinct(platform::combine(settingsRepo_->observe(), authRepo_->state().asFlow(), versionsToRestore));
  platform::collectLatest(versions, [this](const model::LegalVersions& wanted) {
    guarded(
        [&] {
          const auto found = legal_->findAcceptance(wanted.privacyPolicyVersion, wanted.termsVersion);
          if (!found) return;
          // Stores the time found with the acceptance, not the present one. Once the accepted
          // versions equal the current ones, versionsToRestore gives nothing more, so this write
          // does not start another search.
          settingsRepo_->acceptLegal(found->privacyPolicyVersion, found->termsVersion,
                                     found->acceptedAtEpochMilliseconds);
        },
        [](const std::exception_ptr&) {});
  });
}

}  // namespace vorla::flowcoordinator
