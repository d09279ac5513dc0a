// The inviter's invitation records: their JSON text, the placeholder of a record that cannot be
// read, the ended-invitations memory and its 8 days, and the update's retries on a revision
// conflict, over a records port in memory and a file keychain.
#include <gtest/gtest.h>

#include <atomic>

#include "shared/family/tests/invitation_fakes.hpp"
#include "shared/family/tests/storage_fixture.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family::invitation_records_test {
namespace {

using namespace testing;

constexpr const char* kAccount = "a0000000-0000-4000-8000-00000000000a";
constexpr const char* kSpace = "b0000000-0000-4000-8000-00000000000b";
constexpr const char* kId = "c0000000-0000-4000-8000-00000000000c";
const std::string kSecret(64, 'e');

// A valid open record as a caller would write it. Its revision stays unset because that comes from
// the port, so tests that compare a read record fill it in first.
InvitationRecord openRecord() {
  InvitationRecord record;
  record.invitationId = kId;
  record.familyId = "f0000000-0000-4000-8000-00000000000f";
  record.secret = kSecret;
  record.authorization = encryption::ListBytes(platform::Bytes{0xab, 0x01});
  record.email = "bob@example.com";
  record.createdAtMs = 1'800'000'000'000;
  record.operationId = "d0000000-0000-4000-8000-00000000000d";
  return record;
}

// Writes the JSON by hand, so that tests can store texts the writer would not produce: the hex is
// upper-case and the flags are absent. The extra text lands just before the closing brace and must
// start with a comma; it may repeat a key that is already there.
std::string textWith(const std::string& state, const std::string& extra = "") {
  return R"({"version":1,"invitation_id":")" + std::string(kId) +
         R"(","family":"f","s":null,"authorization":"AB01","email":"e","created_at_ms":5,"operation_id":"o","state":")" +
         state + "\"" + extra + "}";
}

class InvitationRecordsTest : public StorageFixture {
 protected:
  std::shared_ptr<MemoryInvitationRecords> records = std::make_shared<MemoryInvitationRecords>();
  std::shared_ptr<SpyCryptoBox> crypto = std::make_shared<SpyCryptoBox>();
  std::atomic<std::int64_t> now{1'800'000'000'000};
  // The store shares the port, the crypto box and the clock with the test, which can therefore
  // change the time or queue a failure between two calls on the same store.
  InvitationRecordStore store{records, storage, crypto, [this] { return now.load(); }};
  const std::string endedKey = std::string("invitation-ended.") + kAccount;
};

TEST_F(InvitationRecordsTest, RecordsAreWrittenInKeyOrderAndReadBack) {
  store.write(kAccount, kSpace, openRecord(), 0);
  // Compared as one text, so the order of the keys and the form of each value count, not just the
  // parsed content.
  EXPECT_EQ(records->text(kId),
            R"({"version":1,"invitation_id":"c0000000-0000-4000-8000-00000000000c","family":"f0000000-0000-4000-8000-00000000000f",)"
            R"("s":")" + kSecret + R"(","authorization":"ab01","email":"bob@example.com","created_at_ms":1800000000000,)"
            R"("operation_id":"d0000000-0000-4000-8000-00000000000d","state":"open","failed":false,"window_expired":false})");
  std::optional<InvitationRecord> read = store.readRecord(kAccount, kSpace, kId);
  InvitationRecord expected = openRecord();
  // The write expected revision 0, so the port stored the record at 1, and reading hands that
  // number back.
  expected.revision = 1;
  EXPECT_EQ(read, expected);
  EXPECT_TRUE(crypto->wasWiped(platform::bytesOf(records->text(kId)))) << "the decrypted bytes are wiped";
  // In order: open, unreadable, failed, windowExpired, createdAtMs and keepsLink. The last is true
  // because the open record still has its secret.
  EXPECT_EQ(read->summary(), (RecordSummary{true, false, false, false, 1'800'000'000'000, true}));
  EXPECT_EQ(read->toText(), "InvitationRecord(REDACTED)");

  InvitationRecord cancelled = openRecord();
  cancelled.state = RecordState::CANCELLED;
  // The record handed over still carries the secret; it is the write that leaves it out once the
  // state is no longer open. The expected revision 1 is the one the first write left.
  store.write(kAccount, kSpace, cancelled, 1);
  EXPECT_NE(records->text(kId).find(R"("s":null)"), std::string::npos) << "no secret outside OPEN";

  // Missing flags read false; upper-case hex reads and is written back lower-case.
  records->put(kId, 7, textWith("open"));
  read = store.readRecord(kAccount, kSpace, kId);
  ASSERT_TRUE(read && !read->unreadable);
  EXPECT_FALSE(read->failed || read->windowExpired || read->secret);
  EXPECT_EQ(read->authorization, encryption::ListBytes(platform::Bytes{0xab, 0x01}));
  EXPECT_EQ(read->revision, 7);
  // An id with no record gives nothing, which differs from the placeholder given for a record that
  // exists but can't be read.
  EXPECT_EQ(store.readRecord(kAccount, kSpace, "e0000000-0000-4000-8000-00000000000e"), std::nullopt);
}

