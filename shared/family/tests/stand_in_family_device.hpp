#pragma once
// One device of one account over every local stand-in (`LocalServices`), for the tests that run
// a family's whole road: its keychain in a folder of its own, its signed account list kept on
// the server and here, its device identity, and its clients (procedures, recipient lists,
// invitations) over the services of the moment. What it keeps survives a restart of the
// services; `connect` makes its clients again.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/http/http_client.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/lists/list_writer.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_notices.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/tests/chain_fixture.hpp"
#include "shared/family/tests/invitation_fakes.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::family::testing {

struct StandInFamilyDevice {
  // Device n of the account signed in by `signedIn` (the backend's session), its account list
  // at incarnation 1 with device n.
  StandInFamilyDevice(std::shared_ptr<encryption::LibsodiumCryptoBox> crypto, const std::filesystem::path& folder,
                      platform::OrderedJson signedIn, std::uint8_t device)
      : crypto(crypto),
        session(std::move(signedIn)),
        accountId(session["user"]["id"].get<std::string>()),
        storage(std::make_shared<lumar::KeychainSecureStorage>("svc", lumar::SecureStoragePolicy::STANDARD, false,
                                                               std::make_shared<platform::FileKeychain>(folder))),
        store(std::make_shared<RecipientListStore>(storage)),
        notices(std::make_shared<RecipientNoticeStore>(storage)),
        list(crypto, ListBytes(model::uuidToBytes(accountId)), 1, device, static_cast<std::uint8_t>(0xe0 + device)),
        identity{accountId, model::uuidFromBytes(AuthoredAccount::personalSpaceId().view()),
                 model::uuidFromBytes(AuthoredAccount::keyId(device).view()), platform::Bytes(32, device)},
        devices(std::make_shared<FakeDeviceAccess>(identity)) {}

  // A device whose account list the services hold and the device keeps.
  static std::unique_ptr<StandInFamilyDevice> seeded(localservices::LocalServices& services,
                                                     std::shared_ptr<encryption::LibsodiumCryptoBox> crypto,
                                                     const std::filesystem::path& folder, const std::string& email,
                                                     std::uint8_t device) {
    auto made = std::make_unique<StandInFamilyDevice>(crypto, folder, services.backend().issueSession(email), device);
    services.lists().seed(ListKind::ACCOUNT, made->list.id, 1, made->list.versions);
    made->keep(ListKind::ACCOUNT, made->list.id, made->list.versions);
    return made;
  }

  // Keeps these versions of a list here, as a sync would have written them.
  void keep(ListKind kind, const ListBytes& listId, const std::vector<SignedVersion>& versions) {
    ListWriter(store, encryption::RecipientListCodec(crypto), notices).persist(accountId, kind, listId, versions);
  }

  // The clients over the services as they run now, the invitations over `familyRepo`.
  void connect(localservices::LocalServices& services, std::shared_ptr<IFamilyRepo> familyRepo) {
    connectClients(services);
    inviteWith(std::move(familyRepo));
  }
  // The procedure and list clients alone.
  void connectClients(localservices::LocalServices& services) {
    http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
    platform::BackendClientConfig config;
    config.baseUrl = services.backend().url();
    config.publishableKey = services.publishableKey();
    config.http = http;
    config.loadFromStorage = false;
    config.autoRefresh = false;
    backend = std::make_shared<platform::BackendClient>(std::move(config));
    backend->importSession(platform::decodeBackendSession(session));
    rpc = std::make_shared<services::AccountRpc>(std::make_shared<services::SupabaseAppRpc>(
        [this] { return http; }, backend, services.backend().url(), services.publishableKey()));
    lists = std::make_shared<RecipientListRepo>(std::make_shared<SupabaseRecipientListBackend>(rpc), store, crypto, notices);
  }
  // The invitations over the connected clients and `familyRepo`.
  void inviteWith(std::shared_ptr<IFamilyRepo> familyRepo) {
    invitations = std::make_shared<FamilyInvitationRepo>(FamilyInvitationRepo::Collaborators{
        .rpc = rpc,
        .lists = lists,
        .devices = devices,
        .storage = storage,
        .crypto = crypto,
        .records = records,
        .nowMs =
            [] {
              return std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                  .count();
            },
        .familyRepo = std::move(familyRepo),
        // No `openSpace`, `emailSender` nor `hostJoin`: no invitation here needs them.
    });
  }

  // The real family repository over the connected clients, with member operations.
  std::shared_ptr<FamilyRepo> familyRepo(const platform::Scope& scope) const {
    return std::make_shared<FamilyRepo>(FamilyRepo::Collaborators{.backend = std::make_shared<SupabaseFamilySetupBackend>(rpc),
                                                                  .lists = lists,
                                                                  .devices = devices,
                                                                  .crypto = crypto,
                                                                  .storage = storage,
                                                                  // No `accessStates`: not followed here.
                                                                  .scope = scope});
  }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto;
  platform::OrderedJson session;
  std::string accountId;
  std::shared_ptr<lumar::ISecureStorage> storage;
  std::shared_ptr<RecipientListStore> store;
  std::shared_ptr<RecipientNoticeStore> notices;
  AuthoredAccount list;
  FamilyDeviceIdentity identity;
  std::shared_ptr<FakeDeviceAccess> devices;
  // The inviter's records in its personal space, kept here for the device.
  std::shared_ptr<MemoryInvitationRecords> records = std::make_shared<MemoryInvitationRecords>();

  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<platform::BackendClient> backend;
  std::shared_ptr<services::IAccountRpc> rpc;
  std::shared_ptr<RecipientListRepo> lists;
  std::shared_ptr<FamilyInvitationRepo> invitations;
};

}  // namespace vorla::family::testing
