// Previews sealed by the application's own codec (or, for plaintexts it would never write, a
// raw sealed box), opened by the service's reader.
#include "extensions/pushpreview/push_preview.hpp"
#include "extensions/pushpreview/notification_service.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/push_preview_codec.hpp"

namespace vorla::ext::push_preview_test {
namespace {

using platform::Bytes;

// The payload carries this id as text, while the sealed box is bound to its decoded form. It has
// to stay in lower case, because expected() dereferences the result of canonicalUUID without a
// check and an upper-case id gives none.
constexpr const char* kSpace = "6f1c2a3b-4d5e-4f60-8172-839405a6b7c8";
constexpr const char* kObject = "0a1b2c3d-4e5f-4061-9273-8495a6b7c8d9";
constexpr const char* kDevice = "11223344-5566-4778-899a-abbccddeeff0";
// Differs from kObject in its last digit alone (d9 against da), so a refusal shows that the whole
// id is compared.
constexpr const char* kOtherObject = "0a1b2c3d-4e5f-4061-9273-8495a6b7c8da";
constexpr const char* kGroup = "ai.vorlaapp.vorla.shared";

// Holds one device's key pair for each test. The sealing helpers use the public key and the
// opening ones the seed, so a box that opens shows that both sides derive the same pair. The
// default kind 3 and code 7 of sealByApp(), the values in expected() and the texts in userInfo()
// must stay in step, or the tests that expect an open box fail and those that expect a refusal
// pass for the wrong reason.
class PushPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init() returns 1 when the library is already initialised, as it is from the second
    // test on, so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    seed_ = Bytes(32);
    randombytes_buf(seed_.data(), seed_.size());
    publicKey_ = Bytes(crypto_box_PUBLICKEYBYTES);
    // Dropped at the end of SetUp: the reader is handed the seed alone and has to derive the
    // secret key from it.
    Bytes secretKey(crypto_box_SECRETKEYBYTES);
    crypto_box_seed_keypair(publicKey_.data(), secretKey.data(), seed_.data());
  }

  // Sealed by the application, base64 as the push carries it.
  Bytes sealByApp(const std::string& title, const std::string& body, const char* object = kObject, int kind = 3,
                  int code = 7) {
    // Passes through the application's own binding and codec, not the service's classes of similar
    // name, so a difference between the two formats shows up as a box that does not open.
    encryption::PushPreviewCodec codec(std::make_shared<encryption::LibsodiumCryptoBox>());
    return codec.seal(encryption::PushPreviewBinding(kSpace, object, kind, code, kDevice), {title, body}, publicKey_);
  }
  // A raw sealed box of `plaintext` behind the magic: plaintexts the application never writes.
  Bytes sealRaw(const Bytes& plaintext) {
    // Four bytes of magic, then the box, which is crypto_box_SEALBYTES (48) longer than its
    // plaintext. An empty plaintext therefore gives 4 + 48 = 52 bytes.
    Bytes out{'Q', 'P', 'V', 0x01};
    out.resize(4 + crypto_box_SEALBYTES + plaintext.size());
    crypto_box_seal(out.data() + 4, plaintext.data(), plaintext.size(), publicKey_.data());
    return out;
  }
  // Starts with the binding the reader expects, so a refusal can only come from the texts or from
  // what follows them. The binding takes 54 bytes and each text a two-byte length in front: an
  // empty title and a body of one byte make 54 + 2 + 0 + 2 + 1 = 59.
  static Bytes plaintext(const std::string& title, const Bytes& body, const Bytes& trailing = {}) {
    const auto binding = expected().encoded();
    platform::ByteWriter writer(100);
    writer.writeBytes(binding);
    writer.writeU16Prefixed(platform::bytesOf(title));
    writer.writeU16Prefixed(body);
    writer.writeBytes(trailing);
    return writer.take();
  }
  // The three ids are dereferenced unchecked, so the constants above must be canonical.
  static PushPreviewBinding expected() {
    return PushPreviewBinding(*canonicalUUID(kSpace), *canonicalUUID(kObject), 3, 7, *canonicalUUID(kDevice));
  }
  std::optional<PushPreview> open(const Bytes& sealed) { return PushPreviewCodec::open(sealed, expected(), seed_); }

