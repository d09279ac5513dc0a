// One invitation's whole road on two devices over every local stand-in with a state directory:
// Ada's device invites Bea, Bea's device previews and accepts, the services stop and start
// again on the same state, Ada's next pass completes the invitation, and Bea's next check joins
// the family and opens the key of the family space's first epoch, written before she joined.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/http/http_client.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/family/tests/pin_fakes.hpp"
#include "shared/space/record_signature_checks.hpp"
#include "shared/family/lists/list_writer.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_notices.hpp"
#include "shared/family/tests/chain_fixture.hpp"
#include "shared/family/tests/family_host_operations_fakes.hpp"
#include "shared/family/tests/invitation_fakes.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/family/tests/stand_in_family_device.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::family::invitation_road_test {
namespace {

using namespace testing;
using encryption::SpaceKeyEnvelopeContext;
using encryption::SpaceKeyRecipientKind;
using encryption::SpaceRecordContext;
using localservices::LocalServices;
using localservices::LocalServicesOptions;
using platform::OrderedJson;

constexpr const char* kFamily = "3f000000-0000-4000-8000-0000000000f3";

using Device = StandInFamilyDevice;

// Holds what must outlive a restart: the state directory, both devices and the family states they
// publish. The services are replaced in the middle of a test, so code here reaches them through
// the pointer and does not keep a reference across a restart.
class InvitationRoad : public ::testing::Test {
 protected:
  InvitationRoad() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable string, and it creates
    // a fresh directory so that test runs don't share state.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-invitation-road-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    crypto->initialize();
    services = std::make_unique<LocalServices>(LocalServicesOptions{.stateDirectory = root / "services"});
    ada = Device::seeded(*services, crypto, root / "ada", "ada@example.test", 1);
    bea = Device::seeded(*services, crypto, root / "bea", "bea@example.test", 5);
  }
  ~InvitationRoad() override {
    // The services keep their state under this directory, so they are shut down before it is
    // removed.
    services.reset();
    std::filesystem::remove_all(root);
  }

  // Ada's family as its creation leaves it: the signed list, the family space at epoch 1 with
  // her device's envelope, and her name.
  void founded() {
    const ListBytes familyId(model::uuidToBytes(kFamily));
    // The family list is signed by Ada's own list key. The same versions go to the backend and to
    // her device, so both start from one agreed list.
    AuthoredFamily family(crypto, familyId, ada->list);
    services->lists().seed(ListKind::FAMILY, familyId, 1, family.versions);
    services->lists().grant(ada->accountId, ListKind::FAMILY, familyId);
    services->lists().family(ada->accountId, localservices::ListStandIn::Family{kFamily, "2026-01-01T00:00:00Z", {ada->accountId}, {}});
    ada->keep(ListKind::FAMILY, familyId, family.versions);
    services->spaces().spaceStatus(kFamily, {true, 1, 1, OrderedJson::array()});
    services->spaces().reader(ada->accountId, {ada->identity.keyId, ada->identity.personalSpaceId, kFamily});
    // Bea is known to the space service with her personal space and no family space, so whatever
    // she can read of the family later must come from joining.
    services->spaces().reader(bea->accountId, {bea->identity.keyId, bea->identity.personalSpaceId, std::nullopt});
    encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
    // The family key is sealed to Ada's device alone. No envelope for Bea exists at this point,
    // which is what makes the one she opens at the end of the road meaningful.
    const platform::Bytes sealed =
        envelopes.seal(SpaceKeyEnvelopeContext(kFamily, 1, ada->identity.keyId, SpaceKeyRecipientKind::DEVICE), familyKey,
                       ada->list.x25519(1).toByteArray());
    services->spaces().putEnvelope(space::DeviceSpaceEnvelope{kFamily, 1, ada->identity.keyId, platform::toHex(sealed)});
    services->accountFunctions().setStoredName(ada->accountId, "Ada");
    // Sets the family on the device's side, where the invitation repository looks for it; the
    // calls above set up the services' side.
    adaFamily->published.set(FamilyState{ada->accountId, kFamily});
  }

  // Ada's family founded, both connected, and Bea invited by Ada: the invitation and its link.
  std::pair<CreatedInvitation, std::optional<InvitationLink>> beaInvited() {
    // The family must be in place before the devices connect and the first pass runs, since that
    // pass gives Ada the view in which she can invite.
    founded();
    ada->connect(*services, adaFamily);
    bea->connect(*services, beaFamily);
    ada->invitations->refresh(ada->accountId);
    CreatedInvitation created = ada->invitations->create(ada->accountId, "bea@example.test");
    // The link goes through its text form, as it would when sent to Bea. Parsing can give nothing,
    // so callers check it before use.
    std::optional<InvitationLink> link = InvitationLinks::parse(created.link);
    return {std::move(created), std::move(link)};
  }

