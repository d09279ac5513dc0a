/*
 * Words the toasts around a join and shows them only while announces_ says yes. The host refresh
 * in joined comes before that question, so it runs even when nothing is announced.
 */
#include "shared/sharedviewmodel/family/join_landing.hpp"

#include "shared/model/presentation/toasts.hpp"

namespace vorla::sharedviewmodel {

FamilyJoinLanding::FamilyJoinLanding(std::shared_ptr<family::IFamilyHostRepo> hosts,
                                     std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow,
                                     Announces announces, Toast toast)
    : hosts_(std::move(hosts)), chatFlow_(std::move(chatFlow)), announces_(std::move(announces)), toast_(std::move(toast)) {
  // Calling an empty std::function throws, so the gap is filled here and the methods below call
  // toast_ unchecked.
  if (!toast_) {
    toast_ = [](const std::string& message) { model::ToastManager::shared().showToast(message, std::string(TOAST_ICON)); };
  }
}

std::string FamilyJoinLanding::familyPhrase(const std::optional<std::string>& inviterName) {
  return inviterName ? *inviterName + "’s family" : std::string("the family");
}

void FamilyJoinLanding::accepted(const std::optional<std::string>& inviterName) {
  if (!announces_()) return;
  toast_("You’ll be added to " + familyPhrase(inviterName) + " automatically.");
}

void FamilyJoinLanding::joined(const std::optional<std::string>& inviterName, bool opensFamilyChat) {
  hosts_->refreshInBackground(true);
  if (!announces_()) return;
  toast_("You joined " + familyPhrase(inviterName) + ".");
  // A recent tap alone is not enough: with announcements off the method has already returned and
  // no chat opens.
  if (opensFamilyChat) chatFlow_->startNewChat(true, std::nullopt, false);
}

const std::shared_ptr<NoJoinLanding>& NoJoinLanding::shared() {
  // Built on the first call, once even if several threads arrive together.
  static const auto landing = std::make_shared<NoJoinLanding>();
  return landing;
}

}  // namespace vorla::sharedviewmodel
