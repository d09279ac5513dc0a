/*
 * Builds the exact bytes that get signed as proof of possession. Each public function opens a
 * writer with its own label and the incarnation, appends its fields raw and returns the buffer.
 * With no lengths in between, the layout stays unambiguous only while every field keeps its fixed
 * size, and a change of order or width makes signatures already given fail.
 */
#include "shared/encryption/protocol/proof_bindings.hpp"

#include <string_view>

#include "shared/encryption/protocol/domain_labels.hpp"

namespace vorla::encryption {

namespace {

// The label comes first so that a signature for one kind of binding cannot pass for another. The
// incarnation takes four bytes, so 1 is written 00 00 00 01.
ListWriter started(std::string_view label, std::uint32_t incarnation) {
  ListWriter out;
  out.putBytes(platform::asBytes(label));
  out.putBigEndian(incarnation, 4);
  return out;
}

}  // namespace

platform::Bytes deviceBinding(const ListBytes& accountId, std::uint32_t incarnation, const Device& device) {
  ListWriter out = started(labels::kDeviceBinding, incarnation);
  out.putBytes(accountId);
  out.putBytes(device.keyId);
  out.putBytes(device.x25519);
  out.putBytes(device.ed25519);
  out.putBytes(device.labelCommitment);
  return out.result();
}

platform::Bytes recoveryBinding(const ListBytes& accountId, std::uint32_t incarnation, const Recovery& recovery) {
  ListWriter out = started(labels::kRecoveryBinding, incarnation);
  out.putBytes(accountId);
  out.putBytes(recovery.keyId);
  out.putBytes(recovery.x25519);
  out.putBytes(recovery.ed25519);
  return out.result();
}

platform::Bytes runnerBinding(const ListBytes& familyId, std::uint32_t incarnation, const RunnerEntry& runner) {
  ListWriter out = started(labels::kRunnerBinding, incarnation);
  out.putBytes(familyId);
  out.putBytes(runner.enrollmentId);
  out.putBytes(runner.installationId);
  out.putBytes(runner.x25519);
  out.putBytes(runner.ed25519);
  // Signed as well, so a proof made for generation 1 does not verify for generation 2.
  out.putBigEndian(runner.generation, 8);
  return out.result();
}

platform::Bytes runnerPersonalBinding(const ListBytes& accountId, std::uint32_t incarnation,
                                      const ListBytes& personalSpaceId, const RunnerPersonal& entry) {
  ListWriter out = started(labels::kRunnerPersonalBinding, incarnation);
  out.putBytes(accountId);
  out.putBytes(personalSpaceId);
  out.putBytes(entry.enrollmentId);
  out.putBytes(entry.recipientKeyId);
  out.putBytes(entry.x25519);
  return out.result();
}

}  // namespace vorla::encryption
