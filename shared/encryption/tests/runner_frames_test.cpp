/*
 * Tests the frames exchanged between a device and a runner, and the session box that wraps a
 * request frame together with an access token for the gateway. A frame starts with a binding of
 * its context in the clear and repeats it inside the encrypted box, so decrypt() can refuse a
 * foreign frame early and still notice a relabelled one. The session box reads the ids from the
 * frame it is given and puts its own header and encrypted token in front. Fixed seeds give the
 * three parties stable key pairs, which SetUp() must derive before a context can be built.
 */
#include <gtest/gtest.h>

#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::runner_frames_test {
namespace {

using platform::Bytes;
using testing::failureOf;

// Each id repeats one digit, so a byte such as 0x22 in a binding shows at once which field it came
// from.
constexpr const char* kEnrollment = "11111111-1111-4111-8111-111111111111";
constexpr const char* kDevice = "22222222-2222-4222-8222-222222222222";
constexpr const char* kRequest = "33333333-3333-4333-8333-333333333333";
constexpr const char* kOther = "44444444-4444-4444-8444-444444444444";

class RunnerFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crypto->initialize();
    device = crypto->seedKeypair(deviceSeed);
    runner = crypto->seedKeypair(runnerSeed);
    routing = crypto->seedKeypair(routingSeed);
  }
  // The sequence is fixed at 0, because the context refuses a request with any other number tried
  // here.
  RunnerFrameContext request(std::int64_t generation = 3) const {
    return RunnerFrameContext(RunnerFrameDirection::REQUEST, kEnrollment, generation, kDevice, kRequest, 0,
                              device.publicKey);
  }
  // Carries the device's public key as well, although the runner is the sender of a response.
  RunnerFrameContext response(std::int64_t sequence) const {
    return RunnerFrameContext(RunnerFrameDirection::RESPONSE, kEnrollment, 3, kDevice, kRequest, sequence,
                              device.publicKey);
  }
  Bytes requestFrame(const Bytes& body = {}) { return cipher.encrypt(request(), deviceSeed, runner.publicKey, body); }

  // Must stay above cipher and sessionBox: members are initialized in order of declaration, and
  // both take this pointer.
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  RunnerTransportCipher cipher{crypto};
  RunnerSessionBox sessionBox{crypto};
  Bytes deviceSeed = Bytes(32, 0xD1);
  Bytes runnerSeed = Bytes(32, 0xD2);
  Bytes routingSeed = Bytes(32, 0xD3);
  CryptoKeyPair device, runner, routing;
};

