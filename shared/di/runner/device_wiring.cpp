// The account-setup graph, the device labels, the device repository and the push-preview
// secret store, keys and reader.
#include "shared/desktop/push_preview_keychain.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/family/devices/device_label_publisher.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::di::runner_wiring {

// Builds the objects behind account setup as one group. The identity store and the setup
// repository are members of the result, and the two factories below hand them out, so both work on
// the same storage, lists and discards.
std::shared_ptr<family::AccountSetupOwners> makeAccountSetupOwners(Container& c) {
  // One lookup serves the owners and their label publisher.
  auto currentAccount = signedInUser(c.get<platform::BackendClient>());
  auto backend = c.get<family::IFamilySetupBackend>();
  auto storage = spaceIdentityStorage(c);
  auto crypto = c.get<encryption::ICryptoBox>();
  auto json = c.get<lumar::JsonCodec>();
  auto lists = c.get<family::RecipientListRepo>();
  // Resolves its own pointers to the lists and the crypto box, because the locals above are moved
  // into the collaborators further down.
  auto clearing = std::make_shared<family::RecipientClearing>(
      c.get<family::RecipientListRepo>(), c.get<services::IAccountRpc>(), c.get<encryption::ICryptoBox>());
  // The label store is resolved by the publisher's first publication, then kept.
  auto labelStore = std::make_shared<platform::Lazy<family::DeviceLabelStore>>(c);
  // currentAccount is copied here and again into the collaborators, so the publisher and the
  // owners judge by the same signed-in user.
  auto labels = std::make_shared<family::DeviceLabelPublisher>([labelStore] { return labelStore->get(); },
                                                               currentAccount, childScope(c));
  auto discards = c.get<account::AccountDiscards>();
  auto accountStatus = c.get<account::IAccountStatusRepo>();
  // The auth repository is looked up at the question, not while this graph is built. The container
  // has to outlive the owners.
  auto heldAccount = [container = &c] { return container->get<account::IAuthRepo>()->heldAccount(); };
  family::AccountSetupOwners::Collaborators k;
  k.backend = std::move(backend);
  k.storage = std::move(storage);
  k.crypto = std::move(crypto);
  k.json = std::move(json);
  k.lists = std::move(lists);
  k.clearing = std::move(clearing);
  k.labels = std::move(labels);
  k.discards = std::move(discards);
  k.accountStatus = std::move(accountStatus);
  k.currentAccount = currentAccount;
  k.heldAccount = std::move(heldAccount);
  return std::make_shared<family::AccountSetupOwners>(std::move(k));
}

// Returns a member of the shared group instead of making a second store, which would keep a
// separate view of the device's identity. The returned pointer has its own share in the store.
std::shared_ptr<family::DeviceIdentityStore> makeDeviceIdentityStore(Container& c) {
  return c.get<family::AccountSetupOwners>()->identities;
}

// Taken from the same group as the identity store, for the same reason.
std::shared_ptr<family::AccountSetupRepo> makeAccountSetupRepo(Container& c) {
  return c.get<family::AccountSetupOwners>()->setup;
}

// Puts the reader and writer behind a single record access. The account-setup labels reach this
// store lazily; makeDevicesRepo takes it at once.
std::shared_ptr<family::DeviceLabelStore> makeDeviceLabelStore(Container& c) {
  auto lists = c.get<family::RecipientListRepo>();
  auto writer = c.get<space::SpaceRecordWriter>();
  auto reader = c.get<space::SpaceRecordReader>();
  return std::make_shared<family::DeviceLabelStore>(std::move(lists),
                                                    family::LabelRecordAccess::over(std::move(reader), std::move(writer)),
                                                    c.get<encryption::ICryptoBox>());
}

// Gives the devices repository a way to end push registrations by key id without depending on the
// push repository. That one is resolved at each revocation, and the set is passed on unchanged,
// even when empty.
family::DevicesRepo::RevokeTokens pushTokenRevoker(Container& c) {
  return [container = &c](const std::set<std::string>& keyIds) {
    container->get<services::IPushRegistrationRepo>()->revokeDevices(keyIds);
  };
}

// Combines the backend procedures, device access, recipient lists and labels into the user's view
// of their devices.
std::shared_ptr<family::IDevicesRepo> makeDevicesRepo(Container& c) {
  auto rpc = c.get<services::IAccountRpc>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto access = c.get<account::IAccountAccessRepo>();
  auto auth = c.get<account::IAuthRepo>();
  auto lists = c.get<family::RecipientListRepo>();
  auto labels = c.get<family::DeviceLabelStore>();
  family::DevicesRepo::RevokeTokens revokePushTokens = pushTokenRevoker(c);
  // The repository takes no scope: it owns its subscription to the access, on the graph's dispatcher.
  auto repo = std::make_shared<family::DevicesRepo>(
      family::DevicesRepo::Collaborators{.rpc = std::move(rpc),
                                         .devices = std::move(devices),
                                         .crypto = std::move(crypto),
                                         .access = std::move(access),
                                         .auth = std::move(auth),
                                         .lists = std::move(lists),
                                         .labels = std::move(labels),
                                         .revokeTokens = std::move(revokePushTokens),
                                         .dispatcher = platform::Dispatchers::defaultDispatcher()});
  // Hooked up after construction, so a refresh finds a complete repository.
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  return repo;
}

// Uses the storage registered under the local vault qualifier, not the space identity storage that
// the device identities use.
std::shared_ptr<services::IPushPreviewSecrets> makePushPreviewSecrets(Container& c) {
  return desktop::platformPushPreviewSecrets(
      c.get<lumar::ISecureStorage>(platform::Qualifier{std::string(services::SecureStorageQualifiers::LocalVault)}));
}

std::shared_ptr<services::IPushPreviewKeys> makePushPreviewKeys(Container& c) {
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto secrets = c.get<services::IPushPreviewSecrets>();
  // secrets is copied, not moved, because the discard callback below needs it as well.
  auto keys = std::make_shared<services::PushPreviewKeys>(std::move(devices), std::move(crypto), secrets);
  // Signing out and a dead account both clear the preview secrets. The account id is ignored: the
  // secrets are forgotten as a whole, whichever account is discarded. The callback holds the
  // secrets and not the keys object, so it does not keep that object alive.
  c.get<account::AccountDiscards>()->registerOwner(
      {account::AccountDiscard::SIGNED_OUT, account::AccountDiscard::DEAD},
      [secrets](const std::string&) { secrets->forget(); });
  return keys;
}

// Reads from the same secrets that makePushPreviewKeys works with, but does not resolve the keys
// object, so previews can be read without building device access.
std::shared_ptr<services::PushPreviewReader> makePushPreviewReader(Container& c) {
  return std::make_shared<services::PushPreviewReader>(c.get<services::IPushPreviewSecrets>(),
                                                       c.get<encryption::ICryptoBox>());
}

}  // namespace vorla::di::runner_wiring
