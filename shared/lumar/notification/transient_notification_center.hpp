#pragma once
// The in-app hub of short-lived notices: one current notice at a time, with an optional
// action. Showing replaces whatever was shown; dismissing and acting remove a notice only if
// it is still the current one, so a notice that replaced the one the caller saw is never
// removed in its place. Thread-safe.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/async/state_stream.hpp"
#include "shared/lumar/flowcoordinator/flow_id.hpp"

namespace lumar {

template <class Content>
class TransientNotificationCenter;

// One notice. Compared by identity: two notices with the same content are different notices.
template <class Content>
class TransientNotification {
 public:
  TransientNotification(std::string id, Content content, std::optional<std::string> actionLabel,
                        std::function<void()> action)
      : id_(std::move(id)), content_(std::move(content)), actionLabel_(std::move(actionLabel)), action_(std::move(action)) {}

  const std::string& id() const { return id_; }
  const Content& content() const { return content_; }
  const std::optional<std::string>& actionLabel() const { return actionLabel_; }
  bool hasAction() const { return static_cast<bool>(action_); }

 private:
  // The action runs only through the center's performAction.
  friend class TransientNotificationCenter<Content>;

  std::string id_;
  Content content_;
  std::optional<std::string> actionLabel_;
  std::function<void()> action_;
};

template <class Content>
class TransientNotificationCenter {
 public:
  using Notice = std::shared_ptr<const TransientNotification<Content>>;  // null: none

  TransientNotificationCenter() = default;

  // The notice shown now, or null.
  platform::StateStream<Notice> current() const { return current_.asStateStream(); }

  // Shows a notice without action, replacing the current one (whose action never runs).
  // Returns the new notice's id.
  std::string show(Content content) { return post(std::move(content), std::nullopt, nullptr); }

  std::string showAction(Content content, std::string actionLabel, std::function<void()> action) {
    return post(std::move(content), std::move(actionLabel), std::move(action));
  }

  // Removes the notice if it is the current one; true when this call removed it.
  bool dismiss(const std::string& id) {
    Notice notice = current_.value();
    if (!notice || notice->id() != id) return false;
    return current_.compareAndSet(notice, nullptr);
  }

  // Removes the notice if it is current and has an action, then runs the action; true when
  // the action ran. A notice without action stays shown. A failure of the action reaches the
  // caller, the notice already removed.
  bool performAction(const std::string& id) {
    Notice notice = current_.value();
    if (!notice || !notice->action_) return false;
    if (notice->id() != id) return false;
    if (!current_.compareAndSet(notice, nullptr)) return false;
    notice->action_();
    return true;
  }

  // Removes the current notice, whatever it is.
  void clear() { current_.set(nullptr); }

 private:
  std::string post(Content content, std::optional<std::string> actionLabel, std::function<void()> action) {
    auto notice = std::make_shared<const TransientNotification<Content>>(newFlowId(), std::move(content),
                                                                         std::move(actionLabel), std::move(action));
    current_.set(notice);
    return notice->id();
  }

  platform::MutableStateStream<Notice> current_{nullptr};
};

}  // namespace lumar
