/*
 * Checks how DeviceSpaceKeys opens a device's space key envelope, and above all in which order it
 * refuses. The fixture supplies real envelopes, a crypto box that counts its calls and a signed-in
 * account that tests can change at will. Refusal cases alter as little as possible of an otherwise
 * valid call, so the kind of failure shows which check spoke. The last test fetches the envelope
 * through a small backend that counts requests.
 */
#include "shared/space/device_space_keys.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/encryption/errors.hpp"
#include "shared/space/tests/record_world.hpp"

namespace vorla::space::device_space_keys_test {
namespace {

using namespace testing_support;

constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
// Serves both as the owner of a foreign device identity and as a different signed-in account.
constexpr const char* kOther = "a2222222-2222-4222-8222-222222222222";

// Answers envelope_get from one optional envelope and counts the calls.
class EnvelopeBackend final : public ISpaceRecordBackend {
 public:
  // While empty, the backend answers that there is no envelope. The arguments of the request are
  // ignored, so a test decides the answer by setting this alone.
  std::optional<DeviceSpaceEnvelope> held;
  int calls = 0;

  std::optional<DeviceSpaceEnvelope> envelope(const std::string&, const std::string&, std::int64_t) override {
    ++calls;
    return held;
  }
  ConversationOpenResponse conversationOpen(const std::string&, const std::string&,
                                            const std::optional<std::vector<std::string>>&,
                                            const std::optional<std::string>&) override {
    // Throwing keeps a stray call from passing as an empty answer.
    throw std::logic_error("unused");
  }
  ConversationRevisionPage conversationRevisions(const std::string&, const std::string&,
                                                 const std::optional<std::string>&, std::int32_t) override {
    throw std::logic_error("unused");
  }
  SpaceRecordDirectory directory(const std::string&, const SpaceRecordDirectoryQuery&) override {
    throw std::logic_error("unused");
  }
  std::optional<EncryptedSpaceRecord> record(const std::string&, const std::string&, const std::string&) override {
    throw std::logic_error("unused");
  }
  SpaceRecordBatch recordsByIds(const std::string&, const std::string&, SpaceRecordKind,
                                const std::vector<std::string>&) override {
    throw std::logic_error("unused");
  }
};

class DeviceSpaceKeysTest : public ::testing::Test {
 protected:
  // The lambda reads `current` when it is called, so a test can sign out or switch account after
  // construction.
  DeviceSpaceKeysTest() : world(kAccount), keys(spy, [this] { return current; }) {}

  // Space and epoch are passed apart from the envelope, so a case can make the request and the
  // envelope disagree.
  Failure openFailure(const std::string& account, const family::FamilyDeviceIdentity& device, const std::string& space,
                      std::int64_t epoch, const DeviceSpaceEnvelope& envelope) {
    return failureOf([&] { keys.open(account, device, space, epoch, envelope); });
  }

