/*
 * Checks what is accepted as the answer to opening a conversation. One valid reply is the base:
 * rows edit it, run checkOpenResponse and, if that passes, OpenedConversation::open, and compare
 * the failure. What counts is the space, parent, kind and creator of the records, and the space,
 * epoch and key of the envelopes. Further tests cover the JSON form of the reply, where a missing
 * key and a null differ, and the cursor that continues a list of ids.
 */
#include "shared/space/conversation_open.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/space/opened_conversation.hpp"
#include "shared/space/tests/record_world.hpp"

namespace vorla::space::conversation_open_test {
namespace {

using namespace testing_support;

constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
constexpr const char* kOther = "a2222222-2222-4222-8222-222222222222";

// Records whose bodies are never opened here: only their places matter.
EncryptedSpaceRecord place(const std::string& space, const std::string& object, SpaceRecordKind kind,
                           std::optional<std::string> parent, std::int64_t epoch = 1,
                           const std::string& creator = kAccount) {
  // The creator is given twice, so privateIn(kPersonal, kOther) makes a record in which both
  // account fields name the other account.
  return EncryptedSpaceRecord{space, object, encryption::wireValue(kind), std::move(parent), epoch, 1, creator,
                              creator, "00"};
}
EncryptedSpaceRecord rootIn(const std::string& space) {
  return place(space, kConversation, SpaceRecordKind::CONVERSATION, std::nullopt);
}
// The parent is the object id of the root, which ties a message to its conversation; one row
// passes kPrivateId to break that tie.
EncryptedSpaceRecord messageIn(int n, const std::string& space = kPersonal, const std::string& parent = kConversation) {
  return place(space, messageId(n), SpaceRecordKind::MESSAGE_EVENT, parent);
}
EncryptedSpaceRecord privateIn(const std::string& space = kPersonal, const std::string& creator = kAccount) {
  return place(space, kPrivateId, SpaceRecordKind::PRIVATE_CONVERSATION, std::nullopt, 1, creator);
}
// An envelope is for one space at one epoch and one device key. The records here use epoch 1, so
// envelopeOf(kPersonal, 2) matches none of them.
DeviceSpaceEnvelope envelopeOf(const std::string& space, std::int64_t epoch, const std::string& key = kKeyId) {
  return DeviceSpaceEnvelope{space, epoch, key, "00"};
}

// Root, messages and private record all lie in kPersonal at epoch 1, so one envelope covers them.
// An edit that moves records to another space must adjust the envelopes too, because one that no
// record uses is refused.
ConversationOpenResponse validReply() {
  ConversationOpenResponse reply;
  reply.accountId = kAccount;
  reply.deviceKeyId = kKeyId;
  reply.personalSpaceId = kPersonal;
  reply.familyId = kFamily;
  reply.root = rootIn(kPersonal);
  reply.messages = {messageIn(1), messageIn(2)};
  reply.privateRecord = privateIn();
  reply.envelopes = {envelopeOf(kPersonal, 1)};
  return reply;
}

family::FamilyDeviceIdentity identityOf(const std::string& account) {
  return family::FamilyDeviceIdentity{account, kPersonal, kKeyId, Bytes(32, 1)};
}

// The check, then the construction (which accepts the envelopes), as the opening runs them.
Failure openFailure(const ConversationOpenResponse& reply, const std::string& identityAccount = kAccount) {
  // A failure of either step is returned. The check comes first, so open runs only on a reply that
  // has passed it.
  return failureOf([&] {
    const family::FamilyDeviceIdentity identity = identityOf(identityAccount);
    checkOpenResponse(reply, kAccount, kConversation, kPrivateId, identity);
    auto crypto = std::make_shared<encryption::testing::RecordingCryptoBox>();
    OpenedConversation::Reading reading{nullptr, crypto, std::make_shared<FakeRecordLists>(),
                                        [] { return std::optional<std::string>(kAccount); }};
    OpenedConversation::open(reply, kPrivateId, identity, 1, reading, [](OpenedConversation&) {});
  });
}

TEST(ConversationOpenCheckTest, OneFaultPerRow) {
  using Edit = std::function<void(ConversationOpenResponse&)>;
  struct Case {
    const char* name;
    Edit edit;
    Failure expected;
  };
  const Failure none{"none", ""};
  // Refusals are argument failures, except that a null root is reported as a conversation not
  // found. Envelopes are judged unevenly: one that is unused, repeated or for another device is
  // refused, but a missing one lets the opening succeed. A truncated reply must carry no messages
  // at all.
  const std::vector<Case> cases{
      {"valid", [](auto&) {}, none},
      {"no family", [](auto& r) { r.familyId.reset(); }, none},
      {"root in the family space", [](auto& r) {
         // The messages follow the root while the private record stays in the personal space, so
         // envelopes for both spaces are in use.
         r.root = rootIn(kFamily);
         r.messages = {messageIn(1, kFamily)};
         r.envelopes = {envelopeOf(kFamily, 1), envelopeOf(kPersonal, 1)};
       }, none},
      {"truncated without messages", [](auto& r) { r.messages.clear(); r.messagesTruncated = true; }, none},
      {"truncated with a message", [](auto& r) { r.messagesTruncated = true; }, argument()},
      {"100 messages", [](auto& r) {
         r.messages.clear();
         for (int n = 1; n <= 100; ++n) r.messages.push_back(messageIn(n));
       }, none},
      {"101 messages", [](auto& r) {
         // The ids are all different, so only the count is wrong: the row above accepts 100, and
         // 101 is one too many.
         r.messages.clear();
         for (int n = 1; n <= 101; ++n) r.messages.push_back(messageIn(n));
       }, argument()},
      {"a repeated message id", [](auto& r) { r.messages.push_back(messageIn(1)); }, argument()},
      {"a message of another parent", [](auto& r) { r.messages.push_back(messageIn(3, kPersonal, kPrivateId)); },
       argument()},
      {"a message in another space", [](auto& r) { r.messages.push_back(messageIn(3, kFamily)); }, argument()},
      {"a message of another kind", [](auto& r) {
         r.messages.push_back(place(kPersonal, messageId(3), SpaceRecordKind::NOTE, std::string(kConversation)));
       }, argument()},
      {"a root in neither space", [](auto& r) {
         // Left in place, the messages would lie in a different space from the root and could
         // cause the failure in its stead.
         r.root = rootIn("b9999999-1111-4111-8111-111111111111");
         r.messages.clear();
       }, argument()},
      {"a root of another conversation", [](auto& r) { r.root->objectId = messageId(9); }, argument()},
      {"a root with a parent", [](auto& r) { r.root->parentId = kPrivateId; }, argument()},
      {"private omitted with a record", [](auto& r) { r.privateOmitted = true; }, argument()},
      {"private omitted without a record", [](auto& r) { r.privateOmitted = true; r.privateRecord.reset(); }, none},
      {"no private record", [](auto& r) { r.privateRecord.reset(); }, none},
      {"a private record of another creator", [](auto& r) { r.privateRecord = privateIn(kPersonal, kOther); },
       argument()},
      {"a private record in the family space", [](auto& r) {
         // With an envelope for the family space supplied, the only fault left is where the record
         // lies: a private record belongs in the personal space.
         r.privateRecord = privateIn(kFamily);
         r.envelopes.push_back(envelopeOf(kFamily, 1));
       }, argument()},
      {"a private record of another id", [](auto& r) { r.privateRecord->objectId = messageId(7); }, argument()},
      {"family equal to personal", [](auto& r) { r.familyId = kPersonal; }, argument()},
      {"an upper-case family id", [](auto& r) { r.familyId = "C1111111-1111-4111-8111-111111111111"; }, argument()},
      {"a non-hex family id", [](auto& r) { r.familyId = "family"; },
       argument("value is not a 128-bit hexadecimal identifier")},
      {"a non-canonical account id", [](auto& r) { r.accountId = "A1111111-1111-4111-8111-111111111111"; },
       argument()},
      {"a null root", [](auto& r) { r.root.reset(); r.messages.clear(); }, state("Conversation not found")},
      {"an unused envelope", [](auto& r) { r.envelopes.push_back(envelopeOf(kPersonal, 2)); }, argument()},
      {"an envelope repeated", [](auto& r) { r.envelopes.push_back(envelopeOf(kPersonal, 1)); }, argument()},
      {"an envelope of another device", [](auto& r) { r.envelopes = {envelopeOf(kPersonal, 1, kOtherKeyId)}; },
       argument()},
      {"a missing envelope", [](auto& r) { r.envelopes.clear(); }, none},
  };
  for (const Case& c : cases) {
    ConversationOpenResponse reply = validReply();
    c.edit(reply);
    EXPECT_EQ(openFailure(reply), c.expected) << c.name;
  }
  // The reply itself is valid; the device identity belongs to kOther while the conversation is
  // opened for kAccount.
  EXPECT_EQ(openFailure(validReply(), kOther), argument()) << "identity of another account";
}

TEST(ConversationOpenJsonTest, EveryKeyRequiredNullOnlyWhereAllowed) {
  const model::codec::RecordJson backend(model::codec::JsonConfig{.ignoreUnknownKeys = true});
  const ConversationOpenResponse reply = validReply();
  const std::string text = backend.encodeToString(reply);
  EXPECT_EQ(text.find(R"({"account_id":)"), 0u);
  EXPECT_EQ(backend.decodeFromString<ConversationOpenResponse>(text), reply);

  // Takes the target type as a std::type_identity value, so one lambda serves both reply types. It
  // returns no value when decoding succeeds; an exception other than JsonError escapes and fails
  // the test.
  auto kindOf = [&](const std::string& json, auto type) -> std::optional<platform::JsonErrorKind> {
    try {
      backend.decodeFromString<typename decltype(type)::type>(json);
    } catch (const platform::JsonError& e) {
      return e.kind();
    }
    return std::nullopt;
  };
  using Open = std::type_identity<ConversationOpenResponse>;
  // The first three keys may be null, yet leaving one out is still an error, so an absent value
  // cannot pass for an explicit null.
  for (const char* key : {"family_id", "root", "private", "messages_truncated", "envelopes", "account_id"}) {
    platform::OrderedJson json = platform::OrderedJson::parse(text);
    json.erase(key);
    EXPECT_EQ(kindOf(json.dump(), Open{}), platform::JsonErrorKind::MissingKey) << key;
  }
  for (const char* key : {"family_id", "root", "private"}) {
    platform::OrderedJson json = platform::OrderedJson::parse(text);
    json[key] = nullptr;
    EXPECT_EQ(kindOf(json.dump(), Open{}), std::nullopt) << key;
  }
  for (const char* key : {"account_id", "messages", "private_omitted", "envelopes"}) {
    platform::OrderedJson json = platform::OrderedJson::parse(text);
    json[key] = nullptr;
    EXPECT_EQ(kindOf(json.dump(), Open{}), platform::JsonErrorKind::WrongType) << key;
  }
  // ignoreUnknownKeys lets the added key through, and the decoded reply equals the one without it.
  platform::OrderedJson extra = platform::OrderedJson::parse(text);
  extra["cursor"] = "later";
  EXPECT_EQ(backend.decodeFromString<ConversationOpenResponse>(extra.dump()), reply);

  using Batch = std::type_identity<SpaceRecordBatch>;
  const std::string batch = R"({"records":[],"next_after_object_id":null,"envelopes":[]})";
  EXPECT_EQ(kindOf(batch, Batch{}), std::nullopt);
  EXPECT_EQ(kindOf(R"({"records":[],"envelopes":[]})", Batch{}), platform::JsonErrorKind::MissingKey);
  EXPECT_EQ(kindOf(R"({"records":null,"next_after_object_id":null,"envelopes":[]})", Batch{}),
            platform::JsonErrorKind::WrongType);

  EXPECT_EQ(platform::toText(reply), "ConversationOpenResponse(REDACTED)");
  EXPECT_EQ(platform::toText(SpaceRecordBatch{{messageIn(1)}, messageId(1), {}}), "SpaceRecordBatch(REDACTED)");
  EXPECT_EQ(reply.servingDevice(), (family::ServingDevice{kAccount, kKeyId, std::string(kPersonal)}));
}

TEST(ConversationOpenCursorTest, TheNextRequestStartsAfterTheCursor) {
  const std::vector<std::string> pending{messageId(1), messageId(2), messageId(3)};
  // The cursor is looked up in the pending list and what follows it is returned: after id 1 come 2
  // and 3, after the last id nothing. An id that is not pending gives no place to continue from
  // and is refused.
  EXPECT_EQ(idsAfterCursor(pending, messageId(1)), (std::vector<std::string>{messageId(2), messageId(3)}));
  EXPECT_TRUE(idsAfterCursor(pending, messageId(3)).empty());
  EXPECT_EQ(failureOf([&] { idsAfterCursor(pending, messageId(4)); }), argument());
}

}  // namespace
}  // namespace vorla::space::conversation_open_test