  // Kind and code travel as decimal text, not as numbers. The device id is absent from the
  // payload: the reader takes it from its stored secret, which is why a push meant for another
  // device cannot name itself into opening.
  UserInfo userInfo(const Bytes& sealed) {
    return UserInfo{{"sealed", platform::toBase64(sealed)}, {"v", "1"},          {"space_id", kSpace},
                    {"object_id", kObject},                  {"record_kind", "3"}, {"code", "7"}};
  }
  // The layout of the keychain item: one version byte, the device id in binary, then the 32 bytes
  // of the seed. Another version leaves the length unchanged, so a test can tell a refused version
  // from a refused size.
  platform::Bytes stored(std::uint8_t version = 1) {
    Bytes out{version};
    const auto device = *canonicalUUID(kDevice);
    out.insert(out.end(), device.begin(), device.end());
    out.insert(out.end(), seed_.begin(), seed_.end());
    return out;
  }

  Bytes seed_;
  Bytes publicKey_;
};

// The largest preview is 54 + 2 + 128 + 2 + 1024 = 1210 bytes of plaintext, and 52 more for magic
// and box make the 1262 of maxSealedBytes. The bounds count each text by itself: a title of 129
// bytes with a body of one byte seals to only 240 bytes and is still refused.
TEST_F(PushPreviewTest, OpensWhatTheApplicationSealedAtItsBounds) {
  EXPECT_EQ(open(sealByApp("Anna", "Dinner at 7?")), (PushPreview{"Anna", "Dinner at 7?"}));
  const std::string title(128, 't');
  const std::string body(1024, 'b');
  const Bytes largest = sealByApp(title, body);
  EXPECT_EQ(largest.size(), PushPreviewCodec::maxSealedBytes);
  EXPECT_EQ(open(largest), (PushPreview{title, body}));
  // The smallest plaintext: 59 bytes, an empty title.
  EXPECT_EQ(open(sealRaw(plaintext("", {'x'}))), (PushPreview{"", "x"}));
  // One more byte in either text.
  EXPECT_FALSE(open(sealRaw(plaintext(std::string(129, 't'), Bytes(1, 'b')))));
  // Seals to 54 + 2 + 0 + 2 + 1025 + 52 = 1135 bytes, below maxSealedBytes, so it is the body's
  // own bound that refuses it and not the total length.
  Bytes longBody(1025, 'b');
  EXPECT_FALSE(PushPreviewCodec::open(sealRaw(plaintext("", longBody)), expected(), seed_));
}

// The raw cases decrypt and then fail on their content. The cases sealed by the application are
// well formed but bound to other values, or damaged after sealing.
TEST_F(PushPreviewTest, RefusesMalformedPlaintexts) {
  struct Case {
    const char* what;
    Bytes sealed;
  };
  // In the last two cases, index 3 is the final byte of the magic, and index 30 lies in the
  // ephemeral public key that fills the 32 bytes after the magic. Changing that key changes the
  // derived shared key, so authentication fails.
  const Case cases[] = {
      {"a trailing byte", sealRaw(plaintext("T", {'b'}, {'!'}))},
      {"a body of 0 bytes", sealRaw(plaintext("T", {}))},
      {"a lone continuation byte in the title", sealRaw(plaintext("\x80", {'b'}))},
      {"another object id", sealByApp("T", "b", kOtherObject)},
      {"another kind", sealByApp("T", "b", kObject, 4)},
      {"another code", sealByApp("T", "b", kObject, 3, 8)},
      {"an empty plaintext, 52 bytes", sealRaw({})},
      {"another magic", [&] { Bytes s = sealByApp("T", "b"); s[3] = 2; return s; }()},
      {"a flipped byte", [&] { Bytes s = sealByApp("T", "b"); s[30] ^= 1; return s; }()},
  };
  // The label is streamed into the failure message, since the loop gives the cases one common line
  // number.
  for (const auto& c : cases) EXPECT_FALSE(open(c.sealed)) << c.what;
  EXPECT_FALSE(PushPreviewCodec::open(sealByApp("T", "b"), expected(), Bytes(31))) << "a short seed";
}

