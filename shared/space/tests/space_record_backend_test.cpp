#include "shared/space/space_record_backend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/json/json_error.hpp"
#include "shared/model/account_access.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "shared/space/tests/record_world.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::space::space_record_backend_test {
namespace {

using namespace testing_support;
using localservices::SpaceRecordStandIn;
using platform::OrderedJson;

// Each record gets the same two numbers, and the 3 is the revision that the revisions test reads
// back. The body is a fixed short string rather than a sealed one, which is enough because nothing
// here decrypts.
EncryptedSpaceRecord plain(const std::string& space, const std::string& object, SpaceRecordKind kind,
                           std::optional<std::string> parent, const std::string& account) {
  return EncryptedSpaceRecord{space, object, encryption::wireValue(kind), std::move(parent), 2, 3, account, account,
                              "0a0b"};
}

// Zero padding to twelve digits makes string order match numeric order, which the cursor checks
// rely on: noteId(7) ends in 000000000007. The text is 36 characters plus the terminator, so it
// fits the buffer.
std::string noteId(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "70000000-0000-4000-8000-%012d", n);
  return text;
}

// The real procedure client against the local backend, with the procedures' stand-in on it.
class SpaceRecordBackendTest : public ::testing::Test, public services::testing_support::RpcFixture {
 protected:
  SpaceRecordBackendTest()
      : standIn(backend),
        records(std::make_shared<services::AccountRpc>(std::make_shared<services::SupabaseAppRpc>(
            [this] { return http; }, supabase, backend.url(), backend.publishableKey()))) {
    standIn.reader(accountId, {kKeyId, kPersonal, std::string(kFamily)});
  }

  // Bodies come in the order the server received them, so at(0) is the first call to that
  // procedure within the test.
  std::vector<std::string> bodies(const std::string& procedure) {
    std::vector<std::string> out;
    for (const auto& request : backend.server().requests("/rest/v1/rpc/" + procedure)) out.push_back(request.body);
    return out;
  }

  // Catches JsonError only. Any other exception passes through and fails the test, and an empty
  // result means fn threw nothing.
  template <class Fn>
  std::optional<platform::JsonErrorKind> decodeFailure(Fn&& fn) {
    try {
      fn();
    } catch (const platform::JsonError& e) {
      return e.kind();
    }
    return std::nullopt;
  }

  SpaceRecordStandIn standIn;
  SupabaseSpaceRecordBackend records;
};

TEST_F(SpaceRecordBackendTest, DirectoryPagesSendTheCursorOfThePreviousPage) {
  // One note more than the limit of 100, so the first page is full and ends on noteId(100) while
  // note 101 remains. The conversation record must stay out because of its kind.
  for (int n = 1; n <= 101; ++n) standIn.put(plain(kPersonal, noteId(n), SpaceRecordKind::NOTE, std::nullopt, accountId));
  standIn.put(plain(kPersonal, noteId(200), SpaceRecordKind::CONVERSATION, std::nullopt, accountId));

  const SpaceRecordDirectoryQuery first{kPersonal, SpaceRecordKind::NOTE, std::nullopt, std::nullopt, 100};
  const SpaceRecordDirectory page = records.directory(accountId, first);
  ASSERT_EQ(page.records.size(), 100u);
  EXPECT_EQ(page.records.front(), plain(kPersonal, noteId(1), SpaceRecordKind::NOTE, std::nullopt, accountId).metadata());
  EXPECT_EQ(page.nextAfter, noteId(100));

  std::vector<std::string> names;
  // A sent header is logged as an arrow, the name, a colon and the value. For "-> apikey: x" the
  // colon is at index 9, so six characters from index 3 give the name. The log is read before the
  // second call, so the list covers one request.
  for (const auto& line : log()) {
    if (line.rfind("-> ", 0) == 0) names.push_back(line.substr(3, line.find(':') - 3));
  }
  EXPECT_THAT(names, ::testing::ElementsAre("X-Client-Default", "Authorization", "apikey", "Content-Profile",
                                            "Accept-Profile", "Content-Type"));
  EXPECT_EQ(bodies("record_list").at(0), std::string(R"({"p_space_id":")") + kPersonal +
                                             R"(","p_kind":12,"p_parent_id":null,"p_after_object_id":null,"p_limit":100})");

  // The notes were all stored without a parent, so naming one filters out even note 101, which
  // lies after the cursor.
  const SpaceRecordDirectory last =
      records.directory(accountId, {kPersonal, SpaceRecordKind::NOTE, std::string(kConversation), page.nextAfter, 100});
  EXPECT_EQ(bodies("record_list").at(1), std::string(R"({"p_space_id":")") + kPersonal + R"(","p_kind":12,"p_parent_id":")" +
                                             kConversation + R"(","p_after_object_id":")" + noteId(100) +
                                             R"(","p_limit":100})");
  EXPECT_TRUE(last.records.empty()) << "no note hangs under the conversation";
  EXPECT_EQ(last.nextAfter, std::nullopt);
}

