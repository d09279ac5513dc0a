#pragma once
// A repository over a settings service: follows the service's settings as a SettingsState,
// answers reads with the best value available without waiting, and serialises writes under
// its own lock (taken before the service's). close() or destruction stops following and
// waits for the follower to end.

#include <memory>

#include "platform/async/mutex.hpp"
#include "platform/async/operators.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/settings/settings_interfaces.hpp"

namespace lumar {

template <class S>
class BaseSettingsRepo : public ISettingsRepo<S> {
 public:
  // Follows on the default pool, under no parent.
  BaseSettingsRepo(std::shared_ptr<ISettingsService<S>> service, S defaults)
      : service_(std::move(service)), defaults_(std::move(defaults)), scope_() {
    follow();
  }
  // Follows under `parent`'s job, on its dispatcher (else the default pool).
  BaseSettingsRepo(std::shared_ptr<ISettingsService<S>> service, S defaults, const platform::Scope& parent)
      : service_(std::move(service)), defaults_(std::move(defaults)), scope_(parent) {
    follow();
  }

  ~BaseSettingsRepo() override { close(); }
  BaseSettingsRepo(const BaseSettingsRepo&) = delete;
  BaseSettingsRepo& operator=(const BaseSettingsRepo&) = delete;

  platform::StateStream<SettingsState<S>> state() const override { return state_.asStateStream(); }

  S get() override { return state_.value().getOrDefault(defaults_); }

  platform::Flow<S> observe() override {
    return platform::map(state_.asFlow(),
                         [defaults = defaults_](const SettingsState<S>& s) { return s.getOrDefault(defaults); });
  }

  void update(const S& value) override {
    lock_.withLock([&] { service_->update(value); });
  }

  void update(const SettingsTransform<S>& transform) override {
    lock_.withLock([&] {
      if (auto* atomic = dynamic_cast<IAtomicSettingsService<S>*>(service_.get())) {
        atomic->update(transform);
      } else {
        service_->update(transform(service_->get()));
      }
    });
  }

  void clear() override {
    lock_.withLock([&] { service_->clear(); });
  }

  // Stops following; `state` keeps its last value. Idempotent.
  void close() {
    scope_.close();
    platform::withNonCancellable([&] { scope_.join(); });
  }

 private:
  void follow() {
    scope_.scope().launch([this] {
      try {
        platform::collect(service_->observe(), [this](const S& value) { state_.set(SettingsLoaded<S>{value}); });
      } catch (...) {
        auto error = std::current_exception();
        // A cancellation is the follower's own only when its job was cancelled; one that
        // surfaced from the service (a scope it awaited closed) is a failure to load.
        bool foreignCancellation = platform::isCancellation(error) && !platform::isCurrentJobCancelled();
        if (!platform::isOrdinaryFailure(error) && !foreignCancellation) throw;
        auto message = platform::messageOf(error);
        state_.set(SettingsError<S>{message && !message->empty() ? *message : "Failed to load settings", defaults_});
      }
    });
  }

  std::shared_ptr<ISettingsService<S>> service_;
  S defaults_;
  platform::Mutex lock_;
  platform::MutableStateStream<SettingsState<S>> state_{SettingsLoading{}};
  // Last, so that it is closed and joined before the fields its follower uses go away.
  OwnedCoroutineScope scope_;
};

}  // namespace lumar