// The limits are 52 bytes, an empty box behind its magic, and 1262 bytes. The test takes one byte
// from the first and adds one to the second.
TEST_F(PushPreviewTest, LengthsOutsideTheBoundsAreRefusedBeforeAnyDecryption) {
  // Valid boxes cut or grown by one byte around the bounds.
  Bytes shortBox = sealRaw({});
  shortBox.pop_back();
  EXPECT_EQ(shortBox.size(), 51u);
  EXPECT_FALSE(open(shortBox));
  Bytes longBox = sealByApp(std::string(128, 't'), std::string(1024, 'b'));
  // 1262 + 1 = 1263, the first length above the upper bound.
  longBox.push_back(0);
  EXPECT_EQ(longBox.size(), 1263u);
  EXPECT_FALSE(open(longBox));
}

TEST(PushPreviewFieldsTest, DecimalBytesAndIds) {
  // One sign and leading zeros are accepted, blanks and a second sign are not. The range is
  // checked on the value, not on the sign: "-0" reads as 0, while "-1" and "256" fall outside 0 to
  // 255.
  const std::pair<const char*, std::optional<int>> bytes[] = {
      {"+7", 7}, {"007", 7}, {"-0", 0}, {"-00", 0}, {"255", 255}, {"256", std::nullopt}, {"-1", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {" 7", std::nullopt}, {"7 ", std::nullopt}, {"+-7", std::nullopt}};
  for (const auto& [text, value] : bytes) {
    const auto read = decimalByte(text);
    // Widened to int so that both sides have the same type and a failure prints a number.
    EXPECT_EQ(read ? std::optional<int>(*read) : std::nullopt, value) << '"' << text << '"';
  }
  EXPECT_TRUE(canonicalUUID(kSpace));
  // The same id as kSpace in upper case: it is refused, not folded to lower case.
  EXPECT_FALSE(canonicalUUID("6F1C2A3B-4D5E-4F60-8172-839405A6B7C8"));
  EXPECT_FALSE(canonicalUUID("00000000-0000-0000-0000-000000000000"));
  // Still 36 characters with four hyphens, but the first hyphen has moved to the end, so checking
  // length and count alone would let it pass.
  EXPECT_FALSE(canonicalUUID("6f1c2a3b4d5e-4f60-8172-839405a6b7c8-"));
}

// The untouched payload opens first, which shows that each later refusal comes from the one key
// that was changed.
TEST_F(PushPreviewTest, TheBindingComesFromThePayload) {
  const Bytes sealed = sealByApp("T", "body");
  platform::MemoryKeychain keychain;
  const auto secret = PushPreviewSecret::fromStored(stored());
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->open(userInfo(sealed)), (PushPreview{"T", "body"}));
  struct Case {
    const char* key;
    UserInfo value;
  };
  // Several values would mean the same under a looser reading: the upper-case space id names the
  // same space, " 7" the same code, and the line break inside the base64 leaves its data
  // unchanged. The reader demands the exact form and refuses them.
  const Case cases[] = {
      {"v", 1},  // the number, not the text
      {"v", "2"},
      {"space_id", "6F1C2A3B-4D5E-4F60-8172-839405A6B7C8"},
      {"object_id", "00000000-0000-0000-0000-000000000000"},
      {"record_kind", "256"},
      {"code", " 7"},
      {"sealed", platform::toBase64(sealed).insert(8, "\n")},
      {"sealed", 12},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that changes do not add up.
    UserInfo info = userInfo(sealed);
    info[c.key] = c.value;
    EXPECT_FALSE(secret->open(info)) << c.key << " = " << c.value.dump();
  }
  UserInfo withoutSealed = userInfo(sealed);
  withoutSealed.erase("sealed");
  EXPECT_FALSE(secret->open(withoutSealed));
  // "+7" reads as the same code.
  UserInfo plusCode = userInfo(sealed);
  plusCode["code"] = "+7";
  // "003" reads as 3 and "+7" as 7. The binding is made from the parsed numbers, not from their
  // text, so it equals the sealed one and the box opens.
  plusCode["record_kind"] = "003";
  EXPECT_TRUE(secret->open(plusCode));
}

