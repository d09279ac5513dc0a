#include "shared/runner/accept_proof.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/core/values.hpp"

namespace vorla::runner::accept_proof_test {
namespace {

platform::Bytes filled(std::size_t n, std::uint8_t start) {
  platform::Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(start + i);
  return out;
}

AcceptProof signedProof(std::uint32_t incarnation, std::uint64_t seq, std::int64_t revision) {
  return AcceptProof{ListBytes(filled(16, 0xA0)), Head{incarnation, seq, ListBytes(filled(32, 0x10))}, revision,
                     ListBytes(filled(64, 0x40))};
}

const RunnerAcceptProof kValid{"00112233-4455-6677-8899-aabbccddeeff", 1, 1, std::string(64, 'a'), 1,
                               std::string(128, 'b')};

void expectRequirementFailure(const RunnerAcceptProof& record, const std::string& why) {
  try {
    (void)record.proof();
    ADD_FAILURE() << why;
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Failed requirement.") << why;
  }
}

TEST(RunnerAcceptProofTest, RoundTripsThroughTheSignedProof) {
  for (auto [incarnation, seq, revision] :
       {std::tuple<std::uint32_t, std::uint64_t, std::int64_t>{1, 1, 1},
        {4294967295u, 9223372036854775807ull, std::numeric_limits<std::int64_t>::max()},
        {7, 123456789, 42}}) {
    AcceptProof proof = signedProof(incarnation, seq, revision);
    RunnerAcceptProof wire = RunnerAcceptProof::ofProof(proof);
    EXPECT_EQ(wire.proof(), proof);
    EXPECT_EQ(decodeWire<RunnerAcceptProof>(encodeWire(wire), exactReplies()), wire);
  }
  RunnerAcceptProof wire = RunnerAcceptProof::ofProof(signedProof(1, 2, 3));
  EXPECT_EQ(wire.deviceKeyId, "a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf");
  EXPECT_EQ(compactJson(encodeWire(wire)).substr(0, 70),
            R"({"device_key_id":"a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf","incarnation":)");
}

TEST(RunnerAcceptProofTest, OfProofAcceptsWhatProofRefuses) {
  for (auto proof : {signedProof(0, 1, 1), signedProof(1, 1, 0), signedProof(1, 9223372036854775808ull, 1),
                     signedProof(1, std::numeric_limits<std::uint64_t>::max(), 1)}) {
    RunnerAcceptProof wire = RunnerAcceptProof::ofProof(proof);
    expectRequirementFailure(wire, platform::toText(wire));
  }
  EXPECT_LT(RunnerAcceptProof::ofProof(signedProof(1, 9223372036854775808ull, 1)).seq, 0);
  AcceptProof shortKey = signedProof(1, 1, 1);
  shortKey.deviceKeyId = ListBytes(filled(15, 0));
  try {
    RunnerAcceptProof::ofProof(shortKey);
    FAIL();
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "UUID must contain exactly 16 bytes");
  }
}

TEST(RunnerAcceptProofTest, ProofChecksEveryField) {
  EXPECT_NO_THROW(kValid.proof());
  auto with = [](std::function<void(RunnerAcceptProof&)> change) {
    RunnerAcceptProof r = kValid;
    change(r);
    return r;
  };
  RunnerAcceptProof maxIncarnation = with([](auto& r) { r.incarnation = 4294967295LL; });
  EXPECT_EQ(maxIncarnation.proof().head.incarnation, 4294967295u);

  expectRequirementFailure(with([](auto& r) { r.incarnation = 4294967296LL; }), "incarnation 2^32");
  expectRequirementFailure(with([](auto& r) { r.incarnation = 0; }), "incarnation 0");
  expectRequirementFailure(with([](auto& r) { r.incarnation = -1; }), "incarnation -1");
  expectRequirementFailure(with([](auto& r) { r.seq = 0; }), "seq 0");
  expectRequirementFailure(with([](auto& r) { r.seq = std::numeric_limits<std::int64_t>::min(); }), "seq 2^63");
  expectRequirementFailure(with([](auto& r) { r.revision = 0; }), "revision 0");
  expectRequirementFailure(with([](auto& r) { r.hash = std::string(63, 'a'); }), "hash 63");
  expectRequirementFailure(with([](auto& r) { r.hash = std::string(65, 'a'); }), "hash 65");
  expectRequirementFailure(with([](auto& r) { r.hash = "A" + std::string(63, 'a'); }), "hash upper case");
  expectRequirementFailure(with([](auto& r) { r.signature = std::string(127, 'b'); }), "signature 127");
  expectRequirementFailure(with([](auto& r) { r.signature = std::string(127, 'b') + "g"; }), "signature not hex");
  expectRequirementFailure(with([](auto& r) { r.deviceKeyId = "00112233-4455-6677-8899-AABBCCDDEEFF"; }), "upper id");
  expectRequirementFailure(with([](auto& r) { r.deviceKeyId = "00112233445566778899aabbccddeeff"; }), "no hyphens");
  EXPECT_NO_THROW(with([](auto& r) { r.deviceKeyId = "00000000-0000-0000-0000-000000000000"; }).proof());
  try {
    (void)with([](auto& r) { r.deviceKeyId = "not-an-identifier"; }).proof();
    FAIL();
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "value is not a 128-bit hexadecimal identifier");
  }
}

TEST(RunnerAcceptProofTest, TextFormShowsEverything) {
  EXPECT_EQ(platform::toText(kValid), "RunnerAcceptProof(deviceKeyId=00112233-4455-6677-8899-aabbccddeeff, "
                                      "incarnation=1, seq=1, hash=" + std::string(64, 'a') +
                                          ", revision=1, signature=" + std::string(128, 'b') + ")");
  EXPECT_THROW(decodeWire<RunnerAcceptProof>(parseWireJson(R"({"device_key_id":"d","incarnation":1})"), lenientReplies()),
               WireFormatError);
}

}  // namespace
}  // namespace vorla::runner::accept_proof_test
