/*
 * Checks PushPreviewCodec, which seals a short title and body to a device's public key together
 * with the binding they belong to. The binding travels inside the encrypted plaintext and is
 * compared after opening, so a wrong binding is reported apart from a failed decryption. Most
 * tests go through seal and open; sealRaw builds boxes around arbitrary plaintext to reach the
 * parser behind the decryption. Sizes are checked as exact numbers, because they follow from the
 * layout.
 */
#include "shared/encryption/protocol/push_preview_codec.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::push_preview_codec_test {
namespace {

using platform::Bytes;
using testing::failureOf;

constexpr const char* kSpace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kObject = "22222222-2222-4222-8222-222222222222";
constexpr const char* kDevice = "33333333-3333-4333-8333-333333333333";

class PushPreviewCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Initialises the library before its first use here; the public key is then derived from the
    // same seed that the tests pass to open.
    crypto->initialize();
    publicKey = crypto->seedKeypair(seed).publicKey;
  }
  // Seals any plaintext the way the codec does, to reach the checks behind the box.
  Bytes sealRaw(const Bytes& plaintext) {
    // The prefix stays outside the box, so open can refuse a wrong format without decrypting.
    Bytes out{'Q', 'P', 'V', 1};
    const Bytes box = crypto->seal(publicKey, plaintext);
    out.insert(out.end(), box.begin(), box.end());
    return out;
  }
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  PushPreviewCodec codec{crypto};
  PushPreviewBinding binding{kSpace, kObject, 2, 7, kDevice};
  Bytes seed = Bytes(32, 0x21);
  Bytes publicKey;
};

TEST_F(PushPreviewCodecTest, BindingBytesAndTextForm) {
  const Bytes bytes = binding.bytes();
  // 4 prefix bytes + 16 space + 16 object + 1 kind + 1 code + 16 device = 54. The offsets below
  // follow from this: 4, 20, 36, 37 and 38.
  ASSERT_EQ(bytes.size(), 54u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'Q', 'P', 'V', 1}));
  EXPECT_EQ(bytes[4], 0x11);
  EXPECT_EQ(bytes[20], 0x22);
  EXPECT_EQ(bytes[36], 2);
  EXPECT_EQ(bytes[37], 7);
  EXPECT_EQ(bytes[38], 0x33);
  EXPECT_EQ(platform::toText(binding), std::string("PushPreviewBinding(spaceId=") + kSpace + ", objectId=" + kObject +
                                           ", recordKind=2, code=7, deviceKeyId=" + kDevice + ")");
  EXPECT_EQ(platform::toText(PushPreview{"t", "b"}), "PushPreview(REDACTED)");
}

TEST_F(PushPreviewCodecTest, BindingConstructorChecks) {
  // Valid except for the upper-case A at its end. It is paired with kind 300 below to show which
  // of two errors is reported.
  const std::string upper = "11111111-1111-4111-8111-11111111111A";
  struct Case {
    std::function<void()> make;
    const char* message;
  };
  // An id that parses but is not written canonically, or is nil, gives one message; text that does
  // not parse gives the parser's own.
  const std::vector<Case> cases = {
      {[&] { PushPreviewBinding("AAAAAAAA-1111-4111-8111-111111111111", kObject, 1, 1, kDevice); },
       "IDs must be canonical non-nil UUIDs"},
      {[&] { PushPreviewBinding(kSpace, "2222222222224222822222222222222a", 1, 1, kDevice); },
       "IDs must be canonical non-nil UUIDs"},
      {[&] { PushPreviewBinding(kSpace, kObject, 1, 1, "00000000-0000-0000-0000-000000000000"); },
       "IDs must be canonical non-nil UUIDs"},
      {[&] { PushPreviewBinding(kSpace, "not an id", 1, 1, kDevice); },
       "value is not a 128-bit hexadecimal identifier"},
      {[&] { PushPreviewBinding(kSpace, kObject, 256, 1, kDevice); }, "kind and code are single bytes"},
      {[&] { PushPreviewBinding(kSpace, kObject, -1, 1, kDevice); }, "kind and code are single bytes"},
      {[&] { PushPreviewBinding(kSpace, kObject, 1, 256, kDevice); }, "kind and code are single bytes"},
      // Ids are checked before the bytes.
      {[&] { PushPreviewBinding(kSpace, kObject, 300, 1, upper); }, "IDs must be canonical non-nil UUIDs"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>(cases[i].make), cases[i].message) << i;
  }
  // 0 and 255 are the ends of the byte range and must be accepted.
  EXPECT_NO_THROW(PushPreviewBinding(kSpace, kObject, 0, 255, kDevice));
}

TEST_F(PushPreviewCodecTest, RoundTripsAtItsExactLimits) {
  const PushPreview largest{std::string(128, 't'), std::string(1024, 'b')};
  const Bytes sealed = codec.seal(binding, largest, publicKey);
  // 4 prefix + 48 sealed box overhead + 54 binding + 2 + 128 title + 2 + 1024 body = 1262. Each
  // text is preceded by a two-byte length.
  EXPECT_EQ(sealed.size(), 1262u);
  EXPECT_EQ(codec.open(sealed, binding, seed), largest);

  const PushPreview smallest{"", "b"};
  const Bytes small = codec.seal(binding, smallest, publicKey);
  // The same sum with an empty title and a one-byte body: 4 + 48 + 54 + 2 + 0 + 2 + 1 = 111. A
  // title may be empty, a body may not.
  EXPECT_EQ(small.size(), 111u);
  EXPECT_EQ(codec.open(small, binding, seed), smallest);

  // The literal is split before "e" because a hex escape takes in every hex digit that follows,
  // and e is one.
  const PushPreview unicode{"Gr\xC3\xBC\xC3\x9F" "e", "\xF0\x9F\x91\x8B"};
  EXPECT_EQ(codec.open(codec.seal(binding, unicode, publicKey), binding, seed), unicode);
}

