#pragma once
// The contracts between settings services, repositories and their users. Every operation
// but observe() and state() blocks the calling task; never call them on the main thread.

#include <functional>

#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/lumar/settings/settings_state.hpp"

namespace lumar {

template <class S>
using SettingsTransform = std::function<S(const S&)>;

template <class S>
class ISettingsService {
 public:
  virtual ~ISettingsService() = default;
  virtual void clear() = 0;
  virtual S get() = 0;
  // The current value first, then every change.
  virtual platform::Flow<S> observe() = 0;
  virtual void update(const S& value) = 0;
};

// A service that applies a transform and stores its result as one step.
template <class S>
class IAtomicSettingsService {
 public:
  virtual ~IAtomicSettingsService() = default;
  virtual void update(const SettingsTransform<S>& transform) = 0;
};

template <class S>
class ISettingsRepo {
 public:
  virtual ~ISettingsRepo() = default;
  virtual platform::StateStream<SettingsState<S>> state() const = 0;
  virtual void clear() = 0;
  virtual S get() = 0;
  virtual platform::Flow<S> observe() = 0;
  virtual void update(const S& value) = 0;
  // The transform must not call back into this repository.
  virtual void update(const SettingsTransform<S>& transform) = 0;
};

}  // namespace lumar
