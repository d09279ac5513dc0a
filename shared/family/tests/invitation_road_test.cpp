// One invitation's whole road on two devices over every local stand-in with a state directory:
// Ada's device invites Bea, Bea's device previews and accepts, the services stop and start
// again on the same state, Ada's next pass completes the invitation, and Bea's next check joins
// the family and opens the key of the family space's first epoch, written before she joined.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bytes/hex.hpp"
#include "platform/http/http_client.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/lists/list_writer.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_notices.hpp"
#include "shared/family/tests/chain_fixture.hpp"
#include "shared/family/tests/family_host_operations_fakes.hpp"
#include "shared/family/tests/invitation_fakes.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::family {
namespace {

using namespace testing;
using encryption::SpaceKeyEnvelopeContext;
using encryption::SpaceKeyRecipientKind;
using localservices::LocalServices;
using localservices::LocalServicesOptions;
using platform::OrderedJson;

constexpr const char* kFamily = "3f000000-0000-4000-8000-0000000000f3";

// One device of one account: what it keeps survives the services' restart; its clients are
// made again for the services of the moment.
struct Device {
  Device(std::shared_ptr<encryption::LibsodiumCryptoBox> crypto, const std::filesystem::path& folder, OrderedJson signedIn,
         std::uint8_t device)
      : crypto(crypto),
        session(std::move(signedIn)),
        accountId(session["user"]["id"].get<std::string>()),
        storage(std::make_shared<lumar::KeychainSecureStorage>("svc", lumar::SecureStoragePolicy::STANDARD, false,
                                                               std::make_shared<platform::FileKeychain>(folder))),
        store(std::make_shared<RecipientListStore>(storage)),
        notices(std::make_shared<RecipientNoticeStore>(storage)),
        list(crypto, ListBytes(model::uuidToBytes(accountId)), 1, device, static_cast<std::uint8_t>(0xe0 + device)),
        identity{accountId, model::uuidFromBytes(AuthoredAccount::personalSpaceId().view()),
                 model::uuidFromBytes(AuthoredAccount::keyId(device).view()), platform::Bytes(32, device)} {}

  // The clients over the services as they run now.
  void connect(LocalServices& services, std::shared_ptr<IFamilyRepo> familyRepo) {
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
    invitations = std::make_shared<FamilyInvitationRepo>(FamilyInvitationRepo::Collaborators{
        .rpc = rpc,
        .lists = lists,
        .devices = std::make_shared<FakeDeviceAccess>(identity),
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
        // No `openSpace`, `emailSender` nor `hostJoin`: not needed on this road.
    });
  }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto;
  OrderedJson session;
  std::string accountId;
  std::shared_ptr<lumar::ISecureStorage> storage;
  std::shared_ptr<RecipientListStore> store;
  std::shared_ptr<RecipientNoticeStore> notices;
  AuthoredAccount list;
  FamilyDeviceIdentity identity;
  // The inviter's records in its personal space, kept here for the device.
  std::shared_ptr<MemoryInvitationRecords> records = std::make_shared<MemoryInvitationRecords>();

  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<platform::BackendClient> backend;
  std::shared_ptr<services::IAccountRpc> rpc;
  std::shared_ptr<RecipientListRepo> lists;
  std::shared_ptr<FamilyInvitationRepo> invitations;
};

class InvitationRoad : public ::testing::Test {
 protected:
  InvitationRoad() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-invitation-road-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    crypto->initialize();
    services = std::make_unique<LocalServices>(LocalServicesOptions{.stateDirectory = root / "services"});
    ada = device(services->backend().issueSession("ada@example.test"), "ada", 1);
    bea = device(services->backend().issueSession("bea@example.test"), "bea", 5);
  }
  ~InvitationRoad() override {
    services.reset();
    std::filesystem::remove_all(root);
  }

  std::unique_ptr<Device> device(const OrderedJson& session, const std::string& name, std::uint8_t n) {
    auto made = std::make_unique<Device>(crypto, root / name, session, n);
    services->lists().seed(ListKind::ACCOUNT, made->list.id, 1, made->list.versions);
    ListWriter(made->store, encryption::RecipientListCodec(crypto), made->notices)
        .persist(made->accountId, ListKind::ACCOUNT, made->list.id, made->list.versions);
    return made;
  }

