// The recipient-list repository, the family repository, the access-change notices, the
// invitation repository with its inbox, and the kept join-host consent.
#include "shared/account/auth/auth_repo.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/invitations/host_invitation_email.hpp"
#include "shared/family/invitations/invitee_host_join.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_list_store.hpp"
#include "shared/family/lists/recipient_notices.hpp"

namespace vorla::di::runner_wiring {

// The store and the notices both sit on the storage behind the SpaceIdentity qualifier, which the
// family repository, the invitations, the inbox and the join consent use too. Their keys therefore
// have to stay distinct from one another.
std::shared_ptr<family::RecipientListRepo> makeRecipientListRepo(Container& c) {
  // Built here and moved into the repository, not looked up, so no other factory shares this
  // backend object.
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
  // A live view of the account access and not its present value: a holder can call value() or
  // asFlow() later and see changes made after construction.
  AccessStates access = accessStates(c);
  platform::Scope scope = childScope(c);
  auto repo = std::make_shared<family::FamilyRepo>(family::FamilyRepo::Collaborators{.backend = std::move(backend),
                                                                                     .lists = std::move(lists),
                                                                                     .devices = std::move(devices),
                                                                                     .crypto = std::move(crypto),
                                                                                     .storage = std::move(storage),
                                                                                     .accessStates = std::move(access),
                                                                                     .scope = scope});
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  forgetOnDiscard(c, repo, bothDiscards(),
                  [](family::FamilyRepo& owner, const std::string& accountId) { owner.forget(accountId); });
  return repo;
}

// Combines the recipient lists, the device labels and the family repository into one source, then
// hooks that source to the account refresh. The hook comes last because its callback needs the
// finished source.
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
        // The callback holds a weak pointer, because a shared one would keep the source alive for
        // as long as the callback is held. Once the source is gone, lock() gives null and the
        // refresh passes without toasts.
        if (auto owner = weak.lock()) owner->showToasts(accountId);
      });
  return source;
}