TEST_F(RunnerFrameTest, ContextChecks) {
  const auto req = RunnerFrameDirection::REQUEST;
  const auto resp = RunnerFrameDirection::RESPONSE;
  const Bytes pk = device.publicKey;
  // Each entry spoils one value of an otherwise valid context, so a refusal points to a single
  // rule. The first is a request with sequence 1, and a response may not go below 0.
  const std::vector<std::function<void()>> refused = {
      [&] { RunnerFrameContext(req, kEnrollment, 1, kDevice, kRequest, 1, pk); },
      [&] { RunnerFrameContext(req, kEnrollment, 0, kDevice, kRequest, 0, pk); },
      [&] { RunnerFrameContext(resp, kEnrollment, 1, kDevice, kRequest, -1, pk); },
      [&] { RunnerFrameContext(req, kEnrollment, 1, kDevice, "33333333-3333-4333-8333-33333333333A", 0, pk); },
      [&] { RunnerFrameContext(req, "11111111111141118111111111111111", 1, kDevice, kRequest, 0, pk); },
      [&] { RunnerFrameContext(req, kEnrollment, 1, kDevice, kRequest, 0, Bytes(31)); },
  };
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>(refused[i]), "Failed requirement.") << i;
  }
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [&] { RunnerFrameContext(req, kEnrollment, 1, "nope", kRequest, 0, pk); }),
            "value is not a 128-bit hexadecimal identifier");
  EXPECT_NO_THROW(response(0));

  const Bytes binding = request().binding();
  // The layout adds up as 4 header bytes, 1 for the direction, 16 enrollment id, 8 generation, 16
  // device id, 16 request id, 8 sequence and 32 public key: 101. Numbers are big-endian, so
  // generation 3 ends in byte 28 and sequence 9 in byte 68.
  ASSERT_EQ(binding.size(), 101u);
  EXPECT_EQ(Bytes(binding.begin(), binding.begin() + 5), (Bytes{'Q', 'R', 'C', 1, 1}));
  EXPECT_EQ(binding[5], 0x11);
  EXPECT_EQ(Bytes(binding.begin() + 21, binding.begin() + 29), (Bytes{0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(binding[29], 0x22);
  EXPECT_EQ(binding[45], 0x33);
  EXPECT_EQ(Bytes(binding.begin() + 69, binding.end()), device.publicKey);
  EXPECT_EQ(response(9).binding()[4], 2);
  EXPECT_EQ(response(9).binding()[68], 9);
}

TEST_F(RunnerFrameTest, FramesRoundTripAtTheirLimits) {
  const Bytes empty = requestFrame();
  // The overhead of a frame without a body: 101 bytes of clear binding, a 24-byte nonce, a 16-byte
  // tag and the 101 bytes of the binding repeated inside the box.
  ASSERT_EQ(empty.size(), 242u);
  EXPECT_TRUE(cipher.decrypt(request(), runnerSeed, device.publicKey, empty).empty());

  const Bytes largest(RunnerTransportCipher::MAX_BODY_BYTES, 0x42);
  const Bytes frame = cipher.encrypt(response(4), runnerSeed, device.publicKey, largest);
  // MAX_BODY_BYTES plus the same 242 bytes of overhead, which puts the body limit at 2,097,152.
  ASSERT_EQ(frame.size(), 2'097'394u);
  EXPECT_EQ(cipher.decrypt(response(4), deviceSeed, runner.publicKey, frame), largest);

  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] {
              cipher.encrypt(request(), deviceSeed, runner.publicKey, Bytes(RunnerTransportCipher::MAX_BODY_BYTES + 1));
            }),
            "Failed requirement.");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [&] { cipher.encrypt(request(), Bytes(31), runner.publicKey, {}); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { cipher.decrypt(request(), runnerSeed, Bytes(33), empty); }),
            "Failed requirement.");
}

TEST_F(RunnerFrameTest, FramesOfAnotherContextAreRefusedBeforeOpening) {
  const Bytes frame = cipher.encrypt(response(1), runnerSeed, device.publicKey, Bytes{'b'});
  const Bytes pk = device.publicKey;
  const auto resp = RunnerFrameDirection::RESPONSE;
  // Each context differs from response(1) in one field. The error is the one for a malformed frame
  // and not for a failed box, as the clear binding is compared before anything is decrypted.
  for (const RunnerFrameContext& other :
       {response(2), RunnerFrameContext(resp, kOther, 3, kDevice, kRequest, 1, pk),
        RunnerFrameContext(resp, kEnrollment, 4, kDevice, kRequest, 1, pk),
        RunnerFrameContext(resp, kEnrollment, 3, kOther, kRequest, 1, pk),
        RunnerFrameContext(resp, kEnrollment, 3, kDevice, kOther, 1, pk),
        RunnerFrameContext(resp, kEnrollment, 3, kDevice, kRequest, 1, runner.publicKey)}) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { cipher.decrypt(other, deviceSeed, runner.publicKey, frame); }),
              "invalid runner frame");
  }
  // One byte below the smallest possible frame, and next one byte above the largest.
  EXPECT_EQ(failureOf<ProtocolValidationException>(
                [&] { cipher.decrypt(request(), runnerSeed, device.publicKey, Bytes(241)); }),
            "invalid runner frame");
  EXPECT_EQ(failureOf<ProtocolValidationException>(
                [&] { cipher.decrypt(request(), runnerSeed, device.publicKey, Bytes(2'097'395)); }),
            "invalid runner frame");
}

