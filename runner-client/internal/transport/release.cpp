/*
 * Reports the host's verified release and judges a router's report against the approval list.
 * releaseOf turns a verification into the kind of record that hostReleaseCall hands out as JSON
 * once the policy accepts its digest. routerCheck decodes and validates a report, tries to bring
 * the list up to date, and answers with a verdict and the version of the list behind it. Both
 * calls refuse a non-empty endpoint.
 */
#include <nlohmann/json.hpp>

#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/support/json_read.hpp"
#include "runner-client/internal/support/patterns.hpp"
#include "runner-client/internal/transport/transport.hpp"

namespace vorla::runnerclient {

namespace {

constexpr std::size_t kRouterReportLimit = 512;

struct RouterReport {
  std::string digest;
  std::optional<std::string> releaseTag;
  std::uint64_t listVersion = 0;
  std::uint64_t verifiedAtMs = 0;
};

std::optional<RouterReport> parseRouterReport(std::span<const std::uint8_t> bytes) {
  if (!uniqueTopLevelKeys(asText(bytes))) return std::nullopt;
  try {
    auto value = readOneValue(asText(bytes));
    // Four entries and the four named keys together leave no room for an unknown one.
    if (!value.is_object() || value.size() != 4) return std::nullopt;
    for (const char* key : {"digest", "release_tag", "list_version", "verified_at_ms"})
      if (!value.contains(key)) return std::nullopt;
    RouterReport report;
    report.digest = optionalText(value, "digest").value_or("");
    report.releaseTag = optionalText(value, "release_tag");
    // Zero stands for a missing number and is refused below, so a reported 0 is refused as well.
    report.listVersion = optionalUnsigned(value, "list_version").value_or(0);
    report.verifiedAtMs = optionalUnsigned(value, "verified_at_ms").value_or(0);
    if (!validKey(report.digest) || report.listVersion == 0 || report.verifiedAtMs == 0) return std::nullopt;
    if (report.releaseTag && !validReleaseTag(*report.releaseTag)) return std::nullopt;
    return report;
  } catch (const JsonRejected&) {
    return std::nullopt;
  }
}

Reply bodyReply(const std::string& text) {
  Reply reply;
  reply.body = SecretBytes(text.begin(), text.end());
  return reply;
}

}  // namespace

HostRelease releaseOf(const Verification& verification) {
  HostRelease release;
  // A tag of the wrong form is dropped without an error, and the JSON then shows a null tag.
  if (validReleaseTag(verification.codeTag)) release.tag = verification.codeTag;
  release.digest = verification.codeDigest;
  release.verifiedAtMs = verification.verifiedAtMs.value_or(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  release.expiresAtMs = verification.expiresAtMs;
  return release;
}

std::string hostReleaseJson(const HostRelease& release) {
  // ordered_json writes keys in the order they are added.
  nlohmann::ordered_json out;
  out["tag"] = release.tag ? nlohmann::ordered_json(*release.tag) : nlohmann::ordered_json(nullptr);
  out["digest"] = release.digest;
  out["verified_at_ms"] = release.verifiedAtMs;
  out["expires_at_ms"] = release.expiresAtMs ? nlohmann::ordered_json(*release.expiresAtMs) : nlohmann::ordered_json(nullptr);
  return out.dump();
}

Reply Gateway::hostReleaseCall(const std::string& endpoint, const SecretBytes& body) {
  if (!endpoint.empty() || !body.empty()) return errorReply("protocol");
  std::shared_ptr<const HostRelease> release;
  {
    std::lock_guard lock(verifiedMu_);
    // Only the pointer is copied under the lock. The policy check then runs without it, and the
    // release stays alive if release_ is replaced meanwhile.
    release = release_;
  }
  if (!release) return errorReply("absent");
  try {
    // Checked on each call, so a release the policy has stopped accepting reads as absent.
    policy_->check(release->digest);
  } catch (const RunnerFault&) {
    return errorReply("absent");
  }
  return bodyReply(hostReleaseJson(*release));
}

Reply Gateway::routerCheck(const std::string& endpoint, const SecretBytes& bodyText) {
  if (!endpoint.empty()) return errorReply("protocol");
  SecretBytes body;
  if (!decodeBase64Strict(asText(bodyText), body) || body.size() > kRouterReportLimit) return errorReply("protocol");
  auto report = parseRouterReport(body);
  if (!report) return errorReply("protocol");

  try {
    // A failed refresh is ignored because a list already held can still give the verdict; with
    // none, the answer is list_unavailable. Refresh and catchUp each get a full approvalLimit.
    policy_->refresh(Context::withTimeout(settings_.approvalLimit));
  } catch (const RunnerFault&) {
  }
  policy_->catchUp(Context::withTimeout(settings_.approvalLimit), report->listVersion);
  auto [status, list] = policy_->status();
  if (status == ListStatus::None || !list) return errorReply("list_unavailable");

  const auto& router = list->document.router;
  std::string verdict = "other_repository";
  // The revoked digests are consulted only when the list is for the configured repository; there,
  // a digest not among them is approved.
  if (router.repo == settings_.routerRepository) {
    bool revoked = std::find(router.revoked.begin(), router.revoked.end(), report->digest) != router.revoked.end();
    verdict = revoked ? "revoked" : "approved";
  }
  nlohmann::ordered_json out;
  out["verdict"] = verdict;
  out["list_version"] = list->document.version;
  return bodyReply(out.dump());
}

}  // namespace vorla::runnerclient
