#pragma once
// A member's acceptance of a reply in the form that travels to the runner: identifiers and
// bytes as text, the list head spread into its three numbers.

#include <boost/describe.hpp>

#include <cstdint>
#include <string>

#include "shared/runner/list_records.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

struct RunnerAcceptProof {
  std::string deviceKeyId;
  std::int64_t incarnation = 0;
  std::int64_t seq = 0;
  std::string hash;
  std::int64_t revision = 0;
  std::string signature;

  bool operator==(const RunnerAcceptProof&) const = default;

  // The signed proof this record stands for. Throws IllegalArgumentError "Failed requirement."
  // for a value outside its rules, or canonicalUuid's error for a device key id that is not
  // a 128-bit hexadecimal identifier at all.
  AcceptProof proof() const;

  // The wire form of a signed proof. Throws IllegalArgumentError when the device key id is
  // not 16 bytes.
  static RunnerAcceptProof ofProof(const AcceptProof& proof);
};
BOOST_DESCRIBE_STRUCT(RunnerAcceptProof, (), (deviceKeyId, incarnation, seq, hash, revision, signature))

inline constexpr auto jsonSchema(std::type_identity<RunnerAcceptProof>) {
  using namespace model::codec;
  using R = RunnerAcceptProof;
  return recordSchema<R>("RunnerAcceptProof", requiredField("device_key_id", &R::deviceKeyId),
                         requiredField("incarnation", &R::incarnation), requiredField("seq", &R::seq),
                         requiredField("hash", &R::hash), requiredField("revision", &R::revision),
                         requiredField("signature", &R::signature));
}

}  // namespace vorla::runner
