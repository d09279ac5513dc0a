// The inviter's invitations end to end on the stand-ins: the real recipient lists and the
// invitation procedures on one local backend, the records in memory; then the rows the server's
// listing and the records give.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/hex.hpp"
#include "platform/keychain/keychain_backend.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/tests/family_host_operations_fakes.hpp"
#include "shared/family/tests/invitation_fakes.hpp"
#include "shared/family/tests/invitation_repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "testing/invitations/invitations_stand_in.hpp"

namespace vorla::family::family_invitation_repo_test {
namespace {

using namespace testing;
using localservices::InvitationsStandIn;
using platform::OrderedJson;

TEST_F(FamilyInvitationRepoTest, CreateStoresSendsAndReturnsTheNormalisedInvitation) {
  auto invitationsRepo = make(email);
  shown(*invitationsRepo);
  ASSERT_EQ(invitationsRepo->availability(accountId), InviteAvailability::AVAILABLE);
  // The address is trimmed and put in lower case before use, so the returned invitation, the
  // record and the request to the server all carry the same form. The text form of the result
  // gives nothing away, as it contains both the address and the link.
  const CreatedInvitation created = invitationsRepo->create(accountId, " Bob@Example.COM ");
  EXPECT_EQ(created.email, "bob@example.com");
  EXPECT_EQ(created.toText(), "CreatedInvitation(REDACTED)");

  const auto record = invitationsRepo->recordStore().readRecord(accountId, kPersonal, created.invitationId);
  ASSERT_TRUE(record && record->secret);
  EXPECT_EQ(record->email, "bob@example.com");
  EXPECT_EQ(record->state, RecordState::OPEN);
  const auto link = InvitationLinks::parse(created.link);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->invitationId(), record->invitationId);
  EXPECT_EQ(link->secret(), platform::fromHex(*record->secret));
  // The link and the record still hold the secret, as they must to be shared again. What is zeroed
  // is the buffer it was drawn into, which the crypto spy recognises by the bytes it handed out.
  EXPECT_TRUE(spy->wasWiped(link->secret())) << "the drawn secret is zeroed";

  const auto sent = invitations.calls("list_invitation_create");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["p_recipient_email"], "bob@example.com");
  EXPECT_EQ(sent[0]["p_family_id"], FAMILY_ID);
  // The authorization bytes travel as text: a backslash and an x, then the bytes in hex. They are
  // compared with those in the record, so the server and the record must agree.
  EXPECT_EQ(sent[0]["p_authorization"], "\\x" + platform::toHex(record->authorization.view()));
  const auto held = invitations.invitation(created.invitationId);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->inviterId, accountId);

  EXPECT_EQ(invitationsRepo->shareLink(accountId, created.invitationId), created.link);
  const InvitationsState state = invitationsRepo->state().value();
  ASSERT_EQ(state.rows.size(), 1u);
  EXPECT_EQ(state.rows[0].invitationId, created.invitationId);
  EXPECT_EQ(state.rows[0].expiresAt, platform::formatInstant(platform::Instant(std::chrono::milliseconds(kStart + 7 * kDay))));
  EXPECT_TRUE(state.rows[0].canShareAgain);
  EXPECT_TRUE(storage->exists(std::string(InvitationsStateStore::KEY_PREFIX) + accountId)) << "published and stored";

  EXPECT_TRUE(invitationsRepo->isFamilyInvitation(accountId, FAMILY_ID, model::canonicalUuid(created.invitationId)));
  // Ids compare without regard to case. The cast to unsigned char matters because toupper is
  // undefined for negative values, which a plain char can have.
  std::string upper = created.invitationId;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(invitationsRepo->isFamilyInvitation(accountId, FAMILY_ID, upper));
  EXPECT_FALSE(invitationsRepo->isFamilyInvitation(accountId, FAMILY_ID, "60000000-0000-4000-8000-000000000006"));

  // The link lasts 7 days from creation.
  nowMs = kStart + 7 * kDay - 1;
  EXPECT_EQ(invitationsRepo->shareLink(accountId, created.invitationId), created.link);
  nowMs = kStart + 7 * kDay;
  EXPECT_EQ(invitationsRepo->shareLink(accountId, created.invitationId), std::nullopt);
}