  // Ada's family as its creation leaves it: the signed list, the family space at epoch 1 with
  // her device's envelope, and her name.
  void founded() {
    const ListBytes familyId(model::uuidToBytes(kFamily));
    AuthoredFamily family(crypto, familyId, ada->list);
    services->lists().seed(ListKind::FAMILY, familyId, 1, family.versions);
    services->lists().grant(ada->accountId, ListKind::FAMILY, familyId);
    services->lists().family(ada->accountId, localservices::ListStandIn::Family{kFamily, "2026-01-01T00:00:00Z", {ada->accountId}, {}});
    ListWriter(ada->store, encryption::RecipientListCodec(crypto), ada->notices)
        .persist(ada->accountId, ListKind::FAMILY, familyId, family.versions);
    services->spaces().spaceStatus(kFamily, {true, 1, 1, OrderedJson::array()});
    services->spaces().reader(ada->accountId, {ada->identity.keyId, ada->identity.personalSpaceId, kFamily});
    services->spaces().reader(bea->accountId, {bea->identity.keyId, bea->identity.personalSpaceId, std::nullopt});
    encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
    const platform::Bytes sealed =
        envelopes.seal(SpaceKeyEnvelopeContext(kFamily, 1, ada->identity.keyId, SpaceKeyRecipientKind::DEVICE), familyKey,
                       ada->list.x25519(1).toByteArray());
    services->spaces().putEnvelope(space::DeviceSpaceEnvelope{kFamily, 1, ada->identity.keyId, platform::toHex(sealed)});
    services->accountFunctions().setStoredName(ada->accountId, "Ada");
    adaFamily->published.set(FamilyState{ada->accountId, kFamily});
  }

  void restart() {
    ASSERT_TRUE(services->stop());
    services.reset();
    services = std::make_unique<LocalServices>(LocalServicesOptions{.stateDirectory = root / "services"});
    ada->connect(*services, adaFamily);
    bea->connect(*services, beaFamily);
  }

  std::filesystem::path root;
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::unique_ptr<LocalServices> services;
  std::unique_ptr<Device> ada;
  std::unique_ptr<Device> bea;
  std::shared_ptr<ScriptedFamilyRepo> adaFamily = std::make_shared<ScriptedFamilyRepo>();
  std::shared_ptr<ScriptedFamilyRepo> beaFamily = std::make_shared<ScriptedFamilyRepo>();
  const platform::Bytes familyKey = platform::Bytes(32, 0x6f);
};

TEST_F(InvitationRoad, AnInviteeAcceptsWaitsAndJoinsOnceTheInvitersPassCompletes) {
  founded();
  ada->connect(*services, adaFamily);
  bea->connect(*services, beaFamily);

  ada->invitations->refresh(ada->accountId);
  const CreatedInvitation created = ada->invitations->create(ada->accountId, "bea@example.test");
  const std::optional<InvitationLink> link = InvitationLinks::parse(created.link);
  ASSERT_TRUE(link);

  const InvitationPreview preview = bea->invitations->preview(bea->accountId, *link);
  EXPECT_EQ(preview.inviterName, std::optional<std::string>("Ada"));
  EXPECT_EQ(preview.familyId, kFamily);
  bea->invitations->accept(bea->accountId, *link, preview);
  const auto waiting = bea->invitations->waiting(bea->accountId);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(*waiting, InvitationWait(invitation_wait::Waiting{"Ada", false})) << "no host asked: not hosted";

  restart();

  ada->invitations->refresh(ada->accountId);
  const auto record = ada->invitations->recordStore().readRecord(ada->accountId, ada->identity.personalSpaceId,
                                                                 created.invitationId);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, RecordState::COMPLETED);
  EXPECT_TRUE(ada->invitations->state().value().rows.empty()) << "the completed invitation's row is gone";

  const auto joined = bea->invitations->waiting(bea->accountId);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, InvitationWait(invitation_wait::Joined{"Ada"}));
  EXPECT_FALSE(bea->invitations->waiting(bea->accountId)) << "the wait is over";
  EXPECT_EQ(bea->rpc->call(bea->accountId, "family_status", OrderedJson::object())["family_id"], kFamily);

  // The key of the epoch written before Bea joined, sealed to her device.
  const OrderedJson envelope =
      bea->rpc->call(bea->accountId, "envelope_get", OrderedJson{{"p_space_id", kFamily}, {"p_epoch", 1}});
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  EXPECT_EQ(envelopes.open(platform::fromHex(envelope["ciphertext"].get<std::string>()),
                           SpaceKeyEnvelopeContext(kFamily, 1, bea->identity.keyId, SpaceKeyRecipientKind::DEVICE),
                           bea->identity.seed),
            familyKey);
}

}  // namespace
}  // namespace vorla::family
