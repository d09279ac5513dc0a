// The recipient-list repository, the family repository, the access-change notices and the kept
// join-host consent.
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_list_store.hpp"
#include "shared/family/lists/recipient_notices.hpp"

namespace vorla::di::runner_wiring {

std::shared_ptr<family::RecipientListRepo> makeRecipientListRepo(Container& c) {
  auto backend = std::make_shared<family::SupabaseRecipientListBackend>(c.get<services::IAccountRpc>());
  auto store = std::make_shared<family::RecipientListStore>(spaceIdentityStorage(c));
  auto crypto = c.get<encryption::ICryptoBox>();
  auto notices = std::make_shared<family::RecipientNoticeStore>(spaceIdentityStorage(c));
  auto repo = std::make_shared<family::RecipientListRepo>(std::move(backend), std::move(store), std::move(crypto),
                                                          std::move(notices));
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  return repo;
}

std::shared_ptr<family::FamilyRepo> makeFamilyRepo(Container& c) {
  auto backend = c.get<family::IFamilySetupBackend>();
  auto lists = c.get<family::RecipientListRepo>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto storage = spaceIdentityStorage(c);
  AccessStates access = accessStates(c);
  platform::Scope scope = childScope(c);
  auto repo = std::make_shared<family::FamilyRepo>(std::move(backend), std::move(lists), std::move(devices),
                                                   std::move(crypto), std::move(storage), std::move(access), scope);
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  forgetOnDiscard(c, repo, bothDiscards(),
                  [](family::FamilyRepo& owner, const std::string& accountId) { owner.forget(accountId); });
  return repo;
}

std::shared_ptr<sharedviewmodel::AccessChangesSource> makeAccessChangesSource(Container& c) {
  auto lists = c.get<family::IRecipientListRepo>();
  auto labels = c.get<family::IOwnDeviceLabels>();
  auto names = c.get<family::FamilyRepo>();
  auto source = std::make_shared<sharedviewmodel::AccessChangesSource>(std::move(lists), std::move(labels),
                                                                       std::move(names));
  // After each refresh the account's new notices become toasts.
  c.get<account::IAccountRefresh>()->follow(
      account::FollowOptions{},
      [weak = std::weak_ptr<sharedviewmodel::AccessChangesSource>(source)](const std::string& accountId,
                                                                           const account::RefreshCause&) {
        if (auto owner = weak.lock()) owner->showToasts(accountId);
      });
  return source;
}

std::shared_ptr<family::JoinHostConsent> makeJoinHostConsent(Container& c) {
  auto consent = std::make_shared<family::JoinHostConsent>(spaceIdentityStorage(c), wallNowMillis);
  // One consent per device, under a key without an account: any sign-out drops it.
  forgetOnDiscard(c, consent, {account::AccountDiscard::SIGNED_OUT},
                  [](family::JoinHostConsent& owner, const std::string&) { owner.forget(); });
  return consent;
}

}  // namespace vorla::di::runner_wiring
