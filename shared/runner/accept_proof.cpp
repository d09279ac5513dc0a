#include "shared/runner/accept_proof.hpp"

#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::runner {

namespace {

void require(bool condition) {
  if (!condition) throw platform::IllegalArgumentError();
}

bool isLowerHexText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

AcceptProof RunnerAcceptProof::proof() const {
  require(incarnation >= 1 && incarnation <= 4'294'967'295LL);
  require(seq >= 1);
  require(revision >= 1);
  require(hash.size() == 64);
  require(signature.size() == 128);
  require(isLowerHexText(hash) && isLowerHexText(signature));
  require(model::canonicalUuid(deviceKeyId) == deviceKeyId);
  return AcceptProof{
      ListBytes(model::uuidToBytes(deviceKeyId)),
      Head{static_cast<std::uint32_t>(incarnation), static_cast<std::uint64_t>(seq), ListBytes(platform::fromHex(hash))},
      revision,
      ListBytes(platform::fromHex(signature)),
  };
}

RunnerAcceptProof RunnerAcceptProof::ofProof(const AcceptProof& proof) {
  return RunnerAcceptProof{
      model::uuidFromBytes(proof.deviceKeyId.view()),
      static_cast<std::int64_t>(proof.head.incarnation),
      static_cast<std::int64_t>(proof.head.seq),
      platform::toHex(proof.head.hash.view()),
      proof.revision,
      platform::toHex(proof.signature.view()),
  };
}

RunnerAcceptProof decodeRunnerAcceptProof(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerAcceptProof");
  RunnerAcceptProof out{r.text("device_key_id"), r.int64("incarnation"), r.int64("seq"),
                        r.text("hash"),          r.int64("revision"),    r.text("signature")};
  r.finish();
  return out;
}

Json encodeRunnerAcceptProof(const RunnerAcceptProof& proof) {
  Json out = Json::object();
  out["device_key_id"] = proof.deviceKeyId;
  out["incarnation"] = proof.incarnation;
  out["seq"] = proof.seq;
  out["hash"] = proof.hash;
  out["revision"] = proof.revision;
  out["signature"] = proof.signature;
  return out;
}

}  // namespace vorla::runner
