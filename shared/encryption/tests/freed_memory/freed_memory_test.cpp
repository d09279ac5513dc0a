// Opened plaintexts and secrets are zeroed on every path: no block handed back to the
// allocator while a codec opens, checks or builds a secret may still hold a fragment of it.
// Each case runs one path under a FreedMemoryProbe watching for the secret's forms.

#include "platform/bytes/tests/freed_memory/freed_memory_probe.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/byte_writer.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/pin_recovery_codec.hpp"
#include "shared/encryption/protocol/push_preview_codec.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/encryption/tests/fake_vault.hpp"

namespace vorla::encryption::freed_memory_test {
namespace {

using platform::Bytes;
using platform::freed_memory::FreedMemoryProbe;
using platform::freed_memory::textBytes;

constexpr const char* kSpace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kObject = "22222222-2222-4222-8222-222222222222";
constexpr const char* kDevice = "33333333-3333-4333-8333-333333333333";
constexpr const char* kRequest = "44444444-4444-4444-8444-444444444444";

// Keeps the optimiser from dropping an allocation the test makes on purpose.
void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// Runs `path` under a probe for `secrets` and reports any freed block that held one.
void expectNothingLeft(const std::string& path, const std::vector<Bytes>& secrets,
                       const std::function<void()>& run) {
  // The secrets must outlive the probe's run. A braced list in a call does: it is built before
  // this body starts and released after it ends, so its own copies are not counted.
  FreedMemoryProbe probe(secrets);
  run();
  // Stopped before the checks, so that blocks freed by gtest or by the message texts stay out of
  // the count.
  probe.stop();
  // Zero leaks would also be the result of a probe that sees nothing, so at least one freed block
  // is required for the run to count.
  EXPECT_GT(probe.blocksSeen(), 0u) << path << ": the probe saw no freed block";
  EXPECT_EQ(probe.leaks(), 0u) << path << ": " << probe.firstLeak();
}

// Distinct bytes that no other buffer of a test holds by chance.
Bytes keyMaterial(std::uint8_t start) {
  Bytes out(32);
  // The cast keeps the low byte and the square term breaks the even step of 37. From 0x51 the
  // bytes start 0x51, 0x77 (81 + 37 + 1), 0x9F (81 + 74 + 4); at i = 5 the sum 81 + 185 + 3 = 269
  // wraps to 0x0D.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(start + 37 * i + (i * i) % 11);
  return out;
}

// Checks the probe itself in both directions, since the other tests here mean nothing if it misses
// a plain copy or reports a wiped one.
TEST(FreedMemoryProbeTest, FindsAnUnwipedCopyButNotAWipedOne) {
  const Bytes secret = textBytes("probe-secret-Qw8Zt3Xk5Lm1");
  // Built before any probe starts: the probe copies its secrets, and a temporary list of them
  // freed while it watches would count as a leak.
  const std::vector<Bytes> secrets{secret};
  {
    FreedMemoryProbe probe(secrets);
    {
      // Freed at the end of this inner scope, while the probe is still watching; the scope has to
      // close before stop().
      Bytes copy(secret.begin(), secret.end());
      keep(copy.data());
    }
    probe.stop();
    // One freed block counts as one leak, however many fragments of the secret it holds.
    EXPECT_EQ(probe.leaks(), 1u);
  }
  {
    // A fragment of the secret is enough.
    FreedMemoryProbe probe(secrets);
    {
      // The string object itself is on the heap, so its characters lie in a heap block even if
      // they are short enough to be stored inside the object.
      auto* copy = new std::string(secret.begin() + 3, secret.begin() + 3 + FreedMemoryProbe::kWindow + 2);
      keep(copy->data());
      delete copy;
    }
    probe.stop();
    EXPECT_EQ(probe.leaks(), 1u);
  }
  {
    FreedMemoryProbe probe(secrets);
    {
      // A vector and a string, as wipe is used on both. Each is wiped before its scope ends and
      // its block goes back to the allocator.
      Bytes copy(secret.begin(), secret.end());
      keep(copy.data());
      platform::wipe(copy);
      std::string text(secret.begin(), secret.end());
      keep(text.data());
      platform::wipe(text);
    }
    probe.stop();
    EXPECT_EQ(probe.leaks(), 0u) << probe.firstLeak();
    // Both buffers must have been seen being freed; otherwise the zero above would prove nothing
    // about wiping.
    EXPECT_GE(probe.blocksSeen(), 2u);
  }
}

class FreedMemoryTest : public ::testing::Test {
 protected:
  // Initialised before a test body runs, so the library's own setup never happens under a probe.
  FreedMemoryTest() { crypto->initialize(); }
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
};

TEST_F(FreedMemoryTest, VerifiedSpaceRecordPayload) {
  SpaceRecordSignature records(crypto);
  const SpaceContentCipher cipher(crypto);
  // Header, keys and wrapped record are prepared outside the probe; the steps under test are
  // decode, verify and discard.
  const Bytes header =
      cipher.header(SpaceRecordContext{kSpace, kObject, SpaceRecordKind::MESSAGE_EVENT, 3, 7, std::nullopt});
  const SigningKeyPair pair = crypto->signSeedKeypair(Bytes(32, 0x42));
  const RecordSigner signer{RecordAuthor::DEVICE, ListBytes(Bytes(16, 0xd0)), ListBytes(Bytes(16, 0xa0)),
                            Head{1, 5, ListBytes(Bytes(32, 0x77))}};
  const Bytes payload = textBytes("space-record-payload-Vn4Rk9Hq2Jc7Tz5Wd8");
  const Bytes inner = records.wrap(header, signer, payload, pair.secretKey);
  // A changed last byte still decodes, so the refusal comes from verify, at a point where a
  // decoded record already exists and has to be cleaned up.
  Bytes forged = inner;
  forged.back() ^= 1;

  Bytes opened;
  // The record dies at the end of the lambda, under the probe, so verify must leave no payload in
  // it. The returned plaintext is held in a variable outside, since the caller owns it and wipes
  // it after the probe has stopped.
  expectNothingLeft("verify", {payload}, [&] {
    SignedRecord record = records.decode(inner);
    opened = records.verify(header, record, ListBytes(pair.publicKey));
  });
  EXPECT_EQ(opened, payload);
  platform::wipe(opened);
  expectNothingLeft("verify, bad signature", {payload}, [&] {
    SignedRecord record = records.decode(forged);
    EXPECT_THROW(records.verify(header, record, ListBytes(pair.publicKey)), RecordSignatureException);
  });
  // A record that is decoded but never verified still holds the payload; discard is what clears it
  // before the record is destroyed.
  expectNothingLeft("discard", {payload}, [&] {
    SignedRecord record = records.decode(inner);
    records.discard(record);
  });
}

// The title comes before the body in the plaintext, so a codec can already hold the title when it
// finds the body faulty. That title must be wiped on the way out through the exception.
TEST_F(FreedMemoryTest, PushPreviewTitleWhenTheBodyFails) {
  const Bytes seed(32, 0x21);
  const Bytes publicKey = crypto->seedKeypair(seed).publicKey;
  PushPreviewCodec codec(crypto);
  const PushPreviewBinding binding(kSpace, kObject, 2, 7, kDevice);
  const std::string title = "preview-title-Mz6Qb1Xv8Kr3Hn5";
  const std::string body = "preview-body-Lw2Tc7Yp4Gd9Fs0";
  // Builds the plaintext by hand so that the body part can be malformed: the binding, the title
  // behind its 16-bit length, then the given bytes as they are. The result is four leading bytes
  // followed by the sealed box.
  auto sealed = [&](const Bytes& bodyPart) {
    platform::ByteWriter plain(200);
    plain.writeBytes(binding.bytes());
    plain.writeU16Prefixed(platform::asBytes(title));
    plain.writeBytes(bodyPart);
    Bytes out{'Q', 'P', 'V', 1};
    const Bytes box = crypto->seal(publicKey, plain.take());
    out.insert(out.end(), box.begin(), box.end());
    return out;
  };
  struct Case {
    const char* name;
    Bytes bodyPart;
    bool codingError;
  };
  // The first two bytes of a body part are its length, high byte first. 0xC3 must be followed by a
  // continuation byte and 0x28 is none; {0, 10} announces ten bytes where two follow; {0x04, 0x01}
  // announces 1025.
  const std::vector<Case> failing = {
      {"bad UTF-8 body", Bytes{0, 2, 0xC3, 0x28}, true},
      {"truncated body", Bytes{0, 10, 'a', 'b'}, false},
      {"body length missing", Bytes{0}, false},
      {"body too long", Bytes{0x04, 0x01, 'a'}, false},
      {"empty body", Bytes{0, 0}, false},
  };
  for (const Case& c : failing) {
    // Sealed before the probe starts, because the helper's own buffers contain the title too.
    const Bytes input = sealed(c.bodyPart);
    expectNothingLeft(c.name, {textBytes(title)}, [&] {
      // Bad UTF-8 surfaces as a coding error, while faults of length or structure are protocol
      // errors; callers have to expect both types.
      if (c.codingError) {
        EXPECT_THROW(codec.open(input, binding, seed), platform::CharacterCodingError) << c.name;
      } else {
        EXPECT_THROW(codec.open(input, binding, seed), ProtocolValidationException) << c.name;
      }
    });
  }
  // The body has 28 bytes, so the high byte of its length is 0 and the low byte holds all of it.
  Bytes bodyPart{0, static_cast<std::uint8_t>(body.size())};
  bodyPart.insert(bodyPart.end(), body.begin(), body.end());
  const Bytes input = sealed(bodyPart);
  PushPreview opened;
  // On success both texts live on in `opened`, outside the lambda, so blocks freed during the call
  // must hold neither of them.
  expectNothingLeft("opened", {textBytes(title), textBytes(body)},
                    [&] { opened = codec.open(input, binding, seed); });
  EXPECT_EQ(opened.title, title);
  platform::wipe(opened.title);
  platform::wipe(opened.body);
}

TEST_F(FreedMemoryTest, PinGuardMaterialJson) {
  PinRecoveryCodec codec(crypto);
  const Bytes check = keyMaterial(0x51);
  const Bytes share = keyMaterial(0x93);
  const std::string checkHex = platform::toHex(check);
  const std::string shareHex = platform::toHex(share);
  // The JSON carries check and share as hex, so a leftover may be the raw bytes or their hex text;
  // the probe watches for both.
  const std::vector<Bytes> secrets = {check, share, textBytes(checkHex), textBytes(shareHex)};
  const PinGuardMaterial material(kDevice, check, share);

  std::string stored;
  // The finished JSON is meant to contain the secrets and outlives the probe. What is tested are
  // the buffers used and dropped while building it.
  expectNothingLeft("encode", secrets, [&] { stored = codec.encodeGuardMaterial(material); });
  {
    // An optional lets the material be created inside the lambda and outlive it. The temporary
    // that emplace takes its value from is destroyed under the probe, so it must not leave key
    // bytes behind either.
    std::optional<PinGuardMaterial> decoded;
    expectNothingLeft("decode", secrets, [&] { decoded.emplace(codec.decodeGuardMaterial(stored)); });
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->check(), check);
    decoded->wipe(*crypto);
  }
  // Valid JSON up to the value of the share, so that a decoder reading in order has the check's
  // hex in hand when it meets the fault.
  const std::string head = std::string("{\"version\":1,\"registration_id\":\"") + kDevice + "\",\"check\":\"" +
                           checkHex + "\",\"share\":";
  // The faults sit at different depths: a number where text belongs, an extra key after both
  // secrets, a missing brace, trailing text, a repeated key. In the last case the version is wrong
  // and the secrets come after it.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"share of the wrong type", head + "7}"},
      {"unknown key after the texts", head + "\"" + shareHex + "\",\"extra\":1}"},
      {"unfinished object", head + "\"" + shareHex + "\""},
      {"text after the object", head + "\"" + shareHex + "\"} x"},
      {"duplicate check", head + "\"" + shareHex + "\",\"check\":\"" + checkHex + "\"}"},
      {"unsupported version", std::string("{\"version\":2,\"registration_id\":\"") + kDevice + "\",\"check\":\"" +
                                  checkHex + "\",\"share\":\"" + shareHex + "\"}"},
  };
  for (const auto& entry : refused) {
    expectNothingLeft(entry.first, secrets, [&] {
      EXPECT_THROW(codec.decodeGuardMaterial(entry.second), ProtocolValidationException) << entry.first;
    });
  }
}

