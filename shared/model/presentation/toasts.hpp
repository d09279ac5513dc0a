#pragma once
// Toasts: short non-modal notices with an icon and at most one action button. Repositories and
// view models raise them here; the user interface follows toastState, shows the current one and
// answers with its id when the user closes it or presses its button.

#include <boost/describe.hpp>

#include <functional>
#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"
#include "shared/lumar/notification/transient_notification_center.hpp"

namespace vorla::model {

struct ToastState {
  std::string message;
  std::string icon;  // a symbolic name ("check_circle", "trash_2", ...) the interface maps to a glyph
  std::optional<std::string> actionLabel;

  bool operator==(const ToastState&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToastState, (), (message, icon, actionLabel))

using ToastNotice = lumar::TransientNotificationCenter<ToastState>::Notice;

// One current toast at most; a new one replaces it at once and the replaced toast's action
// never runs. Thread-safe. The process's toasts go through shared(); tests make their own.
class ToastManager {
 public:
  // The process-wide manager, made on first use with a centre of its own.
  static ToastManager& shared();

  ToastManager() = default;
  ToastManager(const ToastManager&) = delete;
  ToastManager& operator=(const ToastManager&) = delete;

  // The current toast, or null.
  platform::StateStream<ToastNotice> toastState() const { return center_.current(); }

  // Both return the new toast's id.
  std::string showToast(std::string message, std::string icon);
  std::string showActionToast(std::string message, std::string icon, std::string actionLabel,
                              std::function<void()> action);

  // Clears the toast only while it is the current one; true when this call cleared it.
  bool dismissToast(const std::string& id);
  // Clears whatever toast is current.
  void dismissToast();

  bool isCurrent(const std::string& id) const;

  // Clears the current toast when it has this id and an action, then runs the action on the
  // calling thread; true when it ran. An action runs at most once; its failure reaches the
  // caller, the toast already cleared.
  bool performAction(const std::string& id);

 private:
  lumar::TransientNotificationCenter<ToastState> center_;
};

}  // namespace vorla::model