// Service and account stay the same throughout and only the group or the bytes change, so the
// first refusals depend on the group and the last ones on the item's content.
TEST_F(PushPreviewTest, TheSecretIsReadFromTheSharedGroupOnly) {
  platform::MemoryKeychain keychain;
  const platform::BundleInfo bundle(platform::OrderedJson{{"VorlaSharedKeychainGroup", kGroup}});
  EXPECT_FALSE(PushPreviewSecret::read(bundle, keychain)) << "no item";
  keychain.put(PushPreviewSecret::service, PushPreviewSecret::account, stored(), {}, std::string("other.group"));
  EXPECT_FALSE(PushPreviewSecret::read(bundle, keychain)) << "another group's item";
  keychain.put(PushPreviewSecret::service, PushPreviewSecret::account, stored(), {}, std::string(kGroup));
  const auto secret = PushPreviewSecret::read(bundle, keychain);
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->open(userInfo(sealByApp("", "hi"))), (PushPreview{"", "hi"}));

  const Bytes full = stored();
  // One byte short, one byte long, and the right length with version 2: the length has to match
  // exactly and the version has to be 1.
  for (const Bytes& bad : {Bytes(full.begin(), full.end() - 1), [&] { Bytes b = full; b.push_back(0); return b; }(),
                           stored(2)}) {
    // Takes the place of the good item stored above, so a refusal here is about the new bytes.
    keychain.put(PushPreviewSecret::service, PushPreviewSecret::account, bad, {}, std::string(kGroup));
    EXPECT_FALSE(PushPreviewSecret::read(bundle, keychain)) << bad.size() << " bytes, version " << int(bad[0]);
  }
}

// The item is stored under the literal text "$(GROUP)", so a reader that took the unexpanded
// placeholder for a group name would find a valid secret. The other bundles hold an empty text, a
// number, and no such key.
TEST_F(PushPreviewTest, AGroupThatIsNoGroupAsksNoKeychain) {
  platform::MemoryKeychain keychain;
  keychain.put(PushPreviewSecret::service, PushPreviewSecret::account, stored(), {}, std::string("$(GROUP)"));
  for (const platform::OrderedJson& info : {platform::OrderedJson{{"VorlaSharedKeychainGroup", "$(GROUP)"}},
                                            platform::OrderedJson{{"VorlaSharedKeychainGroup", ""}},
                                            platform::OrderedJson{{"VorlaSharedKeychainGroup", 5}},
                                            platform::OrderedJson::object()}) {
    EXPECT_FALSE(PushPreviewSecret::read(platform::BundleInfo(info), keychain)) << info.dump();
  }
  // An empty result alone could also mean a lookup that found nothing; the empty call list proves
  // that no lookup was made. The put() above does not count as a call.
  EXPECT_TRUE(keychain.calls().empty());
}

}  // namespace
}  // namespace vorla::ext::push_preview_test