TEST_F(FreedMemoryTest, RunnerSessionBoxAccessToken) {
  const Bytes deviceSeed(32, 0xD1);
  const CryptoKeyPair device = crypto->seedKeypair(deviceSeed);
  const CryptoKeyPair runner = crypto->seedKeypair(Bytes(32, 0xD2));
  const CryptoKeyPair routing = crypto->seedKeypair(Bytes(32, 0xD3));
  const RunnerFrameContext request(RunnerFrameDirection::REQUEST, kSpace, 3, kDevice, kRequest, 0, device.publicKey);
  const Bytes frame = RunnerTransportCipher(crypto).encrypt(request, deviceSeed, runner.publicKey, Bytes{'x'});
  RunnerSessionBox box(crypto);
  // The second token has 3004 bytes. At that size a buffer that grew while the message was built
  // would free smaller blocks holding part of the token, which the short token might not show.
  for (const std::string& token : {std::string("access-token-Pf3Jw8Nz1Rq6Vb4Ht"), std::string(3000, 'k') + "-Tq5"}) {
    expectNothingLeft("seal", {textBytes(token)},
                      [&] { EXPECT_FALSE(box.seal(deviceSeed, routing.publicKey, token, frame).empty()); });
  }
}

TEST_F(FreedMemoryTest, ContentCipherTexts) {
  ContentCipher cipher(std::make_shared<testing::FakeVault>(Bytes(32, 0x42)), crypto);
  const std::string text = "local-plaintext-Dk7Wq2Zm9Bx4Sv1";
  const Bytes packed = cipher.encrypt(textBytes(text));
  const std::string payload = cipher.encryptLegacyPayload(text);
  const std::string name = cipher.encryptLegacyName(text);
  std::string opened;
  // The three readers return the text by value through one signature, so the loop can treat them
  // alike; the encrypted inputs were made before any probe started.
  const std::vector<std::pair<const char*, std::function<std::string()>>> paths = {
      {"decryptString", [&] { return cipher.decryptString(packed); }},
      {"decryptLegacyPayload", [&] { return cipher.decryptLegacyPayload(payload); }},
      {"decryptLegacyName", [&] { return cipher.decryptLegacyName(name); }},
  };
  for (const auto& path : paths) {
    expectNothingLeft(path.first, {textBytes(text)}, [&] { opened = path.second(); });
    EXPECT_EQ(opened, text) << path.first;
    // Wiped before the next round, because assigning a new result may free this buffer while the
    // next probe is watching.
    platform::wipe(opened);
  }
  // Ill-formed bytes are replaced: the text is rebuilt, with no copy left behind.
  const Bytes illFormed = [&] {
    // Each 0xFF becomes a three-byte replacement character, so 31 + 40 = 71 bytes decode to 31 +
    // 120 = 151. The result can't fit in a buffer of the input's size, which is the case where a
    // stale copy could stay behind.
    Bytes bytes = textBytes(text);
    bytes.insert(bytes.end(), 40, 0xFF);
    return bytes;
  }();
  const Bytes packedIllFormed = cipher.encrypt(illFormed);
  expectNothingLeft("decryptString, ill-formed UTF-8", {textBytes(text)},
                    [&] { opened = cipher.decryptString(packedIllFormed); });
  // The prefix alone is compared: it is the secret part, and what follows are replacement
  // characters.
  EXPECT_EQ(opened.substr(0, text.size()), text);
  platform::wipe(opened);
}

}  // namespace
}  // namespace vorla::encryption::freed_memory_test
