#include "shared/runner/accept_proof.hpp"

#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/checks.hpp"

namespace vorla::runner {

namespace {

using checks::require;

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

}  // namespace vorla::runner