  void restart() {
    // A failed assertion leaves just this function, not the test that called it.
    ASSERT_TRUE(services->stop());
    // The old services are destroyed before new ones open the same directory, so two never work on
    // that state at once.
    services.reset();
    services = std::make_unique<LocalServices>(LocalServicesOptions{.stateDirectory = root / "services"});
    // Both devices connect again because their connections belonged to the services that are gone.
    // What the devices stored themselves is kept.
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
  // A fixed 32-byte key, so the test can compare what Bea opens with what was sealed for Ada.
  const platform::Bytes familyKey = platform::Bytes(32, 0x6f);
};

TEST_F(InvitationRoad, AnInviteeAcceptsWaitsAndJoinsOnceTheInvitersPassCompletes) {
  const auto [created, link] = beaInvited();
  ASSERT_TRUE(link);

  // Bea is no member yet, so the name and the family id reach her through the invitation and not
  // through a family list.
  const InvitationPreview preview = bea->invitations->preview(bea->accountId, *link);
  EXPECT_EQ(preview.inviterName, std::optional<std::string>("Ada"));
  EXPECT_EQ(preview.familyId, kFamily);
  bea->invitations->accept(bea->accountId, *link, preview);
  const auto waiting = bea->invitations->waiting(bea->accountId);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(*waiting, InvitationWait(invitation_wait::Waiting{"Ada", false})) << "no host asked: not hosted";

  // From here the invitation and its acceptance exist only as far as they were saved, on the
  // services' side and on the two devices.
  restart();

  // Accepting alone does not make Bea a member; it is Ada's pass that finds the acceptance and
  // completes it, with no further call from the test.
  ada->invitations->refresh(ada->accountId);
  const auto record = ada->invitations->recordStore().readRecord(ada->accountId, ada->identity.personalSpaceId,
                                                                 created.invitationId);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, RecordState::COMPLETED);
  EXPECT_TRUE(ada->invitations->state().value().rows.empty()) << "the completed invitation's row is gone";

  // The result is kept in a variable because the joined answer is given once: the next call finds
  // no wait.
  const auto joined = bea->invitations->waiting(bea->accountId);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, InvitationWait(invitation_wait::Joined{"Ada"}));
  EXPECT_FALSE(bea->invitations->waiting(bea->accountId)) << "the wait is over";
  // Asks the service directly, so that joining is confirmed by the backend's own record and not
  // just by Bea's device.
  EXPECT_EQ(bea->rpc->call(bea->accountId, "family_status", OrderedJson::object())["family_id"], kFamily);

  // The key of the epoch written before Bea joined, sealed to her device.
  const OrderedJson envelope =
      bea->rpc->call(bea->accountId, "envelope_get", OrderedJson{{"p_space_id", kFamily}, {"p_epoch", 1}});
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  // The envelope is bound to the family, epoch 1 and Bea's key id, and it opens with her device's
  // seed. Getting the founding key back shows that she can read what was written before she
  // joined.
  EXPECT_EQ(envelopes.open(platform::fromHex(envelope["ciphertext"].get<std::string>()),
                           SpaceKeyEnvelopeContext(kFamily, 1, bea->identity.keyId, SpaceKeyRecipientKind::DEVICE),
                           bea->identity.seed),
            familyKey);
}


