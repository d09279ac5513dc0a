// The invitation records as space records of the personal space, through the real record
// writer and reader over the space records' stand-in: a record reads back as written, one of
// another kind at the invitation's id is unreadable at revision 0, and "writable" comes from the
// space status.
#include <gtest/gtest.h>

#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/invitations/invitation_records.hpp"
#include "shared/family/tests/storage_fixture.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"
#include "shared/space/tests/record_io_world.hpp"

namespace vorla::family::space_invitation_records_test {
namespace {

using namespace space::testing_support;

constexpr const char* kInvitation = "c0000000-0000-4000-8000-00000000000c";

// Both bases are built before the members below, whose initialisers already use what the bases
// hold. The members depend on one another in turn: the port takes the writer and reader, and the
// store takes the port, so their order of declaration matters.
class SpaceInvitationRecordsTest : public testing::StorageFixture, public RecordIoWorld {
 protected:
  // The member initialisers have run before this body, so the reader and writer already exist when
  // the list head and the space are set up. That works because these values are needed at the
  // first call, not at construction. The status names epoch 1 and the envelope put here is for
  // that same epoch.
  SpaceInvitationRecordsTest() {
    world.lists->own = world.accountList.head;
    standIn.spaceStatus(kPersonal, {.epoch = 1, .authorityRevision = 3});
    standIn.putEnvelope(world.envelope(kPersonal, 1));
  }

  std::shared_ptr<space::SpaceRecordReader> reader = std::make_shared<space::SpaceRecordReader>(
      records, devices, spy, world.lists, [](const space::SkippedRecordException&) {}, currentAccount());
  std::shared_ptr<space::SpaceRecordWriter> writer = std::make_shared<space::SpaceRecordWriter>(
      space::SpaceRecordWriter::Collaborators{.rpc = rpc,
                                              .backend = records,
                                              .devices = devices,
                                              .crypto = spy,
                                              .lists = world.lists,
                                              .onOwnWrite = [](const std::string&, const space::OwnWrite&) {},
                                              .currentAccount = currentAccount()});
  std::shared_ptr<SpaceInvitationRecords> port = std::make_shared<SpaceInvitationRecords>(
      writer, reader, std::make_shared<SpaceKeyReads>(SpaceKeyReads::over(rpc)));
  // The clock is fixed at the same instant the test uses for createdAtMs, so no result depends on
  // when the test runs.
  InvitationRecordStore store{port, storage, spy, [] { return std::int64_t{1'800'000'000'000}; }};
};

TEST_F(SpaceInvitationRecordsTest, RecordsRoundTripThroughThePersonalSpace) {
  EXPECT_TRUE(port->writable(accountId, kPersonal));
  // An id with no record gives nullopt, which is distinct from the unreadable record expected
  // further down.
  EXPECT_EQ(store.readRecord(accountId, kPersonal, kInvitation), std::nullopt);

  InvitationRecord record;
  record.invitationId = kInvitation;
  record.familyId = "f0000000-0000-4000-8000-00000000000f";
  record.secret = std::string(64, 'a');
  record.authorization = encryption::ListBytes(platform::Bytes{1, 2, 3});
  record.email = "bob@example.com";
  record.createdAtMs = 1'800'000'000'000;
  record.operationId = "d0000000-0000-4000-8000-00000000000d";
  // The 0 is the revision for a record that does not exist yet; the first write brings it to 1, as
  // the read below shows.
  store.write(accountId, kPersonal, record, 0);
  std::optional<InvitationRecord> read = store.readRecord(accountId, kPersonal, kInvitation);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->unreadable);
  EXPECT_EQ(read->revision, 1);
  // The local record was not given its revision by the write, so it is set here before the two are
  // compared as a whole.
  record.revision = 1;
  EXPECT_EQ(*read, record);

  // A record of another kind under an invitation's id.
  platform::Bytes other = RecordWorld::payload("{}");
  const std::string otherId = "e0000000-0000-4000-8000-00000000000e";
  // Written past the invitation store, straight through the record writer, because the kind has to
  // differ from the one the store uses.
  writer->put(accountId, space::SpaceRecordAddress{kPersonal, otherId, encryption::SpaceRecordKind::DEVICE_LABEL, std::nullopt},
              0, other);
  EXPECT_EQ(store.readRecord(accountId, kPersonal, otherId), unreadableRecord(otherId, 0));

  // Epoch and authority revision stay as the constructor set them, so the changed answer can come
  // from the writable flag alone. It also shows that the port does not hold on to its earlier
  // true.
  standIn.spaceStatus(kPersonal, {.writable = false, .epoch = 1, .authorityRevision = 3});
  EXPECT_FALSE(port->writable(accountId, kPersonal));
}

}  // namespace
}  // namespace vorla::family::space_invitation_records_test