  RecordWorld world;
  // Declared before `keys`, whose constructor receives it; members are initialised in declaration
  // order.
  std::shared_ptr<CountingCryptoBox> spy = std::make_shared<CountingCryptoBox>();
  std::optional<std::string> current = std::string(kAccount);
  DeviceSpaceKeys keys;
};

TEST_F(DeviceSpaceKeysTest, OpensThisDevicesEnvelope) {
  const family::FamilyDeviceIdentity device = world.device.identity();
  EXPECT_EQ(keys.open(kAccount, device, kPersonal, 1, world.envelope(kPersonal, 1)),
            world.factory.spaceKey(kPersonal, 1));
  // A second space at epoch 3 shows that the key belongs to the requested space and epoch, not to
  // a fixed first epoch.
  EXPECT_EQ(keys.open(kAccount, device, kFamily, 3, world.envelope(kFamily, 3)), world.factory.spaceKey(kFamily, 3));
}

TEST_F(DeviceSpaceKeysTest, RefusalsBeforeAnyCryptographyInTheirOrder) {
  const family::FamilyDeviceIdentity device = world.device.identity();
  const DeviceSpaceEnvelope envelope = world.envelope(kPersonal, 1);
  // The altered copies are locals declared ahead of the table because its lambdas capture them by
  // reference and run only in the loop below.
  DeviceSpaceEnvelope otherDevice = envelope;
  otherDevice.keyId = kOtherKeyId;
  DeviceSpaceEnvelope otherEpoch = envelope;
  otherEpoch.epoch = 2;
  family::FamilyDeviceIdentity otherAccount = world.device.identity();
  otherAccount.accountId = kOther;

  struct Case {
    const char* name;
    std::function<Failure()> run;
    Failure expected;
  };
  const std::vector<Case> cases{
      {"another device's key id", [&] { return openFailure(kAccount, device, kPersonal, 1, otherDevice); }, argument()},
      {"another space", [&] { return openFailure(kAccount, device, kFamily, 1, envelope); }, argument()},
      {"another epoch", [&] { return openFailure(kAccount, device, kPersonal, 2, envelope); }, argument()},
      {"the device of another account",
       [&] { return openFailure(kAccount, otherAccount, kPersonal, 1, envelope); }, argument()},
      {"device account checked before the envelope",
       [&] {
         // Two things are wrong here: the device belongs to another account and nobody is signed
         // in. Signing out alone gives state(), so the expected argument() proves that the device
         // check comes first. Envelope and request both say epoch 2, so the epochs do not cause
         // the refusal.
         current.reset();
         return openFailure(kAccount, otherAccount, kPersonal, 2, otherEpoch);
       },
       argument()},
      {"signed out",
       [&] {
         // Device, space, epoch and envelope all match, which leaves the missing account as the
         // only reason to refuse.
         current.reset();
         return openFailure(kAccount, device, kPersonal, 1, envelope);
       },
       state()},
      {"another account signed in",
       [&] {
         current = kOther;
         return openFailure(kAccount, device, kPersonal, 1, envelope);
       },
       state()},
  };
  for (const Case& c : cases) {
    // Some cases sign out or switch account, so each starts again from the signed-in account. The
    // counter is cleared too, so the zero expected below covers this case alone.
    current = kAccount;
    spy->calls = 0;
    EXPECT_EQ(c.run(), c.expected) << c.name;
    EXPECT_EQ(spy->calls.load(), 0) << c.name;
  }
}

TEST_F(DeviceSpaceKeysTest, EnvelopeTextAndCodecFailures) {
  const family::FamilyDeviceIdentity device = world.device.identity();
  const DeviceSpaceEnvelope envelope = world.envelope(kPersonal, 1);
  auto withText = [&](std::string text) {
    DeviceSpaceEnvelope changed = envelope;
    changed.ciphertext = std::move(text);
    return changed;
  };
  std::string upper = envelope.ciphertext;
  // Digits stay as they are and only the letters change, so length and hex value equal the valid
  // envelope's and case is the sole difference.
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // Sealed for epoch 2 but labelled 1, so it agrees with the request on the outside and fails only
  // once its sealed context is compared.
  DeviceSpaceEnvelope relabelled = world.envelope(kPersonal, 2);
  relabelled.epoch = 1;
  family::FamilyDeviceIdentity shortSeed = world.device.identity();
  // One byte short of the 32 that the expected message demands.
  shortSeed.seed.resize(31);

  struct Case {
    const char* name;
    std::string space;
    DeviceSpaceEnvelope envelope;
    family::FamilyDeviceIdentity device;
    Failure expected;
  };
  // The first three texts are refused as arguments. The 256 digits, 128 bytes of 0xaa, pass as
  // text and fail later in the codec, hence the different failure kind.
  const std::vector<Case> cases{
      {"260 digits", kPersonal, withText(std::string(260, 'a')), device, argument()},
      {"odd length", kPersonal, withText(std::string(257, 'a')), device, argument()},
      {"upper case", kPersonal, withText(upper), device, argument()},
      {"256 digits", kPersonal, withText(std::string(256, 'a')), device, {"other", "invalid space key envelope format"}},
      {"another epoch's envelope relabelled", kPersonal, relabelled, device,
       {"other", "space key envelope context mismatch"}},
      {"a short seed", kPersonal, envelope, shortSeed, {"other", "key material must contain exactly 32 bytes"}},
      {"a space id in upper case", "B1111111-1111-4111-8111-111111111111",
       [&] {
         DeviceSpaceEnvelope e = envelope;
         // The envelope carries the same upper-case id as the request, so the two agree and the
         // failure comes from the canonical form check.
         e.spaceId = "B1111111-1111-4111-8111-111111111111";
         return e;
       }(),
       device, argument("space ID must be a canonical UUID")},
  };
  for (const Case& c : cases) {
    // The epoch is taken from the envelope itself, so an epoch mismatch can never hide the failure
    // under test.
    EXPECT_EQ(openFailure(kAccount, c.device, c.space, c.envelope.epoch, c.envelope), c.expected) << c.name;
  }
}

TEST_F(DeviceSpaceKeysTest, FetchAndOpenChecksTheDeviceBeforeFetching) {
  EnvelopeBackend backend;
  family::FamilyDeviceIdentity otherAccount = world.device.identity();
  otherAccount.accountId = kOther;
  EXPECT_EQ(failureOf([&] { keys.fetchAndOpen(backend, kAccount, otherAccount, kPersonal, 1); }), argument());
  // A zero count shows that the foreign device was refused before any request went out.
  EXPECT_EQ(backend.calls, 0);

  const family::FamilyDeviceIdentity device = world.device.identity();
  // The backend still holds nothing, so this request is counted and its empty answer becomes an
  // argument failure.
  EXPECT_EQ(failureOf([&] { keys.fetchAndOpen(backend, kAccount, device, kPersonal, 1); }),
            argument("Required value was null."));
  backend.held = world.envelope(kPersonal, 1);
  EXPECT_EQ(keys.fetchAndOpen(backend, kAccount, device, kPersonal, 1), world.factory.spaceKey(kPersonal, 1));
  EXPECT_EQ(keys.fetchAndOpen(backend, kAccount, device, kPersonal, 1), world.factory.spaceKey(kPersonal, 1));
  // One empty answer and two successful opens make 3. Had the second open reused the first result,
  // the count would be 2.
  EXPECT_EQ(backend.calls, 3) << "nothing is cached";
}

}  // namespace
}  // namespace vorla::space::device_space_keys_test