TEST_F(RunnerFrameTest, ReplacedClearBindingIsCaughtInside) {
  // A box made for sequence 1, relabelled in the clear as sequence 2.
  Bytes frame = cipher.encrypt(response(1), runnerSeed, device.publicKey, Bytes{'b'});
  // Both bindings are 101 bytes long, so the copy covers exactly the clear part. The comparison
  // with response(2) then passes and the box opens, since the keys are unchanged; the copy of the
  // binding inside still says sequence 1 and gives the change away.
  const Bytes relabel = response(2).binding();
  std::copy(relabel.begin(), relabel.end(), frame.begin());
  EXPECT_EQ(failureOf<ProtocolValidationException>(
                [&] { cipher.decrypt(response(2), deviceSeed, runner.publicKey, frame); }),
            "runner frame binding mismatch");
}

TEST_F(RunnerFrameTest, EveryFlippedByteIsRefused) {
  const Bytes frame = cipher.encrypt(response(1), runnerSeed, device.publicKey, Bytes{'b', 'o', 'd', 'y'});
  for (std::size_t i = 0; i < frame.size(); ++i) {
    Bytes tampered = frame;
    tampered[i] ^= 0x01;
    // Below 101 a flipped bit hits the clear binding and the comparison refuses it. From there on
    // it hits the nonce or the box, and authentication fails.
    if (i < 101) {
      EXPECT_EQ(failureOf<ProtocolValidationException>(
                    [&] { cipher.decrypt(response(1), deviceSeed, runner.publicKey, tampered); }),
                "invalid runner frame")
          << i;
    } else {
      EXPECT_EQ(failureOf<DecryptionException>(
                    [&] { cipher.decrypt(response(1), deviceSeed, runner.publicKey, tampered); }),
                "authenticated box failed")
          << i;
    }
  }
}

TEST_F(RunnerFrameTest, SessionBoxLayout) {
  const Bytes frame = requestFrame(Bytes{'x'});
  const Bytes sealed = sessionBox.seal(deviceSeed, routing.publicKey, "abc", frame);
  // k = 5 ("abc" with quotes), plaintext 90, box 106, L = 194, head 6 + L.
  ASSERT_EQ(sealed.size(), 200u + frame.size());
  EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 4), (Bytes{'Q', 'S', 'B', 1}));
  EXPECT_EQ(sealed[4], 0);
  EXPECT_EQ(sealed[5], 194);
  // The request id comes first here and the device id second, the reverse of their order in the
  // frame's binding. With the 32-byte key, the 24-byte nonce and the 106-byte box, these fields
  // make up the length: 16 + 16 + 32 + 24 + 106 = 194.
  EXPECT_EQ(Bytes(sealed.begin() + 6, sealed.begin() + 22), Bytes(frame.begin() + 45, frame.begin() + 61));
  EXPECT_EQ(Bytes(sealed.begin() + 22, sealed.begin() + 38), Bytes(frame.begin() + 29, frame.begin() + 45));
  EXPECT_EQ(Bytes(sealed.begin() + 38, sealed.begin() + 70), device.publicKey);
  EXPECT_EQ(Bytes(sealed.begin() + 200, sealed.end()), frame);

  // What the gateway's side opens.
  const Bytes nonce(sealed.begin() + 70, sealed.begin() + 94);
  const Bytes plaintext =
      crypto->boxOpen(Bytes(sealed.begin() + 94, sealed.begin() + 200), nonce, device.publicKey, routing.secretKey);
  ASSERT_EQ(plaintext.size(), 90u);
  EXPECT_EQ(Bytes(plaintext.begin(), plaintext.begin() + 4), (Bytes{'Q', 'S', 'B', 1}));
  // The ids and the public key from the clear header are repeated inside the box, where
  // authentication covers them.
  EXPECT_EQ(Bytes(plaintext.begin() + 4, plaintext.begin() + 68), Bytes(sealed.begin() + 6, sealed.begin() + 70));
  EXPECT_EQ(platform::stringOf(Bytes(plaintext.begin() + 68, plaintext.end())), "{\"access_token\":\"abc\"}");
}