TEST_F(InvitationRecordsTest, UnreadableRecordsArePlaceholders) {
  struct Case {
    std::string text;
    const char* why;
  };
  // Each text spoils one thing. The one with another id is stored under kId but names a different
  // record, so the store must compare the id inside with the one it asked for.
  const std::vector<Case> cases{
      {R"({"version":2,"invitation_id":")" + std::string(kId) + R"("})", "another version"},
      {textWith("open").replace(textWith("open").find(kId), 36, "e0000000-0000-4000-8000-00000000000e"), "another id"},
      {textWith("Open"), "a state outside the three"},
      {textWith("open", R"(,"failed":"maybe")"), "a flag that is no boolean"},
      {textWith("open", R"(,"email":{"a":1})"), "a nested text"},
      {std::string("\xff\xfe", 2), "not UTF-8"},
      {R"({"version":1,"invitation_id":")" + std::string(kId) + R"(","family":null})", "a required null"},
  };
  for (const auto& c : cases) {
    records->put(kId, 4, c.text);
    const std::optional<InvitationRecord> read = store.readRecord(kAccount, kSpace, kId);
    ASSERT_TRUE(read) << c.why;
    // The placeholder carries the requested id and the port's revision 4, and nothing from the
    // damaged text.
    EXPECT_EQ(*read, unreadableRecord(kId, 4)) << c.why;
    // The decrypted bytes must be wiped on the failing path too, not just after a successful
    // parse.
    EXPECT_TRUE(crypto->wasWiped(platform::bytesOf(c.text))) << c.why;
  }
  // A placeholder counts as open and failed, with no creation time and no link to show.
  const RecordSummary summary = unreadableRecord(kId, 4).summary();
  EXPECT_EQ(summary, (RecordSummary{true, true, true, false, 0, false}));
  EXPECT_EQ(summary.toText(),
            "RecordSummary(open=true, unreadable=true, failed=true, windowExpired=false, createdAtMs=0, keepsLink=false)");

  // The port's refusals of a record of another kind or account are unreadable at revision 0;
  // cancellation and other failures pass.
  records->readFailure = std::make_exception_ptr(platform::IllegalStateError());
  EXPECT_EQ(store.readRecord(kAccount, kSpace, kId), unreadableRecord(kId, 0));
  records->readFailure = std::make_exception_ptr(platform::IllegalArgumentError());
  EXPECT_EQ(store.readRecord(kAccount, kSpace, kId), unreadableRecord(kId, 0));
  // Cancellation must reach the caller, or a cancelled pass would carry on with a placeholder; an
  // I/O error must too, as it says nothing about the record itself.
  records->readFailure = std::make_exception_ptr(platform::CancellationError());
  EXPECT_THROW(store.readRecord(kAccount, kSpace, kId), platform::CancellationError);
  records->readFailure = std::make_exception_ptr(platform::IoError("offline"));
  EXPECT_THROW(store.readRecord(kAccount, kSpace, kId), platform::IoError);
  // With the failure removed, the port again returns the last damaged text from the loop, so the
  // update below meets a record that can't be read and gives up without writing.
  records->readFailure = nullptr;
  EXPECT_EQ(store.update(kAccount, kSpace, kId, [](const InvitationRecord& r) { return r; }), std::nullopt);
  EXPECT_EQ(records->writes, 0) << "an unreadable record is never written back";
}