TEST_F(SpaceRecordBackendTest, ParametersGoOutAsGivenWithNullForAbsentOptionals) {
  // Three cases: an absent list becomes null, an empty list stays [], and a malformed id goes out
  // untouched, since this layer does not validate. Message ids keep the order given, 2 before 1.
  records.conversationOpen(accountId, kConversation, std::nullopt, std::nullopt);
  records.conversationOpen(accountId, kConversation, std::vector<std::string>{}, std::string(kPrivateId));
  records.conversationOpen(accountId, "Not-An-Id", std::vector<std::string>{messageId(2), messageId(1)}, std::nullopt);
  const std::string c = kConversation;
  EXPECT_THAT(bodies("conversation_open"),
              ::testing::ElementsAre(R"({"p_conversation_id":")" + c + R"(","p_message_ids":null,"p_private_object_id":null})",
                                     R"({"p_conversation_id":")" + c + R"(","p_message_ids":[],"p_private_object_id":")" +
                                         kPrivateId + R"("})",
                                     R"({"p_conversation_id":"Not-An-Id","p_message_ids":[")" + messageId(2) + R"(",")" +
                                         messageId(1) + R"("],"p_private_object_id":null})"));

  // The repeated id is sent twice; the client neither sorts nor removes duplicates.
  const SpaceRecordBatch batch =
      records.recordsByIds(accountId, kPersonal, SpaceRecordKind::MESSAGE_EVENT, {messageId(2), messageId(1), messageId(2)});
  EXPECT_TRUE(batch.records.empty());
  EXPECT_EQ(bodies("records_by_ids").at(0), std::string(R"({"p_space_id":")") + kPersonal + R"(","p_kind":2,"p_object_ids":[")" +
                                                messageId(2) + R"(",")" + messageId(1) + R"(",")" + messageId(2) + R"("]})");

  records.conversationRevisions(accountId, kFamily, std::nullopt, 100);
  records.envelope(accountId, kFamily, 7);
  EXPECT_EQ(bodies("conversation_revisions").at(0),
            std::string(R"({"p_space_id":")") + kFamily + R"(","p_after_object_id":null,"p_limit":100})");
  EXPECT_EQ(bodies("envelope_get").at(0), std::string(R"({"p_space_id":")") + kFamily + R"(","p_epoch":7})");
}

TEST_F(SpaceRecordBackendTest, NullFromRecordAndEnvelopeReadsIsNone) {
  // Nothing is stored yet, so both reads get null and report absence. For conversation_open a null
  // reply is a decode failure instead.
  EXPECT_EQ(records.record(accountId, kPersonal, kConversation), std::nullopt);
  EXPECT_EQ(records.envelope(accountId, kPersonal, 1), std::nullopt);

  const EncryptedSpaceRecord root = plain(kPersonal, kConversation, SpaceRecordKind::CONVERSATION, std::nullopt, accountId);
  standIn.put(root);
  const DeviceSpaceEnvelope envelope{kPersonal, 1, kKeyId, "abcd"};
  standIn.putEnvelope(envelope);
  // Same space and epoch but another key id, stored last, so a lookup that ignored the device
  // could return the wrong envelope.
  standIn.putEnvelope(DeviceSpaceEnvelope{kPersonal, 1, kOtherKeyId, "ef01"});
  EXPECT_EQ(records.record(accountId, kPersonal, kConversation), root);
  EXPECT_EQ(records.envelope(accountId, kPersonal, 1), envelope) << "the calling device's envelope";
  // This child of the conversation supplies the second number of the entry below. Both records
  // carry revision 3, hence 3 and 3.
  standIn.put(plain(kPersonal, "90000000-0000-4000-8000-000000000001", SpaceRecordKind::CONVERSATION_METADATA,
                    std::string(kConversation), accountId));
  const ConversationRevisionPage revisions = records.conversationRevisions(accountId, kPersonal, std::nullopt, 100);
  EXPECT_EQ(revisions, (ConversationRevisionPage{{{kConversation, 3, 3}}, std::nullopt}));
}

TEST_F(SpaceRecordBackendTest, RepliesNeedEveryDeclaredKeyAndIntegerNumbers) {
  standIn.put(plain(kPersonal, kConversation, SpaceRecordKind::CONVERSATION, std::nullopt, accountId));
  // Unknown keys in a reply are tolerated; the cases further down show that a missing key or a
  // wrong type is not.
  standIn.setFaults({.extraKeys = true});
  EXPECT_NO_THROW(records.recordsByIds(accountId, kPersonal, SpaceRecordKind::CONVERSATION, {kConversation}));
  EXPECT_NO_THROW(records.conversationOpen(accountId, kConversation, std::nullopt, std::nullopt));
  EXPECT_TRUE(records.record(accountId, kPersonal, kConversation).has_value());

  // The cursor may be null, but its key must be present: absence is reported as MissingKey, not
  // read as the end of the listing.
  standIn.rewrite("records_by_ids", [](OrderedJson& reply) { reply.erase("next_after_object_id"); });
  EXPECT_EQ(decodeFailure([&] { records.recordsByIds(accountId, kPersonal, SpaceRecordKind::CONVERSATION, {kConversation}); }),
            platform::JsonErrorKind::MissingKey);
  // A float is refused even when its value is whole, and so is a number written as a string.
  for (const OrderedJson epoch : {OrderedJson(5.0), OrderedJson("5")}) {
    standIn.rewrite("record_get", [epoch](OrderedJson& reply) { reply["epoch"] = epoch; });
    EXPECT_EQ(decodeFailure([&] { records.record(accountId, kPersonal, kConversation); }),
              platform::JsonErrorKind::WrongType)
        << epoch.dump();
  }
  standIn.rewrite("conversation_open", [](OrderedJson& reply) { reply = nullptr; });
  EXPECT_EQ(decodeFailure([&] { records.conversationOpen(accountId, kConversation, std::nullopt, std::nullopt); }),
            platform::JsonErrorKind::WrongType);
}

TEST_F(SpaceRecordBackendTest, ProcedureFailuresReachTheCallerUnchanged) {
  backend.server().script("POST", "/rest/v1/rpc/record_get",
                          localservices::RouteScript{.reply = localservices::Reply{403, R"({"message":"stale_revision"})"}});
  try {
    records.record(accountId, kPersonal, kConversation);
    ADD_FAILURE() << "no failure";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 403);
    EXPECT_EQ(e.reason(), "stale_revision");
  }
  EXPECT_EQ(bodies("record_get").size(), 1u) << "never retried";
}

}  // namespace
}  // namespace vorla::space::space_record_backend_test
