#include "shared/chat/conversation/conversation_origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::chat::conversation_origin_test {
namespace {

using namespace space::testing_support;
using conversation_origin::Agent;
using conversation_origin::Unknown;
using space::SpaceRecordKind;

// Link ids are accepted in this lowercase, hyphenated form; the rows below that change the case or
// drop the hyphens are refused.
constexpr const char* kLink = "5e000000-0000-4000-8000-000000000001";
constexpr const char* kOtherLink = "5e000000-0000-4000-8000-000000000002";

// The number is written in hexadecimal over 12 digits, so originId(10) ends in 00000000000a.
std::string originId(int n) { return fmt::format("0e000000-0000-4000-8000-{:012x}", n); }

// The message of the IllegalStateError fn raises, "ok: <origin>" when it returns, or the
// failure's type for anything else.
std::string outcomeOf(const std::function<ConversationOrigin()>& fn) {
  // The handler for IllegalStateError has to stand first, because the general one would also catch
  // it and turn each expected refusal into "other: ".
  try {
    return "ok: " + platform::toText(fn());
  } catch (const platform::IllegalStateError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return "other: " + platform::shortTypeName(e);
  }
}

// Copies byte for byte, so text that is not valid UTF-8, such as the row starting with 0xff,
// reaches the decoder unchanged.
Bytes bytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The expected message tells the kinds of refusal apart. A wrong version, conversation id or link
// form gives "Check failed.", while a missing or mistyped origin or link, or text that is no JSON
// object, gives "Required value was null.". A kind other than "agent" is no failure: it decodes to
// Unknown, and its link is not examined.
TEST(ConversationOriginCodecTest, BodiesAreCheckedInOrder) {
  const std::string conversation = conversationId(1);
  const std::string id = R"("conversation_id":")" + conversation + R"(")";
  // The link is pasted in without JSON escaping, so it must not contain quotes or backslashes.
  auto agent = [](const std::string& link) { return R"("origin":{"kind":"agent","link_id":")" + link + R"("})"; };
  struct Row {
    std::string body;
    std::string expected;
  };
  // Versions 1 to 2147483647, the largest signed 32-bit value, decode, and extra fields are
  // ignored. One more, 2147483648, is refused like 0, -1, 1.5 and the string "1".
  const std::vector<Row> rows = {
      {"{\"version\":1," + id + "," + agent(kLink) + "}", std::string("ok: Agent(linkId=") + kLink + ")"},
      {"{\"version\":2," + id + "," + agent(kLink) + ",\"extra\":[1]}", std::string("ok: Agent(linkId=") + kLink + ")"},
      {"{\"version\":2147483647," + id + "," + agent(kLink) + "}", std::string("ok: Agent(linkId=") + kLink + ")"},
      {"{\"version\":\"1\"," + id + "," + agent(kLink) + "}", "Check failed."},
      {"{\"version\":0," + id + "," + agent(kLink) + "}", "Check failed."},
      {"{\"version\":-1," + id + "," + agent(kLink) + "}", "Check failed."},
      {"{\"version\":1.5," + id + "," + agent(kLink) + "}", "Check failed."},
      {"{\"version\":2147483648," + id + "," + agent(kLink) + "}", "Check failed."},
      {"{" + id + "," + agent(kLink) + "}", "Check failed."},
      // The version is checked before anything else of the body.
      {"{\"version\":0}", "Check failed."},
      {"{\"version\":1,\"conversation_id\":\"" + conversationId(2) + "\"," + agent(kLink) + "}", "Check failed."},
      {"{\"version\":1,\"conversation_id\":7," + agent(kLink) + "}", "Check failed."},
      {"{\"version\":1," + agent(kLink) + "}", "Check failed."},
      {"{\"version\":1," + id + "}", "Required value was null."},
      {"{\"version\":1," + id + ",\"origin\":\"agent\"}", "Required value was null."},
      {"{\"version\":1," + id + ",\"origin\":{\"link_id\":\"" + kLink + "\"}}", "origin without a kind"},
      {"{\"version\":1," + id + ",\"origin\":{\"kind\":null}}", "origin without a kind"},
      {"{\"version\":1," + id + ",\"origin\":{\"kind\":5}}", "origin without a kind"},
      {"{\"version\":1," + id + ",\"origin\":{\"kind\":\"Agent\"}}", "ok: Unknown"},
      {"{\"version\":1," + id + ",\"origin\":{\"kind\":\"user\",\"link_id\":\"x\"}}", "ok: Unknown"},
      {"{\"version\":1," + id + ",\"origin\":{\"kind\":\"agent\"}}", "Required value was null."},
      {"{\"version\":1," + id + ",\"origin\":{\"kind\":\"agent\",\"link_id\":5}}", "Required value was null."},
      {"{\"version\":1," + id + "," + agent("5E000000-0000-4000-8000-000000000001") + "}", "Check failed."},
      {"{\"version\":1," + id + "," + agent("5e0000000000400080000000000000001") + "}", "Check failed."},
      {"{\"version\":1," + id + "," + agent("5e000000000040008000000000000001") + "}", "Check failed."},
      {"{\"version\":1," + id + "," + agent("00000000-0000-0000-0000-000000000000") + "}", "Check failed."},
      {"{\"version\":1," + id + "," + agent("not an id") + "}", "Check failed."},
      {"[1]", "Required value was null."},
      {"{\"version\":1", "Required value was null."},
      {"\xff{}", "Required value was null."},
  };
  // Only kind and parent vary. The parent is the conversation the body must name, which is why the
  // row naming conversationId(2) fails under parent conversationId(1).
  auto metadataOf = [](SpaceRecordKind kind, std::optional<std::string> parent) {
    return space::SpaceRecordMetadata{kPersonal, originId(1), encryption::wireValue(kind), std::move(parent), 1, 1,
                                      kKeyId, kKeyId};
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    const auto metadata = metadataOf(SpaceRecordKind::CONVERSATION_ORIGIN, conversation);
    EXPECT_EQ(outcomeOf([&] { return ConversationOriginCodec::decode(metadata, bytesOfText(row.body)); }),
              row.expected);
  }

  // The record itself is checked before its body.
  const std::string good = "{\"version\":1," + id + "," + agent(kLink) + "}";
  // An unfinished body would give "Required value was null.", so "Check failed." here shows that
  // the kind was looked at first.
  auto foreign = metadataOf(SpaceRecordKind::CONVERSATION_METADATA, conversation);
  EXPECT_EQ(outcomeOf([&] { return ConversationOriginCodec::decode(foreign, bytesOfText("[")); }), "Check failed.");
  // The body is the valid one, which leaves the absent parent as the only cause of the failure.
  auto orphan = metadataOf(SpaceRecordKind::CONVERSATION_ORIGIN, std::nullopt);
  EXPECT_EQ(outcomeOf([&] { return ConversationOriginCodec::decode(orphan, bytesOfText(good)); }),
            "Required value was null.");
}

class ConversationOriginRecordsTest : public ::testing::Test, public ConversationWorld {
 protected:
  // The callback writes to unusable, which is declared before records and therefore is built
  // earlier and destroyed later.
  ConversationOriginRecordsTest()
      : records(reader, [this](std::exception_ptr failure) { unusable.push_back(*platform::messageOf(failure)); }) {}