// Refuses to store the published state; everything else reaches the keychain.
class StateRefusingStorage final : public lumar::ISecureStorage {
 public:
  explicit StateRefusingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}
  void clear() override { inner_->clear(); }
  void deleteItem(const std::string& key) override { inner_->deleteItem(key); }
  bool exists(const std::string& key) override { return inner_->exists(key); }
  std::optional<platform::Bytes> retrieve(const std::string& key) override { return inner_->retrieve(key); }
  std::optional<std::string> retrieveString(const std::string& key) override { return inner_->retrieveString(key); }
  void store(const std::string& key, const platform::Bytes& data) override { inner_->store(key, data); }
  void storeString(const std::string& key, const std::string& value) override {
    // Only text stored under the state's prefix is refused. Reads, deletions and binary values
    // pass through, so a failure in the test can come from nothing but the saving of the state.
    if (key.starts_with(InvitationsStateStore::KEY_PREFIX)) throw lumar::SecureStorageException("keychain locked", platform::kKeychainNotAvailable);
    inner_->storeString(key, value);
  }

 private:
  std::shared_ptr<lumar::ISecureStorage> inner_;
};

TEST_F(FamilyInvitationRepoTest, APublishedStateStandsWhenItsStorageFails) {
  auto invitationsRepo = std::make_shared<FamilyInvitationRepo>(FamilyInvitationRepo::Collaborators{
      .rpc = rpc,
      .lists = repo,
      .devices = devices,
      .storage = std::make_shared<StateRefusingStorage>(storage),
      .crypto = spy,
      .records = records,
      .nowMs = [this] { return nowMs.load(); },
      .familyRepo = familyRepo,
      // No `openSpace`: not needed by this test.
      .emailSender = email,
      // No `hostJoin`: not needed by this test.
  });
  shown(*invitationsRepo);
  const CreatedInvitation created = invitationsRepo->create(accountId, "bob@example.com");
  ASSERT_EQ(invitationsRepo->state().value().rows.size(), 1u);
  EXPECT_EQ(invitationsRepo->state().value().rows[0].invitationId, created.invitationId);
  // Asks the inner storage directly: nothing was written, although the creation returned normally
  // and the row is shown. A state that cannot be saved is still valid in memory, and the error
  // does not reach the caller.
  EXPECT_FALSE(storage->exists(std::string(InvitationsStateStore::KEY_PREFIX) + accountId));
}

TEST_F(FamilyInvitationRepoTest, CreateRefusesWithoutWritingWhenInvitingIsPausedOrTheSpaceBusy) {
  auto invitationsRepo = make(email);
  // Gives the failure of a creation, or nothing when it succeeded, so an unexpected success
  // compares unequal and fails the check as well.
  const auto refusal = [&](const std::string& address) {
    try {
      invitationsRepo->create(accountId, address);
    } catch (const InvitationException& e) {
      return std::optional(e.failure());
    }
    return std::optional<InvitationFailure>();
  };
  EXPECT_EQ(refusal("not an address"), InvitationFailure::INVALID_EMAIL);

  records->isWritable = false;
  EXPECT_EQ(refusal("bob@example.com"), InvitationFailure::PERSONAL_SPACE_BUSY);
  records->isWritable = true;

  inFamily(true);
  // What is shown and what create() reports differ here: a held family has its own availability,
  // but the attempt is refused as PAUSED, the same failure as for a list that is not current.
  EXPECT_EQ(invitationsRepo->availability(accountId), InviteAvailability::HELD);
  EXPECT_EQ(refusal("bob@example.com"), InvitationFailure::PAUSED);
  familyRepo->published.set(FamilyState{});
  EXPECT_EQ(invitationsRepo->availability(accountId), InviteAvailability::NOT_IN_FAMILY);

  // A family list this device has not anchored is not current.
  inFamily();
  listStore->forget(accountId);
  // Forgetting the anchor changes only the store; the views have to be refreshed before the
  // availability can follow from it.
  repo->refreshShownViews();
  EXPECT_EQ(invitationsRepo->availability(accountId), InviteAvailability::PAUSED);
  EXPECT_EQ(refusal("bob@example.com"), InvitationFailure::PAUSED);
  // Covers all the refusals above at once: each is decided before a record is written or a request
  // is sent, so none leaves anything to undo.
  EXPECT_EQ(records->writes, 0);
  EXPECT_TRUE(invitations.calls("list_invitation_create").empty());
  try {
    invitationsRepo->create(accountId, "bob@example.com");
  } catch (const InvitationException& e) {
    EXPECT_STREQ(e.what(), "Invitation failed: PAUSED");
  }
}

