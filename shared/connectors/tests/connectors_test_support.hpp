#pragma once
// Fakes the connectors tests share: a sign-in whose account and token the test sets, an
// analytics service that keeps every event, and a connectors service whose answers the test
// scripts per operation and which records what it was asked.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/connectors/connectors_service.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::connectors::testing_support {

using namespace std::chrono_literals;

// Polls a condition with a real-time bound, for what no stream announces.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class FakeAuthRepo final : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return current.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { return refused(); }
  account::AuthResult clearLocalSession() override { return refused(); }
  std::optional<std::string> getCurrentToken() override {
    std::lock_guard lock(mutex);
    if (!std::holds_alternative<account::auth_state::Authenticated>(current.value())) return std::nullopt;
    return token;
  }
  std::optional<std::string> heldAccount() const override { return std::nullopt; }
  void initialize() override {}
  account::AuthResult logout() override { return refused(); }
  account::AuthResult logoutOtherSessions() override { return refused(); }
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return refused(); }
  account::AuthResult resendOTP(const std::string&) override { return refused(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return refused(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return refused(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override {
    return platform::Result<account::AuthUser>::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }

  void signIn(const std::string& id) {
    current.set(account::auth_state::Authenticated{account::AuthUser{id, id + "@example.test"}});
  }
  void signOut() { current.set(account::auth_state::Unauthenticated{}); }
  void setToken(std::optional<std::string> value) {
    std::lock_guard lock(mutex);
    token = std::move(value);
  }

  platform::MutableStateStream<account::AuthState> current{account::auth_state::Unauthenticated{}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};

 private:
  static account::AuthResult refused() {
    return account::AuthResult::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }
  std::mutex mutex;
  std::optional<std::string> token = "token";
};

struct RecordedEvent {
  std::string name;
  lumar::AnalyticsProperties properties;
};

class RecordingAnalytics final : public lumar::IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    std::lock_guard lock(mutex);
    recorded.push_back({name, params.value_or(lumar::AnalyticsProperties::object())});
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex);
    return recorded;
  }
  // "operation/outcome" of every event, in order.
  std::vector<std::string> outcomes() const {
    std::vector<std::string> out;
    for (const auto& event : events()) {
      out.push_back(event.properties["operation"].get<std::string>() + "/" +
                    event.properties["outcome"].get<std::string>());
    }
    return out;
  }

 private:
  mutable std::mutex mutex;
  std::vector<RecordedEvent> recorded;
};

struct CatalogCall {
  std::string query;
  std::string category;
  std::string cursor;
  bool operator==(const CatalogCall&) const = default;
};

// Every operation answers through its handler; an operation without one fails the test's
// expectations by throwing.
class ScriptedConnectorsService final : public IConnectorsService {
 public:
  model::dto::ConnectorCapabilities capabilities(const std::string&) override {
    throw platform::UnsupportedOperationError("capabilities");
  }
  model::dto::ConnectorCatalogPage catalog(const std::string& token, const std::string& query,
                                           const std::string& category, const std::string& cursor) override {
    std::function<model::dto::ConnectorCatalogPage(const CatalogCall&)> handler;
    {
      std::lock_guard lock(mutex);
      catalogCalls.push_back({query, category, cursor});
      handler = onCatalog;
    }
    if (!handler) return {};
    return handler({query, category, cursor});
  }
  void complete(const std::string&, const std::string&, const std::string&) override {
    throw platform::UnsupportedOperationError("complete");
  }
  model::dto::ConnectionAuthorization connect(const std::string&, const std::string&) override {
    throw platform::UnsupportedOperationError("connect");
  }
  model::dto::ConnectorConnections connections(const std::string&) override {
    throw platform::UnsupportedOperationError("connections");
  }
  model::dto::Connector detail(const std::string&, const std::string& connectorId) override {
    std::function<model::dto::Connector(const std::string&)> handler;
    {
      std::lock_guard lock(mutex);
      detailCalls.push_back(connectorId);
      handler = onDetail;
    }
    if (!handler) throw platform::UnsupportedOperationError("detail");
    return handler(connectorId);
  }
  void disconnect(const std::string&, const std::string&) override {
    throw platform::UnsupportedOperationError("disconnect");
  }
  model::dto::ConnectorsSnapshot list(const std::string& token) override {
    std::function<model::dto::ConnectorsSnapshot()> handler;
    {
      std::lock_guard lock(mutex);
      ++listCalls;
      handler = onList;
    }
    if (!handler) return {};
    return handler();
  }
  std::string setProactive(const std::string&, const std::string&, bool) override {
    throw platform::UnsupportedOperationError("setProactive");
  }

  std::vector<CatalogCall> catalogs() const {
    std::lock_guard lock(mutex);
    return catalogCalls;
  }
  std::vector<std::string> details() const {
    std::lock_guard lock(mutex);
    return detailCalls;
  }
  int lists() const {
    std::lock_guard lock(mutex);
    return listCalls;
  }
  void answerCatalog(std::function<model::dto::ConnectorCatalogPage(const CatalogCall&)> handler) {
    std::lock_guard lock(mutex);
    onCatalog = std::move(handler);
  }
  void answerDetail(std::function<model::dto::Connector(const std::string&)> handler) {
    std::lock_guard lock(mutex);
    onDetail = std::move(handler);
  }
  void answerList(std::function<model::dto::ConnectorsSnapshot()> handler) {
    std::lock_guard lock(mutex);
    onList = std::move(handler);
  }

 private:
  mutable std::mutex mutex;
  std::vector<CatalogCall> catalogCalls;
  std::vector<std::string> detailCalls;
  int listCalls = 0;
  std::function<model::dto::ConnectorCatalogPage(const CatalogCall&)> onCatalog;
  std::function<model::dto::Connector(const std::string&)> onDetail;
  std::function<model::dto::ConnectorsSnapshot()> onList;
};

inline model::dto::Connector connector(const std::string& id, const std::string& name = "", bool proactive = false) {
  model::dto::Connector c;
  c.id = id;
  c.name = name.empty() ? id : name;
  c.description = "About " + c.name;
  c.proactive = proactive;
  return c;
}

inline model::dto::ConnectedAccount connection(const std::string& id, const std::string& connectorId,
                                               const std::string& status = "active",
                                               std::optional<std::string> proactive = std::nullopt) {
  return model::dto::ConnectedAccount{id, connectorId, connectorId + " account", status, std::move(proactive)};
}

}  // namespace vorla::connectors::testing_support
