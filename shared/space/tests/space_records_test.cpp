/*
 * Pins down how space records are decoded, checked and printed, and how object ids are derived
 * from other ids. Refusals of bad values go through failureOf, which turns an exception into its
 * message, so the tests fix the exact texts and, where those differ, which check came first. The
 * metadata checks start from validMetadata and spoil fields of it. Decoding and checking are
 * separate steps: the JSON test accepts values that context() refuses.
 */
#include "shared/space/space_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::space::space_records_test {
namespace {

// The ids are in the one form the checks accept: lower case, hyphenated and not all zero.
constexpr const char* kA = "00000000-0000-0000-0000-000000000001";
constexpr const char* kB = "00000000-0000-0000-0000-000000000002";
constexpr const char* kSpace = "11111111-2222-4333-8444-555555555555";
constexpr const char* kObject = "66666666-7777-4888-9999-aaaaaaaaaaaa";

// "no failure" stands for a normal return, so a call that wrongly succeeds shows up as a mismatch
// of texts. Only std::exception is caught; anything else leaves the helper and fails the test.
std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

// The fields are positional: the first 1 is the kind, and the two after the empty parent are epoch
// and revision.
SpaceRecordMetadata validMetadata() {
  return SpaceRecordMetadata{kSpace, kObject, 1, std::nullopt, 1, 1, kA, kB};
}

TEST(RequireLowerHexTest, BoundThenParityThenDigits) {
  EXPECT_TRUE(requireLowerHex("", 129).empty());
  // The bound counts bytes, not digits: 129 bytes allow 258 digits.
  EXPECT_EQ(requireLowerHex(std::string(258, 'f'), 129), platform::Bytes(129, 0xFF));
  EXPECT_EQ(requireLowerHex("00a1", 129), (platform::Bytes{0x00, 0xA1}));
  // One reason each, except "A", which is both odd and upper case: 260 digits are 130 bytes, one
  // over the bound; 257 and "abc" are odd; "0A" is upper case; "0g" holds a non-digit. The message
  // is the same throughout, so it does not tell which check refused.
  for (const std::string& bad : {std::string(260, 'a'), std::string(257, 'a'), std::string("A"), std::string("0A"),
                                 std::string("0g"), std::string("abc")}) {
    EXPECT_EQ(failureOf([&] { requireLowerHex(bad, 129); }), "Failed requirement.") << bad.size();
  }
}

TEST(SpaceRecordMetadataTest, ContextChecksIdsThenKindThenTheContext) {
  auto withField = [](const std::function<void(SpaceRecordMetadata&)>& change) {
    // A fresh record per call keeps one case's change out of the next.
    SpaceRecordMetadata m = validMetadata();
    change(m);
    return failureOf([&] { m.context(); });
  };
  EXPECT_EQ(withField([](auto& m) { m.createdBy = "00000000-0000-0000-0000-000000000000"; }), "Failed requirement.");
  // Text that cannot be read as an id gets its own message. An id that reads but is all zero,
  // upper case or without hyphens gets the general one.
  EXPECT_EQ(withField([](auto& m) { m.updatedBy = "not-an-id"; }), "value is not a 128-bit hexadecimal identifier");
  EXPECT_EQ(withField([](auto& m) { m.spaceId = "11111111-2222-4333-8444-55555555555A"; }), "Failed requirement.");
  EXPECT_EQ(withField([](auto& m) { m.parentId = "66666666777748889999aaaaaaaaaaaa"; }), "Failed requirement.");
  // The kind is looked up among the known codes, hence a message about a missing element.
  EXPECT_EQ(withField([](auto& m) { m.kind = 99; }), "Collection contains no element matching the predicate.");
  // Zero is the nearest value refused; epoch and revision share one message.
  EXPECT_EQ(withField([](auto& m) { m.epoch = 0; }), "epoch and revision must be positive");
  EXPECT_EQ(withField([](auto& m) { m.revision = 0; }), "epoch and revision must be positive");
  // The authors are checked first, whatever else is wrong.
  EXPECT_EQ(withField([](auto& m) {
              // Kind 99 alone gives the message about a missing element, so the general one here
              // shows that the author was checked before it.
              m.kind = 99;
              m.createdBy = "00000000-0000-0000-0000-000000000000";
            }),
            "Failed requirement.");

  SpaceRecordMetadata m = validMetadata();
  m.parentId = kA;
  // The accepted path: code 2 becomes the enum value, and the parent is carried into the context.
  m.kind = 2;
  auto context = m.context();
  EXPECT_EQ(context.kind(), SpaceRecordKind::MESSAGE_EVENT);
  EXPECT_EQ(context.parentId(), std::optional<std::string>(kA));
}

TEST(SpaceRecordMetadataTest, JsonKeysNullsAndIntegers) {
  model::codec::RecordJson backend(model::codec::JsonConfig{.ignoreUnknownKeys = true});
  const std::string text =
      R"({"space_id":"s","object_id":"o","kind":99,"parent_id":null,"epoch":0,"revision":3,)"
      R"("created_by_account_id":"a","updated_by_account_id":"b","extra":1})";
  // Decoding checks shape only: "s" as an id, kind 99 and epoch 0 all pass here, and it takes
  // context() to refuse them.
  auto m = backend.decodeFromString<SpaceRecordMetadata>(text);
  EXPECT_EQ(m, (SpaceRecordMetadata{"s", "o", 99, std::nullopt, 0, 3, "a", "b"}));
  // An absent parent is written as an explicit null, and the unknown "extra" key is not kept.
  EXPECT_EQ(backend.encodeToString(m),
            R"({"space_id":"s","object_id":"o","kind":99,"parent_id":null,"epoch":0,"revision":3,)"
            R"("created_by_account_id":"a","updated_by_account_id":"b"})");
  EXPECT_EQ(platform::toText(m),
            "SpaceRecordMetadata(spaceId=s, objectId=o, kind=99, parentId=null, epoch=0, revision=3, createdBy=a, "
            "updatedBy=b)");

  // The type comes in as a type_identity value, from which the lambda reads its decode target.
  // Syntax is returned when nothing is thrown; no case expects it, so an unexpected success fails.
  auto kindOf = [&](const std::string& json, auto type) {
    try {
      backend.decodeFromString<typename decltype(type)::type>(json);
    } catch (const platform::JsonError& e) {
      return e.kind();
    }
    return platform::JsonErrorKind::Syntax;
  };
  using Meta = std::type_identity<SpaceRecordMetadata>;
  std::string noParent = text;
  // 17 is the length of the erased text, comma included. A nullable key must still be present:
  // null is accepted, absence is not.
  noParent.erase(noParent.find(R"("parent_id":null,)"), 17);
  EXPECT_EQ(kindOf(noParent, Meta{}), platform::JsonErrorKind::MissingKey);
  std::string floatKind = text;
  // 5.0 is a whole number, yet its fractional notation is refused for an integer field.
  floatKind.replace(floatKind.find("99"), 2, "5.0");
  EXPECT_EQ(kindOf(floatKind, Meta{}), platform::JsonErrorKind::WrongType);
  std::string nullSpace = text;
  // The search includes both quotes, so it finds the value "s" and not the start of "space_id".
  nullSpace.replace(nullSpace.find(R"("s")"), 3, "null");
  EXPECT_EQ(kindOf(nullSpace, Meta{}), platform::JsonErrorKind::WrongType);

  auto page = backend.decodeFromString<ConversationRevisionPage>(
      R"({"conversations":[{"object_id":"o","revision":2,"labels_revision":null}],"next_after_object_id":null})");
  EXPECT_EQ(page.conversations.at(0).labelsRevision, std::nullopt);
  // Same rule as for the parent: labels_revision may be null, as above, but not left out.
  EXPECT_EQ(kindOf(R"({"conversations":[{"object_id":"o","revision":2}],"next_after_object_id":"o"})",
                   std::type_identity<ConversationRevisionPage>{}),
            platform::JsonErrorKind::MissingKey);
  EXPECT_NO_THROW(backend.decodeFromString<SpaceRecordDirectory>(R"({"records":[],"next_after_object_id":null,"x":[]})"))
      << "unknown keys are skipped";
}

TEST(EncryptedSpaceRecordTest, CiphertextCountsForEqualityAndNeverPrints) {
  EncryptedSpaceRecord a{kSpace, kObject, 1, std::nullopt, 1, 2, kA, kB, "00"};
  EncryptedSpaceRecord b = a;
  // Only the ciphertext differs, so the inequality can come from nothing else.
  b.ciphertext = "01";
  EXPECT_NE(a, b);
  EXPECT_EQ(platform::toText(a), "EncryptedSpaceRecord(REDACTED)");
  EXPECT_EQ(platform::toText(DeviceSpaceEnvelope{kSpace, 1, kA, "00"}), "DeviceSpaceEnvelope(REDACTED)");
  // The metadata keeps the other eight fields and drops the ciphertext.
  EXPECT_EQ(a.metadata(), (SpaceRecordMetadata{kSpace, kObject, 1, std::nullopt, 1, 2, kA, kB}));
}

TEST(SkippedRecordExceptionTest, MessageNamesTheKindCode) {
  SkippedRecordException skipped(SpaceRecordKind::ACTION_PROPOSAL, "unreadable");
  // The kind appears as its number, 20, not as its enum name.
  EXPECT_STREQ(skipped.what(), "Skipped an unreadable record: kind 20, unreadable");
  EXPECT_EQ(skipped.kind(), SpaceRecordKind::ACTION_PROPOSAL);
  EXPECT_EQ(skipped.reason(), "unreadable");
}

TEST(DerivedObjectIdTest, KnownAnswersAndInputs) {
  encryption::LibsodiumCryptoBox crypto;
  crypto.initialize();
  // Fixed answers catch a change in the derivation that comparing two fresh results would miss.
  EXPECT_EQ(derivedObjectId(crypto, "abc", kA, kB, 0), "2e5bf05e-0e55-8dbb-9082-1d33845586fd");
  EXPECT_EQ(derivedObjectId(crypto, "abc", kA, kB, 1), "2188707f-1ce7-86dd-8dd4-b4068e5efb04");
  // The last argument wraps as a single byte would: 256 mod 256 is 0, so both calls give one id.
  EXPECT_EQ(derivedObjectId(crypto, "abc", kA, kB, 256), derivedObjectId(crypto, "abc", kA, kB, 0));
  // The two ids are not interchangeable, and in the next check a trailing space in the prefix
  // counts too.
  EXPECT_NE(derivedObjectId(crypto, "abc", kB, kA, 0), derivedObjectId(crypto, "abc", kA, kB, 0));
  EXPECT_NE(derivedObjectId(crypto, "abc ", kA, kB, 0), derivedObjectId(crypto, "abc", kA, kB, 0));
  const std::string derived = derivedObjectId(crypto, "vorla-message ", kSpace, kObject, 7);
  // In the hyphenated form, index 14 holds the UUID version digit and index 19 the variant digit,
  // which is 8, 9, a or b.
  EXPECT_EQ(derived[14], '8');
  EXPECT_NE(std::string("89ab").find(derived[19]), std::string::npos);
  EXPECT_NO_THROW(derivedObjectId(crypto, "abc", derived, kA, 0)) << "a result is canonical";
  // The input ids are held to the same form as those of a record: readable but not canonical, or
  // all zero, gives the general message, and unreadable text its own.
  EXPECT_EQ(failureOf([&] { derivedObjectId(crypto, "abc", "00000000-0000-0000-0000-00000000000A", kB, 0); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf([&] { derivedObjectId(crypto, "abc", kA, "00000000-0000-0000-0000-000000000000", 0); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf([&] { derivedObjectId(crypto, "abc", "xyz", kB, 0); }),
            "value is not a 128-bit hexadecimal identifier");
}

}  // namespace
}  // namespace vorla::space::space_records_test
