/*
 * Forwards each toast operation to the notification centre the manager owns, which holds the
 * current toast. The id returned on showing is what later closes, checks or acts on that toast.
 */
#include "shared/model/presentation/toasts.hpp"

#include <utility>
#include "platform/core/process_static.hpp"

namespace vorla::model {

ToastManager& ToastManager::shared() {
  static platform::ProcessStatic<ToastManager> manager;
  return *manager;
}

std::string ToastManager::showToast(std::string message, std::string icon) {
  return center_.show(ToastState{std::move(message), std::move(icon), std::nullopt});
}

std::string ToastManager::showActionToast(std::string message, std::string icon, std::string actionLabel,
                                          std::function<void()> action) {
  // The label is copied here because the next line still has to move it into the centre.
  ToastState state{std::move(message), std::move(icon), actionLabel};
  return center_.showAction(std::move(state), std::move(actionLabel), std::move(action));
}

bool ToastManager::dismissToast(const std::string& id) { return center_.dismiss(id); }

void ToastManager::dismissToast() { center_.clear(); }

bool ToastManager::isCurrent(const std::string& id) const {
  // Both tests use this one snapshot, so a replacement in between cannot upset them.
  ToastNotice notice = center_.current().value();
  return notice && notice->id() == id;
}

bool ToastManager::performAction(const std::string& id) { return center_.performAction(id); }

}  // namespace vorla::model