namespace vorla::ext::push_preview_test {
namespace {

// Adds the whole service on top of the sealing helpers. The keychain is shared between the test
// and each service that serve() creates, so an item put before serve() is there to be read.
class NotificationServiceTest : public PushPreviewTest {
 protected:
  NotificationContent serve(const platform::OrderedJson& info, const NotificationContent& request) {
    NotificationService service{platform::BundleInfo(info), keychain_};
    int calls = 0;
    NotificationContent shown;
    // The handler writes to locals of serve() by reference, so it has to run before didReceive()
    // returns. The count below checks this too: a handler that ran later would leave it at 0.
    service.didReceive(request, [&](NotificationContent content) {
      ++calls;
      shown = std::move(content);
    });
    EXPECT_EQ(calls, 1) << "the handler runs exactly once";
    return shown;
  }
  NotificationContent request(const Bytes& sealed) { return {"Server title", "Server body", userInfo(sealed)}; }
  std::shared_ptr<platform::MemoryKeychain> keychain_ = std::make_shared<platform::MemoryKeychain>();
  const platform::OrderedJson group_{{"VorlaSharedKeychainGroup", kGroup}};
};

// Only "sealed" is taken out of the payload. An empty title is valid in a preview and leaves the
// server's title in place, while the body is replaced in both cases.
TEST_F(NotificationServiceTest, ThePreviewReplacesTheServersTextAndSealedNeverLeaves) {
  keychain_->put(PushPreviewSecret::service, PushPreviewSecret::account, stored(), {}, std::string(kGroup));
  const auto shown = serve(group_, request(sealByApp("Anna", "See you at 8")));
  EXPECT_EQ(shown.title, "Anna");
  EXPECT_EQ(shown.body, "See you at 8");
  EXPECT_FALSE(shown.userInfo.contains("sealed"));
  EXPECT_EQ(shown.userInfo.value("space_id", ""), kSpace) << "the other keys stay";
  EXPECT_EQ(shown.userInfo.value("code", ""), "7");

  const auto untitled = serve(group_, request(sealByApp("", "ok")));
  EXPECT_EQ(untitled.title, "Server title") << "an empty title keeps the server's";
  EXPECT_EQ(untitled.body, "ok");
}

TEST_F(NotificationServiceTest, EveryFailureShowsTheServersTextWithoutSealed) {
  // A working secret is in place, so each failure below has the cause its step names.
  keychain_->put(PushPreviewSecret::service, PushPreviewSecret::account, stored(), {}, std::string(kGroup));
  const Bytes sealed = sealByApp("Anna", "hidden");
  // No group: the keychain is not asked.
  const auto noGroup = serve(platform::OrderedJson::object(), request(sealed));
  EXPECT_EQ(noGroup.title, "Server title");
  EXPECT_EQ(noGroup.body, "Server body");
  EXPECT_FALSE(noGroup.userInfo.contains("sealed"));
  // Bound to another object: not opened.
  NotificationContent other = request(sealed);
  // Only the payload changes. The box is still bound to kObject, so the binding rebuilt from the
  // payload no longer matches it.
  other.userInfo["object_id"] = kOtherObject;
  const auto mismatch = serve(group_, other);
  EXPECT_EQ(mismatch.body, "Server body");
  EXPECT_FALSE(mismatch.userInfo.contains("sealed"));
  // Without "sealed" the content comes back as it came.
  NotificationContent plain{"t", "b", UserInfo{{"v", "1"}}};
  // Compares the whole content, user info included, so nothing may be added or dropped.
  EXPECT_EQ(serve(group_, plain), plain);
}

// Only the outermost value has to be an object. A "data" that is not one, such as [1], becomes an
// empty user info and the message is still accepted, even without a body; text that is not JSON
// and a top-level array give no content.
TEST(PushMessageTest, TheDistributorsMessageBecomesTheContent) {
  const auto content = contentOfPushMessage(R"({"title":"New message","body":"Open Vorla","data":{"v":"1","sealed":"x"}})");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->title, "New message");
  EXPECT_EQ(content->userInfo, (UserInfo{{"v", "1"}, {"sealed", "x"}}));
  EXPECT_EQ(contentOfPushMessage(R"({"title":"t","data":[1]})")->userInfo, UserInfo::object());
  EXPECT_FALSE(contentOfPushMessage("not json"));
  EXPECT_FALSE(contentOfPushMessage("[1,2]"));
}

}  // namespace
}  // namespace vorla::ext::push_preview_test