// One invitation per address, as addresses compare (trimmed, in lower case), and never one's
// own: a second invitation for an address that one still stands for is refused before anything
// is stored or sent, and takes no seat; one that ended (cancelled, expired) does not count.
TEST_F(FamilyInvitationRepoTest, CreateRefusesAnAddressAlreadyInvitedAndTheInvitersOwn) {
  auto invitationsRepo = std::make_shared<FamilyInvitationRepo>(FamilyInvitationRepo::Collaborators{
      .rpc = rpc,
      .lists = repo,
      .devices = devices,
      .storage = storage,
      .crypto = spy,
      .records = records,
      .nowMs = [this] { return nowMs.load(); },
      .familyRepo = familyRepo,
      .emailSender = email,
      .ownEmail = [this](const std::string& account) {
        // The inviter's address is given in mixed case on purpose, so that the OWN_ADDRESS rows
        // pass only if both sides are normalised before they are compared.
        return account == accountId ? std::optional<std::string>("Me@Example.com") : std::nullopt;
      },
  });
  const auto attempt = [&](const std::string& address) -> std::string {
    try {
      invitationsRepo->create(accountId, address);
      return "created";
    } catch (const InvitationException& e) {
      return std::string(nameOf(e.failure()));
    }
  };
  // Three invitations in three conditions: kin stays open, later is accepted on the server and
  // gone is cancelled. The first two still stand and block their address, the third does not.
  const CreatedInvitation kin = invitationsRepo->create(accountId, "kin@example.com");
  const CreatedInvitation later = invitationsRepo->create(accountId, "later@example.com");
  const CreatedInvitation gone = invitationsRepo->create(accountId, "gone@example.com");
  invitations.setState(later.invitationId, "accepted");
  invitationsRepo->cancel(accountId, gone.invitationId);
  // Taken after the set-up, because creating and cancelling write as well; from here on the counts
  // must not move for a refused attempt.
  const std::size_t writes = static_cast<std::size_t>(records->writes);
  const std::size_t sent = invitations.calls("list_invitation_create").size();

  const struct {
    const char* address;
    const char* outcome;
  } rows[] = {
      {"kin@example.com", "ALREADY_INVITED"},
      {"  KIN@example.COM ", "ALREADY_INVITED"},
      {"later@example.com", "ALREADY_INVITED"},  // accepted, waiting to be added
      {"me@example.com", "OWN_ADDRESS"},
      {" ME@EXAMPLE.COM", "OWN_ADDRESS"},
  };
  for (const auto& row : rows) EXPECT_EQ(attempt(row.address), row.outcome) << row.address;
  EXPECT_EQ(static_cast<std::size_t>(records->writes), writes) << "nothing stored for a refusal";
  EXPECT_EQ(invitations.calls("list_invitation_create").size(), sent) << "nothing sent for a refusal";

  // A cancelled invitation no longer stands; nor does one past its expiry.
  EXPECT_EQ(attempt("gone@example.com"), "created");
  // All the invitations were made at kStart, so this is the first moment at which kin's seven days
  // are over and the address is free again.
  nowMs = kStart + 7 * kDay;
  EXPECT_EQ(attempt("kin@example.com"), "created");
}

