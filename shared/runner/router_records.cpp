#include "shared/runner/router_records.hpp"

namespace vorla::runner {

namespace {

Json orNull(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json orNull(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::string_view wire(RunnerRouterVerdict verdict) {
  switch (verdict) {
    case RunnerRouterVerdict::APPROVED:
      return "approved";
    case RunnerRouterVerdict::REVOKED:
      return "revoked";
    case RunnerRouterVerdict::OTHER_REPOSITORY:
      return "other_repository";
  }
  return "approved";
}

std::optional<RunnerRouterVerdict> routerVerdictOfWire(std::string_view text) {
  for (auto v : {RunnerRouterVerdict::APPROVED, RunnerRouterVerdict::REVOKED, RunnerRouterVerdict::OTHER_REPOSITORY}) {
    if (wire(v) == text) return v;
  }
  return std::nullopt;
}

RunnerRouterReport decodeRunnerRouterReport(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerRouterReport");
  RunnerRouterReport out;
  out.digest = r.text("digest");
  out.releaseTag = r.nullableText("release_tag");
  out.listVersion = r.int64("list_version");
  out.verifiedAtMs = r.int64("verified_at_ms");
  r.finish();
  return out;
}

Json encodeRunnerRouterReport(const RunnerRouterReport& report) {
  Json out = Json::object();
  out["digest"] = report.digest;
  out["release_tag"] = orNull(report.releaseTag);
  out["list_version"] = report.listVersion;
  out["verified_at_ms"] = report.verifiedAtMs;
  return out;
}

RunnerHostRelease decodeRunnerHostRelease(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerHostRelease");
  RunnerHostRelease out;
  out.tag = r.nullableText("tag");
  out.digest = r.text("digest");
  out.verifiedAtMs = r.int64("verified_at_ms");
  out.expiresAtMs = r.nullableInt64("expires_at_ms");
  r.finish();
  return out;
}

Json encodeRunnerHostRelease(const RunnerHostRelease& release) {
  Json out = Json::object();
  out["tag"] = orNull(release.tag);
  out["digest"] = release.digest;
  out["verified_at_ms"] = release.verifiedAtMs;
  out["expires_at_ms"] = orNull(release.expiresAtMs);
  return out;
}

}  // namespace vorla::runner
