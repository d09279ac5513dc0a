#pragma once
// The two release checks that show which code serves the user: the runner's report of its
// inference router, the device's verdict on it, and the attested host's release.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <string_view>

#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

struct RunnerRouterReport {
  std::string digest;
  std::optional<std::string> releaseTag{};
  std::int64_t listVersion = 0;
  std::int64_t verifiedAtMs = 0;

  bool operator==(const RunnerRouterReport&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerRouterReport, (), (digest, releaseTag, listVersion, verifiedAtMs))

struct RunnerHostRelease {
  std::optional<std::string> tag{};
  std::string digest;
  std::int64_t verifiedAtMs = 0;
  std::optional<std::int64_t> expiresAtMs{};

  bool operator==(const RunnerHostRelease&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerHostRelease, (), (tag, digest, verifiedAtMs, expiresAtMs))

enum class RunnerRouterVerdict { APPROVED, REVOKED, OTHER_REPOSITORY };
BOOST_DESCRIBE_ENUM(RunnerRouterVerdict, APPROVED, REVOKED, OTHER_REPOSITORY)
std::string_view wire(RunnerRouterVerdict verdict);
// The verdict whose wire word equals `text` exactly, or none.
std::optional<RunnerRouterVerdict> routerVerdictOfWire(std::string_view text);

struct RunnerRouterCheck {
  RunnerRouterVerdict verdict = RunnerRouterVerdict::APPROVED;
  std::int64_t listVersion = 0;

  bool operator==(const RunnerRouterCheck&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerRouterCheck, (), (verdict, listVersion))

// Every key is required, null where the field may be absent; writing always gives all keys.
inline constexpr auto jsonSchema(std::type_identity<RunnerRouterReport>) {
  using namespace model::codec;
  using R = RunnerRouterReport;
  return recordSchema<R>("RunnerRouterReport", requiredField("digest", &R::digest),
                         requiredField("release_tag", &R::releaseTag), requiredField("list_version", &R::listVersion),
                         requiredField("verified_at_ms", &R::verifiedAtMs));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerHostRelease>) {
  using namespace model::codec;
  using R = RunnerHostRelease;
  return recordSchema<R>("RunnerHostRelease", requiredField("tag", &R::tag), requiredField("digest", &R::digest),
                         requiredField("verified_at_ms", &R::verifiedAtMs),
                         requiredField("expires_at_ms", &R::expiresAtMs));
}

}  // namespace vorla::runner