TEST_F(InvitationRecordsTest, EndedRecordsAreRememberedOnceAndOverlayOpenOnesForEightDays) {
  records->put(kId, 3, textWith("completed"));
  // The read itself notes that the record has ended, under the current time; no separate call is
  // needed.
  store.readRecord(kAccount, kSpace, kId);
  EXPECT_EQ(*storage->retrieveString(endedKey), std::string(R"({")") + kId + R"(":1800000000000})");
  now += 1000;
  store.readRecord(kAccount, kSpace, kId);
  EXPECT_EQ(*storage->retrieveString(endedKey), std::string(R"({")") + kId + R"(":1800000000000})")
      << "a second read does not stamp again";

  // Puts an open record back over the completed one, as if an older state had been written. The
  // expected revision 3 becomes 4, and from here on the remembered end is what makes the record
  // read as cancelled.
  store.write(kAccount, kSpace, openRecord(), 3);
  // 8 * 86,400,000 ms = 691,200,000 ms, so this is one millisecond short of 8 days and the memory
  // still counts.
  now = 1'800'000'000'000 + 691'199'999;
  std::optional<InvitationRecord> read = store.readRecord(kAccount, kSpace, kId);
  EXPECT_EQ(read->state, RecordState::CANCELLED);
  EXPECT_EQ(read->secret, std::nullopt);
  EXPECT_EQ(read->revision, 4);
  // At exactly 8 days the memory no longer applies, and the stored open state shows through again.
  now += 1;
  EXPECT_EQ(store.readRecord(kAccount, kSpace, kId)->state, RecordState::OPEN) << "8 days old no longer counts";

  // An identity update writes the overlaid cancellation back, without the secret.
  now -= 1;
  // The function returns what it was given, but what it was given is the overlaid record, so the
  // cancellation becomes the stored state.
  const auto updated = store.update(kAccount, kSpace, kId, [](const InvitationRecord& r) { return r; });
  EXPECT_EQ(updated->state, RecordState::CANCELLED);
  EXPECT_NE(records->text(kId).find(R"("s":null)"), std::string::npos);
  EXPECT_NE(records->text(kId).find(R"("state":"cancelled")"), std::string::npos);

  // rememberEnded adds only new ids and drops the stale ones when it writes.
  now = 1'800'000'000'000 + 691'200'000;
  store.rememberEnded(kAccount, {"x"});
  EXPECT_EQ(*storage->retrieveString(endedKey), std::string(R"({"x":1800691200000})"));
  store.rememberEnded(kAccount, {"x"});
  EXPECT_EQ(store.ended(kAccount).size(), 1u);
  store.forget(kAccount);
  EXPECT_FALSE(storage->exists(endedKey));
  EXPECT_THROW(store.ended("not-an-id"), platform::IllegalArgumentError);
  // A time that is no number makes the read throw, so a damaged memory isn't mistaken for an empty
  // one.
  storage->storeString(endedKey, R"({"x":"soon"})");
  EXPECT_ANY_THROW(store.ended(kAccount));
}

TEST_F(InvitationRecordsTest, UpdatesRetryTwoRevisionConflicts) {
  store.write(kAccount, kSpace, openRecord(), 0);
  auto conflict = [] { return std::make_exception_ptr(model::AccountRpcException(409, "record_changed")); };
  auto flag = [](const InvitationRecord& r) {
    InvitationRecord next = r;
    next.failed = true;
    return next;
  };
  // Two conflicts use up two attempts and the third one writes, which makes three reads. Without a
  // fresh read, a retry would again offer the revision that was just refused.
  records->writeFailures = {conflict(), conflict()};
  const int readsBefore = records->reads;
  const auto updated = store.update(kAccount, kSpace, kId, flag);
  ASSERT_TRUE(updated);
  EXPECT_TRUE(updated->failed);
  EXPECT_EQ(records->reads - readsBefore, 3) << "each attempt reads afresh";
  EXPECT_NE(records->text(kId).find(R"("failed":true)"), std::string::npos);

  // The last failure has a different status, so the test can tell that the error it catches is the
  // third and not one of the first two.
  records->writeFailures = {conflict(), conflict(),
                            std::make_exception_ptr(model::AccountRpcException(423, "record_changed"))};
  try {
    store.update(kAccount, kSpace, kId, flag);
    FAIL();
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 423) << "the third conflict propagates";
  }
  // Just one failure is queued: if the update retried after it, the second attempt would succeed
  // and nothing would be thrown.
  records->writeFailures = {std::make_exception_ptr(model::AccountRpcException(500, "boom"))};
  EXPECT_THROW(store.update(kAccount, kSpace, kId, flag), model::AccountRpcException);
  EXPECT_TRUE(records->writeFailures.empty());
}

}  // namespace
}  // namespace vorla::family::invitation_records_test
