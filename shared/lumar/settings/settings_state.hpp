#pragma once
// What a settings repository knows of its service's settings: nothing yet, the latest
// value, or a failure with the value to use instead.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/core/values.hpp"

namespace lumar {

// Nothing has arrived yet. Each repository makes its own; two are equal only when they are
// the same object.
struct SettingsLoading {
  std::shared_ptr<const int> identity = std::make_shared<const int>(0);
  bool operator==(const SettingsLoading& other) const { return identity == other.identity; }
  std::string toText() const { return "Loading"; }
};

template <class S>
struct SettingsLoaded {
  S settings;
  bool operator==(const SettingsLoaded&) const = default;
  std::string toText() const { return "Loaded(settings=" + platform::toText(settings) + ")"; }
};

template <class S>
struct SettingsError {
  std::string message;
  S fallback;
  bool operator==(const SettingsError&) const = default;
  std::string toText() const {
    return "Error(message=" + message + ", fallback=" + platform::toText(fallback) + ")";
  }
};

template <class S>
class SettingsState {
 public:
  using Value = std::variant<SettingsLoading, SettingsLoaded<S>, SettingsError<S>>;

  SettingsState(SettingsLoading loading) : value_(std::move(loading)) {}
  SettingsState(SettingsLoaded<S> loaded) : value_(std::move(loaded)) {}
  SettingsState(SettingsError<S> error) : value_(std::move(error)) {}

  const Value& value() const { return value_; }
  bool isLoading() const { return std::holds_alternative<SettingsLoading>(value_); }
  bool isLoaded() const { return std::holds_alternative<SettingsLoaded<S>>(value_); }
  bool isError() const { return std::holds_alternative<SettingsError<S>>(value_); }

  S getOrDefault(const S& defaultValue) const {
    if (auto v = getOrNull()) return *v;
    return defaultValue;
  }

  std::optional<S> getOrNull() const {
    if (auto* loaded = std::get_if<SettingsLoaded<S>>(&value_)) return loaded->settings;
    if (auto* error = std::get_if<SettingsError<S>>(&value_)) return error->fallback;
    return std::nullopt;
  }

  bool operator==(const SettingsState&) const = default;
  std::string toText() const {
    return std::visit([](const auto& member) { return member.toText(); }, value_);
  }

 private:
  Value value_;
};

}  // namespace lumar