TEST_F(FamilyInvitationRepoTest, AFullFamilyKeepsTheRecordAndZeroesTheSecret) {
  auto invitationsRepo = make(email);
  // The family holds five: the one member and these four open invitations take every seat, so the
  // next attempt is one too many.
  for (int i = 0; i < 4; ++i) invitationsRepo->create(accountId, "guest" + std::to_string(i) + "@example.com");
  const std::size_t drawnBefore = spy->drawn.size();
  try {
    invitationsRepo->create(accountId, "fifth@example.com");
    FAIL() << "one member and four open invitations fill the family";
  } catch (const InvitationException& e) {
    EXPECT_EQ(e.failure(), InvitationFailure::FAMILY_FULL);
  }
  // One more secret was drawn, so the refusal came after the invitation had been prepared. The
  // failing path has to zero the secret just as the successful one does, while the record, already
  // stored by then, stays as the fifth.
  ASSERT_EQ(spy->drawn.size(), drawnBefore + 1);
  EXPECT_TRUE(spy->wasWiped(spy->drawn.back()));
  EXPECT_EQ(records->records.size(), 5u) << "the stored record is never rolled back";
}

TEST_F(FamilyInvitationRepoTest, SendingEmailAndCancellingFollowTheRecord) {
  // A repository without a sender can still create, and the record it leaves is used by the second
  // repository below, as both work on the fixture's records. Sending here answers FAILED and does
  // not throw.
  auto withoutSender = make(nullptr);
  const CreatedInvitation created = withoutSender->create(accountId, "bob@example.com");
  EXPECT_FALSE(withoutSender->canEmail(accountId));
  EXPECT_EQ(withoutSender->sendEmail(accountId, created.invitationId), InviteEmailResult::FAILED);

  auto invitationsRepo = make(email);
  shown(*invitationsRepo);
  // Puts a listed row beside its record into the seen state, so that sending and cancelling have a
  // row to change. It is done under the state lock, which guards what the repository has seen.
  invitationsRepo->withStateLock([&](std::optional<Seen>& seen) {
    seen->rows.put(created.invitationId,
                   SeenRow{listing(created.invitationId, "invited", kStart + 7 * kDay),
                           invitationsRepo->recordStore().readRecord(accountId, kPersonal, created.invitationId)->summary()});
  });
  email->answer = InviteEmailResult::RATE_LIMITED;
  EXPECT_EQ(invitationsRepo->sendEmail(accountId, created.invitationId), InviteEmailResult::RATE_LIMITED);
  ASSERT_EQ(email->sent.size(), 1u);
  // The sender gets the id, the secret taken from the record and the normalised address. The copy
  // of the secret is zeroed after the call even though this e-mail was turned down.
  EXPECT_EQ(email->sent[0], created.invitationId + " " + platform::toHex(InvitationLinks::parse(created.link)->secret()) +
                                " bob@example.com");
  EXPECT_TRUE(spy->wasWiped(InvitationLinks::parse(created.link)->secret()));
  email->answer = InviteEmailResult::SENT;
  EXPECT_EQ(invitationsRepo->sendEmail(accountId, created.invitationId), InviteEmailResult::SENT);
  ASSERT_EQ(invitationsRepo->state().value().rows.size(), 1u);
  EXPECT_TRUE(invitationsRepo->state().value().rows[0].emailed) << "set only once the e-mail went out";

  invitationsRepo->cancel(accountId, created.invitationId);
  EXPECT_EQ(invitations.invitation(created.invitationId)->state, "cancelled");
  EXPECT_TRUE(invitationsRepo->state().value().rows.empty());
  // After a cancellation the record is closed, and both ways of handing out the link stop: no link
  // to share, and CLOSED for an e-mail. The id is also remembered as ended, which rows() does too
  // for endings it learns from the server.
  EXPECT_EQ(invitationsRepo->shareLink(accountId, created.invitationId), std::nullopt);
  EXPECT_EQ(invitationsRepo->sendEmail(accountId, created.invitationId), InviteEmailResult::CLOSED);
  EXPECT_EQ(email->sent.size(), 2u) << "a closed record never reaches the sender";
  EXPECT_TRUE(invitationsRepo->recordStore().ended(accountId).contains(created.invitationId));

  // A completed invitation counts as cancelled; an unknown one still asks the server.
  const CreatedInvitation second = invitationsRepo->create(accountId, "ann@example.com");
  invitations.setState(second.invitationId, "completed");
  // The server no longer holds this one open, and cancelling it succeeds without an error. For an
  // id with no record the server's refusal is passed on to the caller. With the first cancellation
  // that makes three requests, so none was answered from the records alone.
  EXPECT_NO_THROW(invitationsRepo->cancel(accountId, second.invitationId));
  EXPECT_THROW(invitationsRepo->cancel(accountId, "70000000-0000-4000-8000-000000000007"), model::AccountRpcException);
  EXPECT_EQ(invitations.calls("invitation_cancel").size(), 3u);
}