  // The body is sealed as given, valid or not, and the parent is set apart from the conversation
  // id inside it.
  void storeOrigin(int n, const std::string& body, const std::string& parent) {
    standIn.put(seal(kPersonal, originId(n), SpaceRecordKind::CONVERSATION_ORIGIN, parent, 1, bytesOfText(body)));
  }
  // Doubled braces are fmt's escape for literal ones; the single pairs take the arguments.
  static std::string agentBody(const std::string& conversation, const std::string& link, int version = 1) {
    return fmt::format(R"({{"version":{},"conversation_id":"{}","origin":{{"kind":"agent","link_id":"{}"}}}})",
                       version, conversation, link);
  }

  std::vector<std::string> unusable;
  SpaceConversationOriginRecords records;
};

// A refused record still uses up one of the four reads. Records 1 to 4 give Agent, a refusal,
// Unknown and Agent, so three origins come back, and records 5 and 6 are not fetched.
TEST_F(ConversationOriginRecordsTest, OnlyTheFirstFourListedRecordsAreReadAndABadOneIsReported) {
  const std::string conversation = conversationId(1);
  EXPECT_TRUE(records.origins(accountId, kPersonal, conversation).empty());
  // An empty listing costs no fetch, so the count of 4 at the end belongs to the second call
  // alone.
  EXPECT_TRUE(standIn.calls("record_get").empty());

  storeOrigin(1, agentBody(conversation, kLink), conversation);
  storeOrigin(2, R"({"version":"1"})", conversation);
  storeOrigin(3, R"({"version":1,"conversation_id":")" + conversation + R"(","origin":{"kind":"web"}})", conversation);
  storeOrigin(4, agentBody(conversation, kOtherLink, 3), conversation);
  storeOrigin(5, agentBody(conversation, kLink), conversation);
  storeOrigin(6, "not json", conversation);
  // Another conversation's origins are not listed.
  storeOrigin(7, agentBody(conversationId(2), kOtherLink), conversationId(2));

  const std::vector<ConversationOrigin> found = records.origins(accountId, kPersonal, conversation);
  EXPECT_EQ(found, (std::vector<ConversationOrigin>{Agent{kLink}, Unknown{}, Agent{kOtherLink}}));
  // One message only: record 6 is not JSON and would have added a second had it been read.
  EXPECT_EQ(unusable, std::vector<std::string>{"Check failed."});
  EXPECT_EQ(standIn.calls("record_get").size(), 4u);
}

// The stored record is well formed, so nothing but the account switch can make the read fail.
TEST_F(ConversationOriginRecordsTest, AFailedReadEndsTheCall) {
  const std::string conversation = conversationId(1);
  storeOrigin(1, agentBody(conversation, kLink), conversation);
  // The reading account is no longer the signed-in one: the reader refuses, which is no
  // refusal of a record.
  switchAccount(std::string(kFamily));
  EXPECT_ANY_THROW(records.origins(accountId, kPersonal, conversation));
  // An empty list proves that the failure was not reported as an unusable record and skipped.
  EXPECT_TRUE(unusable.empty());
}

}  // namespace
}  // namespace vorla::chat::conversation_origin_test