TEST_F(RunnerFrameTest, SessionBoxEscapesTheTokenAsJson) {
  const Bytes frame = requestFrame();
  const Bytes sealed = sessionBox.seal(deviceSeed, routing.publicKey, "a\"b\\c\n\x01\xC3\xA9", frame);
  // The box grows with the escaped token, so its end is found from the big-endian length: it
  // counts from byte 6, right after the length field.
  const std::size_t length = sealed[4] << 8 | sealed[5];
  const Bytes nonce(sealed.begin() + 70, sealed.begin() + 94);
  const Bytes plaintext = crypto->boxOpen(Bytes(sealed.begin() + 94, sealed.begin() + 6 + length), nonce,
                                          device.publicKey, routing.secretKey);
  EXPECT_EQ(platform::stringOf(Bytes(plaintext.begin() + 68, plaintext.end())),
            "{\"access_token\":\"a\\\"b\\\\c\\n\\u0001\xC3\xA9\"}");
}

TEST_F(RunnerFrameTest, SessionBoxLimits) {
  const Bytes frame = requestFrame();
  const Bytes sealed = sessionBox.seal(deviceSeed, routing.publicKey, std::string(16'384, 't'), frame);
  // The longest token allowed. With quotes and the surrounding JSON it takes 16,403 bytes, plus 68
  // for the inner header, 16 for the tag and 88 for ids, key and nonce: 16,575.
  EXPECT_EQ(sealed[4] << 8 | sealed[5], 16'575);

  // A well-formed frame, so its direction is what gets it refused below.
  const Bytes responseFrame = cipher.encrypt(response(0), runnerSeed, device.publicKey, {});
  // The token limit counts bytes before escaping. In the last case each byte turns into six
  // characters, and 98,304 bytes are more than the two length bytes can express.
  const std::vector<std::function<void()>> refused = {
      [&] { sessionBox.seal(deviceSeed, routing.publicKey, "", frame); },
      [&] { sessionBox.seal(deviceSeed, routing.publicKey, std::string(16'385, 't'), frame); },
      [&] { sessionBox.seal(deviceSeed, routing.publicKey, "t", responseFrame); },
      [&] { sessionBox.seal(deviceSeed, routing.publicKey, "t", Bytes(frame.begin(), frame.end() - 1)); },
      [&] { sessionBox.seal(Bytes(31), routing.publicKey, "t", frame); },
      [&] { sessionBox.seal(deviceSeed, Bytes(33), "t", frame); },
      // Within the byte limit, but escaping grows it past the box limit.
      [&] { sessionBox.seal(deviceSeed, routing.publicKey, std::string(16'384, '\x01'), frame); },
  };
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>(refused[i]), "Failed requirement.") << i;
  }
}

// Looks at the four-byte prefix alone. A body that ends right after it counts, and so does one
// whose length field promises 65,535 bytes that are not there, so a true result does not mean that
// the envelope is complete.
TEST(RunnerSessionBoxTest, EnvelopeBodyTest) {
  EXPECT_FALSE(RunnerSessionBox::isEnvelopeBody(Bytes{'Q', 'S', 'B'}));
  EXPECT_TRUE(RunnerSessionBox::isEnvelopeBody(Bytes{'Q', 'S', 'B', 1}));
  EXPECT_TRUE(RunnerSessionBox::isEnvelopeBody(Bytes{'Q', 'S', 'B', 1, 0xFF, 0xFF}));
  EXPECT_FALSE(RunnerSessionBox::isEnvelopeBody(Bytes{'Q', 'S', 'B', 2, 0}));
}

}  // namespace
}  // namespace vorla::encryption::runner_frames_test
