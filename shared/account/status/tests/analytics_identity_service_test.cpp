/*
 * Tests the service that derives an account's analytics identifier from its space id and the space
 * key sealed in a device's envelope, and the source that fetches that envelope before calling the
 * service. The envelopes are really sealed through a recording crypto box, which also tells
 * whether a key was wiped and how often the generic hash ran. One space key is shared by all
 * envelopes of a test, so a differing identifier can come only from the other inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/status/analytics_identity_repo.hpp"
#include "shared/account/status/analytics_identity_service.hpp"
#include "shared/account/status/tests/one_device.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"

namespace vorla::account::analytics_identity_service_test {
namespace {

using encryption::SpaceKeyEnvelopeCodec;
using encryption::SpaceKeyEnvelopeContext;
using encryption::SpaceKeyRecipientKind;
using platform::Bytes;

const std::string kSpace = "0b5d2a3c-4e6f-4a1b-8c2d-3e4f5a6b7c8d";
const std::string kOtherSpace = "1c6e3b4d-5f70-4b2c-9d3e-4f5a6b7c8d9e";
const std::string kKeyA = "2d7f4c5e-6081-4c3d-ae4f-5a6b7c8d9eaf";
const std::string kKeyB = "3e805d6f-7192-4d4e-bf50-6b7c8d9eafb0";

// The crypto box is declared first because the service and the space key are both initialised from
// it.
struct AnalyticsIdentityServiceTest : ::testing::Test {
  std::shared_ptr<encryption::testing::RecordingCryptoBox> crypto =
      std::make_shared<encryption::testing::RecordingCryptoBox>();
  AnalyticsIdentityService service{crypto};
  Bytes spaceKey = crypto->randomBytes(32);
  // Two different seeds give two key pairs, one for each device in these tests.
  Bytes seedA = Bytes(32, 0x11);
  Bytes seedB = Bytes(32, 0x22);

  // Seals the shared space key at epoch 1 to the public key of the seed. Space, epoch, key id and
  // recipient kind go into the envelope's context, so opening it needs the same values as well as
  // the matching seed.
  Bytes envelope(const std::string& space, const std::string& keyId, const Bytes& seed) {
    return SpaceKeyEnvelopeCodec(crypto).seal(SpaceKeyEnvelopeContext(space, 1, keyId, SpaceKeyRecipientKind::DEVICE),
                                              spaceKey, crypto->seedKeypair(seed).publicKey);
  }
};

// Devices A and B hold different envelopes of the same key and must reach the same text, or one
// account would count as two. Sealing again for A changes nothing either, while another space
// gives another identifier.
TEST_F(AnalyticsIdentityServiceTest, EveryDeviceOfTheAccountDerivesTheSameVersionFourText) {
  const auto onA = service.analyticsId(kSpace, envelope(kSpace, kKeyA, seedA), kKeyA, seedA);
  const auto onB = service.analyticsId(kSpace, envelope(kSpace, kKeyB, seedB), kKeyB, seedB);
  EXPECT_EQ(onA, onB);
  EXPECT_EQ(onA, service.analyticsId(kSpace, envelope(kSpace, kKeyA, seedA), kKeyA, seedA));
  const auto other = service.analyticsId(kOtherSpace, envelope(kOtherSpace, kKeyA, seedA), kKeyA, seedA);
  EXPECT_NE(onA, other);
  for (const auto& id : {onA, other}) {
    ASSERT_EQ(id.size(), 36u);
    // In the 36-character UUID text, index 14 holds the version digit and index 19 the variant,
    // whose top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
  // The space key must not stay in memory once the identifier has been derived.
  EXPECT_TRUE(crypto->wasWiped(spaceKey));
}

// Four refusals: an envelope sealed for device B, device A's envelope opened with B's seed, the
// right space id in upper case, and a key id that is no UUID. None of them may get as far as the
// hash.
TEST_F(AnalyticsIdentityServiceTest, AnEnvelopeForAnotherDeviceOrABadIdFailsBeforeHashing) {
  EXPECT_ANY_THROW(service.analyticsId(kSpace, envelope(kSpace, kKeyB, seedB), kKeyA, seedA));
  EXPECT_ANY_THROW(service.analyticsId(kSpace, envelope(kSpace, kKeyA, seedA), kKeyA, seedB));
  const auto good = envelope(kSpace, kKeyA, seedA);
  // The same id as kSpace, differing only in letter case, so it is the spelling that is refused.
  EXPECT_ANY_THROW(service.analyticsId("0B5D2A3C-4E6F-4A1B-8C2D-3E4F5A6B7C8D", good, kKeyA, seedA));
  EXPECT_ANY_THROW(service.analyticsId(kSpace, good, "not-a-uuid", seedA));
  EXPECT_EQ(crypto->genericHashCalls, 0u);
}

// Answers the envelope request from one optional envelope.
class EnvelopeBackend final : public space::ISpaceRecordBackend {
 public:
  std::optional<space::DeviceSpaceEnvelope> held;
  std::optional<space::DeviceSpaceEnvelope> envelope(const std::string&, const std::string& spaceId,
                                                     std::int64_t epoch) override {
    // Checked on every request: the source must ask for the space of the device identity, at epoch
    // 1.
    EXPECT_EQ(spaceId, kSpace);
    EXPECT_EQ(epoch, 1);
    return held;
  }
  space::ConversationOpenResponse conversationOpen(const std::string&, const std::string&,
                                                   const std::optional<std::vector<std::string>>&,
                                                   const std::optional<std::string>&) override {
    // The source needs the envelope alone. This and the requests below throw, so a stray call
    // fails the test instead of passing with an empty answer.
    throw std::logic_error("unused");
  }
  space::ConversationRevisionPage conversationRevisions(const std::string&, const std::string&,
                                                        const std::optional<std::string>&, std::int32_t) override {
    throw std::logic_error("unused");
  }
  space::SpaceRecordDirectory directory(const std::string&, const space::SpaceRecordDirectoryQuery&) override {
    throw std::logic_error("unused");
  }
  std::optional<space::EncryptedSpaceRecord> record(const std::string&, const std::string&,
                                                    const std::string&) override {
    throw std::logic_error("unused");
  }
  space::SpaceRecordBatch recordsByIds(const std::string&, const std::string&, space::SpaceRecordKind,
                                       const std::vector<std::string>&) override {
    throw std::logic_error("unused");
  }
};

// A missing envelope is an ordinary outcome and gives no identifier, whereas an envelope with
// malformed text is an error and throws.
TEST_F(AnalyticsIdentityServiceTest, TheSourceDerivesFromTheFetchedEnvelopeAndRefusesMalformedText) {
  auto backend = std::make_shared<EnvelopeBackend>();
  // Hides the fixture's service of the same name, because the source takes a shared pointer.
  auto service = std::make_shared<AnalyticsIdentityService>(crypto);
  AnalyticsIdSource source(std::make_shared<testing_support::OneDevice>(family::FamilyDeviceIdentity{"acc", kSpace, kKeyA, seedA}),
                           backend, service);
  EXPECT_EQ(source.analyticsId("acc"), std::nullopt);

  const auto hex = platform::toHex(envelope(kSpace, kKeyA, seedA));
  backend->held = space::DeviceSpaceEnvelope{kSpace, 1, kKeyA, hex};
  EXPECT_EQ(source.analyticsId("acc"), service->analyticsId(kSpace, platform::fromHex(hex), kKeyA, seedA));

  std::string upper = hex;
  // toupper is undefined for negative values, hence the step through unsigned char.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // In turn: upper-case digits, an odd number of digits, one byte too many at the end, and text
  // that is not hex at all.
  for (const auto& text : {upper, hex.substr(1), hex + "00", std::string("zz")}) {
    backend->held = space::DeviceSpaceEnvelope{kSpace, 1, kKeyA, text};
    EXPECT_THROW(source.analyticsId("acc"), platform::IllegalArgumentError) << text;
  }
}

}  // namespace
}  // namespace vorla::account::analytics_identity_service_test