// Prepares the invitation records, the e-mail sender, the host join and the callbacks that read
// account state, and then moves them into the repository. The account RPC and the crypto box are
// looked up separately for the parts that take them, so each part can own its pointer.
std::shared_ptr<family::FamilyInvitationRepo> makeFamilyInvitationRepo(Container& c) {
  auto backendClient = c.get<platform::BackendClient>();
  auto rpc = c.get<services::IAccountRpc>();
  auto lists = c.get<family::RecipientListRepo>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto storage = spaceIdentityStorage(c);
  auto crypto = c.get<encryption::ICryptoBox>();
  auto records = std::make_shared<family::SpaceInvitationRecords>(
      c.get<space::SpaceRecordWriter>(), c.get<space::SpaceRecordReader>(),
      std::make_shared<family::SpaceKeyReads>(family::SpaceKeyReads::over(c.get<services::IAccountRpc>())));
  // Asked each time: a saved runner connection for the account, read from the runner repository.
  auto connected = [container = &c](const std::string& accountId) {
    // Asks whether a generation is saved, not which one, so its value has no effect on the answer.
    return container->get<family::FamilyRunnerRepo>()->savedGeneration(accountId).has_value();
  };
  // The runner client is taken at the first e-mail, not with the repository, then kept.
  auto runnerClient = std::make_shared<platform::Lazy<runner::RunnerClient>>(c);
  // overClient is given a function and not a client, so putting the sender together does not bring
  // the runner client into being.
  auto emailSender = std::make_shared<family::HostInvitationEmail>(
      std::move(connected), family::HostInvitationEmail::overClient([runnerClient] { return runnerClient->get(); }));
  auto joinRpc = c.get<services::IAccountRpc>();
  auto joinDevices = c.get<family::IFamilyDeviceAccess>();
  auto joinConnection = c.get<family::IFamilyRunnerConnection>();
  // Last use of the backend client, hence the move. The join asks for a token by account and gets
  // nullopt if a different account is signed in or the token is blank.
  auto accessToken = accessTokenFor(std::move(backendClient));
  // Joining has its own client over the verified transport and the crypto box, separate from the
  // RunnerClient behind the e-mails.
  auto joinClient = std::make_shared<runner::RunnerJoinClient>(c.get<runner::VerifiedRunnerTransport>(),
                                                               c.get<encryption::ICryptoBox>());
  auto hostJoin = std::make_shared<family::InviteeHostJoin>(std::move(joinRpc), std::move(joinDevices),
                                                            std::move(joinConnection), std::move(accessToken),
                                                            family::InviteeHostJoin::over(std::move(joinClient)));
  auto familyRepo = c.get<family::IFamilyRepo>();
  // Read at call time: the account access of the moment when it is space-ready.
  auto openSpace = [container = &c]() -> std::optional<model::account_access::SpaceReady> {
    // This local shared pointer keeps the state alive while `ready` points into it, even if a new
    // state is published meanwhile.
    const account::AccountAccessStatePtr current = container->get<account::IAccountAccessRepo>()->state().value();
    if (!current) return std::nullopt;
    if (const auto* ready = std::get_if<model::account_access::SpaceReady>(current.get())) return *ready;
    return std::nullopt;
  };
  // Read at call time: the address of the account signed in now, when it is that account.
  auto ownEmail = [container = &c](const std::string& accountId) -> std::optional<std::string> {
    // Held by value, so `signedIn` points into this local copy and stays valid through the checks
    // below whatever the stream does next.
    const account::AuthState auth = container->get<account::IAuthRepo>()->state().value();
    const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
    // The id check keeps one account's address from being used for another: asked about account A
    // while B is signed in, the answer is nullopt and not B's address.
    if (!signedIn || signedIn->user.id != accountId) return std::nullopt;
    return signedIn->user.email;
  };
  // `openSpace` and `ownEmail` hold the container's address, as does the `connected` check inside
  // the e-mail sender, so the container has to exist for as long as the repository can call them.
  auto repo = std::make_shared<family::FamilyInvitationRepo>(
      family::FamilyInvitationRepo::Collaborators{.rpc = std::move(rpc),
                                                  .lists = std::move(lists),
                                                  .devices = std::move(devices),
                                                  .storage = std::move(storage),
                                                  .crypto = std::move(crypto),
                                                  .records = std::move(records),
                                                  .nowMs = wallNowMillis,
                                                  .familyRepo = std::move(familyRepo),
                                                  .openSpace = std::move(openSpace),
                                                  .emailSender = std::move(emailSender),
                                                  .hostJoin = std::move(hostJoin),
                                                  .ownEmail = std::move(ownEmail)});
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  // Family changes are followed apart from the account refreshes, in a child scope obtained for
  // this purpose.
  repo->followFamily(childScope(c));
  forgetOnDiscard(c, repo, bothDiscards(),
                  [](family::FamilyInvitationRepo& owner, const std::string& accountId) { owner.forget(accountId); });
  return repo;
}

std::shared_ptr<family::InvitationInbox> makeInvitationInbox(Container& c) {
  // Wall time, unlike a monotonic reading, can still be compared after the device restarts, which
  // matters for anything held in storage.
  auto inbox = std::make_shared<family::InvitationInbox>(spaceIdentityStorage(c), wallNowMillis);
  // One held link per device, under a key without an account: any sign-out drops it.
  forgetOnDiscard(c, inbox, {account::AccountDiscard::SIGNED_OUT},
                  [](family::InvitationInbox& owner, const std::string&) { owner.drop(); });
  return inbox;
}

std::shared_ptr<family::JoinHostConsent> makeJoinHostConsent(Container& c) {
  // The discard callback ignores the account id it is given. Since SIGNED_OUT is the one kind
  // listed, a discard of another kind leaves the consent in place.
  auto consent = std::make_shared<family::JoinHostConsent>(spaceIdentityStorage(c), wallNowMillis);
  // One consent per device, under a key without an account: any sign-out drops it.
  forgetOnDiscard(c, consent, {account::AccountDiscard::SIGNED_OUT},
                  [](family::JoinHostConsent& owner, const std::string&) { owner.forget(); });
  return consent;
}

}  // namespace vorla::di::runner_wiring
