/*
 * Turns a router verdict into its wire word and back. The reverse lookup compares the text with
 * what the forward switch returns, so each word is spelled in one place only.
 */
#include "shared/runner/router_records.hpp"

namespace vorla::runner {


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

}  // namespace vorla::runner
