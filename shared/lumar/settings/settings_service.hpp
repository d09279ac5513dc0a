#pragma once
// The base of a settings service: the current settings in memory as a state stream, read
// once from the settings store at construction, every change written through under the
// service's lock. A subclass gives the defaults and the mapping to store keys; its loader is
// passed in, because it runs before the subclass exists.
//
// One save is one store transaction: a save that fails half way leaves the store and the
// state as they were, and the failure reaches the caller.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/lumar/settings/settings_interfaces.hpp"

namespace lumar {

template <class S>
class SettingsService : public ISettingsService<S>, public IAtomicSettingsService<S> {
 public:
  // Reads the settings from the store; may rely on the store alone.
  using Loader = std::function<S(platform::SettingsStore&)>;

  S get() override { return state_.value(); }

  platform::Flow<S> observe() override { return state_.asFlow(); }

  void update(const S& value) override {
    lock_.withLock([&] {
      saveAtomically(value);
      state_.set(value);
    });
  }

  void update(const SettingsTransform<S>& transform) override {
    lock_.withLock([&] {
      S next = transform(state_.value());
      saveAtomically(next);
      state_.set(std::move(next));
    });
  }

  // Empties the whole store (not only this service's keys) and puts the defaults in place,
  // without saving them.
  void clear() override {
    lock_.withLock([&] {
      settings_->clear();
      state_.set(defaults());
    });
  }

  static void putBooleanOrNull(platform::SettingsStore& store, const std::string& key, std::optional<bool> value) {
    value ? store.putBoolean(key, *value) : store.remove(key);
  }
  static void putIntOrNull(platform::SettingsStore& store, const std::string& key, std::optional<std::int32_t> value) {
    value ? store.putInt(key, *value) : store.remove(key);
  }
  static void putLongOrNull(platform::SettingsStore& store, const std::string& key, std::optional<std::int64_t> value) {
    value ? store.putLong(key, *value) : store.remove(key);
  }
  static void putStringOrNull(platform::SettingsStore& store, const std::string& key,
                              const std::optional<std::string>& value) {
    value ? store.putString(key, *value) : store.remove(key);
  }

 protected:
  SettingsService(std::shared_ptr<platform::SettingsStore> settings, const Loader& load)
      : settings_(std::move(settings)), state_(load(*settings_)) {}

  // What clear() puts in place.
  virtual S defaults() const = 0;
  // Writes `value` to settings(); runs with the lock held, on the caller's thread.
  virtual void save(const S& value) = 0;

  platform::SettingsStore& settings() const { return *settings_; }

 private:
  void saveAtomically(const S& value) {
    settings_->transaction([&] { save(value); });
  }

  std::shared_ptr<platform::SettingsStore> settings_;
  platform::Mutex lock_;
  platform::MutableStateStream<S> state_;
};

}  // namespace lumar
