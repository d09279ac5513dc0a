/*
 * Keeps one consent record as JSON under a single key and spends it against the host state. record
 * writes it, covers checks it, and react, reached from the watch and from connectIfConsented,
 * removes it once the phase shows that the host can be connected or is ready. In other phases the
 * consent waits, until covers finds it too old.
 */
#include "shared/family/invitations/join_host_consent.hpp"

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/family/lists/stored_values.hpp"

namespace vorla::family {

using platform::OrderedJson;

JoinHostConsent::JoinHostConsent(std::shared_ptr<lumar::ISecureStorage> storage, std::function<std::int64_t()> nowMs)
    : storage_(std::move(storage)), nowMs_(std::move(nowMs)) {}

void JoinHostConsent::record(const std::string& accountId, const std::string& familyId) {
  OrderedJson consent = OrderedJson::object();
  consent["account_id"] = accountId;
  consent["family_id"] = familyId;
  consent["given_at_ms"] = nowMs_();
  storage_->storeString(kKey, consent.dump());
}

bool JoinHostConsent::covers(const std::string& accountId, const std::string& familyId) {
  auto text = storage_->retrieveString(kKey);
  if (!text) return false;
  OrderedJson consent = OrderedJson::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!consent.is_object()) return false;  // a discarded parse is no object either
  auto givenAt = consent.find("given_at_ms");
  if (givenAt == consent.end()) return false;
  const std::int64_t given = stored::parseLongText(platform::primitiveContent(*givenAt));
  // Age is checked before the ids, so an expired consent of another account is deleted too, while
  // a live one of another account gives false and stays. Given at 1000, a consent still counts at
  // 604801000, an age of 604800000, and is deleted by a check one millisecond later.
  if (nowMs_() - given < kLiveBelowMs) {
    auto idOf = [&](const char* key) -> std::optional<std::string> {
      auto member = consent.find(key);
      if (member == consent.end()) return std::nullopt;
      return platform::primitiveContentOrNull(*member);
    };
    auto account = idOf("account_id");
    auto family = idOf("family_id");
    return account && family && *account == accountId && *family == familyId;
  }
  storage_->deleteItem(kKey);
  return false;
}

void JoinHostConsent::forget() { storage_->deleteItem(kKey); }

JoinedHostConnector::JoinedHostConnector(std::shared_ptr<JoinHostConsent> consent,
                                         std::shared_ptr<IFamilyHostRepo> host, platform::Scope scope)
    : consent_(std::move(consent)), host_(std::move(host)), scope_(std::move(scope)) {
  // The watch holds the collaborators, not this object: it may outlive a connector dropped
  // before its scope ends.
  scope_.launch([consent = consent_, host = host_] {
    platform::collect(host->state().asFlow(), [&](const FamilyHostState& state) {
      if (!state.snapshot || state.fixing) return;
      try {
        JoinedHostConnector::react(*consent, *host, *state.snapshot);
      } catch (...) {
        // Other failures are dropped so that the watch goes on with the next state; cancellation
        // must pass, or this catch would swallow it.
        platform::rethrowIfCancelled();
      }
    });
  });
}

// Unlike the watch, this lets failures reach the caller.
void JoinedHostConnector::connectIfConsented(const RunnerSettingsSnapshot& snapshot) {
  react(*consent_, *host_, snapshot);
}

void JoinedHostConnector::react(JoinHostConsent& consent, IFamilyHostRepo& host,
                                const RunnerSettingsSnapshot& snapshot) {
  if (!snapshot.familyId) return;
  if (!consent.covers(snapshot.accountId, *snapshot.familyId)) return;
  switch (phase(snapshot)) {
    case RunnerSettingsPhase::CONNECT_HOST:
    case RunnerSettingsPhase::PERSONAL_ACCESS:
      // Forgotten before the fix, so that host states which follow from the fix find no consent
      // and cannot start it again.
      consent.forget();
      host.fix();
      break;
    case RunnerSettingsPhase::READY:
      consent.forget();
      break;
    default:
      break;  // the consent stays for a later state
  }
}

}  // namespace vorla::family
