#pragma once
// The evidence the secure-chain sheet shows: the attested host's release, the inference
// router's release with this device's check of it, the public links beside them, and the
// vocabularies of the secure-chain state.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner-client/main/vorla_runner_defaults.h"
#include "shared/runner/router_records.hpp"

namespace vorla::runner {

enum class ReleaseLinkKind { RELEASE_PAGE, SOURCE, TRANSPARENCY_LOG };
BOOST_DESCRIBE_ENUM(ReleaseLinkKind, RELEASE_PAGE, SOURCE, TRANSPARENCY_LOG)

struct ReleaseLink {
  ReleaseLinkKind kind = ReleaseLinkKind::RELEASE_PAGE;
  std::string url;
  bool operator==(const ReleaseLink&) const = default;
};
BOOST_DESCRIBE_STRUCT(ReleaseLink, (), (kind, url))

// Settings with built-in defaults, the same wherever they are used; repository, tag and
// digest go in unchanged.
struct ReleaseLinks {
  static constexpr std::string_view ROUTER_REPOSITORY = VORLA_RUNNER_DEFAULT_ROUTER_REPOSITORY;
  static constexpr std::string_view HOST_REPOSITORY = VORLA_RUNNER_DEFAULT_HOST_REPOSITORY;
  static constexpr bool HOST_SOURCE_PUBLISHED = false;
  static constexpr std::string_view CODE_HOSTING_ORIGIN = "https://github.com";
  static constexpr std::string_view TRANSPARENCY_LOG_SEARCH = "https://search.sigstore.dev/";

  static std::string releaseRepository(std::string_view repository, std::string_view tag);
  static std::string sourceRepository(std::string_view repository, std::string_view tag);
  static std::string transparencyLog(std::string_view digest);
  // The first 8 characters, "…", the last 6 (overlapping for short digests).
  static std::string shortDigest(std::string_view digest);
};

struct HostReleaseProof {
  std::optional<std::string> tag;
  std::string digest;
  std::int64_t attestedAtEpochMilliseconds = 0;
  std::optional<std::int64_t> validUntilEpochMilliseconds;

  bool operator==(const HostReleaseProof&) const = default;
  static HostReleaseProof ofRelease(const RunnerHostRelease& release);
  // The release page when there is a tag, then the transparency-log search.
  std::vector<ReleaseLink> links() const;
  std::string shortDigest() const { return ReleaseLinks::shortDigest(digest); }
};
BOOST_DESCRIBE_STRUCT(HostReleaseProof, (), (tag, digest, attestedAtEpochMilliseconds, validUntilEpochMilliseconds))

struct InferenceProof {
  bool approved = false;
  std::int64_t verifiedAtEpochMilliseconds = 0;
  std::int64_t hostListVersion = 0;
  std::int64_t deviceListVersion = 0;
  std::string digest;
  std::optional<std::string> releaseTag;

  bool operator==(const InferenceProof&) const = default;
  std::vector<ReleaseLink> links() const;
  std::string shortDigest() const { return ReleaseLinks::shortDigest(digest); }
};
BOOST_DESCRIBE_STRUCT(InferenceProof, (), (approved, verifiedAtEpochMilliseconds, hostListVersion, deviceListVersion,
                                           digest, releaseTag))

// None when the runner reports no router release or this device's list is unavailable.
// Failures of either step pass unchanged.
std::optional<InferenceProof> readInferenceProof(
    const std::function<std::optional<RunnerRouterReport>()>& report,
    const std::function<std::optional<RunnerRouterCheck>(const RunnerRouterReport&)>& check);

enum class HostTrust { CHECKING, VERIFIED, WITHDRAWN, UNCONFIRMED, UNVERIFIED, OFFLINE };
BOOST_DESCRIBE_ENUM(HostTrust, CHECKING, VERIFIED, WITHDRAWN, UNCONFIRMED, UNVERIFIED, OFFLINE)
enum class InferenceTrust { UNREPORTED, VERIFIED, NOT_APPROVED };
BOOST_DESCRIBE_ENUM(InferenceTrust, UNREPORTED, VERIFIED, NOT_APPROVED)
enum class SecureChainStatus { CONNECTING, SECURE, RECONNECTING, OFFLINE, UNREACHABLE, UNVERIFIED };
BOOST_DESCRIBE_ENUM(SecureChainStatus, CONNECTING, SECURE, RECONNECTING, OFFLINE, UNREACHABLE, UNVERIFIED)
enum class SecureChainHeadline {
  CONNECTING,
  SECURE,
  RECONNECTING,
  OFFLINE,
  NETWORK_BLOCKED,
  UNREACHABLE,
  WITHDRAWN,
  UNCONFIRMED,
  UNVERIFIED,
  MODEL_UNCONFIRMED,
};
BOOST_DESCRIBE_ENUM(SecureChainHeadline, CONNECTING, SECURE, RECONNECTING, OFFLINE, NETWORK_BLOCKED, UNREACHABLE,
                    WITHDRAWN, UNCONFIRMED, UNVERIFIED, MODEL_UNCONFIRMED)

// The upper-case names above.
std::string_view nameOf(HostTrust trust);
std::string_view nameOf(InferenceTrust trust);

}  // namespace vorla::runner