TEST_F(FamilyInvitationRepoTest, RowsFollowTheListingAndTheRecord) {
  auto invitationsRepo = make(email);
  RecordSummary open{true, false, false, false, kStart, true};
  RecordSummary unreadable = unreadableRecord("u", 0).summary();
  RecordSummary failed = open;
  failed.failed = true;
  RecordSummary window = open;
  window.windowExpired = true;
  RecordSummary closed = open;
  closed.open = false;
  const std::int64_t now = kStart + kDay;
  struct Case {
    ListedInvitation listed;
    std::optional<RecordSummary> record;
    std::optional<InvitationRowState> state;
    bool share = false;
    bool emailed = false;
  };
  // An expired invitation without a record is shown for one day: 23 hours after expiry there is a
  // row, after 25 hours none. A record with windowExpired keeps its row even after 30 days, and an
  // unreadable one stays as COULD_NOT_VERIFY. A failed record outweighs "accepted", while a closed
  // record or a cancelled listing gives no row. Sharing again needs an open record.
  const std::vector<Case> cases{
      {listing("a", "invited", now + kDay, true), std::nullopt, InvitationRowState::INVITED, false, true},
      {listing("b", "invited", now + kDay), open, InvitationRowState::INVITED, true},
      {listing("c", "invited", now - 23 * 3'600'000), std::nullopt, InvitationRowState::EXPIRED},
      {listing("d", "invited", now - 25 * 3'600'000), std::nullopt, std::nullopt},
      {listing("e", "invited", now - 30 * kDay), window, InvitationRowState::EXPIRED},
      {listing("f", "invited", now + kDay), closed, std::nullopt},
      {listing("g", "invited", now - 30 * kDay), unreadable, InvitationRowState::COULD_NOT_VERIFY},
      {listing("h", "accepted", now + kDay), failed, InvitationRowState::COULD_NOT_VERIFY},
      {listing("i", "accepted", now + kDay), open, InvitationRowState::ACCEPTED_ADDING},
      {listing("j", "accepted", now + kDay), std::nullopt, InvitationRowState::ACCEPTED_ADDING},
      {listing("k", "cancelled", now + kDay), open, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto row = FamilyInvitationRepo::rowOf(SeenRow{c.listed, c.record}, now);
    ASSERT_EQ(row.has_value(), c.state.has_value()) << c.listed.invitationId;
    if (!row) continue;
    EXPECT_EQ(row->state, *c.state) << c.listed.invitationId;
    EXPECT_EQ(row->canShareAgain, c.share) << c.listed.invitationId;
    EXPECT_EQ(row->emailed, c.emailed) << c.listed.invitationId;
  }
  // Created 7 days ago with the expiry still ahead: expired, shown for one more day.
  RecordSummary old = open;
  // The record's own seven days count even when the listing says otherwise. Created at kStart - 6
  // days and seen at kStart + 1 day, it is exactly seven days old and so expired, though the
  // listed expiry is five days ahead. One day and one millisecond later the row is gone.
  old.createdAtMs = kStart - 6 * kDay;
  EXPECT_EQ(FamilyInvitationRepo::rowOf(SeenRow{listing("l", "invited", now + 5 * kDay), old}, now)->state,
            InvitationRowState::EXPIRED);
  EXPECT_EQ(FamilyInvitationRepo::rowOf(SeenRow{listing("l", "invited", now + 5 * kDay), old}, now + kDay + 1),
            std::nullopt);
}

TEST_F(FamilyInvitationRepoTest, RowsReadTheServerListAndRememberNewEndings) {
  auto invitationsRepo = make(email);
  const CreatedInvitation created = invitationsRepo->create(accountId, "bob@example.com");
  // A record that cannot be parsed must not break the listing: its invitation is still listed, as
  // COULD_NOT_VERIFY, because the server names it and the record cannot confirm it.
  records->put("90000000-0000-4000-8000-000000000009", 1, "not json");
  // The script runs on a server thread: it holds its own copies.
  invitations.script("invitations", [id = created.invitationId](const localservices::BackendCall&)
                                        -> std::optional<localservices::Reply> {
    OrderedJson rows = OrderedJson::array();
    const std::string expiry = platform::formatInstant(platform::Instant(std::chrono::milliseconds(kStart + kDay)));
    rows.push_back({{"invitation_id", id}, {"recipient_email", "bob@example.com"}, {"state", "invited"},
                    {"expires_at", expiry}});
    rows.push_back({{"invitation_id", "90000000-0000-4000-8000-000000000009"}, {"recipient_email", "c@example.com"},
                    {"state", "invited"}, {"expires_at", expiry}, {"emailed", true}});
    rows.push_back({{"invitation_id", "80000000-0000-4000-8000-000000000008"}, {"recipient_email", "d@example.com"},
                    {"state", "cancelled"}, {"expires_at", expiry}, {"emailed", "true"}});
    return localservices::Reply{200, rows.dump()};
  });
  const std::vector<InvitationRow> rows = invitationsRepo->rows(accountId);
  // Three invitations are listed but two rows come back. The cancelled one gives no row and is
  // only remembered as ended; its "emailed" is the text "true" and not a boolean, which does not
  // make the listing fail.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].state, InvitationRowState::INVITED);
  EXPECT_TRUE(rows[0].canShareAgain);
  EXPECT_FALSE(rows[0].emailed) << "no \"emailed\" reads false";
  EXPECT_EQ(rows[1].state, InvitationRowState::COULD_NOT_VERIFY);
  EXPECT_TRUE(invitationsRepo->recordStore().ended(accountId).contains("80000000-0000-4000-8000-000000000008"));
  EXPECT_EQ(invitationsRepo->state().value(), InvitationsState{}) << "rows publish nothing";

  invitations.script("invitations", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    // A null where a value is required fails the whole call; the entry is not skipped, so a
    // damaged listing cannot pass for a shorter one.
    return localservices::Reply{200, R"([{"invitation_id":"a","recipient_email":"b","state":null,"expires_at":"c"}])"};
  });
  try {
    invitationsRepo->rows(accountId);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Required value was null.");
  }
}

}  // namespace
}  // namespace vorla::family::family_invitation_repo_test