TEST_F(PushPreviewCodecTest, SealRefusesPreviewsOutsideTheirBounds) {
  std::string threeByteTitle;
  for (int i = 0; i < 43; ++i) threeByteTitle += "\xE2\x82\xAC";  // 129 bytes, 43 characters
  // One byte over each limit, an empty body, and a title that would pass if characters were
  // counted instead of bytes.
  for (const PushPreview& p : {PushPreview{std::string(129, 't'), "b"}, PushPreview{"t", std::string(1025, 'b')},
                               PushPreview{"t", ""}, PushPreview{threeByteTitle, "b"}}) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { codec.seal(binding, p, publicKey); }),
              "preview outside its bounds");
  }
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { codec.seal(binding, {"t", "b"}, Bytes(31)); }),
            "invalid push public key");
}

TEST_F(PushPreviewCodecTest, OpenChecksFramingBeforeTheSeed) {
  const Bytes sealed = codec.seal(binding, {"t", "b"}, publicKey);
  Bytes version2 = sealed;
  version2[3] = 2;
  struct Case {
    Bytes sealed;
    Bytes seed;
    const char* message;
  };
  // The seed length is checked first: the 10-byte input with a 31-byte seed reports the seed. 51
  // is one less than prefix plus box overhead, and 1263 one more than the largest sealed preview.
  // A seed of the right length but wrong value fails only at decryption.
  const std::vector<Case> cases = {
      {Bytes(10), Bytes(31), "invalid push seed"},
      {Bytes(51, 'Q'), seed, "invalid push preview format"},
      {Bytes(1263), seed, "invalid push preview format"},
      {version2, seed, "invalid push preview format"},
      {sealed, Bytes(32, 0x22), "push preview authentication failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.open(c.sealed, binding, c.seed); }), c.message);
  }
}

TEST_F(PushPreviewCodecTest, EveryFlippedByteIsRefused) {
  const Bytes sealed = codec.seal(binding, {"title", "body"}, publicKey);
  // Checks just the exception type, because flips in the first four bytes fail as format and later
  // ones as authentication.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes tampered = sealed;
    tampered[i] ^= 0x01;
    EXPECT_THROW(codec.open(tampered, binding, seed), ProtocolValidationException) << i;
  }
}

TEST_F(PushPreviewCodecTest, AnyOtherBindingIsAMismatch) {
  const Bytes sealed = codec.seal(binding, {"t", "b"}, publicKey);
  const std::string other = "44444444-4444-4444-8444-444444444444";
  // Changes one field at a time. The box still opens, since key and ciphertext are right, so the
  // comparison of the decrypted binding has to catch it.
  for (const PushPreviewBinding& b :
       {PushPreviewBinding(other, kObject, 2, 7, kDevice), PushPreviewBinding(kSpace, other, 2, 7, kDevice),
        PushPreviewBinding(kSpace, kObject, 3, 7, kDevice), PushPreviewBinding(kSpace, kObject, 2, 8, kDevice),
        PushPreviewBinding(kSpace, kObject, 2, 7, other)}) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.open(sealed, b, seed); }),
              "push preview binding mismatch");
  }
}

TEST_F(PushPreviewCodecTest, MalformedPlaintexts) {
  const Bytes b = binding.bytes();
  // Appends raw bytes to a valid binding, so a case fails for its tail and not for the binding.
  auto plain = [&](std::initializer_list<std::uint8_t> tail) {
    Bytes p = b;
    p.insert(p.end(), tail);
    return p;
  };
  struct Case {
    Bytes plaintext;
    const char* message;
  };
  // A cut binding counts as a mismatch, not as truncation. {0} is half a title length; {0, 5, 't'}
  // promises five bytes and has one; {0, 129} exceeds the limit before any title is read; four
  // zeros are an empty title and an empty body.
  const std::vector<Case> cases = {
      {Bytes(b.begin(), b.begin() + 53), "push preview binding mismatch"},
      {plain({}), "truncated push preview"},
      {plain({0}), "truncated push preview"},
      {plain({0, 1, 't'}), "truncated push preview"},  // ends right after the title
      {plain({0, 5, 't'}), "push preview text outside its bounds"},
      {plain({0, 129}), "push preview text outside its bounds"},
      {plain({0, 0, 0, 0}), "malformed push preview"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.open(sealRaw(c.plaintext), binding, seed); }),
              c.message);
  }
  // 0xFF never occurs in UTF-8. The lengths are valid here, so the failure comes from decoding the
  // text and has its own exception type.
  EXPECT_THROW(codec.open(sealRaw(plain({0, 1, 0xFF, 0, 1, 'b'})), binding, seed), platform::CharacterCodingError);
  // Bytes after the body are not looked at.
  EXPECT_EQ(codec.open(sealRaw(plain({0, 1, 't', 0, 1, 'b', 9, 9})), binding, seed), (PushPreview{"t", "b"}));
}

}  // namespace
}  // namespace vorla::encryption::push_preview_codec_test
