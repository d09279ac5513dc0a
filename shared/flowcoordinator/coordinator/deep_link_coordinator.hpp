#pragma once
// The single entry of every address the app is asked to open: join and agent links are handed
// on at once; a connector's authorization callback is completed once the user is known to be
// signed in; a sign-in or e-mail-change verification link becomes the pending event the root
// coordinator takes. What depends on the sign-in state waits while that state is still being
// worked out at start-up.
//
// Never log an address, a code, a fragment or an event: they carry one-time secrets.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/model/agent_link.hpp"

namespace vorla::flowcoordinator {

namespace deep_link_event {
// Sign in with a code sent by e-mail.
struct AuthVerification {
  std::string email;
  std::string code;
  std::string toText() const { return "AuthVerification(email=" + email + ", code=" + code + ")"; }
  bool operator==(const AuthVerification&) const = default;
};
BOOST_DESCRIBE_STRUCT(AuthVerification, (), (email, code))

// Confirm a new e-mail address with a code.
struct EmailChangeVerification {
  std::string email;
  std::string code;
  std::string toText() const { return "EmailChangeVerification(email=" + email + ", code=" + code + ")"; }
  bool operator==(const EmailChangeVerification&) const = default;
};
BOOST_DESCRIBE_STRUCT(EmailChangeVerification, (), (email, code))
}  // namespace deep_link_event

using DeepLinkEvent = std::variant<deep_link_event::AuthVerification, deep_link_event::EmailChangeVerification>;

// What an address turned out to be. Parsing is pure and never throws.
namespace deep_link_url {
struct JoinLink {
  bool operator==(const JoinLink&) const = default;
};
struct AgentLink {
  bool operator==(const AgentLink&) const = default;
};
struct ConnectorCallback {
  std::string session;  // the decoded fragment
  bool operator==(const ConnectorCallback&) const = default;
};
struct Verification {
  DeepLinkEvent event;
  bool operator==(const Verification&) const = default;
};
}  // namespace deep_link_url
using DeepLinkUrl = std::variant<deep_link_url::JoinLink, deep_link_url::AgentLink, deep_link_url::ConnectorCallback,
                                 deep_link_url::Verification>;

// The kind of `url`, tested in the order join, agent, connector callback, verification; absent
// for anything else, a text that is no address included, and for a recognised form whose
// content is unusable (blank or over-long session, bad e-mail, code or type).
std::optional<DeepLinkUrl> classifyDeepLinkUrl(std::string_view url, const model::AgentLinkCodes& agentLinkCodes = {});

// Whether `event` can be acted on in `state`: a sign-in link while signed out or unavailable,
// an e-mail change while signed in; neither while the state is still initializing.
bool appliesTo(const DeepLinkEvent& event, const account::AuthState& state);

class DeepLinkCoordinator {
 public:
  using LinkCallback = std::function<void(const std::string& url)>;
  static constexpr const char* TAG = "DeepLinkCoordinator";

  // Starts the sign-in watcher and the connector watcher in `scope`, in this order.
  DeepLinkCoordinator(std::shared_ptr<account::IAuthRepo> authRepo,
                      std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo, platform::Scope scope,
                      LinkCallback invitationLinks = nullptr, LinkCallback agentLinks = nullptr,
                      model::AgentLinkCodes agentLinkCodes = model::AgentLinkCodes());
  DeepLinkCoordinator(const DeepLinkCoordinator&) = delete;
  DeepLinkCoordinator& operator=(const DeepLinkCoordinator&) = delete;

  // Never throws; every outcome is an effect.
  void handleDeepLinkUrl(const std::string& url);

  platform::StateStream<std::optional<DeepLinkEvent>> pendingEvent() const { return state_->pending.asStateStream(); }
  // The pending event, leaving none; one atomic exchange.
  std::optional<DeepLinkEvent> consumeEvent();
  // Completes a connector authorization with `session` when a connectors repository is given.
  void receiveConnectorSession(const std::string& session);

  // The connector callback waiting for the sign-in state to settle (for tests and the wiring).
  platform::StateStream<std::optional<std::string>> parkedConnectorSession() const {
    return state_->parkedConnectorSession.asStateStream();
  }

 private:
  struct State {
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo;
    platform::MutableStateStream<std::optional<DeepLinkEvent>> pending{std::nullopt};
    std::mutex parkedMutex;
    std::optional<DeepLinkEvent> parkedEvent;
    platform::MutableStateStream<std::optional<std::string>> parkedConnectorSession{std::nullopt};

    std::optional<DeepLinkEvent> takeParked();
    std::optional<DeepLinkEvent> exchangePending(std::optional<DeepLinkEvent> next);
    void complete(const std::string& session) const;
  };

  void deliver(const DeepLinkEvent& event);
  void receiveSession(const std::string& session);

  std::shared_ptr<State> state_;
  platform::Scope scope_;
  LinkCallback invitationLinks_;
  LinkCallback agentLinks_;
  model::AgentLinkCodes agentLinkCodes_;
};

}  // namespace vorla::flowcoordinator
