/*
 * Sets up a founded family with this account as its sole member and builds invitation repositories
 * over it. The constructor places the same signed list on the device and on the local backend,
 * then publishes the family state that the repository consults. Repositories from make share the
 * fixture's storage, records, crypto box and clock, so a second one finds what the first left
 * behind.
 */
#pragma once
// The invitation repository over the stand-ins: the real recipient lists and the invitation
// procedures on one local backend, the records in memory, this account founding the family.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/tests/family_host_operations_fakes.hpp"
#include "shared/family/tests/invitation_fakes.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "testing/invitations/invitations_stand_in.hpp"

namespace vorla::family::testing {

using localservices::InvitationsStandIn;

constexpr const char* kPersonal = "50000000-0000-4000-8000-000000000005";
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kStart = 1'800'000'000'000;

// Sends nothing: it notes each request as one line of id, secret in hex and address, and returns
// the answer the test has set.
class ScriptedEmail final : public IInvitationEmailSender {
 public:
  bool available(const std::string&) override { return true; }
  InviteEmailResult send(const std::string&, const std::string& invitationId, const platform::Bytes& secret,
                         const std::string& email) override {
    sent.push_back(invitationId + " " + platform::toHex(secret) + " " + email);
    return answer;
  }
  InviteEmailResult answer = InviteEmailResult::SENT;
  std::vector<std::string> sent;
};

class FamilyInvitationRepoTest : public RepoFixture {
 protected:
  // The device identity is derived from the same signer that founds the list, so the key id the
  // repository presents is one the family list knows.
  FamilyInvitationRepoTest()
      : invitations(backend, standIn, crypto),
        devices(std::make_shared<FakeDeviceAccess>(FamilyDeviceIdentity{
            accountId, kPersonal, model::uuidFromBytes(AuthoredAccount::keyId(me.signer).view()), Bytes(32, me.signer)})) {
    nowMs = kStart;
    // The local backend reads the same clock as the repository, so moving nowMs ages an invitation
    // on both sides at once.
    invitations.setClock([this] { return nowMs.load(); });
    AuthoredFamily family = founded();
    keepFamily(family.versions);
    // The device and the backend must hold the same versions; otherwise the two would disagree
    // about the list before a test begins.
    standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
    standIn.family(accountId, localservices::ListStandIn::Family{FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
    inFamily();
  }

  std::shared_ptr<FamilyInvitationRepo> make(std::shared_ptr<IInvitationEmailSender> sender) {
    return std::make_shared<FamilyInvitationRepo>(FamilyInvitationRepo::Collaborators{
        .rpc = rpc,
        .lists = repo,
        .devices = devices,
        .storage = storage,
        .crypto = spy,
        .records = records,
        .nowMs = [this] { return nowMs.load(); },
        .familyRepo = familyRepo,
        // No `openSpace`: not needed by these tests.
        .emailSender = std::move(sender),
        // No `hostJoin`: not needed by these tests.
    });
  }
  // Publishes the state a test wants the repository to see; nothing on the backend changes.
  void inFamily(bool held = false) {
    FamilyState state;
    state.accountId = accountId;
    state.familyId = FAMILY_ID;
    state.held = held;
    familyRepo->published.set(state);
  }
  // As a refresh pass leaves it: the account's view with no rows yet.
  void shown(FamilyInvitationRepo& invitationsRepo) {
    // Writes the view directly under the state lock, so no pass runs and no listing is requested.
    invitationsRepo.withStateLock([&](std::optional<Seen>& seen) { seen = Seen{accountId, FAMILY_ID, true, false, {}}; });
  }
  // The expiry is given in milliseconds, to be counted from kStart and kDay, and is turned into
  // the instant text a listing carries.
  ListedInvitation listing(const std::string& id, const std::string& state, std::int64_t expiresAtMs, bool emailed = false) {
    return ListedInvitation{id, "x@example.com", state,
                            platform::formatInstant(platform::Instant(std::chrono::milliseconds(expiresAtMs))), emailed};
  }

  InvitationsStandIn invitations;
  std::shared_ptr<FakeDeviceAccess> devices;
  std::shared_ptr<ScriptedFamilyRepo> familyRepo = std::make_shared<ScriptedFamilyRepo>();
  std::shared_ptr<MemoryInvitationRecords> records = std::make_shared<MemoryInvitationRecords>();
  std::shared_ptr<SpyCryptoBox> spy = std::make_shared<SpyCryptoBox>();
  std::shared_ptr<ScriptedEmail> email = std::make_shared<ScriptedEmail>();
};

}  // namespace vorla::family::testing
