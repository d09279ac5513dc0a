/*
 * Turns release records into the proofs shown to the user and builds the public links beside them.
 * A host proof is a plain copy of the host's release, while an inference proof joins the runner's
 * report with this device's check of it. Both derive their links on demand from their own tag and
 * digest, so nothing here is cached or shared.
 */
#include "shared/runner/trust/release_proofs.hpp"

#include <boost/describe/enum_to_string.hpp>

namespace vorla::runner {

std::string ReleaseLinks::releaseRepository(std::string_view repository, std::string_view tag) {
  return std::string(CODE_HOSTING_ORIGIN) + "/" + std::string(repository) + "/releases/tag/" + std::string(tag);
}

std::string ReleaseLinks::sourceRepository(std::string_view repository, std::string_view tag) {
  return std::string(CODE_HOSTING_ORIGIN) + "/" + std::string(repository) + "/tree/" + std::string(tag);
}

std::string ReleaseLinks::transparencyLog(std::string_view digest) {
  return std::string(TRANSPARENCY_LOG_SEARCH) + "?hash=" + std::string(digest);
}

std::string ReleaseLinks::shortDigest(std::string_view digest) {
  std::string out(digest.substr(0, 8));
  out += "\u2026";
  // The size is unsigned, so subtracting 6 from a shorter one would wrap and substr would throw.
  // "abcde" therefore starts at 0 and gives "abcde…abcde".
  out += digest.substr(digest.size() > 6 ? digest.size() - 6 : 0);
  return out;
}

HostReleaseProof HostReleaseProof::ofRelease(const RunnerHostRelease& release) {
  return HostReleaseProof{release.tag, release.digest, release.verifiedAtMs, release.expiresAtMs};
}

std::vector<ReleaseLink> HostReleaseProof::links() const {
  std::vector<ReleaseLink> out;
  // Without a tag there is no page to name, so the log search is the only link.
  if (tag) out.push_back({ReleaseLinkKind::RELEASE_PAGE, ReleaseLinks::releaseRepository(ReleaseLinks::HOST_REPOSITORY, *tag)});
  out.push_back({ReleaseLinkKind::TRANSPARENCY_LOG, ReleaseLinks::transparencyLog(digest)});
  return out;
}

std::vector<ReleaseLink> InferenceProof::links() const {
  std::vector<ReleaseLink> out;
  if (releaseTag) {
    out.push_back({ReleaseLinkKind::RELEASE_PAGE, ReleaseLinks::releaseRepository(ReleaseLinks::ROUTER_REPOSITORY, *releaseTag)});
  }
  out.push_back({ReleaseLinkKind::TRANSPARENCY_LOG, ReleaseLinks::transparencyLog(digest)});
  return out;
}

std::optional<InferenceProof> readInferenceProof(
    const std::function<std::optional<RunnerRouterReport>()>& report,
    const std::function<std::optional<RunnerRouterCheck>(const RunnerRouterReport&)>& check) {
  // The check needs the report, so an empty report returns before check is called.
  auto reported = report();
  if (!reported) return std::nullopt;
  auto checked = check(*reported);
  if (!checked) return std::nullopt;
  // Any verdict but APPROVED becomes false. Initialisation is positional: the host's list version
  // must precede the device's, and swapping the two would still compile.
  return InferenceProof{checked->verdict == RunnerRouterVerdict::APPROVED, reported->verifiedAtMs,
                        reported->listVersion, checked->listVersion, reported->digest, reported->releaseTag};
}

// The second argument is returned only for a value outside the enumerators.
std::string_view nameOf(HostTrust trust) { return boost::describe::enum_to_string(trust, "CHECKING"); }
std::string_view nameOf(InferenceTrust trust) { return boost::describe::enum_to_string(trust, "UNREPORTED"); }

}  // namespace vorla::runner