TEST_F(InvitationRoad, AMembersConversationStaysReadableForTheOwnerAfterHerRemovalAndHisRestart) {
  const auto [created, link] = beaInvited();
  ASSERT_TRUE(link);
  bea->invitations->accept(bea->accountId, *link, bea->invitations->preview(bea->accountId, *link));
  ada->invitations->refresh(ada->accountId);
  // This check also performs Bea's side of the joining, so it has to come before she acts as a
  // member.
  ASSERT_EQ(bea->invitations->waiting(bea->accountId), InvitationWait(invitation_wait::Joined{"Ada"}));

  // Once in the family Bea registers her PIN, which moves her account list on.
  auto setup = std::make_shared<FakeSetupBackend>();
  // Reports an account with no PIN registered, no failed attempts and no lock, so that the
  // registration may go ahead.
  setup->handlers[FamilySetupOperation::PIN_STATUS] = [&](const OrderedJson&) {
    return OrderedJson{{"registered", false},           {"attempts", 0},
                       {"retry_after_ms", 0},           {"locked", false},
                       {"trusted_device_count", 1},     {"password_backup_present", false},
                       {"personal_space_id", bea->identity.personalSpaceId},
                       {"personal_epoch", 0},           {"personal_authority_revision", 1},
                       {"family_id", kFamily}};
  };
  // Stands in for the registration call but appends the signed version to Bea's real list backend,
  // so her list truly moves on and the receipt holds a real sequence number and hash.
  setup->handlers[FamilySetupOperation::LIST_PIN_REGISTER] = [&](const OrderedJson& p) {
    // The first two characters of each text are dropped before the rest is decoded as hex.
    const auto bytes = [](const OrderedJson& text) { return ListBytes(platform::fromHex(text.get<std::string>().substr(2))); };
    const ListReceipt receipt =
        bea->lists->backend()->append(bea->accountId, SignedVersion{bytes(p["p_body"]), bytes(p["p_signature"])});
    return OrderedJson{{"registration_id", p["p_registration_id"]},
                       {"recovery_key_id", p["p_recovery_key_id"]},
                       {"list", {{"incarnation", receipt.incarnation}, {"seq", receipt.seq}, {"hash", platform::toHex(receipt.hash.view())}}}};
  };
  PinRecoveryRepo::Collaborators pinParts;
  pinParts.backend = setup;
  pinParts.devices = bea->devices;
  pinParts.storage = bea->storage;
  pinParts.crypto = crypto;
  pinParts.sessions = std::make_shared<FakeSessions>(bea->accountId);
  pinParts.guard = std::make_shared<FakeGuard>();
  pinParts.currentAccount = [&]() -> std::optional<std::string> { return bea->accountId; };
  pinParts.lists = bea->lists;
  PinRecoveryRepo(std::move(pinParts)).registerPin(bea->accountId, "135791", {});
  const std::optional<Head> beaHead = bea->lists->ownHead(bea->accountId);
  ASSERT_TRUE(beaHead);
  // Sequence 2 confirms that the registration added a version. The record below is signed at this
  // head, so Ada's device has to follow Bea's list to it before it can check the signature.
  ASSERT_EQ(beaHead->seq, 2u);

  // Her device then writes a conversation into the family space, signed at that head.
  const SpaceRecordContext context(kFamily, "72222222-2222-4222-8222-222222222222", encryption::SpaceRecordKind::CONVERSATION,
                                   1, 1, std::nullopt);
  const ListBytes keyId(model::uuidToBytes(bea->identity.keyId));
  // The signing key is derived from the device's seed and key id, so it matches the key that Bea's
  // list names for this device.
  const encryption::SigningKeyPair key = encryption::RecipientListKeys(crypto).deviceSigningKeyPair(bea->identity.seed, keyId);
  const platform::Bytes payload{'h', 'e', 'r', 's'};
  // The payload is signed but not encrypted here; the content cipher supplies just the header that
  // ties the record to its context.
  const platform::Bytes record = encryption::SpaceRecordSignature(crypto).wrap(
      encryption::SpaceContentCipher(crypto).header(context),
      encryption::RecordSigner{encryption::RecordAuthor::DEVICE, keyId, bea->list.id, *beaHead}, payload, key.secretKey);
  // Refreshes Ada's view of the lists first, then checks the signature with a new checker. The
  // lists are looked up through the device at each call, so after a restart the lambda uses the
  // reconnected ones.
  const auto adaReads = [&] {
    ada->lists->views(ada->accountId);
    return space::RecordSignatureChecks(crypto, ada->lists).signedPayload(ada->accountId, context, record, 0, std::nullopt);
  };
  // The starting point: while Bea is a member, the record opens. The same call is repeated after
  // the removal.
  EXPECT_EQ(adaReads(), payload);

  // Ada removes her and starts again: what Bea wrote while a member still opens.
  const platform::Scope scope = platform::Scope::create();
  ada->familyRepo(scope)->removeMember(ada->accountId, bea->accountId);
  // Starting again makes Ada's device rely on what it saved, so the next read can't succeed merely
  // because of something left in memory.
  restart();
  EXPECT_EQ(adaReads(), payload);
  // Ada is the sole reader left, which shows that the removal took effect and that the record
  // above was accepted without Bea being a current member.
  EXPECT_EQ(ada->lists->recordReader(ada->accountId).members, std::vector<ListBytes>{ada->list.id});
}

}  // namespace
}  // namespace vorla::family::invitation_road_test
